// The one code sender behind both screens that ask for SMS codes: the same
// outcomes on the login and the reset screen (but for the scene and the plain
// "sent" notice), and the code button bound to it.
#include "app_fixture.h"
#include "forgot_password.h"
#include "login.h"
#include "qml_harness.h"

#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {
// As text, both bodies are printed by QCOMPARE when they differ.
QString dump(const Json& j)
{
    return qs(j.dump());
}
const QString smsPath = QStringLiteral("/api/v1/auth/sms/send");

// One of the screens, seen only through what both share.
struct CodeScreen {
    // Owns the screen. The pointer and the two functions below refer to the same object without
    // owning it, so none of them may be used once this is reset.
    std::unique_ptr<QObject> owner;
    SmsCodeScreen* codes = nullptr;
    std::function<void(const QString&)> setPhone;
    std::function<QString()> smsCode;
    QString scene;
    QString sentNotice;
};

// Builds the login screen for "login" and the reset screen for any other name. Both start with
// "typed" in the code field, so a test can tell a code filled in from the reply from a field left
// alone.
CodeScreen makeScreen(const QString& which)
{
    CodeScreen out;
    if (which == QLatin1String("login")) {
        auto* s = new LoginScreen;
        s->setMode(LoginScreen::smsLogin);
        out.owner.reset(s);
        out.codes = s;
        out.setPhone = [s](const QString& t) { s->setAccount(t); };
        out.smsCode = [s] { return s->smsCode(); };
        s->setSmsCode(QStringLiteral("typed"));
        out.scene = QStringLiteral("login");
        out.sentNotice = QStringLiteral("验证码已发送（模拟短信请查看服务端日志）");
    } else {
        auto* s = new ForgotPasswordScreen;
        out.owner.reset(s);
        out.codes = s;
        out.setPhone = [s](const QString& t) { s->setPhone(t); };
        out.smsCode = [s] { return s->smsCode(); };
        s->setSmsCode(QStringLiteral("typed"));
        out.scene = QStringLiteral("reset_password");
        out.sentNotice = QStringLiteral("验证码已发送，请查收短信");
    }
    return out;
}

// These names serve both as the argument of makeScreen() and as the tags of the data rows.
const QStringList screens { QStringLiteral("login"), QStringLiteral("reset") };

void addScreenRows()
{
    QTest::addColumn<QString>("screen");
    for (const QString& screen : screens)
        QTest::newRow(qPrintable(screen)) << screen;
}
} // namespace

// All tests but buttonDrivesItsSender run once for each screen. They reach the sender through
// SmsCodeScreen, so a difference between the screens has to be stated in makeScreen().
class TestSmsCodeSender : public QObject {
    Q_OBJECT
private slots:
    void sendOutcomes_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("code"); // the code field afterwards
        QTest::addColumn<QString>("notice"); // "SENT" stands for the screen's own
        QTest::addColumn<int>("countdown");

