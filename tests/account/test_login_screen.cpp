/*
 * Exercises the login screen's logic without a view, in its three modes: password sign-in, sign-in
 * by SMS code, and registration. Input is normalized and checked first, and a failed check ends in
 * a single notice with no request; otherwise the body sent to the fake service is compared as
 * text. Further tests cover the SMS button with its resend countdown and the round trip to the
 * reset page, whose result comes back through the navigator. The fixture must be created before
 * the screen, since it waits for the session to settle. Tests await the underscore-named tasks
 * when only the outcome matters, and call submit() or sendSms() when the state during the request
 * does.
 */
#include "app_fixture.h"
#include "login.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {
// Bodies are compared as text: key order is part of the wire format.
QString dump(const Json& j) { return qs(j.dump()); }
// Satisfies the whole password policy, so rows and tests that use it get past the password check.
const QString goodPassword = QStringLiteral("Abcdef1!");
const QString loginPath = QStringLiteral("/api/v1/auth/login");
const QString registerPath = QStringLiteral("/api/v1/auth/register");
const QString smsPath = QStringLiteral("/api/v1/auth/sms/send");

// A token together with a user record. The record is required: unexpectedFailureStillClearsBusy
// leaves it out and sign-in throws.
Json signInReply()
{
    return Json{{"accessToken", "tok-new"}, {"user", {{"id", "u1"}, {"nickname", "小明"}}}};
}

