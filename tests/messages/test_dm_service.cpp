/*
 * Runs DirectMessageService against a fake WebSocket service and checks what it publishes through
 * its two signals, messages and connectionState. Most cases build a Channel, which connects the
 * service, records both signals in lists and keeps the server's end of the connection as session.
 * A case then pushes frames through session and calls drain() before it compares the lists,
 * because frames arrive through the event loop. Cases about a failed or abandoned connection build
 * the service directly on an AppFixture instead.
 */
#include "app_fixture.h"
#include "config.h"
#include "dm_service.h"

#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {
// An ordinary direct message, so it takes the same path as the frames under test. drain()
// recognises it by its id, so a case that drains must not use that id for a message of its own.
const Json sentinel = {{"type", "dm"}, {"message", {{"id", "sentinel"}}}};

// f is declared first, so the fake service is up before dm connects and is still there when dm is
// destroyed.
struct Channel {
    AppFixture f;
    std::unique_ptr<DirectMessageService> dm;
    FakeWsSession* session = nullptr;
    QList<DirectMessage> received;
    QList<bool> states;

    // Both listeners are attached before connect(), so nothing published early is missed. They
    // capture this, so a Channel has to stay where it was built. session can end up null, which is
    // why each case checks it first.
    explicit Channel(const QString& token = QStringLiteral("tok-123"))
    {
        dm = std::make_unique<DirectMessageService>(token);
        QObject::connect(dm.get(), &DirectMessageService::messages, &f.owner,
                         [this](const DirectMessage& m) { received << m; });
        QObject::connect(dm.get(), &DirectMessageService::connectionState, &f.owner,
                         [this](bool s) { states << s; });
        dm->connect();
        session = f.service.waitForSession();
    }

    // Frames arrive in order: once the sentinel is in, every earlier frame was handled.
    bool drain()
    {
        session->sendJson(sentinel);
        // The macro only waits, up to 5000 ms in steps of 10, and does not fail the test on a
        // timeout. That is why the condition is tested again below.
        QTRY_LOOP_IMPL(!received.isEmpty() && received.last().id == QLatin1String("sentinel"), 5000, 10);
        if (received.isEmpty() || received.last().id != QLatin1String("sentinel"))
            return false;
        // Takes the sentinel out again so the lists hold only what the case caused: one dm frame
        // plus the sentinel leaves a size of 1.
        received.removeLast();
        return true;
    }
};
} // namespace

class TestDmService : public QObject {
    Q_OBJECT
private slots:
    void addressEncodesTheTokenAsAUriComponent()
    {
        // The token mixes characters that have a meaning in a query (+ = /) with a space, a
        // non-ASCII letter and a "!", which needs no escape.
        Channel c(QStringLiteral("a+b=c/d é!"));
        QVERIFY(c.session);
        QCOMPARE(c.session->url().path(), QStringLiteral("/ws"));
        // A bare + could be read back as a space, so it must become %2B; é becomes its two UTF-8
        // bytes, %C3%A9.
        QCOMPARE(c.session->url().query(QUrl::FullyEncoded),
                 QStringLiteral("token=a%2Bb%3Dc%2Fd%20%C3%A9!"));
        QCOMPARE(c.session->query().queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("a+b=c/d é!"));
        QVERIFY(!c.session->query().hasQueryItem("roomId"));
        QCOMPARE(DirectMessageService::address(QStringLiteral("x+y==")),
                 AppConfig::wsBase() + QStringLiteral("/ws?token=x%2By%3D%3D"));
    }

    // messages is the count left after drain(), without the sentinel. Only the first two rows
    // publish anything; the others must be dropped without ending the connection, or the sentinel
    // behind them would never arrive.
    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QList<bool>>("states");