        const QString bad = QStringLiteral("请输入正确的 11 位中国大陆手机号");
        for (const QString& screen : screens) {
            // Returns a pointer because a plain auto return type would drop the reference given by
            // addRow and try to copy the row.
            auto row = [&](const char* name) { return &QTest::addRow("%s: %s", qPrintable(screen), name); };
            *row("debug code") << screen << "+86 139-0000-1111" << 200 << QByteArray(R"({"debugCode":"246810"})")
                               << true << "246810"
                               << "模拟验证码已发送并自动填入：246810" << 60;
            *row("numeric debug code") << screen << "8613900001111" << 200 << QByteArray(R"({"debugCode":135790})")
                                       << true << "135790"
                                       << "模拟验证码已发送并自动填入：135790" << 60;
            *row("empty debug code") << screen << "13900001111" << 200 << QByteArray(R"({"debugCode":""})") << true
                                     << "typed"
                                     << "SENT" << 60;
            *row("null debug code") << screen << "13900001111" << 200 << QByteArray(R"({"debugCode":null})") << true
                                    << "typed"
                                    << "SENT" << 60;
            *row("rejected") << screen << "13900001111" << 429 << QByteArray(R"({"message":"发送过于频繁"})") << true
                             << "typed"
                             << "发送过于频繁" << 0;
            *row("second digit 2") << screen << "12900001111" << 200 << QByteArray("{}") << false << "typed" << bad
                                   << 0;
            *row("e-mail") << screen << "li@example.com" << 200 << QByteArray("{}") << false << "typed" << bad << 0;
        }
    }

    void sendOutcomes()
    {
        QFETCH(QString, screen);
        QFETCH(QString, phone);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, requested);
        QFETCH(QString, code);
        QFETCH(QString, notice);
        QFETCH(int, countdown);

        // Declared before the screen, so the fixture is still there while the screen is being
        // destroyed.
        AppFixture f;
        // The body goes out exactly as written in the row. In the rows with a bad phone number
        // this reply is never asked for.
        f.service.on("POST", smsPath, FakeReply::raw(status, reply, "application/json"));
        CodeScreen s = makeScreen(screen);
        s.setPhone(phone);
        QSignalSpy changes(s.codes->codeSender(), &SmsCodeSender::changed);
        await(s.codes->_sendSms());

        // A phone number that fails the check is stopped before the network.
        QCOMPARE(f.service.countOf("POST", smsPath), requested ? 1 : 0);
        if (requested) {
            // The number goes out in one form, whatever was typed: "+86 139-0000-1111",
            // "8613900001111" and "13900001111" all become 13900001111.
            QCOMPARE(dump(f.service.requestsTo("POST", smsPath).first().json()),
                dump(Json { { "phone", "13900001111" }, { "scene", ss(s.scene) } }));
        }
        // Only a non-empty debug code replaces the field, and a numeric one is turned into text:
        // 135790 becomes "135790". Empty, null or refused leaves "typed".
        QCOMPARE(s.smsCode(), code);
        QCOMPARE(f.noticeTexts, QStringList { notice == QLatin1String("SENT") ? s.sentNotice : notice });
        // The countdown starts only after a successful send. A refusal such as 429 leaves it at 0,
        // so the user can try again at once.
        QCOMPARE(s.codes->countdown(), countdown);
        QVERIFY(!s.codes->sendingCode());
        QCOMPARE(s.codes->codeButtonEnabled(), countdown == 0);
        QCOMPARE(
            s.codes->codeButtonText(), countdown == 0 ? QStringLiteral("获取验证码") : QStringLiteral("60s 后重试"));
        // The view hears of the sending flag going up and down.
        QVERIFY(requested ? changes.count() >= 2 : changes.count() == 0);
    }

    // A reply of the wrong shape is a fault, not a notice: it passes on, and
    // the button is free again.
    void unexpectedReplyClearsSending_data() { addScreenRows(); }
    void unexpectedReplyClearsSending()
    {
        QFETCH(QString, screen);
        AppFixture f;
        // Status 200 and valid JSON, so neither the transport nor the service reports an error;
        // only reading it as an object fails.
        f.service.on("POST", smsPath, FakeReply::raw(200, "[]", "application/json"));
        CodeScreen s = makeScreen(screen);
        s.setPhone(QStringLiteral("13800138000"));
        // The exception has to reach whoever awaits the send, and the sending flag must be cleared
        // on that path too, or the button would stay blocked.
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(s.codes->_sendSms()));
        QVERIFY(!s.codes->sendingCode());
        QVERIFY(s.codes->codeButtonEnabled());
        QVERIFY(f.noticeTexts.isEmpty());
    }

    void closedScreenDropsLateReply_data() { addScreenRows(); }

    void closedScreenDropsLateReply()
    {
        QFETCH(QString, screen);
        AppFixture f;
        // The delay leaves time to destroy the screen while the request is open. The debug code
        // would bring up a notice if the reply were still handled.
        f.service.on("POST", smsPath, FakeReply::json(Json { { "debugCode", "1234" } }).after(100));
        CodeScreen s = makeScreen(screen);
        s.setPhone(QStringLiteral("13800138000"));
        // Started without awaiting, since the screen will not live to see the end. The sending
        // flag is already up when the call returns.
        s.codes->sendSms();
        QVERIFY(s.codes->sendingCode());
        QVERIFY(f.service.waitForRequests("POST", smsPath));
        // Set up before the screen goes, so the end of the request cannot be missed. It watches
        // the shared network manager, which does not belong to the screen.
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        s.owner.reset();
        QVERIFY(replies.wait(corvane_test::scaled(5000)));
        // Lets handlers queued by the finished reply run; without this, the missing notice could
        // just mean they had not run yet.
        QCoreApplication::processEvents();
        QVERIFY(f.noticeTexts.isEmpty());
    }

    // The button shows its sender and asks it for a code on a click; it does
    // not react while the code is on its way or the countdown runs.
    void buttonDrivesItsSender()
    {
        AppFixture f;
        // The delay keeps the sending state up long enough to check the label. The empty object
        // carries no debug code.
        f.service.on("POST", smsPath, FakeReply::json(Json::object()).after(150));
        ForgotPasswordScreen s;
        s.setPhone(QStringLiteral("13800138000"));
        // Declared after the screen, so the button is destroyed before the sender it is bound to.
        QmlHarness h;
        QQuickItem* button = h.create(
            QStringLiteral("SmsCodeButton"), { { "sender", QVariant::fromValue<QObject*>(s.codeSender()) } });
        QVERIFY2(button, qPrintable(h.lastError()));
        QVERIFY(h.show());
        QCOMPARE(button->property("label").toString(), QStringLiteral("获取验证码"));
        QVERIFY(button->isEnabled());

        h.click(button);
        QVERIFY(s.sendingCode());
        QCOMPARE(button->property("label").toString(), QStringLiteral("发送中"));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(button->property("label").toString(), QStringLiteral("60s 后重试"));
        QVERIFY(!button->isEnabled());
        // A click during the countdown must not reach the sender, so the service has still seen
        // only the first request.
        h.click(button);
        QCOMPARE(f.service.countOf("POST", smsPath), 1);
    }
};

QTEST_MAIN(TestSmsCodeSender)
#include "test_sms_code_sender.moc"
