// A service that breaks the contract on purpose: nesting too deep to parse
// recursively, bodies and WebSocket messages too large to hold, redirects to
// another origin, requests that never end. The client must fail each on its
// usual error path, stay alive and responsive, and hold a bounded amount.
#include "app_fixture.h"
#include "auth_api.h"
#include "config.h"
#include "dm_service.h"
#include "hostile_server.h"
#include "live_chat.h"
#include "local_store.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

// Feeds the REST client, both WebSocket clients and the saved history with input past their
// limits, then checks the reported error, the growth in memory and the pauses of the event loop.
// Scripted replies come from the AppFixture service, while HostileServer produces the floods and
// the endless stream. StallMeter ticks on the same event loop that runs the awaited call, so a
// blocking step shows up as a long gap between ticks. The limits in AppConfig are shared by all
// tests, so a test that lowers one holds a LimitsGuard.
const QString networkFailure = QStringLiteral("网络连接失败，请检查服务是否启动: ");

QString failureOf(QCoro::Task<Json>&& call)
{
    try {
        await(std::move(call));
    } catch (const ApiException& e) {
        return e.message;
    }
    // This does not begin with the network failure prefix, so an unexpected success also fails the
    // prefix checks.
    return QStringLiteral("<no error>");
}

// Wraps inner in depth pairs of brackets, so nested(2) is [[1]]. The depth must not be negative,
// as it is cast to an unsigned size.
std::string nested(int depth, const std::string& inner = "1")
{
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

// Helpers that build hostile texts live out here: moc reads the class body.
std::string bracketsInString()
{
    // The string holds 5000 brackets, then an escaped quote and two more openers. A depth count
    // that took the escaped quote for the end of the string would go wrong on what follows.
    return std::string("{\"a\":\"") + std::string(5000, '[') + "\\\"[{\"}";
}

// The key after the deep value shows that the whole text is refused, not just the deep part
// skipped and reading resumed at title.
std::string deepThenKey() { return std::string("{\"hostId\":") + nested(100000) + ",\"title\":\"x\"}"; }

// Nests through objects instead of lists; with two levels it would be {"a":{"a":1}}.
std::string deepObjects()
{
    std::string s;
    for (int i = 0; i < 100000; ++i)
        s += "{\"a\":";
    return s + "1" + std::string(100000, '}');
}

// Writes the list by hand as text. The comma goes before each entry but the first, so a count of 0
// gives [].
std::string bigRoomList(int count)
{
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            list += ",";
        list += "{\"id\":\"room" + std::to_string(i) +
                "\",\"title\":\"一个很长的标题一个很长的标题一个很长的标题一个很长的标题\"}";
    }
    return list + "]";
}

// A frozen window is what these cases used to cause (seconds to minutes); a
// bound well above a repaint keeps the check meaningful on a loaded machine.
constexpr qint64 maxPauseMs = 1000;

// Longest pause of the event loop while `running` holds: the window would
// repaint no later than this.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    // In milliseconds and including the timer's own interval, so an idle loop already gives about
    // 10.
    qint64 worst = 0;
    StallMeter()
    {
        timer.setInterval(10);
        // Restarting the clock returns the time since the last tick and begins the next gap in one
        // step. If something blocks the loop for 400 ms, the next tick comes late and records at
        // least that.
        QObject::connect(&timer, &QTimer::timeout, [this] { worst = std::max(worst, clock.restart()); });
        clock.start();
        timer.start();
    }
};

