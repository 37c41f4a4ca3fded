// The room chat channel against the fake service's /ws.
#include "app_fixture.h"
#include "config.h"
#include "live_chat.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Everything the three streams published, as comparable text.
struct Recorder {
    QStringList events;
    // The lambdas write into this object, so it has to stay in place, uncopied, for as long as the
    // chat can publish.
    explicit Recorder(LiveChat& chat)
    {
        QObject::connect(&chat, &LiveChat::messages, &chat, [this](const ChatMessage& m) {
            events << QStringLiteral("msg %1|%2|%3|%4|%5|%6%7")
                          .arg(m.type, m.nickname.value_or("<none>"), m.content, m.giftName.value_or("<none>"),
                               m.giftCount ? QString::number(*m.giftCount) : QStringLiteral("<none>"),
                               m.isGift() ? "G" : "-", m.isSystem() ? "S" : "-");
        });
        QObject::connect(&chat, &LiveChat::presence, &chat,
                         [this](int n) { events << QStringLiteral("presence %1").arg(n); });
        QObject::connect(&chat, &LiveChat::errors, &chat, [this](const QString& t) { events << "error " + t; });
    }
};

} // namespace

// Most checks compare the Recorder's whole list of lines, so an extra event fails a test just as a
// missing one does.
class TestLiveChat : public QObject {
    Q_OBJECT
private slots:
    // The token may hold characters with a meaning in a query: "+" becomes %2B, "/" %2F, the space
    // %20 and "=" %3D. The colon in the room id stays as it is.
    void addressEncodesTokenButNotRoomId()
    {
        AppFixture f;
        LiveChat chat(QStringLiteral("room:7"), QStringLiteral("a+b/c d=é"));
        QCOMPARE(LiveChat::channelUrl(chat.roomId(), chat.accessToken()).toString(QUrl::FullyEncoded),
                 f.service.baseUrl().replace("http", "ws") + "/ws?token=a%2Bb%2Fc%20d%3D%C3%A9&roomId=room:7");
        chat.connect();
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        QCOMPARE(s->url().path(), QStringLiteral("/ws"));
        // The same query is checked again as the service received it, since the socket could still
        // have changed the encoding on the way.
        QCOMPARE(s->url().query(QUrl::FullyEncoded), QStringLiteral("token=a%2Bb%2Fc%20d%3D%C3%A9&roomId=room:7"));
    }

    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("expected"); // "" = nothing published

