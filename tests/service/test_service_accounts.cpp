// Accounts end to end: the client's ApiClient and AuthState against corvane-local.
#include "app_fixture.h"
#include "auth_state.h"
#include "fake_plugins.h"
#include "service_harness.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// Meets the password rule quoted in the refusals below: 13 characters with upper case, lower case,
// digits and "#", and no space.
const QString kStrong = QStringLiteral("Qingshan#2026");

} // namespace

// Tests lock accounts, change passwords and use up codes. Because every test function gets its own
// service with freshly seeded accounts, none of that reaches the next function, and the same demo
// account can serve in several of them.
class TestServiceAccounts : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

private slots:
    // Qt calls init before every data row too; prepare() then keeps the running service as long as
    // the function name is unchanged.
    void init() { h.prepare(); }
    // No further init follows the last test, so its service is stopped here.
    void cleanupTestCase() { h.reset(); }

    // Follows one number through its whole life: ask for a code, register with it, find the number
    // taken, then sign in by password. The local service hands the code back in its reply, which
    // is how the test can use it without a phone.
    void registersWithPhoneAndSmsCode()
    {
        ApiClient api;
        MemorySecrets secrets;
        AuthState auth(api, &secrets);
        const QString code
            = await(auth::sendSmsCode(api, QStringLiteral("13912345678"), QStringLiteral("register")));
        QCOMPARE(code.size(), 6);

        QVERIFY(
            await(auth.registerUser(QStringLiteral("13912345678"), kStrong, QStringLiteral("山间小雨"), false, code)));
        QCOMPARE(auth.user()->nickname, QStringLiteral("山间小雨"));
        QCOMPARE(auth.user()->role, QStringLiteral("user"));
        // Registering also signs in: the token saved in the secret store must be the very one the
        // client sends. The next check rules out that both are merely empty.
        QCOMPARE(secrets.values.value(AuthState::tokenKey), api.accessTokenOrEmpty());
        QVERIFY(!api.accessTokenOrEmpty().isEmpty());

        // The code was used up, and the number is now taken.
        ApiClient other;
        // The purpose decides which numbers are accepted: "register" refuses one that has an
        // account, while "login" refuses one that has none.
        QCOMPARE(apiError(auth::sendSmsCode(other, QStringLiteral("13912345678"), QStringLiteral("register"))),
            QStringLiteral("该手机号已注册，请直接登录"));
        // The new account signs in by password with the number.
        ApiClient again;
        await(auth::login(again, QStringLiteral("13912345678"), kStrong));
        QVERIFY(again.accessToken().has_value());
    }

    void registersWithEmail()
    {
        ApiClient api;
        // With a null secret store the session lives in the client only, which is enough for tests
        // that do not restore it.
        AuthState auth(api, nullptr);
        // E-mail registration needs no SMS code, hence the nullopt. The address is given in mixed
        // case and used in lower case below.
        QVERIFY(await(auth.registerUser(
            QStringLiteral("Mia.Lin@Example.com"), kStrong, QStringLiteral("米娅"), true, std::nullopt)));
        // E-mail addresses match whatever their case.
        ApiClient again;
        const auth::Session reply = await(auth::login(again, QStringLiteral("mia.lin@example.com"), kStrong));
        QCOMPARE(reply.user.nickname, QStringLiteral("米娅"));
    }

    // Each row breaks one rule and keeps the other fields acceptable, so the expected message can
    // only come from that rule. The rows share one service; this works because a refused
    // registration leaves nothing behind, and "newname" stays free for the next row.
    void refusesBadRegistrations_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("isEmail");
        QTest::addColumn<QString>("smsCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("phone without code") << "13912340000" << kStrong << "甲" << false << ""
                                            << "手机号注册请先获取并填写短信验证码";
        // No code was requested for this number on this service, so there is none that "000000"
        // could match.
        QTest::newRow("phone with a wrong code") << "13912340000" << kStrong << "甲" << false << "000000"
                                                 << "验证码错误或已过期";
        QTest::newRow("weak password")
            << "newname"
            << "abc12345"
            << "甲" << false << ""
            << "密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格";
        QTest::newRow("password with a space")
            << "newname"
            << "Abc 123!x"
            << "甲" << false << ""
            << "密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格";
        QTest::newRow("taken account") << "viewer" << kStrong << "甲" << false << ""
                                       << "该账号已被注册";
        // The seeded address is written partly in capitals to show that the check for duplicates
        // ignores case as well.
        QTest::newRow("taken e-mail") << "HOST@velmora.local" << kStrong << "甲" << true << ""
                                      << "该邮箱已注册，请直接登录";
        // Three spaces count as blank, so a test for an empty string alone would not be enough.
        QTest::newRow("blank nickname") << "newname" << kStrong << "   " << false << ""
                                        << "请填写昵称";
        QTest::newRow("bad e-mail") << "someone@nowhere" << kStrong << "甲" << true << ""
                                    << "邮箱格式不正确";
        QTest::newRow("bad account") << "1ab" << kStrong << "甲" << false << ""
                                     << "账号需为 4-20 位字母、数字或下划线，且以字母开头";
    }

    void refusesBadRegistrations()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, nickname);
        QFETCH(bool, isEmail);
        QFETCH(QString, smsCode);
        QFETCH(QString, message);
        ApiClient api;
        AuthState auth(api, nullptr);
        // An empty cell stands for no code at all. Passing an empty string instead would test a
        // different request.
        const std::optional<QString> code = smsCode.isEmpty() ? std::nullopt : std::optional<QString>(smsCode);
        // AuthState turns a refusal into false plus errorText(), whereas the plain auth:: calls
        // throw ApiException and are checked through apiError().
        QVERIFY(!await(auth.registerUser(account, password, nickname, isEmail, code)));
        QCOMPARE(auth.errorText(), message);
        QVERIFY(!auth.signedIn());
    }

    // Four ways to name the same seeded account. All rows must therefore end at the same id,
    // nickname and balances.
    void signsInByPassword_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("user name") << "viewer";
        QTest::newRow("user name, other case") << "Viewer";
        QTest::newRow("phone") << "13800000001";
        QTest::newRow("e-mail") << "viewer@velmora.local";
    }

    void signsInByPassword()
    {
        QFETCH(QString, account);
        ApiClient api;
        MemorySecrets secrets;
        AuthState auth(api, &secrets);
        QVERIFY(await(auth.login(account, ServiceHarness::demoPassword())));
        QCOMPARE(auth.user()->id, QStringLiteral("10001"));
        QCOMPARE(auth.user()->nickname, QStringLiteral("小鹿爱看播"));
        // Star coins and money are separate holdings: 8800 coins, and 20000 cents, which is 200.00
        // in the main unit.
        QCOMPARE(auth.user()->starCoinBalance, 8800);
        QCOMPARE(auth.user()->balanceCents, 20000);
        QVERIFY(secrets.values.contains(AuthState::tokenKey));
    }

    // Five misses are answered as plain wrong passwords, and the lock shows only on the attempt
    // after them. The unknown name tried in between gets the same text, so the answer does not
    // reveal which accounts exist.
    void wrongPasswordsAreRefusedAndThenLocked()
    {
        ApiClient api;
        AuthState auth(api, nullptr);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!await(auth.login(QStringLiteral("naicha"), QStringLiteral("Wrong#Pass1"))));
            QCOMPARE(auth.errorText(), QStringLiteral("账号或密码错误"));
        }
        // An unknown account reads exactly like a wrong password.
        QVERIFY(!await(auth.login(QStringLiteral("nobody_here"), QStringLiteral("Wrong#Pass1"))));
        QCOMPARE(auth.errorText(), QStringLiteral("账号或密码错误"));
        // After five failures even the right password waits.
        QVERIFY(!await(auth.login(QStringLiteral("naicha"), ServiceHarness::demoPassword())));
        // Only the start of the message is compared, so the test does not depend on what follows
        // it.
        QVERIFY2(auth.errorText().startsWith(QStringLiteral("密码错误次数过多")), qPrintable(auth.errorText()));
        // Other accounts are not affected.
        QVERIFY(await(auth.login(QStringLiteral("aze"), ServiceHarness::demoPassword())));
    }

    // Signing in with a code needs no password, and the account keeps its own role: this number
    // belongs to a streamer.
    void signsInBySmsCodeOnce()
    {
        ApiClient api;
        AuthState auth(api, nullptr);
        const QString code = await(auth::sendSmsCode(api, QStringLiteral("13800000002"), QStringLiteral("login")));
        QVERIFY(await(auth.loginByPhone(QStringLiteral("13800000002"), code)));
        QCOMPARE(auth.user()->nickname, QStringLiteral("晚风电台·林溪"));
        QVERIFY(auth.isStreamer());

        // A code works once; asking again at once is throttled.
        ApiClient second;
        AuthState auth2(second, nullptr);
        // A second client tries the spent code, so the refusal shows that the service itself has
        // retired it.
        QVERIFY(!await(auth2.loginByPhone(QStringLiteral("13800000002"), code)));
        QCOMPARE(auth2.errorText(), QStringLiteral("验证码错误或已过期"));
        // This client has not asked for a code before, yet it is throttled: the limit follows the
        // number, not the client.
        QVERIFY(apiError(auth::sendSmsCode(second, QStringLiteral("13800000002"), QStringLiteral("login")))
                    .startsWith(QStringLiteral("验证码发送过于频繁")));
        QCOMPARE(apiError(auth::sendSmsCode(second, QStringLiteral("13999999999"), QStringLiteral("login"))),
            QStringLiteral("该手机号尚未注册，请先注册"));
        // The format is checked as well: five digits get the message about the number's form, not
        // the one about a missing account.
        QCOMPARE(apiError(auth::sendSmsCode(second, QStringLiteral("12345"), QStringLiteral("login"))),
            QStringLiteral("请输入正确的 11 位中国大陆手机号"));
    }

    void wrongCodesUseUpTheCode()
    {
        ApiClient api;
        AuthState auth(api, nullptr);
        const QString code = await(auth::sendSmsCode(api, QStringLiteral("13800000003"), QStringLiteral("login")));
        // Picks a guess that cannot be right: normally 111111, but 222222 when the real code
        // happens to be 111111.
        const QString wrong = code == QLatin1String("111111") ? QStringLiteral("222222") : QStringLiteral("111111");
        for (int i = 0; i < 5; ++i)
            QVERIFY(!await(auth.loginByPhone(QStringLiteral("13800000003"), wrong)));
        // Guessing is capped: after five misses the right code is dead too.
        QVERIFY(!await(auth.loginByPhone(QStringLiteral("13800000003"), code)));
        // A code that was guessed at too often gives the same message as a wrong or expired one.
        QCOMPARE(auth.errorText(), QStringLiteral("验证码错误或已过期"));
    }

    // Three AuthState objects share one secret store and so act as three successive starts of the
    // application: sign in, restore, and a restore after sign-out.
    void restoresTheSavedSessionUntilSignOut()
    {
        MemorySecrets secrets;
        ApiClient api;
        AuthState auth(api, &secrets);
        QVERIFY(await(auth.login(QStringLiteral("viewer"), ServiceHarness::demoPassword())));

        // A new start with the saved token.
        ApiClient api2;
        AuthState restored(api2, &secrets);
        // restore() takes the token from the store and asks for no password. The id below shows
        // that it led back to the same user, and loading() must have ended by then.
        await(restored.restore());
        QVERIFY(!restored.loading());
        QVERIFY(restored.signedIn());
        QCOMPARE(restored.user()->id, QStringLiteral("10001"));

        // Signs out through the first client. The second client is not told and still holds its
        // token in memory, which the next step relies on.
        await(auth.logout());
        QVERIFY(!secrets.values.contains(AuthState::tokenKey));
        // The token is dead on the service too, not just forgotten locally.
        secrets.values.insert(AuthState::tokenKey, api2.accessTokenOrEmpty());
        ApiClient api3;
        AuthState afterLogout(api3, &secrets);
        // The store holds a token again, so only a refusal by the service can leave this start
        // signed out. The dead token must also be dropped, or each later start would try it again.
        await(afterLogout.restore());
        QVERIFY(!afterLogout.signedIn());
        QVERIFY(!secrets.values.contains(AuthState::tokenKey));
    }

    // One account on two devices. Only the phone has an AuthState, so only its token is saved; the
    // laptop is a bare client whose session must end.
    void passwordChangeSignsOtherDevicesOut()
    {
        MemorySecrets secrets;
        ApiClient phone;
        AuthState auth(phone, &secrets);
        QVERIFY(await(auth.login(QStringLiteral("youzi"), ServiceHarness::demoPassword())));
        ApiClient laptop = h->signIn(QStringLiteral("youzi"));

        // Neither refusal may cost the session: the same client goes on to change the password
        // successfully right after them.
        QCOMPARE(
            apiError(auth::changePassword(phone, QStringLiteral("Not#Mine1"), kStrong)),
            QStringLiteral("当前密码不正确"));
        QCOMPARE(apiError(auth::changePassword(phone, ServiceHarness::demoPassword(), QStringLiteral("weak"))),
            QStringLiteral("密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格"));

        auth::SessionRefresh reply = await(auth::changePassword(phone, ServiceHarness::demoPassword(), kStrong));
        // The change ends the old token, so the fresh one has to reach both the client and the
        // secret store. The comparison below checks that the two agree.
        await(auth.applySessionRefresh(std::move(reply)));
        QCOMPARE(secrets.values.value(AuthState::tokenKey), phone.accessTokenOrEmpty());
        // This device carries on with its fresh token; the other one is out.
        QCOMPARE(
            await(phone.get(QStringLiteral("/api/v1/users/me"))).at("id").get<std::string>(), std::string("10013"));
        QCOMPARE(apiError(laptop.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("登录已失效，请重新登录"));

        ApiClient fresh;
        // Both directions count: the old password must stop working and the new one must start.
        QCOMPARE(apiError(auth::login(fresh, QStringLiteral("youzi"), ServiceHarness::demoPassword())),
            QStringLiteral("账号或密码错误"));
        await(auth::login(fresh, QStringLiteral("youzi"), kStrong));
    }

    // Each device opens two connections, one without a room and one in room 1006, because both
    // kinds have to follow the session. The laptop's pair must close while the phone's pair
    // outlives the token it was opened with.
    void passwordChangeKeepsThisDeviceConnectedAndClosesTheOthers()
    {
        ApiClient phone = h->signIn(QStringLiteral("youzi"));
        ApiClient laptop = h->signIn(QStringLiteral("youzi"));
        const QString askingToken = phone.accessTokenOrEmpty();
        WsPeer phoneDm, phoneRoom, laptopDm, laptopRoom;
        QVERIFY(phoneDm.open(h->wsUrl(askingToken)));
        QVERIFY(phoneRoom.open(h->wsUrl(askingToken, QStringLiteral("1006"))));
        QVERIFY(laptopDm.open(h->wsUrl(laptop.accessTokenOrEmpty())));
        QVERIFY(laptopRoom.open(h->wsUrl(laptop.accessTokenOrEmpty(), QStringLiteral("1006"))));

        const auth::SessionRefresh reply
            = await(auth::changePassword(phone, ServiceHarness::demoPassword(), kStrong));
        QVERIFY(reply.user);
        QCOMPARE(reply.user->id, QStringLiteral("10013"));
        QVERIFY(reply.accessToken);
        const QString fresh = *reply.accessToken;
        QVERIFY(fresh != askingToken);
        // No AuthState is involved here, so the test puts the fresh token into the client itself.
        // Without this the phone would go on sending the old token and be refused.
        phone.setAccessToken(fresh);

        // The other device is out: its connections close and its next call is refused.
        QVERIFY(laptopDm.waitClosed());
        QVERIFY(laptopRoom.waitClosed());
        QCOMPARE(apiError(laptop.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("登录已失效，请重新登录"));
        // The token that asked is replaced by the fresh one.
        ApiClient stale;
        // The old token is tried from a separate client, which leaves the phone its fresh one.
        stale.setAccessToken(askingToken);
        QCOMPARE(apiError(stale.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("登录已失效，请重新登录"));

        // This device carries on, connections included.
        phoneRoom.sendJson(Json { { "type", "chat" }, { "roomId", "1006" }, { "content", "还在线" } });
        const Json line = phoneRoom.takeType(QStringLiteral("chat"));
        QVERIFY(line.is_object());
        QCOMPARE(line.at("content").get<std::string>(), std::string("还在线"));
        // Nothing is exchanged on this connection, so its flag is the evidence; the waits above
        // have given a close time to show.
        QVERIFY(!phoneDm.closed);
        QCOMPARE(
            await(phone.get(QStringLiteral("/api/v1/users/me"))).at("id").get<std::string>(), std::string("10013"));
        // Its connections now belong to the fresh session: signing out ends them.
        await(auth::logout(phone));
        QVERIFY(phoneDm.waitClosed());
        QVERIFY(phoneRoom.waitClosed());
    }

    // Wrong current passwords and failed sign-ins feed the same lock. Otherwise someone with an
    // open session could keep guessing the password through the change request.
    void wrongCurrentPasswordsLockLikeSignIn()
    {
        ApiClient phone = h->signIn(QStringLiteral("naicha"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(apiError(auth::changePassword(phone, QStringLiteral("Wrong#Pass1"), kStrong)),
                QStringLiteral("当前密码不正确"));
        // Now even the right password waits, here and at sign-in.
        const QString locked = apiError(auth::changePassword(phone, ServiceHarness::demoPassword(), kStrong));
        QVERIFY2(locked.startsWith(QStringLiteral("密码错误次数过多")), qPrintable(locked));
        ApiClient other;
        // Signs in with the phone number of the same account, so the lock is met under another
        // name as well.
        QVERIFY(apiError(auth::login(other, QStringLiteral("13800000011"), ServiceHarness::demoPassword()))
                    .startsWith(QStringLiteral("密码错误次数过多")));
        // Nothing was changed and the session that asked is still valid.
        QCOMPARE(
            await(phone.get(QStringLiteral("/api/v1/users/me"))).at("id").get<std::string>(), std::string("10011"));
    }

    // All five misses use the name "feng". The lock must then hold for the account's phone number
    // and for its name in capitals, or changing the spelling would give five new tries.
    void theLockoutHoldsWhateverNameTheAccountIsGiven()
    {
        ApiClient api;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(apiError(auth::login(api, QStringLiteral("feng"), QStringLiteral("Wrong#Pass1"))),
                QStringLiteral("账号或密码错误"));
        for (const QString& alias : { QStringLiteral("13800000012"), QStringLiteral("FENG") }) {
            const QString message = apiError(auth::login(api, alias, ServiceHarness::demoPassword()));
            // The alias is put before the message so that a failure shows which spelling got
            // through.
            QVERIFY2(message.startsWith(QStringLiteral("密码错误次数过多")), qPrintable(alias + message));
        }
    }

    // A reset proves ownership by code instead of the old password, and no one is signed in on the
    // client that asks for it.
    void resetsAPasswordBySms()
    {
        ApiClient api;
        const QString code
            = await(auth::sendSmsCode(api, QStringLiteral("13800000012"), QStringLiteral("reset_password")));
        // This session is opened before the reset, so that there is one for the reset to end.
        ApiClient before = h->signIn(QStringLiteral("feng"));
        QCOMPARE(
            apiError(auth::resetPassword(api, QStringLiteral("13800000012"), QStringLiteral("000001"), kStrong)),
            code == QLatin1String("000001") ? QStringLiteral("<no error>") : QStringLiteral("验证码错误或已过期"));
        // A single miss does not use up the code, so the right one still works here; the limit of
        // five is tested in wrongCodesUseUpTheCode.
        await(auth::resetPassword(api, QStringLiteral("13800000012"), code, kStrong));
        QCOMPARE(apiError(before.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("登录已失效，请重新登录"));
        ApiClient after;
        await(auth::login(after, QStringLiteral("feng"), kStrong));
    }

    void upgradesToHost()
    {
        ApiClient api;
        AuthState auth(api, nullptr);
        QVERIFY(await(auth.login(QStringLiteral("viewer"), ServiceHarness::demoPassword())));
        QVERIFY(!auth.isStreamer());
        // The new role must show in the same AuthState at once, without signing in again.
        await(auth.upgradeToStreamer());
        QVERIFY(auth.isStreamer());
        QCOMPARE(auth.user()->role, QStringLiteral("streamer"));
    }

    // Two refusals are kept apart: no token asks the user to sign in, while an unknown token says
    // that the session is no longer valid.
    void authenticatedRoutesNeedAValidToken()
    {
        ApiClient anonymous;
        QCOMPARE(apiError(anonymous.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("请先登录"));
        ApiClient forged;
        forged.setAccessToken(QStringLiteral("not-a-real-token"));
        QCOMPARE(apiError(forged.get(QStringLiteral("/api/v1/users/me"))), QStringLiteral("登录已失效，请重新登录"));
        // apiError() gives only the message, so a raw request is used to check the status code
        // itself.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/notifications/unread-count")).status, 401);
    }

    // Each row is a request with its exact status and message. Most are broken bodies answered
    // with 400; the last ones have a bad path, method or id and expect 404 or 405. A wrong type is
    // answered with the name of the offending parameter.
    void malformedRequestsGetA400WithAMessage_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("POST") << "/api/v1/auth/login" << QByteArray("{account:") << false
                                  << 400 << "请求体不是有效的 JSON";
        QTest::newRow("JSON array") << QByteArray("POST") << "/api/v1/auth/login" << QByteArray("[1,2]") << false << 400
                                    << "请求体必须是 JSON 对象";
        // The bytes FF and FE cannot occur in UTF-8, so the text is refused although its JSON
        // punctuation is in order.
        QTest::newRow("invalid UTF-8") << QByteArray("POST") << "/api/v1/auth/login"
                                       << QByteArray("{\"account\":\"\xff\xfe\"}") << false << 400
                                       << "请求体不是有效的 JSON";
        // Refused before it is built: nested this deep, the value would be
        // copied recursively past the end of the stack.
        QTest::newRow("nested too deep") << QByteArray("POST") << "/api/v1/auth/login"
                                         << "{\"account\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
                                         << false << 400 << "请求体不是有效的 JSON";
        QTest::newRow("number as account")
            << QByteArray("POST") << "/api/v1/auth/login" << QByteArray("{\"account\":5,\"password\":\"x\"}") << false
            << 400 << "参数 account 格式不正确";
        // Sent with a token, so that the answer is about the field and not about a missing
        // sign-in.
        QTest::newRow("text as count") << QByteArray("POST") << "/api/v1/gifts/send"
                                       << QByteArray("{\"roomId\":\"1002\",\"giftId\":\"g01\",\"count\":\"ten\"}")
                                       << true << 400 << "参数 count 格式不正确";
        // The number is ten times the largest unsigned 64-bit value. It must be refused, not
        // wrapped or cut down to some amount that fits.
        QTest::newRow("huge count") << QByteArray("POST") << "/api/v1/gifts/precheck"
                                    << QByteArray("{\"amountCents\":184467440737095516150}") << true << 400
                                    << "参数 amountCents 格式不正确";
        // The other fields are filled in, so the object given for isEmail is what the request
        // fails on.
        QTest::newRow("object as flag") << QByteArray("POST") << "/api/v1/auth/register"
                                        << QByteArray("{\"account\":\"abcd\",\"password\":\"Qingshan#2026\","
                                                      "\"nickname\":\"x\",\"isEmail\":{}}")
                                        << false << 400 << "参数 isEmail 格式不正确";
        QTest::newRow("unknown path") << QByteArray("GET") << "/api/v1/nowhere" << QByteArray() << false << 404
                                      << "接口不存在";
        // The path exists for GET, as the check at the end of the test shows, so another method
        // gives 405 and not the 404 of an unknown path.
        QTest::newRow("wrong method") << QByteArray("PUT") << "/api/v1/rooms" << QByteArray("{}") << false << 405
                                      << "不支持的请求方法";
        // An id that is not a number is treated like a room that does not exist, not as a
        // malformed parameter.
        QTest::newRow("room id not a number")
            << QByteArray("GET") << "/api/v1/rooms/abc" << QByteArray() << false << 404 << "直播间不存在";
    }

    void malformedRequestsGetA400WithAMessage()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, message);
        QByteArray token;
        // Signing in happens per row and only where needed; the other rows go out without an
        // Authorization header.
        if (signedIn)
            token = h->signIn(QStringLiteral("viewer")).accessTokenOrEmpty().toLatin1();
        const auto reply = h->raw(method, path, body, token);
        QCOMPARE(reply.status, status);
        // Every refusal in the table has to be JSON, those for unknown paths and methods included,
        // so that the client can show its message.
        QVERIFY(reply.contentType.startsWith("application/json"));
        QCOMPARE(qs(reply.json().value("message", std::string())), message);
        // The service is still answering.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/rooms")).status, 200);
    }

    // A 100 MB body is refused before it is read: at the headers when its
    // length is announced, after about a megabyte when it is streamed.
    void oversizedBodiesAreRefusedBeforeTheyArrive_data()
    {
        // True sends only headers that promise 100 MB, and no body at all. False sends the body in
        // chunks without giving its length beforehand.
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced by Content-Length") << true;
        QTest::newRow("streamed in chunks") << false;
    }
    void oversizedBodiesAreRefusedBeforeTheyArrive()
    {
        QFETCH(bool, announced);
        const qint64 total = qint64(100) << 20;
        // A bare socket gives control over what is sent and when, which lets the test announce a
        // body and then hold it back.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(QUrl(h->base()).port()));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray reply;
        bool closed = false;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { reply += socket.readAll(); });
        connect(&socket, &QTcpSocket::disconnected, this, [&] { closed = true; });
        // The service may drop the connection while data is still on its way, which can surface as
        // an error, so that counts as closed too.
        connect(&socket, &QTcpSocket::errorOccurred, this, [&] { closed = true; });
        qint64 sent = 0;
        // One HTTP chunk: its size in hex ("10000" for 65536 bytes), a line break, the data and
        // another line break.
        const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'a') + "\r\n";
        auto feed = [&] {
            // Stops at 256 KiB waiting in the socket, so that sent stays close to what has really
            // left. Without this limit the whole 100 MB would be queued at once and the count
            // would say nothing.
            while (!announced && !closed && sent < total && socket.bytesToWrite() < 256 * 1024) {
                socket.write(chunk);
                sent += 64 * 1024;
            }
        };
        // Each write that drains the buffer calls feed again, which keeps the stream going until
        // the service closes it.
        connect(&socket, &QTcpSocket::bytesWritten, this, feed);
        socket.write("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            + (announced ? "Content-Length: " + QByteArray::number(total) : QByteArray("Transfer-Encoding: chunked"))
            + "\r\n\r\n");
        feed();
        // The wait runs the event loop, which both moves the socket's data and lets the service in
        // this process answer.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
        // The bound is 8 MiB, or 128 chunks. It lies above the point of refusal because sent also
        // counts data still sitting in buffers on the way. In the announced case it stays 0.
        QVERIFY2(sent < (qint64(8) << 20), qPrintable(QString::number(sent)));
        // Streamed, the close may overtake the answer (the peer still sends).
        if (announced || !reply.isEmpty()) {
            QVERIFY2(reply.startsWith("HTTP/1.1 413"), reply.left(200).constData());
            QVERIFY(reply.contains(QStringLiteral("请求体过大").toUtf8()));
        }
        // Asks on a new connection whether the service still answers after cutting the other one
        // off.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/rooms")).status, 200);
    }

    void listensOnLoopbackOnly()
    {
        const auto servers = h->service().servers();
        // With an empty list the loop below would pass without checking anything.
        QVERIFY(!servers.isEmpty());
        for (const QTcpServer* server : servers)
            QCOMPARE(server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    }
};

QTEST_MAIN(TestServiceAccounts)
#include "test_service_accounts.moc"