// Restores the network limits a test lowered.
struct LimitsGuard {
    // Done in the destructor because a failed QVERIFY returns from the test at once, and lowered
    // limits would then leak into the next one.
    ~LimitsGuard()
    {
        AppConfig::setMaxReplyBytes(0);
        AppConfig::setMaxWsMessageBytes(0);
        AppConfig::setTransferTimeoutMs(0);
    }
};

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void nestingLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The innermost 1 is no level of its own: exactly jsonMaxDepth brackets pass, and one more
        // is refused.
        QTest::newRow("at the limit") << QString::fromStdString(nested(jsonMaxDepth)) << true;
        QTest::newRow("one deeper") << QString::fromStdString(nested(jsonMaxDepth + 1)) << false;
        QTest::newRow("brackets inside strings do not count") << QString::fromStdString(bracketsInString()) << true;
        QTest::newRow("deep value followed by a key") << QString::fromStdString(deepThenKey()) << false;
        QTest::newRow("deep objects") << QString::fromStdString(deepObjects()) << false;
    }
    void nestingLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // Refusal shows as a discarded value, not as an exception.
        QCOMPARE(!parseJsonLimited(text).is_discarded(), accepted);
    }

    void deepRepliesAreMalformedReplies()
    {
        AppFixture f;
        const QByteArray deep = QByteArray::fromStdString(nested(100000));
        f.service.on("GET", "/api/v1/rooms",
            FakeReply::raw(200, R"({"items":[{"id":"r1","hostId":)" + deep + R"(,"title":"x"}]})", "application/json"));
        // Not JSON the client will read: handed back as text, like any body
        // that does not parse.
        QVERIFY(await(f.api().get("/api/v1/rooms")).is_string());
        // Since the body does not parse, its message cannot be read, and the error falls back to
        // the text with the status code.
        f.service.on("GET", "/api/v1/fail", FakeReply::raw(500, R"({"message":)" + deep + "}", "application/json"));
        QCOMPARE(failureOf(f.api().get("/api/v1/fail")), QStringLiteral("请求失败 (500)"));

        // Frames and saved history of the same shape are dropped.
        LiveChat chat(QStringLiteral("r1"), QStringLiteral("t"));
        int published = 0;
        connect(&chat, &LiveChat::messages, this, [&] { ++published; });
        // The frame is handed straight to the handler, so no connection is needed. One counter
        // serves both services and has to stay at zero.
        chat._handleFrame(QString::fromLatin1(R"({"type":"chat","user":)" + deep + R"(,"content":"x"})"));
        DirectMessageService dm(QStringLiteral("t"));
        connect(&dm, &DirectMessageService::messages, this, [&] { ++published; });
        dm.handleFrame(QString::fromLatin1(R"({"type":"dm","message":{"content":)" + deep + R"(,"id":"m"}})"));
        QCOMPARE(published, 0);

        // The broken entry comes first, so the test also shows that it does not stop the good one
        // after it from being read.
        f.prefs->setStringList(QStringLiteral("discover_watch_history"),
            { QString::fromLatin1(R"({"id":)" + deep + "}"), QStringLiteral(R"({"id":"ok"})") });
        const auto history = LocalStore::watchHistory();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().id, QStringLiteral("ok"));
    }

    void oversizedBodies_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced by Content-Length") << true;
        QTest::newRow("streamed without a length") << false;
    }
    void oversizedBodies()
    {
        QFETCH(bool, announced);
        LimitsGuard restore;
        AppFixture f;
        // The limit is 1 MiB, against an announced body of 3 MiB or a stream of up to 100 MiB.
        AppConfig::setMaxReplyBytes(1 << 20);
        // The peak is reset before the baseline is taken, so memory used by earlier tests does not
        // count.
        HostileServer::resetPeak();
        const qint64 before = HostileServer::residentBytes();
        StallMeter stalls;
        QString message;
        if (announced) {
            f.service.on("GET", "/api/v1/big", FakeReply::raw(200, QByteArray(3 << 20, 'a'), "application/json"));
            message = failureOf(f.api().get("/api/v1/big"));
        } else {
            HostileServer server(HostileServer::Mode::HugeHttpBody, qint64(100) << 20);
            AppConfig::setApiBase(server.httpBase());
            // Caught here instead of through failureOf so that an unexpected success can report
            // how much was received and sent.
            try {
                const Json body = await(f.api().get("/api/v1/big"));
                message = QStringLiteral("<no error: %1 bytes after %2 sent>")
                              .arg(body.is_string() ? body.get_ref<const std::string&>().size() : 0)
                              .arg(server.bytesSent());
            } catch (const ApiException& e) {
                message = e.message;
            }
            // Fewer bytes sent than the full 100 MiB means the client broke off. The check sits in
            // this block because the server ends with it.
            QVERIFY2(server.bytesSent() < (qint64(100) << 20), "the whole body was read");
        }
        // Announced, it is refused as too large at the headers; streamed, the
        // reply stops at its read buffer and ends as a network failure.
        if (announced)
            QCOMPARE(message, networkFailure + QStringLiteral("响应过大"));
        else
            QVERIFY2(message.startsWith(networkFailure), qPrintable(message));
        const qint64 peak = HostileServer::peakResidentBytes() - before;
        qInfo("peak RSS above start: %lld MB, longest event-loop pause: %lld ms", peak >> 20, stalls.worst);
        // The 64 MiB bound lies below the 100 MiB stream, so holding that whole body would exceed
        // it.
        QVERIFY2(peak < (qint64(64) << 20), "the body was buffered");
        QVERIFY2(stalls.worst < maxPauseMs, qPrintable(QString::number(stalls.worst)));
    }

    void bodiesWithinTheLimitParseOffTheWindowThread()
    {
        // A 6 MB list is legal: it arrives whole, and parsing it does not
        // stall the event loop.
        AppFixture f;
        // An entry takes about 114 bytes, 84 of them the title of 28 three-byte characters, so
        // 60000 entries make roughly 6.8 million bytes.
        const std::string list = bigRoomList(60000);
        QVERIFY(list.size() > (5u << 20));
        f.service.on("GET", "/api/v1/list", FakeReply::raw(200, QByteArray::fromStdString(list), "application/json"));
        StallMeter stalls;
        const Json answer = await(f.api().get("/api/v1/list"));
        // The full count shows that nothing was cut off under the limits in force, which this test
        // leaves alone.
        QCOMPARE(answer.size(), 60000u);
        QVERIFY2(stalls.worst < maxPauseMs, qPrintable(QString::number(stalls.worst)));
    }

    void redirectsStayOnTheServiceOrigin()
    {
        AppFixture f;
        // A second service on its own port counts as another origin, even on the same machine.
        FakeService elsewhere;
        f.api().setAccessToken(QStringLiteral("secret-token"));
        FakeReply away = FakeReply::raw(307, QByteArray());
        away.headers << qMakePair(QByteArray("Location"), (elsewhere.baseUrl() + "/api/v1/users/me").toLatin1());
        f.service.on("GET", "/api/v1/users/me", away);
        // This reply would make a followed redirect succeed, so the failure below can only come
        // from not following it.
        elsewhere.onJson("GET", "/api/v1/users/me", Json { { "id", "stolen" } });
        // The redirect that is not followed is reported like other failed statuses, with its code.
        QCOMPARE(failureOf(f.api().get("/api/v1/users/me")), QStringLiteral("请求失败 (307)"));
        // No request arrived at all, so the token did not leave the first service.
        QVERIFY(elsewhere.requests().isEmpty());

        // Within the same origin a redirect is followed, token and all.
        FakeReply moved = FakeReply::raw(307, QByteArray());
        // A Location without a host is resolved against the current address and so stays on the
        // same origin.
        moved.headers << qMakePair(QByteArray("Location"), QByteArray("/api/v1/users/me2"));
        f.service.on("GET", "/api/v1/old", moved);
        f.service.onJson("GET", "/api/v1/users/me2", Json { { "id", "u1" } });
        QCOMPARE(await(f.api().get("/api/v1/old"))["id"].get<std::string>(), "u1");
        QCOMPARE(f.service.requestsTo("GET", "/api/v1/users/me2").last().header("Authorization"),
            QByteArray("Bearer secret-token"));
    }

    void aStalledRequestTimesOut()
    {
        LimitsGuard restore;
        AppFixture f;
        AppConfig::setTransferTimeoutMs(300);
        // The held reply does not arrive, which leaves the 300 ms timeout to end the call.
        f.service.on("GET", "/api/v1/stalled", FakeReply::json(Json::object()).hold());
        const QString message = failureOf(f.api().get("/api/v1/stalled"));
        QVERIFY2(message.startsWith(networkFailure), qPrintable(message));
    }

    void accountOperationsNeedAnObject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("sms") << "/api/v1/auth/sms/send";
        QTest::newRow("change") << "/api/v1/auth/password/change";
        QTest::newRow("reset") << "/api/v1/auth/password/reset";
    }
    void accountOperationsNeedAnObject()
    {
        QFETCH(QString, path);
        AppFixture f;
        // A captive portal's page is no success.
        f.service.on("POST", path, FakeReply::raw(200, "<html><body>登录 Wi-Fi</body></html>", "text/html"));
        // The lambda is a coroutine that captures by reference, so it is kept in a named variable
        // that outlives the await. Each call() starts a new request, with the operation picked by
        // the end of the path.
        auto call = [&]() -> QCoro::Task<> {
            if (path.endsWith("send"))
                co_await auth::sendSmsCode(f.api(), "13800000000", "login");
            else if (path.endsWith("change"))
                co_await auth::changePassword(f.api(), "Old@1234", "New@1234");
            else
                co_await auth::resetPassword(f.api(), "13800000000", "123456", "New@1234");
        };
        // The page comes back from the client as a JSON string with status 200, so the check for
        // an object is what turns it into an error.
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(call()));
        // A list is well-formed JSON and still refused, so parsing alone is not enough.
        f.service.onJson("POST", path, Json::array());
        QVERIFY_THROWS_EXCEPTION(JsonKindError, await(call()));
    }

    void webSocketFloods_data()
    {
        // The mode travels through the table as an int and is cast back to the enum when the
        // server is made.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("directMessages");
        QTest::newRow("16 MB message, room chat") << int(HostileServer::Mode::WsHugeMessage) << false;
        QTest::newRow("16 MB message, direct messages") << int(HostileServer::Mode::WsHugeMessage) << true;
        QTest::newRow("fragments that never end") << int(HostileServer::Mode::WsEndlessFragments) << false;
        QTest::newRow("ping flood, pongs never read") << int(HostileServer::Mode::WsPingFlood) << false;
    }
    void webSocketFloods()
    {
        QFETCH(int, mode);
        QFETCH(bool, directMessages);
        AppFixture f;
        HostileServer server(HostileServer::Mode(mode), qint64(16) << 20);
        AppConfig::setApiBase(server.httpBase());
        HostileServer::resetPeak();
        const qint64 before = HostileServer::residentBytes();
        StallMeter stalls;
        QStringList errors;
        bool disconnected = false;
        // Only one of the two is created per row. Both are declared after the server and the
        // variables the lambdas capture, so they are destroyed first and no late signal can touch
        // a variable that is gone.
        std::unique_ptr<LiveChat> chat;
        std::unique_ptr<DirectMessageService> dm;
        if (directMessages) {
            dm = std::make_unique<DirectMessageService>(QStringLiteral("t"));
            // Direct messages report the loss as a false state, while the room chat reports it as
            // an error text; both end up in the same flag.
            connect(dm.get(), &DirectMessageService::connectionState, this, [&](bool up) {
                if (!up)
                    disconnected = true;
            });
            // This is the service's own connect, which opens the connection. The signal is hooked
            // up before it so that no state change is missed.
            dm->connect();
        } else {
            chat = std::make_unique<LiveChat>(QStringLiteral("r1"), QStringLiteral("t"));
            connect(chat.get(), &LiveChat::errors, this, [&](const QString& t) {
                // Every text is kept, so that a timeout below can show what the chat reported
                // instead.
                errors << t;
                if (t == QStringLiteral("连接已断开"))
                    disconnected = true;
            });
            chat->connect();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(disconnected, qPrintable(errors.join(QLatin1Char('|'))), 20000);
        const qint64 grown = HostileServer::peakResidentBytes() - before;
        qInfo("peak RSS above start: %lld MB after %lld MB sent, longest event-loop pause: %lld ms", grown >> 20,
            server.bytesSent() >> 20, stalls.worst);
        // The bound is eight times the 16 MiB given to the server, which leaves room for buffers
        // and copies.
        QVERIFY2(grown < (qint64(128) << 20), qPrintable(QString::number(grown >> 20) + " MB"));
        QVERIFY2(stalls.worst < maxPauseMs, qPrintable(QString::number(stalls.worst)));
    }

    void chatSentWhileOpeningIsDeliveredOnceOpen()
    {
        AppFixture f;
        LiveChat chat(QStringLiteral("r1"), QStringLiteral("t"));
        // The event loop does not run between this and the two sends, so the handshake cannot have
        // finished and both messages have to be kept until it has.
        chat.connect();
        chat.sendChat(QStringLiteral("第一句"));
        chat.sendLike();
        FakeWsSession* session = f.service.waitForSession();
        QVERIFY(session);
        // Exactly two messages, then checked by position: the chat text first and the like second,
        // in the order they were sent.
        QTRY_COMPARE(session->received().size(), 2);
        QCOMPARE(session->receivedJson().at(0)["content"].get<std::string>(), "第一句");
        QCOMPARE(session->receivedJson().at(1)["type"].get<std::string>(), "like");
    }
};

QTEST_MAIN(TestHostile)
#include "test_hostile.moc"
