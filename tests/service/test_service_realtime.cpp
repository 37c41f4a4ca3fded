// The /ws endpoint: room chat with presence and likes, the direct-message
// channel, SFU requests and refused connections.
#include "app_fixture.h"
#include "service_harness.h"

#include <QTest>

namespace {
// Gives -1, which no audience can be, when there is no frame or it has no count. A presence frame
// that never comes then shows up as a failed comparison instead of an exception.
int presenceOf(const Json& frame)
{
    return frame.is_object() ? frame.value("viewerCount", -1) : -1;
}
} // namespace

// Tests open WsPeer connections to the service behind h and wait for frames by type. A room id in
// the address joins that room's chat; leaving it out opens the signed-in user's message channel.
class TestServiceRealtime : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    QString tokenOf(const QString& account) { return h->signIn(account).accessTokenOrEmpty(); }

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void chatBetweenTwoClientsWithPresence()
    {
        // Room 1006 has a standing audience of 342.
        WsPeer a, b;
        QVERIFY(a.open(h->wsUrl(tokenOf(QStringLiteral("viewer")), QStringLiteral("1006"))));
        QCOMPARE(a.takeType(QStringLiteral("system")).is_object(), true);
        // The 342 of the standing audience plus this one connection.
        QCOMPARE(presenceOf(a.takeType(QStringLiteral("presence"))), 343);

        QVERIFY(b.open(h->wsUrl(tokenOf(QStringLiteral("feng")), QStringLiteral("1006"))));
        // The newcomer is announced to those already in the room as well as to itself, so both
        // peers must read 344, which is 342 plus two users.
        QCOMPARE(presenceOf(a.takeType(QStringLiteral("presence"))), 344);
        QCOMPARE(presenceOf(b.takeType(QStringLiteral("presence"))), 344);

        // The REST room record counts the same audience.
        ApiClient api;
        QCOMPARE(
            await(api.get(QStringLiteral("/api/v1/rooms/1006"), Json::object(), false)).at("viewerCount").get<int>(),
            344);

        // The outer spaces are there to be removed: the broadcast and the stored line must both
        // hold the trimmed text.
        a.sendJson(Json { { "type", "chat" }, { "roomId", "1006" }, { "content", "  大家好，第一次来  " } });
        // The sender gets its own line back through the broadcast, with the same fields as
        // everyone else.
        for (WsPeer* peer : { &a, &b }) {
            const Json line = peer->takeType(QStringLiteral("chat"));
            QCOMPARE(line.at("content").get<std::string>(), std::string("大家好，第一次来"));
            QCOMPARE(line.at("user").at("nickname").get<std::string>(), std::string("小鹿爱看播"));
            QVERIFY(line.at("messageId").is_string());
            QVERIFY(line.at("createdAt").is_string());
        }
        const Json history
            = await(api.get(QStringLiteral("/api/v1/rooms/1006/messages"), Json { { "limit", 1 } }, false));
        QCOMPARE(history[0].at("content").get<std::string>(), std::string("大家好，第一次来"));
        // History carries the nickname directly on the line, whereas the live frame nests it under
        // user.
        QCOMPARE(history[0].at("nickname").get<std::string>(), std::string("小鹿爱看播"));

        b.sendJson(Json { { "type", "like" }, { "roomId", "1006" } });
        const Json like = a.takeType(QStringLiteral("like"));
        // The frame's count is for this like alone; the room's total, 641, is read from the REST
        // record below.
        QCOMPARE(like.at("count").get<int>(), 1);
        QCOMPARE(like.at("user").at("nickname").get<std::string>(), std::string("路过的风"));
        QCOMPARE(await(api.get(QStringLiteral("/api/v1/rooms/1006"), Json::object(), false)).at("likeCount").get<int>(),
            641);

        // Closing takes one off the audience, 344 to 343, and the peer that stays is told without
        // asking.
        b.close();
        QCOMPARE(presenceOf(a.takeType(QStringLiteral("presence"))), 343);
    }

    void aUserWithTwoConnectionsCountsOnce()
    {
        const QString token = tokenOf(QStringLiteral("viewer"));
        WsPeer chat, mic;
        QVERIFY(chat.open(h->wsUrl(token, QStringLiteral("1004"))));
        QCOMPARE(presenceOf(chat.takeType(QStringLiteral("presence"))), 877);
        QVERIFY(mic.open(h->wsUrl(token, QStringLiteral("1004"))));
        // The second connection of the same user still causes a presence frame, but the number
        // stays at 877. The test needs that frame to be sent even though nothing changed.
        QCOMPARE(presenceOf(chat.takeType(QStringLiteral("presence"))), 877);
        // Guests count per connection.
        WsPeer guest;
        QVERIFY(guest.open(h->wsUrl(QString(), QStringLiteral("1004"))));
        // An empty token joins as a guest. There is no user to match it with, so the connection
        // adds one: 877 becomes 878.
        QCOMPARE(presenceOf(chat.takeType(QStringLiteral("presence"))), 878);
    }

    void refusesBadLines_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("message");
        QTest::newRow("guest chat") << false << R"({"type":"chat","roomId":"1003","content":"hi"})"
                                    << "请先登录后再发言";
        QTest::newRow("guest like") << false << R"({"type":"like","roomId":"1003"})"
                                    << "请先登录后再点赞";
        QTest::newRow("empty line") << true << R"({"type":"chat","roomId":"1003","content":""})"
                                    << "消息内容不能为空";
        // The \n sits in a raw string, so it reaches the service as a JSON escape and becomes a
        // line break. Spaces and line breaks alone count as no content.
        QTest::newRow("blank line") << true << R"({"type":"chat","roomId":"1003","content":" \n "})"
                                    << "消息内容不能为空";
        QTest::newRow("no content") << true << R"({"type":"chat","roomId":"1003"})"
                                    << "消息内容不能为空";
        // The connection is made to room 1003, so a line naming 1002 is refused: a peer cannot
        // speak into a room it has not joined.
        QTest::newRow("other room") << true << R"({"type":"chat","roomId":"1002","content":"hi"})"
                                    << "消息的直播间与连接不一致";
        QTest::newRow("not JSON") << true << "hello"
                                  << "消息格式不正确";
        // Valid JSON, but not an object, so it gets the same answer as text that does not parse.
        QTest::newRow("JSON list") << true << "[1]"
                                   << "消息格式不正确";
        // The refused type is repeated in the answer, which makes the expected message depend on
        // the frame.
        QTest::newRow("unknown type") << true << R"({"type":"dance"})"
                                      << "暂不支持的消息类型：dance";
        // The brackets balance and the chat fields are valid, so depth is the only thing wrong:
        // 20000 nested lists must give an ordinary error, and the connection must survive the
        // parsing.
        QTest::newRow("nested too deep")
            << true
            << QStringLiteral(R"({"type":"chat","roomId":"1003","content":"hi","x":)") + QString(20000, QLatin1Char('['))
                + QString(20000, QLatin1Char(']')) + QLatin1Char('}')
            << "消息格式不正确";
    }

    void refusesBadLines()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, frame);
        QFETCH(QString, message);
        WsPeer peer;
        QVERIFY(peer.open(h->wsUrl(signedIn ? tokenOf(QStringLiteral("viewer")) : QString(), QStringLiteral("1003"))));
        // Sent as plain text because some rows are not JSON at all and could not go through
        // sendJson.
        peer.sendText(frame);
        const Json error = peer.takeType(QStringLiteral("error"));
        QCOMPARE(qs(error.value("message", std::string())), message);
        // Nothing was broadcast, and the connection carries on.
        peer.sendJson(Json { { "type", "ping" } });
        // The pong marks the point where the service has dealt with the bad frame. A chat line
        // caused by it should have come earlier, so the check after this can look without waiting.
        QVERIFY(peer.takeType(QStringLiteral("pong")).is_object());
        QVERIFY(peer.takeType(QStringLiteral("chat"), 0).is_null());
    }

    void chatIsRateLimited()
    {
        WsPeer peer;
        QVERIFY(peer.open(h->wsUrl(tokenOf(QStringLiteral("viewer")), QStringLiteral("1003"))));
        // Six lines go out in one burst, numbered 0 to 5. Five fit within the limit and the sixth
        // draws the error.
        for (int i = 0; i < 6; ++i)
            peer.sendJson(Json { { "type", "chat" }, { "roomId", "1003" }, { "content", "刷屏" + std::to_string(i) } });
        QCOMPARE(qs(peer.takeType(QStringLiteral("error")).value("message", std::string())),
            QStringLiteral("发言太频繁，请稍后再试"));
        // The error was taken first, yet the five accepted lines must still be found. The test
        // counts on takeType leaving frames of other types in the queue.
        for (int i = 0; i < 5; ++i)
            QVERIFY(peer.takeType(QStringLiteral("chat")).is_object());
    }

    void refusesConnections_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("status");
        QTest::newRow("forged token in a room") << "forged"
                                                << "1002"
                                                << "401";
        // An empty room means the message channel. It needs a valid token, so a forged one and a
        // missing one both end in 401, while a guest may join a room.
        QTest::newRow("forged token, messages") << "forged"
                                                << ""
                                                << "401";
        QTest::newRow("no token, messages") << ""
                                            << ""
                                            << "401";
        QTest::newRow("unknown room") << ""
                                      << "9999"
                                      << "404";
        // An id that is not a number is treated like a room that does not exist, with 404 rather
        // than a format error.
        QTest::newRow("room id not a number") << ""
                                              << "abc"
                                              << "404";
    }

    void refusesConnections()
    {
        QFETCH(QString, token);
        QFETCH(QString, room);
        QFETCH(QString, status);
        WsPeer peer;
        // The refusal comes during the WebSocket handshake, so open() itself fails and the HTTP
        // status is found in the peer's error text.
        QVERIFY(!peer.open(h->wsUrl(token, room)));
        QVERIFY2(peer.error.contains(status), qPrintable(peer.error));
        // The refused socket is not left behind on the service.
        QTRY_COMPARE(h->service().hub().connectionCount(), 0);
    }

    void directMessagesArePushedToTheReceiver()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        ApiClient host = h->signIn(QStringLiteral("host"));
        WsPeer hostChannel, viewerChannel;
        QVERIFY(hostChannel.open(h->wsUrl(host.accessTokenOrEmpty())));
        // The ready frame confirms which user the channel belongs to. Waiting for it on both
        // channels also ensures they are registered before the message is sent.
        QCOMPARE(hostChannel.takeType(QStringLiteral("ready")).value("userId", std::string()), std::string("10002"));
        QVERIFY(viewerChannel.open(h->wsUrl(viewer.accessTokenOrEmpty())));
        QVERIFY(viewerChannel.takeType(QStringLiteral("ready")).is_object());

        // Taken as a baseline because the seeded data may already hold unread messages; the later
        // checks are relative to it.
        const int unreadBefore
            = await(host.get(QStringLiteral("/api/v1/messages/unread-count"))).at("count").get<int>();
        const Json stored = await(
            viewer.post(QStringLiteral("/api/v1/messages/10002"), Json { { "content", "  今晚几点开播？  " } }));
        QCOMPARE(stored.at("content").get<std::string>(), std::string("今晚几点开播？"));
        QCOMPARE(stored.at("senderId").get<std::string>(), std::string("10001"));

        const Json pushed = hostChannel.takeType(QStringLiteral("dm"));
        // The push carries the same record the sender got from the POST, id and trimmed content
        // included, so a client can treat both alike.
        QCOMPARE_JSON(pushed.at("message"), stored);
        QCOMPARE(pushed.at("message").at("senderNickname").get<std::string>(), std::string("小鹿爱看播"));
        // The sender's own channel gets nothing.
        viewerChannel.sendJson(Json { { "type", "ping" } });
        // After the pong, a copy meant for the sender would already have arrived, so the next line
        // needs no waiting time.
        QVERIFY(viewerChannel.takeType(QStringLiteral("pong")).is_object());
        QVERIFY(viewerChannel.takeType(QStringLiteral("dm"), 0).is_null());

        QCOMPARE(
            await(host.get(QStringLiteral("/api/v1/messages/unread-count"))).at("count").get<int>(), unreadBefore + 1);
        const Json conversations = await(host.get(QStringLiteral("/api/v1/messages/conversations")));
        // The conversation with the newest message comes first, so the one just written to must be
        // at the top, named after the other party.
        QCOMPARE(conversations[0].at("peerId").get<std::string>(), std::string("10001"));
        QCOMPARE(conversations[0].at("lastContent").get<std::string>(), std::string("今晚几点开播？"));
        // The id in the path is the other party, not a message: one call marks the host's whole
        // conversation with 10001 as read and brings the count back to the baseline.
        await(host.post(QStringLiteral("/api/v1/messages/10001/read")));
        QCOMPARE(await(host.get(QStringLiteral("/api/v1/messages/unread-count"))).at("count").get<int>(), unreadBefore);
        const Json thread = await(host.get(QStringLiteral("/api/v1/messages/10001"), Json { { "limit", 100 } }));
        // A thread runs oldest first, so the message just stored is the last element.
        QCOMPARE_JSON(thread.back().at("id"), stored.at("id"));

        // The channel takes no messages itself.
        viewerChannel.sendJson(Json { { "type", "chat" }, { "content", "x" } });
        // The connection is for receiving: a chat frame gets an error, and messages are sent
        // through the REST call instead.
        QVERIFY(viewerChannel.takeType(QStringLiteral("error")).is_object());
    }

    void unreadCountsForTheHomeShell()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/notifications/unread-count"))).at("count").get<int>(), 2);
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/messages/unread-count"))).at("count").get<int>(), 2);
        const Json notes = await(viewer.get(QStringLiteral("/api/v1/notifications")));
        // Marks a single notification by id, taking the count from 2 to 1; the call without an id
        // then clears the rest.
        await(viewer.post(QStringLiteral("/api/v1/notifications/") + qs(notes[0].at("id").get<std::string>())
            + QStringLiteral("/read")));
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/notifications/unread-count"))).at("count").get<int>(), 1);
        await(viewer.post(QStringLiteral("/api/v1/notifications/read")));
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/notifications/unread-count"))).at("count").get<int>(), 0);
        // Someone else's notification cannot be touched.
        ApiClient other = h->signIn(QStringLiteral("feng"));
        // Another user gets 404, the answer for a notification that does not exist, so the reply
        // does not reveal that the id is in use.
        QCOMPARE(h->raw("POST",
                      QStringLiteral("/api/v1/notifications/") + qs(notes[0].at("id").get<std::string>())
                          + QStringLiteral("/read"),
                      {}, other.accessTokenOrEmpty().toLatin1())
                     .status,
            404);
    }

    void sfuRequestsAreAnsweredWithoutCapabilities()
    {
        WsPeer peer;
        QVERIFY(peer.open(h->wsUrl(tokenOf(QStringLiteral("viewer")), QStringLiteral("1002"))));
        peer.sendJson(Json { { "type", "sfu_rtpCapabilities" }, { "_reqId", "sfu_1700000000000000_0" } });
        // Matched by the presence of _reqId and not by type, because the request id is what ties
        // an answer to its question.
        const Json reply = peer.take([](const Json& m) { return m.contains("_reqId"); });
        QCOMPARE(reply.at("_reqId").get<std::string>(), std::string("sfu_1700000000000000_0"));
        // rfind with position 0 can match only at the start, so this is a prefix test: the answer
        // has some sfu_ type, whichever it is.
        QVERIFY(reply.at("type").get<std::string>().rfind("sfu_", 0) == 0);
        // The reply must not contain the field at all; a client looking for it then finds no
        // capabilities to work with.
        QVERIFY(!reply.contains("rtpCapabilities"));
    }

    void signingOutClosesTheChannels()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // A second sign-in of the same account gives a separate session with its own token, which
        // is what lets the test tell sessions from users.
        ApiClient otherDevice = h->signIn(QStringLiteral("viewer"));
        WsPeer mine, other;
        QVERIFY(mine.open(h->wsUrl(viewer.accessTokenOrEmpty())));
        QVERIFY(other.open(h->wsUrl(otherDevice.accessTokenOrEmpty())));
        await(auth::logout(viewer));
        QVERIFY(mine.waitClosed());
        // Only the session that signed out loses its channel.
        other.sendJson(Json { { "type", "ping" } });
        QVERIFY(other.takeType(QStringLiteral("pong")).is_object());
        // Checked after the pong, when the other session's channel has already been seen closing,
        // so a close meant for the whole account would have had time to show.
        QVERIFY(!other.closed);
    }
};

QTEST_MAIN(TestServiceRealtime)
#include "test_service_realtime.moc"
