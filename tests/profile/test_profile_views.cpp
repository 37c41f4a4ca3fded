// The 我的 tab and the password page in the real root window: what they show
// at the smallest and a large window, from the keyboard, without a warning.
#include "app_fixture.h"
#include "home.h"
#include "profile.h"
#include "qml_harness.h"
#include "root_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

// The user record, the counts path and the rank row in Root all use this id, so they have to
// agree. The page shows its first eight characters, as "ID: 8f3a2c19".
const char* kId = "8f3a2c19-5d7e-4b1a-9c0d-2e6f7a8b9c0d";

// Opens the root window for a user whose nickname and bio contain markup, with replies for the
// counts, the ranks and the followed list. The markup is there so that the size test can tell
// plain text from rendered text.
struct Root : RootWindow {
    Root(QSize size, const char* role)
        : RootWindow(size,
            Json { { "id", kId }, { "nickname", "<b>星河</b>" }, { "role", role }, { "bio", "签名 <img src=x>" },
                { "balanceCents", 5 }, { "starCoinBalance", 120 }, { "withdrawableCents", 3500 } },
            [](FakeService& service) {
                service.onJson("GET", QStringLiteral("/api/v1/users/") + kId,
                    Json { { "followerCount", 1024 }, { "followingCount", 3 } });
                // The rank row holds 250 star coins, while the size test expects a contribution of
                // 2, so the page does not show the raw number.
                service.onJson(
                    "GET", "/api/v1/ranks/global", Json::array({ { { "userId", kId }, { "starCoins", 250 } } }));
                service.onJson("GET", "/api/v1/me/following", Json::array());
            })
    {
    }
    // Looks the screen up again on each call. The size test checks the result for null inside its
    // wait, because the screen may not be there yet.
    ProfileScreen* profile() const { return first<ProfileScreen>(); }
};

} // namespace

// Each test builds its own Root and ends by checking that no warning was collected, so a layout or
// binding complaint fails a test whose values are all right.
class TestProfileViews : public QObject {
    Q_OBJECT
private slots:
    void theTabAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("features");
        // The two rows vary size and role together: the admin has one feature more than the plain
        // user, 9 against 8.
        QTest::newRow("420 wide, viewer") << QSize(420, 760) << "user" << 8;
        QTest::newRow("2560x1440, admin") << QSize(2560, 1440) << "admin" << 9;
    }
    void theTabAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(QString, role);
        QFETCH(int, features);
        // The temporary byte array lives until the constructor returns, which is as long as the
        // role pointer is read.
        Root r(size, role.toUtf8().constData());
        QTRY_VERIFY(r.window->rootObject()->findChild<HomeScreen*>());
        r.window->rootObject()->findChild<HomeScreen*>()->_switchTab(4);
        // The count of 1024 comes from the service, so reaching it shows that the reply has been
        // taken in. Several checks below are made once, without a retry, and depend on this wait.
        QTRY_VERIFY(r.profile() && r.profile()->followerCount() == 1024);
        QTRY_COMPARE(r.text("statFollowers"), QStringLiteral("1024"));
        // Texts from the service stand as written.
        QCOMPARE(r.text("profileNickname"), QStringLiteral("<b>星河</b>"));
        // Comparing the string cannot tell whether the tags are rendered; the text format can.
        QCOMPARE(r.item("profileNickname")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(r.text("profileBio"), QStringLiteral("签名 <img src=x>"));
        QCOMPARE(r.text("profileShortId"), QStringLiteral("ID: 8f3a2c19"));
        QCOMPARE(r.text("statFollowing"), QStringLiteral("3"));
        QCOMPARE(r.text("statContribution"), QStringLiteral("2"));
        // 5 cents must keep its leading zero after the point: 0.05, not 0.5.
        QCOMPARE(r.text("balanceText"), QStringLiteral("¥0.05"));
        QCOMPARE(r.text("walletLine"), QStringLiteral("💎 120 星币 · 可提现 ¥35.00"));
        QCOMPARE(r.profile()->features()->count(), features);
        // The column fits the window: nothing wider than it.
        QQuickItem* header = r.item("headerCard");
        // At 420 wide the card may take 388, with half a pixel allowed for rounding. At 2560 this
        // bound is loose and the cap of 720 below decides.
        QVERIFY(header->width() <= size.width() - 32 + 0.5);
        QVERIFY(header->width() <= 720);
        for (int i = 0; i < features; ++i) {
            const QString key = r.profile()->features()->at(i).key;
            QQuickItem* cell = r.item(QStringLiteral("feature_") + key);
            // The null check comes first, so a missing cell fails with its key instead of being
            // dereferenced.
            QVERIFY2(cell && cell->width() > 40, qPrintable(key));
        }

        // From the keyboard: Tab to 修改密码, Enter opens the page, Esc leaves it.
        QVERIFY(r.tabTo(QStringLiteral("setting_password")));
        QVERIFY(r.item("setting_password")->findChild<QQuickItem*>("focusRing")->isVisible());
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QTRY_VERIFY(r.item("changePasswordView"));
        QTRY_VERIFY(r.item("oldPasswordField"));
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!r.item("changePasswordView"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    void passwordPageSubmitsOnEnter()
    {
        Root r(QSize(1000, 760), "user");
        QTRY_VERIFY(r.window->rootObject()->findChild<HomeScreen*>());
        r.f.service.onJson("POST", "/api/v1/auth/password/change", Json { { "accessToken", "tok-fresh" } });
        r.f.navigator()->openPage(QStringLiteral("ChangePasswordScreen"));
        QTRY_VERIFY(r.item("oldPasswordField"));
        // The typing helper takes no target, so the text goes wherever the focus is. The inner
        // input item therefore has to be focused before each text.
        const auto typeInto = [&](const char* field, const QString& text) {
            QQuickItem* input = r.item(QLatin1String(field))->property("input").value<QQuickItem*>();
            input->forceActiveFocus();
            r.type(text);
        };
        typeInto("oldPasswordField", QStringLiteral("Old#pass1"));
        typeInto("newPasswordField", QStringLiteral("Newpass#2024"));
        typeInto("confirmField", QStringLiteral("Newpass#2024"));
        // Return is pressed while the focus is still in the confirmation field, so the form is
        // submitted without touching a button.
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("密码已更新，其它设备已退出登录")));
        QTRY_VERIFY(!r.item("changePasswordView"));
        // The token from the reply must replace the stored one; otherwise the next start would use
        // the token from before the change.
        QCOMPARE(r.f.secrets->values.value(AuthState::tokenKey), QStringLiteral("tok-fresh"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    // A sheet's field that asks for the focus has the keyboard as the sheet
    // opens: typing goes into it at once.
    void editSheetTypesAtOnce()
    {
        Root r(QSize(420, 760), "user");
        r.f.navigator()->openSheet(QStringLiteral("ProfileEditSheet"), { { "nickname", "星河" } });
        QTRY_VERIFY(r.item("nicknameField"));
        QQuickItem* field = r.item("nicknameField");
        QTRY_VERIFY(field->hasActiveFocus());
        r.type(QStringLiteral("x"));
        // The typed letter lands after the nickname passed to the sheet, so the cursor has to be
        // at the end of the text.
        QCOMPARE(field->property("text").toString(), QStringLiteral("星河x"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }
};

QTEST_MAIN(TestProfileViews)
#include "test_profile_views.moc"
