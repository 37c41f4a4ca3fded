// The client's own readers and channels against corvane-local: every reply
// parses with the client's records, and LiveChat and DirectMessageService
// talk to the real /ws endpoint.
#include "app_fixture.h"
#include "dm_service.h"
#include "live_chat.h"
#include "models.h"
#include "service_harness.h"

#include <QTest>

// Signs in seeded users on a local service and reads its replies the way the client does. The
// first case turns JSON replies into records and checks known values; the other two open live
// channels, cause an event over the socket or HTTP, and wait with QTRY macros until signal
// handlers have filled local lists. Handlers are connected and the channel is up before the event
// is caused, otherwise the push could be missed. Expected counts, names and ids come from the
// seeded data and have to change with it.
class TestServiceClient : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Builds one record per array element, in reply order, so index checks such as rooms[0] also
    // test the service's sorting. An exception from fromJson leaves the loop and no partial list
    // is returned.
    template <typename Record> static QList<Record> readAll(const Json& array)
    {
        QList<Record> out;
        for (const Json& element : array)
            out << Record::fromJson(element);
        return out;
    }

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void repliesParseWithTheClientsRecords()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // JsonKindError would fail the whole record; each call below must read cleanly.
        const auto rooms = readAll<Room>(
            await(viewer.get(QStringLiteral("/api/v1/rooms"), Json { { "sort", "hot" }, { "limit", 50 } }, false))
                .at("items"));
        // QCOMPARE returns from the test function on failure, so this size check also guards the
        // indexing of rooms[0] that follows.
        QCOMPARE(rooms.size(), 4);
        QVERIFY(rooms[0].isLive());
        QCOMPARE(rooms[0].hostNicknameText(), QStringLiteral("阿杰的游戏间"));
        QCOMPARE(rooms[0].hostIdText(), QStringLiteral("10004"));
        // The listing must not hand a room's stream key to an ordinary viewer.
        QVERIFY(!rooms[0].streamKey.has_value());
        const Room offline
            = Room::fromJson(await(viewer.get(QStringLiteral("/api/v1/rooms/1007"), Json::object(), false)));
        QVERIFY(!offline.isLive());
        QVERIFY(!offline.hasPlayUrl());

        const auto gifts = readAll<Gift>(await(viewer.get(QStringLiteral("/api/v1/gifts"), Json::object(), false)));
        QCOMPARE(gifts.size(), 12);
        QCOMPARE(gifts[3].name, QStringLiteral("玫瑰"));
        // 52 star coins for the fourth gift, the rose; the compliance tests work out their amounts
        // from the same price.
        QCOMPARE(gifts[3].starCoins(), 52);

        const auto rank
            = readAll<RankItem>(await(viewer.get(QStringLiteral("/api/v1/rooms/1002/rank"), Json::object(), false)));
        QCOMPARE(rank[0].starCoins, 1880);
        QCOMPARE(rank[0].nicknameText(), QStringLiteral("夜猫子"));

        QList<ChatMessage> history;
        // History lines go through fromHistory instead of fromJson, so readAll cannot be used
        // here.
        for (const Json& line :
            await(viewer.get(QStringLiteral("/api/v1/rooms/1002/messages"), Json { { "limit", 50 } }, false)))
            history << ChatMessage::fromHistory(line);
        bool sawGift = false;
        for (const ChatMessage& line : history)
            if (line.isGift())
                sawGift = line.giftCount.has_value() && line.nickname.has_value();
        QVERIFY(sawGift);

        const auto notices = readAll<AppNotification>(await(viewer.get(QStringLiteral("/api/v1/notifications"))));
        // Counts the entries whose read flag is false; the seed leaves two of them for this user.
        int unread = 0;
        for (const AppNotification& n : notices)
            unread += n.read ? 0 : 1;
        QCOMPARE(unread, 2);
        QCOMPARE(notices[0].roomIdText(), QStringLiteral("1002"));
        QVERIFY(notices[0].createdAt.isValid());

        const auto conversations
            = readAll<Conversation>(await(viewer.get(QStringLiteral("/api/v1/messages/conversations"))));
        QCOMPARE(conversations.size(), 2);
        QCOMPARE(conversations[0].nickname, QStringLiteral("苏苏爱唱歌"));
        QCOMPARE(conversations[0].unread, 1);
        const auto thread = readAll<DirectMessage>(
            await(viewer.get(QStringLiteral("/api/v1/messages/10002"), Json { { "limit", 100 } })));
        QCOMPARE(thread.size(), 3);
        QCOMPARE(thread.last().senderNickname, QStringLiteral("晚风电台·林溪"));
        // The thread runs oldest first, so last() is the newest message.
        QVERIFY(thread.first().createdAt < thread.last().createdAt);

        const auto following = readAll<FollowingUser>(await(viewer.get(QStringLiteral("/api/v1/me/following"))));
        QCOMPARE(following.size(), 4);
        QVERIFY(following[0].isLive);
        QVERIFY(following[0].roomId.has_value());
        QVERIFY(!following.last().isLive);
    }

    void liveChatsTalkThroughTheService()
    {
        // Only the token string is kept; the temporary client that signed in is gone after this
        // line.
        const QString viewerToken = h->signIn(QStringLiteral("viewer")).accessTokenOrEmpty();
        ApiClient fan = h->signIn(QStringLiteral("feng"));
        LiveChat a(QStringLiteral("1006"), viewerToken);
        LiveChat b(QStringLiteral("1006"), fan.accessTokenOrEmpty());
        QList<ChatMessage> linesA, linesB;
        QList<int> presenceA;
        QStringList errorsA;
        // The handlers are attached before connect() so that the first presence and chat events
        // are already recorded.
        QObject::connect(&a, &LiveChat::messages, &a, [&](const ChatMessage& m) { linesA << m; });
        QObject::connect(&b, &LiveChat::messages, &b, [&](const ChatMessage& m) { linesB << m; });
        QObject::connect(&a, &LiveChat::presence, &a, [&](int n) { presenceA << n; });
        QObject::connect(&a, &LiveChat::errors, &a, [&](const QString& e) { errorsA << e; });
        a.connect();
        // value() returns 0 for index -1, so polling an empty list is harmless until the first
        // presence event comes. The count moves by one per connection: 343 with a, 344 once b
        // joins.
        QTRY_COMPARE(presenceA.value(presenceA.size() - 1), 343);
        b.connect();
        // Waiting for b to be counted ensures it is in the room before a speaks.
        QTRY_COMPARE(presenceA.value(presenceA.size() - 1), 344);

        a.sendChat(QStringLiteral("晚上好"));
        // Finds the first chat line with this text and answers whether it carries the viewer's
        // nickname, so a right text under a wrong sender still fails.
        auto hasChat = [](const QList<ChatMessage>& lines) {
            for (const ChatMessage& m : lines)
                if (m.type == QLatin1String("chat") && m.content == QStringLiteral("晚上好"))
                    return m.nicknameText() == QStringLiteral("小鹿爱看播");
            return false;
        };
        // The sender gets its own line back from the service as well, not just the other member.
        QTRY_VERIFY(hasChat(linesA));
        QTRY_VERIFY(hasChat(linesB));

        b.sendLike();
        QTRY_VERIFY(std::any_of(linesA.begin(), linesA.end(), [](const ChatMessage& m) {
            return m.type == QLatin1String("like") && m.content == QStringLiteral("点赞 +1");
        }));

        // The gift is sent over HTTP but has to show up on the socket of the other user in room
        // 1006, with gift name, count and sender filled in.
        await(fan.post(QStringLiteral("/api/v1/gifts/send"),
            Json { { "roomId", "1006" }, { "giftId", "g07" }, { "count", 5 }, { "remindAck", false } }));
        QTRY_VERIFY(std::any_of(linesA.begin(), linesA.end(), [](const ChatMessage& m) {
            return m.isGift() && m.giftNameText() == QStringLiteral("棒棒糖") && m.giftCountOrZero() == 5
                && m.nicknameText() == QStringLiteral("路过的风");
        }));

        b.dispose();
        QTRY_COMPARE(presenceA.value(presenceA.size() - 1), 343);
        // Checked before the guest joins, so it covers the whole exchange between the two
        // signed-in users.
        QVERIFY(errorsA.isEmpty());

        // A guest watches but cannot chat; the refusal arrives as an error text.
        LiveChat guest(QStringLiteral("1006"), QString());
        QStringList guestErrors;
        QObject::connect(&guest, &LiveChat::errors, &guest, [&](const QString& e) { guestErrors << e; });
        guest.connect();
        // An empty token still gets a connection and is counted in the room, which a sees as 344
        // again.
        QTRY_COMPARE(presenceA.value(presenceA.size() - 1), 344);
        guest.sendChat(QStringLiteral("我也想说话"));
        QTRY_COMPARE(guestErrors.value(0), QStringLiteral("请先登录后再发言"));
        a.dispose();
        guest.dispose();
    }

    void theDirectMessageChannelReceivesPushes()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // The host is user 10002, the address the viewer writes to below.
        const QString hostToken = h->signIn(QStringLiteral("host")).accessTokenOrEmpty();
        DirectMessageService dm(hostToken);
        QList<bool> states;
        QList<DirectMessage> received;
        QObject::connect(&dm, &DirectMessageService::connectionState, &dm, [&](bool up) { states << up; });
        QObject::connect(&dm, &DirectMessageService::messages, &dm, [&](const DirectMessage& m) { received << m; });
        dm.connect();
        // Waits for exactly one report, an open connection, before the message is posted; a push
        // needs a listening receiver.
        QTRY_COMPARE(states, QList<bool> { true });

        await(viewer.post(QStringLiteral("/api/v1/messages/10002"), Json { { "content", "今晚的话题我想分享" } }));
        // The push carries the sender's id and nickname, so the receiver can show it without
        // another request.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0].senderId, QStringLiteral("10001"));
        QCOMPARE(received[0].senderNickname, QStringLiteral("小鹿爱看播"));
        QCOMPARE(received[0].content, QStringLiteral("今晚的话题我想分享"));
        dm.dispose();

        // A rejected token never gets the channel.
        DirectMessageService forged(QStringLiteral("forged"));
        QList<bool> forgedStates;
        QObject::connect(
            &forged, &DirectMessageService::connectionState, &forged, [&](bool up) { forgedStates << up; });
        forged.connect();
        // Waits for at least one report first, since an empty list would pass the next check
        // without proving anything.
        QTRY_VERIFY(!forgedStates.isEmpty());
        QVERIFY(!forgedStates.contains(true));
        forged.dispose();
    }
};

QTEST_MAIN(TestServiceClient)
#include "test_service_client.moc"
