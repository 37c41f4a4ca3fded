// The session: restore, sign-in flows, token storage and the notifications
// the router re-renders on.
#include "app_fixture.h"
#include "config.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The record the fake service hands out as the signed-in user. Tests vary the role to move between
// plain user and streamer; the id stays "u1".
Json userJson(const char* role = "user")
{
    return Json{{"id", "u1"}, {"nickname", "小明"}, {"role", role}, {"balanceCents", 1999}};
}

// Fixture with restore finished (no saved token): signed out and idle.
struct SignedOut : AppFixture {
    // Spins the event loop in 10 ms steps for up to 5 seconds until restore is over. The macro
    // just waits and records no failure on a timeout, so a stuck restore shows up in the checks of
    // the test that uses this fixture.
    SignedOut()
    {
        AuthState* a = auth();
        QTRY_LOOP_IMPL(!a->loading(), 5000, 10);
    }
};
} // namespace

// Qt Test runs the private slots as tests and calls a matching _data slot first to fill its rows.
// Every test builds its own fixture, so sign-in state does not carry over from one to the next.
class TestAuthState : public QObject {
    Q_OBJECT
private slots:
    void restoreWithoutTokenMakesNoRequest()
    {
        AppFixture f;
        AuthState* a = f.auth();
        // Loading must still be true here because the event loop has not run yet. That also leaves
        // time to attach the spy before restore sends its single notification.
        QVERIFY(a->loading());
        QSignalSpy changed(a, &AuthState::changed);
        QTRY_VERIFY(!a->loading());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!a->signedIn());
        QVERIFY(f.service.requests().isEmpty());
    }

    void restoreWithEmptyTokenMakesNoRequest()
    {
        AppFixture f;
        // The key is present but holds a null string. Restore has to treat this like a missing
        // key, so looking at presence alone would not be enough.
        f.secrets->values.insert(AuthState::tokenKey, QString());
        AuthState* a = f.auth();
        QTRY_VERIFY(!a->loading());
        QVERIFY(!a->signedIn());
        QVERIFY(f.service.requests().isEmpty());
    }

    void restoreAccepted()
    {
        AppFixture f;
        f.signIn(userJson(), QStringLiteral("saved"));
        QVERIFY(f.auth()->signedIn());
        QCOMPARE(f.auth()->user()->nickname, QStringLiteral("小明"));
        // The token read from the store must already be on the request that checks it, not just
        // set on the client once the user is accepted.
        QCOMPARE(f.service.requests().last().header("Authorization"), QByteArray("Bearer saved"));
        QCOMPARE(f.api().accessToken().value_or(""), QStringLiteral("saved"));
        QCOMPARE(f.secrets->values.value(AuthState::tokenKey), QStringLiteral("saved"));
    }

    // Four ways for the check of a saved token to go wrong: two error statuses, and two replies
    // with status 200 whose JSON is not a usable user, an array and an id that is a number. All
    // must end the same way, signed out with the token gone.
    void restoreRejected_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"登录已过期"})");
        QTest::newRow("500 html") << 500 << QByteArray("<html/>");
        QTest::newRow("not a user object") << 200 << QByteArray("[1,2]");
        QTest::newRow("user of the wrong kind") << 200 << QByteArray(R"({"id":42})");
    }
    void restoreRejected()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        AppFixture f;
        f.service.on("GET", "/api/v1/users/me", FakeReply::raw(status, body, "application/json"));
        // The token goes into the store before the event loop runs, so restore finds it and makes
        // the request that the row's reply answers.
        f.secrets->values.insert(AuthState::tokenKey, QStringLiteral("old"));
        AuthState* a = f.auth();
        QTRY_VERIFY(!a->loading());
        QVERIFY(!a->signedIn());
        QVERIFY(!f.secrets->values.contains(AuthState::tokenKey));
        QVERIFY(!f.api().accessToken());
    }

    void restoreOffline()
    {
        AppFixture f;
        // Points the client at a local port where no server is expected, so the request fails
        // without any HTTP status. The wait below is 10 seconds because a failed connection can
        // take longer than a served reply. The saved token is dropped here too, as it is after a
        // rejection.
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:1"));
        f.secrets->values.insert(AuthState::tokenKey, QStringLiteral("old"));
        AuthState* a = f.auth();
        QTRY_VERIFY_WITH_TIMEOUT(!a->loading(), 10000);
        QVERIFY(!a->signedIn());
        QVERIFY(!f.secrets->values.contains(AuthState::tokenKey));
    }

    void loginStoresTokenBeforeNotifying()
    {
        SignedOut f;
        f.service.onJson("POST", "/api/v1/auth/login", Json{{"accessToken", "t1"}, {"user", userJson()}});
        f.service.onJson("GET", "/api/v1/x", Json::object());
        bool tokenSeenAtNotify = false;
        // Samples the store, the client and the signed-in flag inside the notification itself.
        // Checking them after login returned would pass even if the token were written too late.
        // The flag is overwritten on each notification, so the last one decides.
        QObject::connect(f.auth(), &AuthState::changed, &f.owner, [&] {
            tokenSeenAtNotify = f.secrets->values.value(AuthState::tokenKey) == QLatin1String("t1")
                                && f.api().accessToken() == QStringLiteral("t1") && f.auth()->signedIn();
        });
        QVERIFY(await(f.auth()->login("acc", "pw")));
        QVERIFY(tokenSeenAtNotify);
        QVERIFY(!f.auth()->error());
    }

    void loginWithoutTokenSignsInForThisRunOnly()
    {
        SignedOut f;
        // A reply with a user but no accessToken still signs in. Nothing is written to the store,
        // so the next start would have no token to restore.
        f.service.onJson("POST", "/api/v1/auth/login", Json{{"user", userJson()}});
        f.service.onJson("GET", "/api/v1/x", Json::object());
        QVERIFY(await(f.auth()->login("acc", "pw")));
        QVERIFY(f.auth()->signedIn());
        QVERIFY(!f.secrets->values.contains(AuthState::tokenKey));
        // An unrelated call is made just so that its headers can be inspected: without a token the
        // Authorization header must be absent, not sent empty.
        await(f.api().get("/api/v1/x"));
        QVERIFY(!f.service.requests().last().hasHeader("Authorization"));
    }

    void failedSignInsSetErrorAndNotify_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("login") << 0;
        QTest::newRow("loginByPhone") << 1;
        QTest::newRow("register") << 2;
    }
    void failedSignInsSetErrorAndNotify()
    {
        QFETCH(int, which);
        SignedOut f;
        // Phone login posts to the same path as password login, so rows 0 and 1 share a route and
        // just register differs.
        const QString path = which == 2 ? QStringLiteral("/api/v1/auth/register") : QStringLiteral("/api/v1/auth/login");
        f.service.onJson("POST", path, Json{{"message", "账号或密码错误"}}, 400);
        QSignalSpy changed(f.auth(), &AuthState::changed);
        // Starts as true so that the false checked below can come only from the sign-in call.
        bool ok = true;
        if (which == 0)
            ok = await(f.auth()->login("a", "b"));
        else if (which == 1)
            ok = await(f.auth()->loginByPhone("13800138000", "1"));
        else
            ok = await(f.auth()->registerUser("a", "b", "n", false, std::nullopt));
        QVERIFY(!ok);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.auth()->error().value_or(""), QStringLiteral("账号或密码错误"));
        QVERIFY(!f.auth()->signedIn());

        // The next attempt clears the error first.
        f.service.onJson("POST", path, Json{{"accessToken", "t"}, {"user", userJson()}});
        // Row 1 retries with the password login, which works because both use the same path and
        // the new success reply now answers it.
        QVERIFY(which == 2 ? await(f.auth()->registerUser("a", "b", "n", true, std::nullopt))
                           : await(f.auth()->login("a", "b")));
        QVERIFY(!f.auth()->error());
    }

    void wrongReplyShapePassesOn()
    {
        SignedOut f;
        f.service.onJson("POST", "/api/v1/auth/login", Json{{"accessToken", "t"}, {"user", "nope"}});
        // The status is fine but user is a string, so the error is thrown to the caller. This
        // differs from a refused login, which returns false and fills error().
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(f.auth()->login("a", "b")));
        QVERIFY(!f.auth()->signedIn());
    }

    void logout()
    {
        AppFixture f;
        f.signIn(userJson());
        // The server answers 503, yet the local sign-out must still complete: user, stored token
        // and client token all go, with one notification.
        f.service.onJson("POST", "/api/v1/auth/logout", Json{{"message", "x"}}, 503);
        QSignalSpy changed(f.auth(), &AuthState::changed);
        await(f.auth()->logout());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!f.auth()->signedIn());
        QVERIFY(!f.secrets->values.contains(AuthState::tokenKey));
        QVERIFY(!f.api().accessToken());
    }

    void refreshUser()
    {
        AppFixture f;
        f.signIn(userJson());
        QSignalSpy changed(f.auth(), &AuthState::changed);
        // The balance arrives as the string "500" and must be read as the number 500, replacing
        // the 1999 from sign-in. This is the one refresh here that notifies.
        f.service.onJson("GET", "/api/v1/users/me", Json{{"id", "u1"}, {"balanceCents", "500"}});
        await(f.auth()->refreshUser());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.auth()->user()->balanceCents, 500);
        // Failures are silent and keep the record.
        f.service.onJson("GET", "/api/v1/users/me", Json{{"message", "x"}}, 500);
        await(f.auth()->refreshUser());
        // Status 200 with a numeric id cannot be parsed as a user. Like the 500 before it, this
        // must leave the count at 1 and the balance at 500.
        f.service.onJson("GET", "/api/v1/users/me", Json{{"id", 1}});
        await(f.auth()->refreshUser());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.auth()->user()->balanceCents, 500);
    }

    void aUserReplyAfterSignOutIsDropped()
    {
        AppFixture f;
        f.signIn(userJson());
        // The reply is held so that logout can finish while the refresh is still in flight.
        f.service.on("GET", "/api/v1/users/me", FakeReply::json(userJson()).hold());
        f.service.onJson("POST", "/api/v1/auth/logout", Json::object());
        auto refresh = f.auth()->refreshUser();
        // Logout must not start until the refresh request has reached the service; otherwise the
        // race under test would not take place.
        QVERIFY(f.service.waitForRequests("GET", "/api/v1/users/me"));
        await(f.auth()->logout());
        // Attached after logout, so its own notification is not counted and any signal seen here
        // would come from the late reply.
        QSignalSpy changed(f.auth(), &AuthState::changed);
        f.service.releaseHeld();
        // The task is moved in because QCoro tasks cannot be copied. Waiting for it makes sure the
        // late reply has been handled before the user is checked.
        await(std::move(refresh));
        QVERIFY(!f.auth()->user());
        QVERIFY(changed.isEmpty());
    }

    void applySessionRefresh()
    {
        AppFixture f;
        f.signIn(userJson());
        QSignalSpy changed(f.auth(), &AuthState::changed);
        // An empty refresh keeps the token from sign-in but still notifies. Together with the two
        // calls below that makes three notifications, one per call.
        f.auth()->applySessionRefresh(auth::SessionRefresh::fromJson(Json::object()));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.api().accessToken().value_or(""), QStringLiteral("tok-123"));

        // The user part is applied even though no new token is taken: the nickname changes while
        // tok-123 stays in use.
        f.auth()->applySessionRefresh(
            auth::SessionRefresh::fromJson(Json{{"accessToken", ""}, {"user", Json{{"nickname", "新"}}}}));
        QCOMPARE(f.api().accessToken().value_or(""), QStringLiteral("tok-123"));
        QCOMPARE(f.auth()->user()->nickname, QStringLiteral("新"));

        f.auth()->applySessionRefresh(auth::SessionRefresh::fromJson(Json{{"accessToken", "fresh"}}));
        QCOMPARE(f.api().accessToken().value_or(""), QStringLiteral("fresh"));
        // The call is not awaited, so the store write may finish later. The client has the new
        // token at once, hence the plain compare above and the retrying one here.
        QTRY_COMPARE(f.secrets->values.value(AuthState::tokenKey), QStringLiteral("fresh"));
        QCOMPARE(changed.size(), 3);
    }

    void upgradeToStreamer()
    {
        AppFixture f;
        f.signIn(userJson());
        f.service.onJson("POST", "/api/v1/users/me/upgrade-streamer", userJson("streamer"));
        await(f.auth()->upgradeToStreamer());
        QVERIFY(f.auth()->isStreamer());
        // The upgrade is sent with an empty body; the role comes back in the reply.
        QVERIFY(!f.service.requests().last().body.size());

        f.service.onJson("POST", "/api/v1/users/me/upgrade-streamer", Json{{"message", "请先完成实名认证"}}, 403);
        // The refresh puts the role back to user. Without it the account would still be a streamer
        // from the first upgrade, and the last check could not show that a refused upgrade grants
        // nothing.
        f.service.onJson("GET", "/api/v1/users/me", userJson("user"));
        await(f.auth()->refreshUser());
        // A refused upgrade throws with the server's message instead of returning a result, so the
        // caller has to catch it.
        try {
            await(f.auth()->upgradeToStreamer());
            QFAIL("expected an ApiException");
        } catch (const ApiException& e) {
            QCOMPARE(e.message, QStringLiteral("请先完成实名认证"));
        }
        QVERIFY(!f.auth()->isStreamer());
    }

    void roleQuestions_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("realName");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("streamer");
        QTest::addColumn<bool>("verified");
        QTest::newRow("user") << "user" << "unverified" << false << false << false;
        QTest::newRow("streamer") << "streamer" << "pending" << false << true << false;
        // An admin also counts as a streamer, while a streamer is not an admin. In the row above,
        // a pending real name does not count as verified.
        QTest::newRow("admin") << "admin" << "verified" << true << true << true;
    }
    void roleQuestions()
    {
        QFETCH(QString, role);
        QFETCH(QString, realName);
        AppFixture f;
        f.signIn(Json{{"id", "u"}, {"role", ss(role)}, {"realNameStatus", ss(realName)}});
        QTEST(f.auth()->isAdmin(), "admin");
        QTEST(f.auth()->isStreamer(), "streamer");
        QTEST(f.auth()->isRealNameVerified(), "verified");
    }

    void noUserAnswersNo()
    {
        // With no user the role questions must answer false, so callers can ask without checking
        // for a signed-in user first.
        SignedOut f;
        QVERIFY(!f.auth()->isAdmin());
        QVERIFY(!f.auth()->isStreamer());
        QVERIFY(!f.auth()->isRealNameVerified());
    }
};

QTEST_MAIN(TestAuthState)
#include "test_auth_state.moc"
