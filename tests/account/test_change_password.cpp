// The password change: its checks, the call, the fresh session it may bring
// and the order in which that session is stored and announced.
#include "app_fixture.h"
#include "change_password.h"

#include <QSignalSpy>
#include <QTest>
#include <qcorosignal.h>

namespace {

// Meets the complexity rule quoted in the weak password row: 12 characters with upper case, lower
// case, digits and a special character, and no space.
const QString kStrong = QStringLiteral("Newpass#2024");

// A credential store whose writes finish only when released, as a slow
// keychain does.
class GatedSecrets : public SecretStore {
    Q_OBJECT
public:
    // Reading and removing finish without suspending; writing is the one operation that waits for
    // release().
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The signal is not remembered: a release() that comes before the write has started
        // waiting is lost, and the write then waits for the next one. Key and value are taken by
        // copy, so they outlive the suspension.
        co_await qCoro(this, &GatedSecrets::released);
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
    void release() { emit released(); }
    QHash<QString, QString> values;
signals:
    void released();
};

// The fixture is declared before the screen, so it is built first and destroyed last.
struct Page {
    AppFixture f;
    ChangePasswordScreen screen;
    QList<QVariant> closedWith;
    Page()
    {
        f.signIn(Json{{"id", "u1"}, {"nickname", "星河"}});
        QObject::connect(f.navigator(), &Navigator::closeRequested, &screen,
                         [this](QObject* s, const QVariant& result) {
                             // The navigator's signal names the screen being closed, so results
                             // for other screens are ignored.
                             if (s == &screen)
                                 closedWith << result;
                         });
    }
    void fill(const QString& old, const QString& fresh, const QString& confirm)
    {
        screen.setOldPassword(old);
        screen.setNewPassword(fresh);
        screen.setConfirmPassword(confirm);
    }
    int calls() const { return f.service.countOf("POST", "/api/v1/auth/password/change"); }
};

} // namespace