// A fixture whose session has settled signed out, so the login screen is what
// a user would see.
struct LoginFixture : AppFixture {
    LoginFixture()
    {
        AuthState* a = auth();
        // Polling keeps the event loop running so that loading can finish, in steps of 10 ms for
        // up to 5 seconds.
        QTRY_LOOP_IMPL(!a->loading(), 5000, 10);
    }
    // Adds up both endpoints, so that a check on zero also catches a request sent to the wrong one
    // for the mode.
    int authRequests() const { return service.countOf("POST", loginPath) + service.countOf("POST", registerPath); }
};
} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    // The rows pin down the rule: blanks and dashes go wherever they stand, a leading +86 goes,
    // and a bare 86 goes only when exactly 11 digits follow. The last column tells whether the
    // result counts as a mainland phone number.
    void normalizeAccount_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("phone");

        QTest::newRow("bare number") << "13800138000" << "13800138000" << true;
        QTest::newRow("+86, spaces and dashes") << " +86 138-0013 8000 " << "13800138000" << true;
        // Both prefixes go in turn: +86 first, which leaves 86 and 11 digits, and then that 86 as
        // well.
        QTest::newRow("+86 then 86") << "+8686 13800138000" << "13800138000" << true;
        QTest::newRow("86 and 11 digits") << "8613800138000" << "13800138000" << true;
        // This has 11 digits in total, the length of a phone number, so cutting the 86 by prefix
        // alone would damage an account name. It isn't a phone because its second digit is 6 and
        // its first is 8.
        QTest::newRow("86 and 9 digits stays") << "86138001380" << "86138001380" << false;
        QTest::newRow("86 and 12 digits stays") << "86138001380001" << "86138001380001" << false;
        // Dashes are removed from e-mail addresses and user names too, not just from phone
        // numbers.
        QTest::newRow("e-mail with dash and space") << "li-lei @exa-mple.com" << "lilei@example.com" << false;
        QTest::newRow("tabs and no-break spaces") << "138\t0013\u00A08000" << "13800138000" << true;
        // Eleven digits starting with 1 are not enough; a second digit of 2 is refused.
        QTest::newRow("second digit 2") << "12800138000" << "12800138000" << false;
        QTest::newRow("ten digits") << "1380013800" << "1380013800" << false;
        // Full-width digits are neither converted nor accepted as digits, so this stays an
        // ordinary account name.
        QTest::newRow("full-width digits") << "１３８００１３８０００" << "１３８００１３８０００" << false;
        QTest::newRow("user name") << "star-fan 01" << "starfan01" << false;
        QTest::newRow("blank") << "  \t " << "" << false;
    }

    void normalizeAccount()
    {
        QFETCH(QString, raw);
        QFETCH(QString, normalized);
        QFETCH(bool, phone);
        QCOMPARE(LoginScreen::_normalizeAccount(raw), normalized);
        // _isPhone expects normalized text, so it is given the expected result and not the raw
        // input.
        QCOMPARE(LoginScreen::_isPhone(normalized), phone);
    }

    // Several rows leave more than one field wrong on purpose, and the expected notice then fixes
    // the order of the checks: the account comes before the password, and the password before the
    // nickname.
    void submitChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");

        // The mode travels through the table as an int, and submitChecks casts it back to
        // AuthMode.
        const int pw = LoginScreen::passwordLogin, sms = LoginScreen::smsLogin, reg = LoginScreen::register_;
        const QString policy = PasswordPolicy::failureMessage;
        // " - " normalizes to an empty string, so it counts as no account. SMS mode asks for a
        // phone number here, where the other modes ask for an account or phone.
        QTest::newRow("sms: no account") << sms << " - " << "" << "" << "" << "请填写手机号";
        QTest::newRow("password: no account") << pw << "" << goodPassword << "" << "" << "请填写账号或手机号";
        QTest::newRow("register: no account") << reg << "" << "" << "" << "" << "请填写账号或手机号";
        QTest::newRow("sms: not a phone") << sms << "li@example.com" << "" << "" << "123456"
                                          << "验证码登录请输入 11 位中国大陆手机号";
        QTest::newRow("sms: blank code") << sms << "13800138000" << "" << "" << "  "
                                         << "请填写短信验证码";
        QTest::newRow("password: empty") << pw << "lilei" << "" << "" << "" << "请填写密码";
        // Not trimmed: blanks are a password, and a failing one.
        QTest::newRow("password: blanks") << pw << "lilei" << "        " << "" << "" << policy;
        // The policy applies to signing in as well as to registering, so a weak password never
        // reaches the service.
        QTest::newRow("password: weak blocks sign-in") << pw << "lilei" << "abcdefgh" << "" << "" << policy;
        // "Ab1!" has upper and lower case, a digit and a symbol but only four characters.
        QTest::newRow("password: only length fails") << pw << "lilei" << "Ab1!" << "" << "" << policy;
        QTest::newRow("register: weak") << reg << "lilei" << "Abcdefgh" << "小明" << "" << policy;
        QTest::newRow("register: empty password before nickname") << reg << "lilei" << "" << "" << ""
                                                                   << "请填写密码";
        QTest::newRow("register: blank nickname") << reg << "lilei" << goodPassword << "  " << ""
                                                  << "请填写昵称";
        // Registration needs a code only because the account normalizes to a phone number;
        // registerSmsFieldFollowsAccount registers an e-mail address without one.
        QTest::newRow("register: phone without code") << reg << "138 0013 8000" << goodPassword << "小明" << " "
                                                       << "手机号注册请先获取并填写短信验证码";
    }

    void submitChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, nickname);
        QFETCH(QString, code);
        QFETCH(QString, notice);

        LoginFixture f;
        LoginScreen s;
        s.setMode(LoginScreen::AuthMode(mode));
        s.setAccount(account);
        s.setPassword(password);
        s.setNickname(nickname);
        s.setSmsCode(code);
        // Counts changes of the busy flag, since reading the flag after the submit would miss a
        // brief switch on and off.
        QSignalSpy busy(&s, &LoginScreen::submittingChanged);
        await(s._submit());
        QCOMPARE(f.noticeTexts, QStringList{notice});
        QCOMPARE(f.authRequests(), 0);
        // The checks run before the busy flag is touched, so refused input never makes the screen
        // look busy.
        QCOMPARE(busy.count(), 0);
    }

    void passwordLoginSendsNormalizedAccount()
    {
        LoginFixture f;
        // The delay leaves time to see the busy flag and to try a second submit before the reply.
        f.service.on("POST", loginPath, FakeReply::json(signInReply()).after(100));
        LoginScreen s;
        s.setAccount(QStringLiteral(" +86 138-0013-8000"));
        s.setPassword(goodPassword);
        s.submit();
        QVERIFY(s.submitting());
        s.submit(); // busy: a second submit sends nothing more
        QTRY_VERIFY(!s.submitting());
        QCOMPARE(f.service.countOf("POST", loginPath), 1);
        const Json body = f.service.requestsTo("POST", loginPath).first().json();
        // The mode was never set, so this is also the body of the default mode: account and
        // password, with no SMS code.
        QCOMPARE(dump(body), dump(Json{{"account", "13800138000"}, {"password", "Abcdef1!"}}));
        QVERIFY(f.auth()->signedIn());
        QVERIFY(f.noticeTexts.isEmpty());
    }

    void smsLoginSendsTrimmedCode()
    {
        LoginFixture f;
        f.service.onJson("POST", loginPath, signInReply());
        LoginScreen s;
        s.setMode(LoginScreen::smsLogin);
        s.setAccount(QStringLiteral("8613800138000"));
        s.setSmsCode(QStringLiteral(" 123456 "));
        // It would fail the policy if it were checked, and the body below shows that it isn't sent
        // either.
        s.setPassword(QStringLiteral("weak")); // not looked at in this mode
        await(s._submit());
        const Json body = f.service.requestsTo("POST", loginPath).first().json();
        QCOMPARE(dump(body), dump(Json{{"account", "13800138000"}, {"smsCode", "123456"}}));
        QVERIFY(f.auth()->signedIn());
    }

    // With a phone account the body carries the code and isEmail is false. The nickname and the
    // code are trimmed, while the account loses its inner blanks too.
    void registerWithPhoneSendsCode()
    {
        LoginFixture f;
        f.service.onJson("POST", registerPath, signInReply());
        LoginScreen s;
        s.setMode(LoginScreen::register_);
        s.setAccount(QStringLiteral("138 0013 8000"));
        s.setPassword(goodPassword);
        s.setNickname(QStringLiteral(" 小明 "));
        s.setSmsCode(QStringLiteral("654321 "));
        await(s._submit());
        const Json body = f.service.requestsTo("POST", registerPath).first().json();
        QCOMPARE(dump(body), dump(Json{{"account", "13800138000"},
                             {"password", "Abcdef1!"},
                             {"nickname", "小明"},
                             {"smsCode", "654321"},
                             {"isEmail", false}}));
    }

    // While registering, the SMS field depends on the account: shown for a phone number, hidden
    // for anything else. In the other two modes the account has no influence on it.
    void registerSmsFieldFollowsAccount()
    {
        LoginFixture f;
        f.service.onJson("POST", registerPath, signInReply());
        LoginScreen s;
        QVERIFY(!s.smsFieldShown());
        s.setAccount(QStringLiteral("+86 138 0013 8000"));
        QVERIFY(!s.smsFieldShown()); // never in password sign-in
        s.setMode(LoginScreen::register_);
        QVERIFY(s.smsFieldShown());
        s.setSmsCode(QStringLiteral("111111")); // typed while the field was shown

        QSignalSpy form(&s, &LoginScreen::formChanged);
        s.setAccount(QStringLiteral("li-lei@exam ple.com"));
        // The view relies on a signal to show or hide the field; how many are emitted for one edit
        // is left open.
        QVERIFY(form.count() > 0);
        QVERIFY(!s.smsFieldShown());

        s.setPassword(goodPassword);
        s.setNickname(QStringLiteral("李雷"));
        await(s._submit());
        const Json body = f.service.requestsTo("POST", registerPath).first().json();
        // The code typed earlier is still in the screen, but it belongs to a hidden field and must
        // not be sent: there is no smsCode key.
        QCOMPARE(dump(body), dump(Json{{"account", "lilei@example.com"},
                             {"password", "Abcdef1!"},
                             {"nickname", "李雷"},
                             {"isEmail", true}}));

        // The account is still an e-mail address, so the field can only be shown because of the
        // mode.
        s.setMode(LoginScreen::smsLogin);
        QVERIFY(s.smsFieldShown()); // always when signing in by code
    }

    // A refused sign-in shows the service's message word for word and keeps the account and
    // password for another try.
    void rejectedSignInShowsServiceMessage()
    {
        LoginFixture f;
        f.service.onJson("POST", loginPath, Json{{"message", "账号或密码错误"}}, 401);
        LoginScreen s;
        s.setAccount(QStringLiteral("lilei"));
        s.setPassword(goodPassword);
        await(s._submit());
        QCOMPARE(f.noticeTexts, QStringList{"账号或密码错误"});
        QVERIFY(!s.submitting());
        QVERIFY(!f.auth()->signedIn());
        QCOMPARE(s.account(), QStringLiteral("lilei"));
        QCOMPARE(s.password(), goodPassword);
    }

    // A reply that can't be read isn't a refusal by the service: the exception passes through to
    // whoever awaits the task. The busy flag must be cleared on that way out too, or the screen
    // would accept no further submit.
    void unexpectedFailureStillClearsBusy()
    {
        LoginFixture f;
        f.service.onJson("POST", loginPath, Json{{"accessToken", "t"}}); // no user record
        LoginScreen s;
        s.setAccount(QStringLiteral("lilei"));
        s.setPassword(goodPassword);
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(s._submit()));
        QVERIFY(!s.submitting());
    }

    // A debug code in the reply replaces the text in the code field; without one the typed text
    // stays and the notice differs. The scene sent depends on the mode.
    void sendSms_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");

        QTest::newRow("login, debug code") << int(LoginScreen::smsLogin) << QByteArray(R"({"debugCode":"246810"})")
                                           << "login" << "246810" << "模拟验证码已发送并自动填入：246810";
        // The code may arrive as a JSON number and is then turned into text.
        QTest::newRow("numeric debug code") << int(LoginScreen::smsLogin) << QByteArray(R"({"debugCode":135790})")
                                            << "login" << "135790" << "模拟验证码已发送并自动填入：135790";
        QTest::newRow("register, no debug code") << int(LoginScreen::register_) << QByteArray(R"({"ok":true})")
                                                 << "register" << "typed" << "验证码已发送（模拟短信请查看服务端日志）";
        // An explicit null is treated like a missing key and must not end up in the field as text.
        QTest::newRow("null debug code") << int(LoginScreen::smsLogin) << QByteArray(R"({"debugCode":null})")
                                         << "login" << "typed" << "验证码已发送（模拟短信请查看服务端日志）";
        // Only registration has a scene of its own; password mode falls back to "login".
        QTest::newRow("password mode asks as login") << int(LoginScreen::passwordLogin) << QByteArray("{}") << "login"
                                                     << "typed" << "验证码已发送（模拟短信请查看服务端日志）";
    }

    void sendSms()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, reply);
        QFETCH(QString, scene);
        QFETCH(QString, code);
        QFETCH(QString, notice);

        LoginFixture f;
        // Sent as raw bytes so that the service answers with exactly the JSON of the row, number
        // and null included.
        f.service.on("POST", smsPath, FakeReply::raw(200, reply, "application/json"));
        LoginScreen s;
        s.setMode(LoginScreen::AuthMode(mode));
        s.setAccount(QStringLiteral("+86 139-0000-1111"));
        // A marker value that shows whether the reply overwrote the field.
        s.setSmsCode(QStringLiteral("typed"));
        await(s._sendSms());
        const Json body = f.service.requestsTo("POST", smsPath).first().json();
        QCOMPARE(dump(body), dump(Json{{"phone", "13900001111"}, {"scene", ss(scene)}}));
        QCOMPARE(s.smsCode(), code);
        QCOMPARE(f.noticeTexts, QStringList{notice});
        QCOMPARE(s.countdown(), 60);
        QCOMPARE(s.codeButtonText(), QStringLiteral("60s 后重试"));
        QVERIFY(!s.sendingCode());
    }

    // Covers a number refused on the spot and a request turned down by the service. Neither may
    // start the countdown, or the user would wait a minute for a code that was never sent.
    void sendSmsRefusedOrRejected()
    {
        LoginFixture f;
        f.service.onJson("POST", smsPath, Json{{"message", "发送过于频繁"}}, 429);
        LoginScreen s;
        s.setMode(LoginScreen::smsLogin);
        // Right length, but the second digit rules it out as a phone number.
        s.setAccount(QStringLiteral("12800138000"));
        await(s._sendSms());
        QCOMPARE(f.noticeTexts, QStringList{"请输入正确的 11 位中国大陆手机号"});
        QCOMPARE(f.service.countOf("POST", smsPath), 0);

        s.setAccount(QStringLiteral("13800138000"));
        await(s._sendSms());
        // The notice from the first attempt is still in the list, so only the last entry is
        // compared.
        QCOMPARE(f.noticeTexts.last(), QStringLiteral("发送过于频繁"));
        QCOMPARE(s.countdown(), 0);
        QCOMPARE(s.codeButtonText(), QStringLiteral("获取验证码"));
        QVERIFY(s.codeButtonEnabled());
    }

    void sendingShowsOnTheButton()
    {
        LoginFixture f;
        f.service.on("POST", smsPath, FakeReply::json(Json::object()).after(150));
        LoginScreen s;
        s.setAccount(QStringLiteral("13800138000"));
        s.sendSms();
        // The flag is set before sendSms() returns, with no turn of the event loop, so a quick
        // second tap already finds the button busy.
        QVERIFY(s.sendingCode());
        QCOMPARE(s.codeButtonText(), QStringLiteral("发送中"));
        QVERIFY(!s.codeButtonEnabled());
        s.sendSms(); // ignored while sending
        QTRY_VERIFY(!s.sendingCode());
        QCOMPARE(f.service.countOf("POST", smsPath), 1);
    }

    void countdownRunsDownAndSurvivesModeChanges()
    {
        LoginFixture f;
        f.service.onJson("POST", smsPath, Json::object());
        LoginScreen s;
        // Set before the countdown starts, so that all sixty steps run at test speed.
        s.countdownTimer().setTickInterval(5);
        // Attached before the request, so that the first value, 60, is recorded as well.
        QSignalSpy ticks(&s.countdownTimer(), &ResendCountdown::secondsChanged);
        s.setMode(LoginScreen::smsLogin);
        s.setAccount(QStringLiteral("13800138000"));
        await(s._sendSms());
        // Not compared with 60: at this tick rate some steps may have passed before the await
        // returns.
        QVERIFY(s.countdown() > 0);
        QVERIFY(!s.codeButtonEnabled());

        // A second tap during the countdown does nothing; nor do mode changes.
        await(s._sendSms());
        s.setMode(LoginScreen::register_);
        s.setMode(LoginScreen::passwordLogin);
        QCOMPARE(f.service.countOf("POST", smsPath), 1);

        QTRY_COMPARE(s.countdown(), 0);
        QList<int> seen;
        for (const auto& args : ticks)
            seen << args.at(0).toInt();
        QList<int> expected;
        // The full sequence is 60, 59 and so on down to 1, then 0, which makes 61 values. A tap or
        // mode change that restarted the countdown would show up as a second 60, and a missed tick
        // as a gap.
        for (int n = 60; n >= 1; --n)
            expected << n;
        expected << 0;
        QCOMPARE(seen, expected);
        QCOMPARE(s.codeButtonText(), QStringLiteral("获取验证码"));
        QVERIFY(!s.countdownTimer().running());

        // Once the countdown has reached zero a tap sends again, which makes two requests in
        // total.
        await(s._sendSms());
        QCOMPARE(f.service.countOf("POST", smsPath), 2);
    }

    void countdownRestartsFromTheTop()
    {
        LoginScreen s;
        s._startCountdown();
        QCOMPARE(s.countdown(), 60);
        // Created after the start, so the wait below ends on a tick and not on the initial 60.
        QSignalSpy spy(&s.countdownTimer(), &ResendCountdown::secondsChanged);
        // The countdown is already running, so the new interval has to take effect without a
        // restart.
        s.countdownTimer().setTickInterval(1);
        QVERIFY(spy.wait(corvane_test::scaled(5000)));
        QVERIFY(s.countdown() < 60);
        s._startCountdown();
        // Nothing runs the event loop between the restart and this check, so no tick can slip in
        // and make it 59.
        QCOMPARE(s.countdown(), 60);
    }

    // A phone number returned by the reset page replaces the account, clears the old password and
    // SMS code, and switches to password mode, ready for the new password.
    void resetResultComesBack()
    {
        LoginFixture f;
        LoginScreen s;
        s.setMode(LoginScreen::smsLogin);
        s.setAccount(QStringLiteral("+86 138-0013-8000"));
        s.setPassword(QStringLiteral("Old-pass1"));
        s.setSmsCode(QStringLiteral("999999"));
        // The page is opened before the call returns, but the task stays pending until the page is
        // finished, so it is awaited only after finish().
        auto task = s._openForgotPassword();
        QCOMPARE(f.pages.size(), 1);
        QCOMPARE(f.pages[0].name, QStringLiteral("ForgotPasswordScreen"));
        QCOMPARE(f.pages[0].args, (QVariantMap{{"phone", "13800138000"}}));

        // Differs from the pre-filled number, so the account check below can't pass on the old
        // value.
        f.navigator()->finish(f.pages[0].id, QStringLiteral("13900001111"));
        await(std::move(task));
        QCOMPARE(s.account(), QStringLiteral("13900001111"));
        QCOMPARE(s.password(), QString());
        QCOMPARE(s.passwordChecks(), PasswordPolicy::chipsFor(QString())); // six grey chips again
        QCOMPARE(s.smsCode(), QString());
        QCOMPARE(s.mode(), LoginScreen::passwordLogin);
        QCOMPARE(f.noticeTexts, QStringList{"密码已重置，请用新密码登录"});
    }

    // Leaving the reset page without a result, as the back control does, must not touch the form,
    // the mode or the notices.
    void resetWithoutResultChangesNothing()
    {
        LoginFixture f;
        LoginScreen s;
        s.setMode(LoginScreen::register_);
        s.setAccount(QStringLiteral("li@example.com"));
        s.setPassword(QStringLiteral("Old-pass1"));
        s.setSmsCode(QStringLiteral("999999"));
        auto task = s._openForgotPassword();
        QCOMPARE(f.pages.size(), 1);
        QVERIFY(!f.pages[0].args.contains("phone")); // not a phone number: nothing to pre-fill
        f.navigator()->finish(f.pages[0].id);
        await(std::move(task));
        QCOMPARE(s.account(), QStringLiteral("li@example.com"));
        QCOMPARE(s.password(), QStringLiteral("Old-pass1"));
        QCOMPARE(s.smsCode(), QStringLiteral("999999"));
        QCOMPARE(s.mode(), LoginScreen::register_);
        QVERIFY(f.noticeTexts.isEmpty());
    }

    // A request or an opened page can outlive the screen that started it. Both kinds of late
    // result must be dropped without a notice, and without touching the deleted screen.
    void closedScreenDropsLateResults()
    {
        LoginFixture f;
        f.service.on("POST", smsPath, FakeReply::json(Json{{"debugCode", "1234"}}).after(100));
        auto* s = new LoginScreen;
        s->setAccount(QStringLiteral("13800138000"));
        s->sendSms();
        // Deleting the screen before the request has reached the service would leave no late reply
        // to test.
        QVERIFY(f.service.waitForRequests("POST", smsPath));
        // The screen can't report the reply any more, so its arrival is observed on the shared
        // network manager.
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        delete s;
        // The reply arrives for a screen that is gone: nothing is shown.
        QVERIFY(replies.wait(corvane_test::scaled(5000)));
        // Handles events still queued after the reply, so that a late notice would be in the list
        // before the check.
        QCoreApplication::processEvents();
        QVERIFY(f.noticeTexts.isEmpty());

        auto* t = new LoginScreen;
        t->setAccount(QStringLiteral("13800138000"));
        auto task = t->_openForgotPassword();
        delete t;
        f.navigator()->finish(f.pages.last().id, QStringLiteral("13800138000"));
        // The task must still run to its end although its screen is gone; it just leaves no trace.
        await(std::move(task));
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
