// End to end with the local service (corvane-local), as a user goes: sign in,
// open 我的, rename oneself, set a single-gift limit of ¥10 and see a larger
// gift refused, change the password (another device is signed out, this one
// stays in), sign out and back in with the new password.
#include "app_fixture.h"
#include "local_service_process.h"
#include "change_password.h"
#include "compliance.h"
#include "config.h"
#include "gift_panel.h"
#include "profile.h"

#include <QTest>

namespace {
const QString kPassword = QStringLiteral("Velmora@2026");
const QString kNewPassword = QStringLiteral("Nightowl#2027");

QString apiError(QCoro::Task<Json>&& call)
{
    try {
        await(std::move(call));
    } catch (const ApiException& e) {
        return e.message;
    }
    return QStringLiteral("<no error>");
}
} // namespace

class TestProfileE2e : public QObject {
    Q_OBJECT

    LocalServiceProcess service;
    QString base;

private slots:
    void initTestCase()
    {
        QVERIFY2(service.start(QStringLiteral(CORVANE_LOCAL_BIN)), qPrintable(service.output()));
        base = service.base();
    }

    void cleanupTestCase() { service.stop(); }

    void aViewerManagesTheAccount()
    {
        AppFixture f;
        AppConfig::setApiBase(base);
        AuthState* auth = f.auth();
        QTRY_VERIFY(!auth->loading());
        QVERIFY(await(auth->login(QStringLiteral("viewer"), kPassword)));
        ApiClient laptop;
        await(auth::login(laptop, QStringLiteral("viewer"), kPassword));

        // 我的: the statistics as the service counts them.
        ProfileScreen me;
        await(me._pull());
        const Json publicProfile
            = await(f.api().get(QStringLiteral("/api/v1/users/") + auth->user()->id, Json::object(), false));
        QCOMPARE(me.followerCount(), qint64(publicProfile.at("followerCount").get<qint64>()));
        QCOMPARE(me.followingCount(), qint64(publicProfile.at("followingCount").get<qint64>()));
        QCOMPARE(me.following()->count(), int(me.followingCount()));
        QCOMPARE(me.roleLabel(), QStringLiteral("普通用户"));

        // A new nickname and an offered avatar.
        me.activate(QStringLiteral("edit"));
        QTRY_COMPARE(f.sheets.size(), 1);
        const QStringList avatars = f.sheets[0].args.value("avatars").toStringList();
        QVERIFY(!avatars.isEmpty());
        f.navigator()->finish(f.sheets[0].id, QVariantMap{{"save", true},
                                                          {"nickname", QStringLiteral("  夜行者 ")},
                                                          {"bio", QStringLiteral("只在深夜出没")},
                                                          {"avatarUrl", avatars.last()}});
        QVERIFY(f.waitForNotice(QStringLiteral("资料已更新")));
        QCOMPARE(me.nickname(), QStringLiteral("夜行者"));
        QCOMPARE(me.avatarUrl(), avatars.last());
        // A name the service refuses: its message, nothing saved.
        me.activate(QStringLiteral("edit"));
        QTRY_COMPARE(f.sheets.size(), 2);
        f.navigator()->finish(f.sheets[1].id, QVariantMap{{"save", true}, {"nickname", QString()}, {"bio", QString()}});
        QTRY_COMPARE(f.noticeTexts.size(), 2);
        QVERIFY(f.noticeTexts.last() != QStringLiteral("资料已更新"));
        QCOMPARE(me.nickname(), QStringLiteral("夜行者"));

        // A single-gift limit of ¥10 (1000 cents), confirmed.
        f.autoAnswerDialog = 1;
        ComplianceScreen compliance;
        compliance.start();
        QTRY_VERIFY(!compliance.loading());
        compliance.setSingleLimitText(QStringLiteral("1000"));
        await(compliance._saveLimits());
        QVERIFY(f.waitForNotice(QStringLiteral("打赏限额已更新")));
        const Json limits = await(f.api().get(QStringLiteral("/api/v1/compliance/reward-limits")));
        QCOMPARE(limits.at("singleMaxCents").get<qint64>(), 1000);

        // A larger gift is refused by the service, whatever the client shows.
        const Json rooms = await(f.api().get(QStringLiteral("/api/v1/rooms"), Json{{"limit", 50}}, false));
        QVERIFY(!rooms.at("items").empty());
        const QString roomId = qs(rooms.at("items")[0].at("id").get<std::string>());
        const qint64 balanceBefore = auth->user()->balanceCents;
        GiftPanel panel;
        panel.open(roomId, nullptr);
        QTRY_VERIFY(!panel.loading() && !panel.gifts().isEmpty());
        int large = -1;
        for (int i = 0; i < panel.gifts().size() && large < 0; ++i)
            if (panel.gifts()[i].priceCents > 1000 && panel.gifts()[i].priceCents <= balanceBefore)
                large = i;
        QVERIFY2(large >= 0, "no gift above ¥10 within the viewer's balance");
        panel._pickGift(large);
        f.noticeTexts.clear();
        panel._send();
        QTRY_VERIFY_WITH_TIMEOUT(!f.noticeTexts.isEmpty() && !panel.busy(), 10000);
        QVERIFY2(f.noticeTexts.last().contains(QStringLiteral("单次")), qPrintable(f.noticeTexts.join('|')));
        await(auth->refreshUser());
        QCOMPARE(auth->user()->balanceCents, balanceBefore);

        // The password: this device stays in, the laptop is out.
        ChangePasswordScreen change;
        change.setOldPassword(kPassword);
        change.setNewPassword(kNewPassword);
        change.setConfirmPassword(kNewPassword);
        await(change._submit());
        QVERIFY(f.waitForNotice(ChangePasswordScreen::successText()));
        QCOMPARE(qs(await(f.api().get(QStringLiteral("/api/v1/users/me"))).at("nickname").get<std::string>()),
                 QStringLiteral("夜行者"));
        QCOMPARE(f.secrets->values.value(AuthState::tokenKey), f.api().accessTokenOrEmpty());
        QCOMPARE(apiError(laptop.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("登录已失效，请重新登录"));

        // Out, and back in with the new password only.
        me.logout();
        QTRY_VERIFY(!auth->signedIn());
        QVERIFY(!await(auth->login(QStringLiteral("viewer"), kPassword)));
        QVERIFY(await(auth->login(QStringLiteral("viewer"), kNewPassword)));
        QCOMPARE(auth->user()->nickname, QStringLiteral("夜行者"));
    }
};

QTEST_MAIN(TestProfileE2e)
#include "test_profile_e2e.moc"