class TestChangePassword : public QObject {
    Q_OBJECT
private slots:
    // Each row breaks one rule and keeps the other fields valid, so the notice can come from that
    // rule alone. "weak" is repeated as its own confirmation, for example, so the mismatch check
    // cannot be what fires.
    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no current password") << "" << kStrong << kStrong << "请填写原密码";
        QTest::newRow("weak new password")
            << "Old#pass1" << "weak" << "weak"
            << "密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格";
        QTest::newRow("confirmation differs") << "Old#pass1" << kStrong << kStrong + "x" << "两次输入的新密码不一致";
    }
    void checksBeforeSending()
    {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, notice);
        Page p;
        p.fill(old, fresh, confirm);
        await(p.screen._submit());
        // Comparing the whole list also proves that one failed check gives one notice, not
        // several.
        QCOMPARE(p.f.noticeTexts, QStringList{notice});
        QCOMPARE(p.calls(), 0);
        QVERIFY(!p.screen.submitting());
    }

    void changeKeepsThisDeviceSignedIn_data()
    {
        QTest::addColumn<bool>("freshToken");
        QTest::newRow("reply with a fresh session") << true;
        QTest::newRow("reply without a token") << false;
    }
    void changeKeepsThisDeviceSignedIn()
    {
        QFETCH(bool, freshToken);
        Page p;
        // Both rows carry a new nickname, so the user must be updated whether or not a token comes
        // with it.
        Json reply{{"user", {{"id", "u1"}, {"nickname", "新的我"}}}};
        if (freshToken)
            reply["accessToken"] = "tok-fresh";
        p.f.service.setJson("POST", "/api/v1/auth/password/change", reply);
        // A current password of spaces is a password, sent as typed.
        p.fill(QStringLiteral("   "), kStrong, kStrong);
        await(p.screen._submit());
        const auto sent = p.f.service.requestsTo("POST", "/api/v1/auth/password/change");
        QCOMPARE(sent.size(), 1);
        // Compares the entire body, so a trimmed password or an extra field would fail the test.
        QVERIFY(sent[0].json()
                == (Json{{"oldPassword", "   "}, {"newPassword", ss(kStrong)}, {"confirmPassword", ss(kStrong)}}));
        // The change itself goes out under the old token, since the fresh one arrives only in its
        // reply.
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        // With a fresh token, store and client both move to tok-fresh; without one, both must keep
        // tok-123 or this device would lose its session.
        const QString token = freshToken ? QStringLiteral("tok-fresh") : QStringLiteral("tok-123");
        QCOMPARE(p.f.secrets->values.value(AuthState::tokenKey), token);
        QCOMPARE(p.f.api().accessTokenOrEmpty(), token);
        QCOMPARE(p.f.auth()->user()->nickname, QStringLiteral("新的我"));
        QCOMPARE(p.f.noticeTexts, QStringList{ChangePasswordScreen::successText()});
        // The page closes exactly once, with true as its result.
        QCOMPARE(p.closedWith, QList<QVariant>{true});
    }

    void refusedKeepsThePageAndFields()
    {
        Page p;
        p.f.service.setJson("POST", "/api/v1/auth/password/change", Json{{"message", "当前密码不正确"}}, 400);
        p.fill(QStringLiteral("Wrong#pass1"), kStrong, kStrong);
        await(p.screen._submit());
        // The server's own message is shown. The page stays open with the typed passwords, so the
        // user can correct the one that was wrong, and the session is untouched.
        QCOMPARE(p.f.noticeTexts, QStringList{"当前密码不正确"});
        QVERIFY(p.closedWith.isEmpty());
        QCOMPARE(p.screen.oldPassword(), QStringLiteral("Wrong#pass1"));
        QCOMPARE(p.screen.newPassword(), kStrong);
        QVERIFY(!p.screen.submitting());
        QCOMPARE(p.f.secrets->values.value(AuthState::tokenKey), QStringLiteral("tok-123"));
    }

    // The new token is on disk before anyone hears of the new session: a quit
    // right after the notice must not leave the revoked token behind.
    void freshTokenStoredBeforeTheSessionNotifies()
    {
        AppFixture f;
        GatedSecrets secrets;
        ApiClient api = f.api();
        // A separate AuthState is built on the gated store, because the test has to hold the write
        // open and look at what happens meanwhile.
        AuthState auth(api, &secrets);
        QStringList storedWhenNotified;
        connect(&auth, &AuthState::changed, &auth,
                [&] { storedWhenNotified << secrets.values.value(AuthState::tokenKey, QStringLiteral("<none>")); });
        // QCoro tasks start running when called, so the write is already waiting for release()
        // once this returns.
        auto running = auth.applySessionRefresh(
            auth::SessionRefresh::fromJson(Json{{"accessToken", "tok-fresh"}, {"user", {{"id", "u1"}}}}));
        // Gives a premature notification the chance to arrive, so that the empty list means
        // something.
        QCoreApplication::processEvents();
        QVERIFY(storedWhenNotified.isEmpty());
        secrets.release();
        QTRY_COMPARE(storedWhenNotified, QStringList{"tok-fresh"});
        QCOMPARE(api.accessTokenOrEmpty(), QStringLiteral("tok-fresh"));

        // Neither key: nothing stored, still a notification.
        await(auth.applySessionRefresh(auth::SessionRefresh::fromJson(Json{{"accessToken", nullptr}})));
        QCOMPARE(storedWhenNotified.size(), 2);
    }

    void leavingDuringTheCallStillKeepsTheSession()
    {
        AppFixture f;
        f.signIn(Json{{"id", "u1"}, {"nickname", "星河"}});
        f.service.set("POST", "/api/v1/auth/password/change",
                      FakeReply::json(Json{{"accessToken", "tok-fresh"}}).hold());
        // Held by pointer so that the test can destroy the screen while its request is still open.
        auto screen = std::make_unique<ChangePasswordScreen>();
        screen->setOldPassword(QStringLiteral("Old#pass1"));
        screen->setNewPassword(kStrong);
        screen->setConfirmPassword(kStrong);
        screen->submit();
        // The request must be on its way before the page goes, or closing could come before
        // anything was sent.
        QVERIFY(f.service.waitForRequests("POST", "/api/v1/auth/password/change"));
        screen->close();
        screen.reset();
        f.service.releaseHeld();
        // The token must reach the store although the screen that asked for it no longer exists;
        // storing it cannot depend on the screen.
        QTRY_COMPARE(f.secrets->values.value(AuthState::tokenKey), QStringLiteral("tok-fresh"));
        // Lets a late success notice show up before the list is checked; none may appear once the
        // user has left the page.
        QCoreApplication::processEvents();
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

// The moc file is included below because this source file itself defines Q_OBJECT classes, the
// gated store as well as the test.
QTEST_MAIN(TestChangePassword)
#include "test_change_password.moc"