        // A fraction is cut, not rounded: 12.7 gives 12. An absent or null count is 0, but a count
        // sent as text drops the frame.
        QTest::newRow("presence fraction") << R"({"type":"presence","viewerCount":12.7})" << "presence 12";
        QTest::newRow("presence absent") << R"({"type":"presence"})" << "presence 0";
        QTest::newRow("presence null") << R"({"type":"presence","viewerCount":null})" << "presence 0";
        QTest::newRow("presence text") << R"({"type":"presence","viewerCount":"12"})" << "";
        QTest::newRow("error message") << R"({"type":"error","message":"房间已关闭"})" << "error 房间已关闭";
        QTest::newRow("error without message") << R"({"type":"error"})" << "error 未知错误";
        QTest::newRow("error numeric message") << R"({"type":"error","message":5})" << "";
        // A like is turned into a system line with its count in the text. The nickname in the
        // frame is not passed on, and a missing count means 1.
        QTest::newRow("like without count") << R"({"type":"like","nickname":"阿明"})"
                                            << "msg like|<none>|点赞 +1|<none>|<none>|-S";
        QTest::newRow("like count") << R"({"type":"like","count":3})" << "msg like|<none>|点赞 +3|<none>|<none>|-S";
        QTest::newRow("like fractional count") << R"({"type":"like","count":2.9})"
                                               << "msg like|<none>|点赞 +2|<none>|<none>|-S";
        QTest::newRow("like text count") << R"({"type":"like","count":"3"})" << "";
        // A frame without a type is taken as chat, while a type that is a number drops the frame.
        QTest::newRow("no type") << R"({"content":"你好"})" << "msg chat|<none>|你好|<none>|<none>|--";
        QTest::newRow("chat") << R"({"type":"chat","nickname":"小红","content":"hi","messageId":"m1","createdAt":"2024-01-01T00:00:00Z"})"
                              << "msg chat|小红|hi|<none>|<none>|--";
        QTest::newRow("user nickname wins") << R"({"type":"chat","user":{"nickname":"甲"},"nickname":"乙","content":"x"})"
                                            << "msg chat|甲|x|<none>|<none>|--";
        // The outer nickname is the fallback when the user object has none; when both are there,
        // the one in the user object wins.
        QTest::newRow("user without nickname") << R"({"type":"chat","user":{"id":1},"nickname":"乙"})"
                                               << "msg chat|乙||<none>|<none>|--";
        QTest::newRow("gift") << R"({"type":"gift","user":{"nickname":"甲"},"content":"","gift":{"name":"火箭","count":2}})"
                              << "msg gift|甲||火箭|2|G-";
        QTest::newRow("system") << R"({"type":"system","content":"欢迎"})" << "msg system|<none>|欢迎|<none>|<none>|-S";
        // Types the channel does not know are passed on under their own name, with neither flag
        // set.
        QTest::newRow("unknown type passes") << R"({"type":"mic_update","content":"x"})"
                                             << "msg mic_update|<none>|x|<none>|<none>|--";
        // A field of the wrong kind drops the whole frame, even where its value would not be used:
        // the numeric nickname beside a valid user is refused as well.
        QTest::newRow("numeric nickname") << R"({"type":"chat","nickname":7,"content":"x"})" << "";
        QTest::newRow("numeric nickname beside user") << R"({"type":"chat","user":{"nickname":"甲"},"nickname":7})" << "";
        QTest::newRow("numeric messageId") << R"({"type":"chat","messageId":7})" << "";
        QTest::newRow("numeric createdAt") << R"({"type":"chat","createdAt":7})" << "";
        QTest::newRow("user not object") << R"({"type":"chat","user":"甲"})" << "";
        QTest::newRow("gift count text") << R"({"type":"gift","gift":{"name":"花","count":"2"}})" << "";
        QTest::newRow("numeric type") << R"({"type":3,"content":"x"})" << "";
        QTest::newRow("array") << R"([{"type":"chat"}])" << "";
        QTest::newRow("not json") << "hello" << "";
        QTest::newRow("null content is empty") << R"({"type":"chat","content":null})" << "msg chat|<none>||<none>|<none>|--";
    }

    // Sends one frame over a real connection and compares all that was published for it, which may
    // be nothing.
    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, expected);
        AppFixture f;
        LiveChat chat(QStringLiteral("r1"), QStringLiteral("tok"));
        Recorder rec(chat);
        chat.connect();
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        s->send(frame);
        // A sentinel after the frame: once it is in, the frame was handled.
        s->sendJson(Json{{"type", "presence"}, {"viewerCount", 999}});
        QTRY_VERIFY(rec.events.contains("presence 999"));
        // No row uses 999, so removing this line leaves exactly what the frame itself produced.
        rec.events.removeAll("presence 999");
        QCOMPARE(rec.events.join(" ; "), expected);
    }

    void binaryFrameIsDropped()
    {
        AppFixture f;
        LiveChat chat(QStringLiteral("r1"), QString());
        Recorder rec(chat);
        chat.connect();
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        // The content would be a valid chat message as text, so it is the binary kind alone that
        // gets it dropped. The presence frame after it shows that the channel goes on working.
        s->sendBinary(R"({"type":"chat","content":"x"})");
        s->sendJson(Json{{"type", "presence"}, {"viewerCount", 1}});
        QTRY_COMPARE(rec.events, QStringList{"presence 1"});
    }

    // History entries use other keys than live frames: kind, gift_name, gift_count and created_at.
    // The reader needs no connection and throws on a wrong kind, where the live channel drops the
    // frame.
    void historyReader()
    {
        const ChatMessage gift = ChatMessage::fromHistory(
            Json::parse(R"({"id":9,"kind":"gift","nickname":"甲","content":"","gift_count":5,"created_at":"2024-01-01 10:00:00"})"));
        QCOMPARE(gift.type, QStringLiteral("gift"));
        QVERIFY(gift.isGift());
        QCOMPARE(gift.giftCount, std::optional<qint64>(5));
        QVERIFY(!gift.giftName.has_value()); // no name sent, none read
        const ChatMessage named = ChatMessage::fromHistory(
            Json::parse(R"({"kind":"gift","nickname":"甲","gift_name":"玫瑰","gift_count":2})"));
        QCOMPARE(named.giftName, std::optional<QString>(QStringLiteral("玫瑰")));
        QVERIFY_THROWS_EXCEPTION(JsonKindError, ChatMessage::fromHistory(Json::parse(R"({"gift_name":7})")));
        // The id is text here and a number in the first entry, and both are accepted. A missing
        // kind means chat.
        const ChatMessage plain = ChatMessage::fromHistory(Json::parse(R"({"id":"x","content":"hi"})"));
        QCOMPARE(plain.type, QStringLiteral("chat"));
        QVERIFY(!plain.nickname && !plain.giftCount);
        QVERIFY_THROWS_EXCEPTION(JsonKindError, ChatMessage::fromHistory(Json::parse(R"({"nickname":1})")));
        QVERIFY_THROWS_EXCEPTION(JsonKindError, ChatMessage::fromHistory(Json::parse(R"({"created_at":1})")));
        QVERIFY_THROWS_EXCEPTION(JsonKindError, ChatMessage::fromHistory(Json::parse(R"({"gift_count":"5"})")));
    }

    void sendsChatAndLikeFrames()
    {
        AppFixture f;
        LiveChat unconnected(QStringLiteral("r1"), QStringLiteral("t"));
        unconnected.sendChat(QStringLiteral("lost")); // nothing to send on; no crash
        // Neither call may open a connection of its own; the session count at the end would then
        // be 2.
        unconnected.sendLike();

        LiveChat chat(QStringLiteral("r1"), QStringLiteral("t"));
        chat.connect();
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        // The service can know of the session before it is open, and a frame sent before that
        // could be lost.
        QTRY_VERIFY(s->isOpen());
        chat.sendChat(QStringLiteral("你好 \"x\""));
        chat.sendLike();
        QTRY_COMPARE(s->received().size(), 2);
        // The quotes in the text have to be escaped, while the Chinese characters go out as they
        // are.
        QCOMPARE(s->received().at(0), QStringLiteral("{\"type\":\"chat\",\"roomId\":\"r1\",\"content\":\"你好 \\\"x\\\"\"}"));
        QCOMPARE(s->received().at(1), QStringLiteral(R"({"type":"like","roomId":"r1"})"));
        QCOMPARE(f.service.sessions().size(), 1);
    }

    // A connection that never came up is reported by two lines in this order: the reason first,
    // then the same ending that a closed connection gives.
    void refusedConnectionReportsErrorThenEnd()
    {
        AppFixture f;
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        // Set after the fixture and before the connect, so the chat goes to the dead port and not
        // to the fake service.
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        LiveChat chat(QStringLiteral("r1"), QStringLiteral("t"));
        Recorder rec(chat);
        chat.connect();
        QTRY_COMPARE(rec.events.size(), 2);
        QVERIFY2(rec.events.at(0).startsWith("error 连接错误: "), qPrintable(rec.events.at(0)));
        // The prefix alone is not enough: some detail about the failure has to follow it.
        QVERIFY(rec.events.at(0).size() > QStringLiteral("error 连接错误: ").size());
        QCOMPARE(rec.events.at(1), QStringLiteral("error 连接已断开"));
        chat.sendChat(QStringLiteral("after the end")); // lost, silently
        QTest::qWait(50);
        // Sending on an ended channel adds no further error, so there are still two lines.
        QCOMPARE(rec.events.size(), 2);
    }

    void serviceCloseReportsEndOnce()
    {
        AppFixture f;
        LiveChat chat(QStringLiteral("r1"), QStringLiteral("t"));
        Recorder rec(chat);
        chat.connect();
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        QTRY_VERIFY(s->isOpen());
        s->close();
        // A close by the service gives the ending alone, without the connection error that a
        // refused connection adds.
        QTRY_COMPARE(rec.events, QStringList{"error 连接已断开"});
    }

    // After dispose the channel must stay silent whatever still reaches it: the end of the socket,
    // a late frame or a send.
    void nothingAfterDispose()
    {
        AppFixture f;
        LiveChat chat(QStringLiteral("r1"), QStringLiteral("t"));
        Recorder rec(chat);
        chat.connect();
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        QTRY_VERIFY(s->isOpen());
        // Watches the service's side before the chat is disposed, so the disconnect cannot be
        // missed.
        QSignalSpy gone(s, &FakeWsSession::disconnected);
        chat.dispose();
        QVERIFY(chat.isDisposed());
        // The close reaches the service (a normal close) ...
        QVERIFY(gone.wait(corvane_test::scaled(3000)));
        // ... and neither its end nor anything else is published.
        chat._handleFrame(QStringLiteral(R"({"type":"presence","viewerCount":3})"));
        chat.sendChat(QStringLiteral("x"));
        // Leaves time for anything still queued to be published before the two empty lists are
        // checked.
        QTest::qWait(50);
        QCOMPARE(rec.events, QStringList());
        QCOMPARE(s->received(), QStringList());
    }
};

QTEST_MAIN(TestLiveChat)
#include "test_live_chat.moc"