        // Also shows that an open connection alone publishes nothing: true comes with the "ready"
        // frame, not with the handshake.
        const QList<bool> none;
        QTest::newRow("ready") << R"({"type":"ready"})" << 0 << QList<bool>{true};
        QTest::newRow("dm with object")
            << R"({"type":"dm","message":{"id":"m1","senderId":"u2","receiverId":"u1","senderNickname":"小鹿",)"
               R"("senderAvatarUrl":"/a.png","content":"你好","createdAt":"2024-05-01T08:00:00Z"}})"
            << 1 << none;
        QTest::newRow("dm with array") << R"({"type":"dm","message":[{"id":"m1"}]})" << 0 << none;
        QTest::newRow("dm without message") << R"({"type":"dm"})" << 0 << none;
        QTest::newRow("dm with null message") << R"({"type":"dm","message":null})" << 0 << none;
        QTest::newRow("dm with text message") << R"({"type":"dm","message":"hi"})" << 0 << none;
        // One field of the wrong type drops the whole message, even though its id is usable.
        QTest::newRow("dm of the wrong kind") << R"({"type":"dm","message":{"id":"m1","content":5}})" << 0 << none;
        // The type decides: a well-formed message object inside a "chat" frame is still ignored.
        QTest::newRow("room chat line") << R"({"type":"chat","content":"hi","message":{"id":"m1"}})" << 0 << none;
        QTest::newRow("type not a text") << R"({"type":1,"message":{"id":"m1"}})" << 0 << none;
        QTest::newRow("no type") << R"({"message":{"id":"m1"}})" << 0 << none;
        QTest::newRow("not json") << "ready" << 0 << none;
        QTest::newRow("json array") << R"([{"type":"ready"}])" << 0 << none;
        QTest::newRow("json text") << R"("ready")" << 0 << none;
    }

    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(int, messages);
        QFETCH(QList<bool>, states);

        Channel c;
        QVERIFY(c.session);
        c.session->send(frame);
        // Without the drain, the rows that expect nothing would pass simply because the frame had
        // not been handled yet.
        QVERIFY(c.drain());
        QCOMPARE(c.received.size(), messages);
        QCOMPARE(c.states, states);
        if (messages == 1) {
            const DirectMessage& m = c.received.first();
            QCOMPARE(m.id, QStringLiteral("m1"));
            QCOMPARE(m.senderId, QStringLiteral("u2"));
            QCOMPARE(m.senderNickname, QStringLiteral("小鹿"));
            QCOMPARE(m.senderAvatarUrlText(), QStringLiteral("/a.png"));
            QCOMPARE(m.content, QStringLiteral("你好"));
            // Compared in UTC, so the result does not depend on the time zone of the machine.
            QCOMPARE(m.createdAt.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
        }
    }

    void binaryFramesAreDropped()
    {
        Channel c;
        QVERIFY(c.session);
        // The same bytes sent as text would publish true, so only the frame's binary kind can be
        // the reason for the silence.
        c.session->sendBinary(QByteArray(R"({"type":"ready"})"));
        QVERIFY(c.drain());
        QVERIFY(c.received.isEmpty());
        QVERIFY(c.states.isEmpty());
    }

    void missingSenderNameTakesTheRecordDefault()
    {
        Channel c;
        QVERIFY(c.session);
        // An absent field falls back to a default and the message is still delivered, unlike a
        // field of the wrong type, which drops it.
        c.session->sendJson(Json{{"type", "dm"}, {"message", {{"id", "m9"}, {"content", "在吗"}}}});
        QVERIFY(c.drain());
        QCOMPARE(c.received.size(), 1);
        QCOMPARE(c.received.first().senderNickname, QStringLiteral("用户"));
    }

    void everyListenerHearsEveryMessage()
    {
        Channel c;
        QVERIFY(c.session);
        // Attached after the handshake but before any frame is sent, so it sees the same messages
        // as the Channel's own listener.
        QSignalSpy second(c.dm.get(), &DirectMessageService::messages);
        c.session->sendJson(Json{{"type", "dm"}, {"message", {{"id", "m1"}}}});
        QVERIFY(c.drain());
        QCOMPARE(c.received.size(), 1);
        QCOMPARE(second.size(), 2); // m1 and the sentinel
    }

    void theEndOfTheConnectionPublishesFalse()
    {
        Channel c;
        QVERIFY(c.session);
        c.session->sendJson(Json{{"type", "ready"}});
        // Waiting for true first means that a second entry can only come from the close that
        // follows.
        QTRY_COMPARE(c.states, QList<bool>{true});
        c.session->close();
        QTRY_VERIFY(c.states.size() >= 2);
        // How many times false is published is left open; what must not happen is another true
        // after the end.
        QVERIFY(!c.states.mid(1).contains(true));
    }

    void aConnectionThatCannotOpenPublishesFalse()
    {
        AppFixture f;
        // A port nobody listens on.
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one; closing the probe then
        // leaves that port without a listener.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(port));

        DirectMessageService dm(QStringLiteral("tok"));
        QSignalSpy states(&dm, &DirectMessageService::connectionState);
        QSignalSpy messages(&dm, &DirectMessageService::messages);
        dm.connect();
        // wait() counts only signals emitted from here on, so the failure has to be reported from
        // the event loop and not from inside connect().
        QVERIFY(states.wait(corvane_test::scaled(5000)));
        QCOMPARE(states.first().first().toBool(), false);
        QVERIFY(messages.isEmpty());
    }

    void nothingIsPublishedAfterDispose()
    {
        Channel c;
        QVERIFY(c.session);
        QSignalSpy serverSaw(c.session, &FakeWsSession::disconnected);
        c.dm->dispose();
        // The close reaches the service...
        QVERIFY(serverSaw.wait(corvane_test::scaled(5000)));
        // ...and neither that end nor a late frame is published.
        c.dm->handleFrame(QString::fromStdString(sentinel.dump()));
        // handleFrame() is called directly because the socket is gone; it stands for a frame
        // already on its way when dispose() ran. Before the disposal this one would have published
        // true.
        c.dm->handleFrame(R"({"type":"ready"})");
        QCoreApplication::processEvents();
        QVERIFY(c.received.isEmpty());
        QVERIFY(c.states.isEmpty());
        // Disposing twice and destroying afterwards are harmless.
        c.dm->dispose();
        c.dm.reset();
    }

    void disposeBeforeTheHandshake()
    {
        // From here on any logged warning fails the case, including one caused by tearing down a
        // socket that is still connecting.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        AppFixture f;
        auto early = std::make_unique<DirectMessageService>(QStringLiteral("tok"));
        QSignalSpy states(early.get(), &DirectMessageService::connectionState);
        // No event loop turn lies between connect() and dispose(), so the handshake cannot have
        // been completed by then.
        early->connect();
        early->dispose();
        early.reset();
        // A whole second connection later, the first has left no trace.
        DirectMessageService later(QStringLiteral("tok2"));
        later.connect();
        // Waiting for the second token gives a leftover of the first connection time to show up
        // before states is checked.
        QTRY_VERIFY(!f.service.sessions().isEmpty() && f.service.lastSession()->query().queryItemValue("token") == "tok2");
        QVERIFY(states.isEmpty());
    }

    void disposeFromInsideAListener()
    {
        Channel c;
        QVERIFY(c.session);
        // Listeners run in the order they were connected, so the Channel records the message
        // before this one disposes the service in the middle of the same emission.
        QObject::connect(c.dm.get(), &DirectMessageService::messages, &c.f.owner,
                         [&c](const DirectMessage&) { c.dm->dispose(); });
        QSignalSpy serverSaw(c.session, &FakeWsSession::disconnected);
        c.session->sendJson(sentinel);
        c.session->sendJson(sentinel);
        QVERIFY(serverSaw.wait(corvane_test::scaled(5000)));
        // The second sentinel finds the service disposed, so one entry remains. drain() would not
        // do here, since it takes an entry away.
        QCOMPARE(c.received.size(), 1);
        QVERIFY(c.states.isEmpty());
    }
};

QTEST_MAIN(TestDmService)
#include "test_dm_service.moc"
