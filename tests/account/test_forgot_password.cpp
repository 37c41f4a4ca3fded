/*
 * Drives the password reset screen with no view attached: fields are set through the setters, a
 * submit or SMS request runs against a fake service, and the outcome is read from the request
 * bodies, the notices and the navigator's close request. Tests that need the service or the
 * notices create an AppFixture before the screen. Awaiting _submit() or _sendSms() returns once
 * the work is done, while plain submit() returns with the request still in flight, which is how
 * the busy state is observed. One test joins the screen to a LoginScreen to follow the result
 * back.
 */
#include "app_fixture.h"
#include "forgot_password.h"
#include "login.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Bodies are compared as text: key order is part of the wire format.
QString dump(const Json& j) { return qs(j.dump()); }
// Scripted replies and request counts are both looked up by these paths, so a wrong path would let
// a "no request was sent" check pass without proving anything.
const QString resetPath = QStringLiteral("/api/v1/auth/password/reset");
const QString smsPath = QStringLiteral("/api/v1/auth/sms/send");
// Passes all six password rules, so a submit that uses it can only be stopped by some other field.
const QString goodPassword = QStringLiteral("Abcdef1!");
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestForgotPassword : public QObject {
    Q_OBJECT
private slots:
    // A map without the key and an invalid QVariant must both leave the phone empty, because the
    // page can be opened with nothing to pre-fill.
    void argsPrefillPhone()
    {
        AppFixture f;
        ForgotPasswordScreen withPhone;
        withPhone.applyArgs(QVariantMap{{"phone", "13800138000"}});
        QCOMPARE(withPhone.phone(), QStringLiteral("13800138000"));

        ForgotPasswordScreen without;
        without.applyArgs(QVariantMap{});
        QCOMPARE(without.phone(), QString());
        without.applyArgs(QVariant());
        QCOMPARE(without.phone(), QString());
    }

    // Apart from the first row, each row breaks one field and keeps the others valid, so the
    // notice shows which check stopped the submit. The first row breaks them all and must report
    // the phone alone.
    void submitChecks_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("notice");

        QTest::newRow("empty") << "" << "" << "" << "" << "请输入正确的 11 位中国大陆手机号";
        QTest::newRow("e-mail") << "li@example.com" << "123456" << goodPassword << goodPassword
                                << "请输入正确的 11 位中国大陆手机号";
        // A code made of blanks counts as missing.
        QTest::newRow("blank code") << "13800138000" << "   " << goodPassword << goodPassword << "请填写短信验证码";
        QTest::newRow("weak password") << "13800138000" << "1" << "abcdefgh" << "abcdefgh"
                                       << PasswordPolicy::failureMessage;
        // The confirmation is compared untrimmed: "Abcdef1! " differs from "Abcdef1!" by one blank
        // and is refused.
        QTest::newRow("confirmation with trailing space") << "13800138000" << "1" << goodPassword
                                                          << goodPassword + u' ' << "两次输入的新密码不一致";
        QTest::newRow("empty confirmation") << "13800138000" << "1" << goodPassword << "" << "两次输入的新密码不一致";
    }

    void submitChecks()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, notice);

        AppFixture f;
        ForgotPasswordScreen s;
        s.setPhone(phone);
        s.setSmsCode(code);
        s.setNewPassword(password);
        s.setConfirmPassword(confirm);
        QSignalSpy closes(f.navigator(), &Navigator::closeRequested);
        await(s._submit());
        // Comparing the whole list also proves that checking stops at the first failure: one
        // notice, not several.
        QCOMPARE(f.noticeTexts, QStringList{notice});
        QCOMPARE(f.service.countOf("POST", resetPath), 0);
        QCOMPARE(closes.count(), 0);
        QVERIFY(!s.submitting());
    }

    void successClosesWithPhone()
    {
        AppFixture f;
        // The delay keeps the first request in flight long enough to see the busy flag and to try
        // a second submit.
        f.service.on("POST", resetPath, FakeReply::json(Json{{"ok", true}}).after(100));
        ForgotPasswordScreen s;
        s.setPhone(QStringLiteral("+86 138-0013-8000"));
        s.setSmsCode(QStringLiteral(" 1 ")); // any non-empty code goes to the service
        s.setNewPassword(goodPassword);
        s.setConfirmPassword(goodPassword);
        // A spy records only what is emitted after its construction, so it has to exist before the
        // submit.
        QSignalSpy closes(f.navigator(), &Navigator::closeRequested);
        s.submit();
        QVERIFY(s.submitting());
        s.submit(); // busy: not a second request
        QVERIFY(closes.wait(corvane_test::scaled(5000)));
        QCOMPARE(closes.count(), 1);
        // The screen passes itself along so that the receiver can tell which page to close.
        QCOMPARE(closes[0].at(0).value<QObject*>(), &s);
        // The result is the normalized number, without +86, blank and dashes, not the text that
        // was typed.
        QCOMPARE(closes[0].at(1).value<QVariant>().toString(), QStringLiteral("13800138000"));
        QCOMPARE(f.service.countOf("POST", resetPath), 1);
        const Json body = f.service.requestsTo("POST", resetPath).first().json();
        // The code has lost its blanks, and the confirmation is sent along with the new password.
        QCOMPARE(dump(body), dump(Json{{"phone", "13800138000"},
                             {"smsCode", "1"},
                             {"newPassword", "Abcdef1!"},
                             {"confirmPassword", "Abcdef1!"}}));
        // This page stays silent on success; the login screen shows the notice when the result
        // reaches it.
        QVERIFY(f.noticeTexts.isEmpty());
        QVERIFY(!s.submitting());
    }

    // A refusal by the service shows its own message and leaves the page open with its input
    // intact, so the user can correct the code alone.
    void rejectedResetKeepsFields()
    {
        AppFixture f;
        f.service.onJson("POST", resetPath, Json{{"message", "验证码错误或已过期"}}, 400);
        ForgotPasswordScreen s;
        s.setPhone(QStringLiteral("13800138000"));
        s.setSmsCode(QStringLiteral("000000"));
        s.setNewPassword(goodPassword);
        s.setConfirmPassword(goodPassword);
        QSignalSpy closes(f.navigator(), &Navigator::closeRequested);
        await(s._submit());
        QCOMPARE(f.noticeTexts, QStringList{"验证码错误或已过期"});
        QCOMPARE(closes.count(), 0);
        QVERIFY(!s.submitting());
        QCOMPARE(s.phone(), QStringLiteral("13800138000"));
        QCOMPARE(s.smsCode(), QStringLiteral("000000"));
        QCOMPARE(s.newPassword(), goodPassword);
        QCOMPARE(s.confirmPassword(), goodPassword);
    }

    void sendSms_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");
        QTest::newRow("debug code") << QByteArray(R"({"debugCode":"778899"})") << "778899"
                                    << "模拟验证码已发送并自动填入：778899";
        // The same reply gets a different notice on the login screen, so the two texts can't be
        // shared.
        QTest::newRow("no debug code") << QByteArray("{}") << "typed" << "验证码已发送，请查收短信";
    }

    void sendSms()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, code);
        QFETCH(QString, notice);
        AppFixture f;
        f.service.on("POST", smsPath, FakeReply::raw(200, reply, "application/json"));
        ForgotPasswordScreen s;
        s.setPhone(QStringLiteral("86 13800138000"));
        // A marker value: it survives unless the reply carries a debug code to fill in.
        s.setSmsCode(QStringLiteral("typed"));
        await(s._sendSms());
        QCOMPARE(dump(f.service.requestsTo("POST", smsPath).first().json()), dump(Json{{"phone", "13800138000"}, {"scene", "reset_password"}}));
        QCOMPARE(s.smsCode(), code);
        QCOMPARE(f.noticeTexts, QStringList{notice});
        QCOMPARE(s.codeButtonText(), QStringLiteral("60s 后重试"));

        // The countdown runs out and the button is free again; a tap meanwhile does nothing.
        await(s._sendSms());
        QCOMPARE(f.service.countOf("POST", smsPath), 1);
        // Shortened only now, so that the tap above falls within the countdown; the remaining
        // ticks then pass quickly enough to wait for.
        s.countdownTimer().setTickInterval(2);
        QTRY_COMPARE(s.codeButtonText(), QStringLiteral("获取验证码"));
    }

    // Neither a malformed number, stopped before any request, nor a 404 from the service starts
    // the countdown, so the user can retry at once.
    void sendSmsRefusedOrRejected()
    {
        AppFixture f;
        f.service.onJson("POST", smsPath, Json{{"message", "该手机号未注册"}}, 404);
        ForgotPasswordScreen s;
        s.setPhone(QStringLiteral("li@example.com"));
        await(s._sendSms());
        QCOMPARE(f.noticeTexts, QStringList{"请输入正确的 11 位中国大陆手机号"});
        QCOMPARE(f.service.countOf("POST", smsPath), 0);
        s.setPhone(QStringLiteral("13800138000"));
        await(s._sendSms());
        QCOMPARE(f.noticeTexts.last(), QStringLiteral("该手机号未注册"));
        QCOMPARE(s.countdown(), 0);
        QVERIFY(!s.sendingCode());
    }

    void resultReachesTheLoginScreen()
    {
        AppFixture f;
        f.service.onJson("POST", resetPath, Json{{"ok", true}});
        // Play the root window: a close request finishes the page it belongs to.
        ForgotPasswordScreen page;
        int pageId = 0;
        // pageId is captured by reference: it is still 0 here and gets its real value once the
        // login screen has opened the page, before the submit that emits this signal.
        QObject::connect(f.navigator(), &Navigator::closeRequested, &f.owner, [&](QObject* screen, const QVariant& r) {
            if (screen == &page)
                f.navigator()->finish(pageId, r);
        });
        LoginScreen login;
        login.setMode(LoginScreen::smsLogin);
        login.setAccount(QStringLiteral("+86 138 0013 8000"));
        // Not awaited yet: the task completes only when the page is finished, which happens
        // further down.
        auto opened = login._openForgotPassword();
        QCOMPARE(f.pages.size(), 1);
        pageId = f.pages[0].id;
        page.applyArgs(f.pages[0].args);
        QCOMPARE(page.phone(), QStringLiteral("13800138000"));
        // A number other than the pre-filled one, to prove that the login screen takes over the
        // returned phone and doesn't keep its own.
        page.setPhone(QStringLiteral("139-0000-1111"));
        page.setSmsCode(QStringLiteral("123456"));
        page.setNewPassword(goodPassword);
        page.setConfirmPassword(goodPassword);
        await(page._submit());
        await(std::move(opened));
        QCOMPARE(login.account(), QStringLiteral("13900001111"));
        QCOMPARE(login.mode(), LoginScreen::passwordLogin);
        QCOMPARE(f.noticeTexts, QStringList{"密码已重置，请用新密码登录"});
    }

    void passwordChipsFollowTheNewPassword()
    {
        // No fixture is needed, as the checks are worked out from the password text alone.
        ForgotPasswordScreen s;
        auto passed = [&] {
            int n = 0;
            for (const QVariant& c : s.passwordChecks())
                n += c.toMap().value("passed").toBool() ? 1 : 0;
            return n;
        };
        QCOMPARE(passed(), 0); // an empty field: six grey chips
        QSignalSpy spy(&s, &ForgotPasswordScreen::newPasswordChanged);
        s.setNewPassword(QStringLiteral("abc"));
        QCOMPARE(spy.count(), 1);
        // Two rules hold for "abc" and all six for "Abcdef1!", so the list must be worked out
        // afresh from the current text.
        QCOMPARE(passed(), 2);
        s.setNewPassword(goodPassword);
        QCOMPARE(passed(), 6);
        s.setConfirmPassword(QStringLiteral("x")); // the confirmation has no chips
        QCOMPARE(passed(), 6);
    }
};

QTEST_MAIN(TestForgotPassword)
#include "test_forgot_password.moc"
