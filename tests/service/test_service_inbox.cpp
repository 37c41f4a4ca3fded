// Direct messages and notifications: who may write to whom, who may read and
// mark a conversation, the live push of a message, and the notifications
// that following, gifting and going live leave.
#include "app_fixture.h"
#include "service_harness.h"

#include <QTest>

namespace {

// Requests such as start, follow and read have no payload, and their null becomes an empty body
// instead of the text "null".
QByteArray jsonBody(const Json& value)
{
    return value.is_null() ? QByteArray() : QByteArray::fromStdString(value.dump());
}

// An absent message reads as an empty string, so a check on the error text fails plainly instead
// of throwing.
std::string message(const ServiceHarness::Raw& reply)
{
    return reply.json().value("message", std::string());
}

// The text is sent exactly as given, blanks included, so trimming and length checks are left to
// the service.
Json say(const QString& text)
{
    return Json { { "content", text.toStdString() } };
}

} // namespace

// In the message routes the number in the path is the other party and the token says who is
// asking. The tests use viewer 10001, host 10002, naicha 10011, feng 10012 and youzi 10013.
class TestServiceInbox : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Each call signs in again, so tests keep the result. Inside call() the parameter of the same
    // name hides this method.
    QByteArray token(const QString& account) { return h->signIn(account).accessTokenOrEmpty().toLatin1(); }
    ServiceHarness::Raw call(
        const QByteArray& method, const QString& path, const QByteArray& token, const Json& payload = nullptr)
    {
        return h->raw(method, path, jsonBody(payload), token);
    }
    // The order of the reply is kept, so comparing with a list checks order as well as content.
    QStringList contents(const Json& messages)
    {
        QStringList out;
        for (const Json& m : messages)
            out << qs(m.at("content").get<std::string>());
        return out;
    }
    // The count covers the user's conversations together, not a single one.
    qint64 unreadMessages(const QByteArray& who)
    {
        return call("GET", QStringLiteral("/api/v1/messages/unread-count"), who).json().at("count").get<qint64>();
    }
    // Filtering keeps the order of the reply, newest first, so callers may take first() as the
    // latest notification of that kind.
    QList<Json> notificationsOfKind(const QByteArray& who, const std::string& kind)
    {
        QList<Json> out;
        for (const Json& n : call("GET", QStringLiteral("/api/v1/notifications"), who).json())
            if (n.at("kind").get<std::string>() == kind)
                out << n;
        return out;
    }

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void sendingIsChecked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString feng = QStringLiteral("/api/v1/messages/10012");
        QTest::newRow("501 characters") << feng << QString(501, QLatin1Char('a')) << 400 << "消息太长了，最多 500 字";
        // In UTF-8 this text is 1503 bytes against 501 for the row before, yet both are one
        // character over the limit and get the same answer.
        QTest::newRow("501 Chinese characters")
            << feng << QString(501, QChar(0x4F60)) << 400 << "消息太长了，最多 500 字";
        // The line break counts as blank too, so nothing remains after trimming.
        QTest::newRow("only blanks") << feng << QStringLiteral("  \n ") << 400 << "消息内容不能为空";
        // The sender in this test is viewer, whose own id is 10001.
        QTest::newRow("to oneself") << QStringLiteral("/api/v1/messages/10001") << "你好" << 400 << "不能给自己发私信";
        QTest::newRow("to nobody") << QStringLiteral("/api/v1/messages/99999") << "你好" << 404 << "用户不存在";
        QTest::newRow("to no number") << QStringLiteral("/api/v1/messages/abc") << "你好" << 404 << "用户不存在";
        // This is the longest text that is accepted, one character below the first row. The error
        // column stays empty for accepted rows and is not read.
        QTest::newRow("500 characters") << feng << QString(500, QLatin1Char('a')) << 201 << "";
        // 500 characters outside the basic plane are 1000 UTF-16 units.
        QTest::newRow("500 emoji") << feng << QString::fromUcs4(std::u32string(500, U'\U0001F600').c_str(), 500) << 201
                                   << "";
    }
    void sendingIsChecked()
    {
        QFETCH(QString, path);
        QFETCH(QString, content);
        QFETCH(int, status);
        QFETCH(QString, error);
        const auto reply = call("POST", path, token(QStringLiteral("viewer")), say(content));
        QCOMPARE(reply.status, status);
        if (status >= 400) {
            QCOMPARE(qs(message(reply)), error);
        } else {
            // The accepted texts have no blanks at their ends, so the stored content must equal
            // what was sent. The sender's id appears nowhere in the request; the service takes it
            // from the token.
            QCOMPARE(qs(reply.json().at("content").get<std::string>()), content);
            QCOMPARE(reply.json().at("senderId").get<std::string>(), std::string("10001"));
            QCOMPARE(reply.json().at("receiverId").get<std::string>(), std::string("10012"));
        }
    }

    // A conversation belongs to its two members: a third user asking for it
    // by one member's id sees only their own conversation with that member,
    // and marking it read touches only messages sent to the one who marks.
    void aThirdUserCannotReadOrMarkAnotherPair()
    {
        const QByteArray feng = token(QStringLiteral("feng")); // 10012
        const QByteArray youzi = token(QStringLiteral("youzi")); // 10013
        const QByteArray naicha = token(QStringLiteral("naicha")); // 10011
        QCOMPARE(
            call("POST", QStringLiteral("/api/v1/messages/10013"), feng, say(QStringLiteral("只给柚子"))).status, 201);
        QCOMPARE(
            call("POST", QStringLiteral("/api/v1/messages/10012"), naicha, say(QStringLiteral("奶茶对风说"))).status,
            201);

        // feng has messages with both youzi and naicha. A query that matched feng alone would also
        // return "只给柚子" here; the expected list holds just naicha's own message.
        const auto asThird = call("GET", QStringLiteral("/api/v1/messages/10012?limit=100"), naicha);
        QCOMPARE(asThird.status, 200);
        QCOMPARE(contents(asThird.json()), QStringList { QStringLiteral("奶茶对风说") });
        // naicha and youzi never wrote to each other, so the history is an empty list and not an
        // error.
        const auto fromOtherSide = call("GET", QStringLiteral("/api/v1/messages/10013?limit=100"), naicha);
        QCOMPARE(contents(fromOtherSide.json()), QStringList());

        // naicha marks "its conversation" with each of them: youzi's message stays unread.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/messages/10012/read"), naicha).status, 200);
        // There is nothing from youzi for naicha to mark, and the request still succeeds. What
        // matters is the next check: youzi's unread message is untouched.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/messages/10013/read"), naicha).status, 200);
        QCOMPARE(unreadMessages(youzi), 1);
        const Json forYouzi = call("GET", QStringLiteral("/api/v1/messages/10012?limit=100"), youzi).json();
        QCOMPARE(contents(forYouzi), QStringList { QStringLiteral("只给柚子") });
        QVERIFY(forYouzi.at(0).at("readAt").is_null());

        // The members see it from both sides, and the receiver's mark reads it.
        QCOMPARE(contents(call("GET", QStringLiteral("/api/v1/messages/10013"), feng).json()),
            QStringList { QStringLiteral("只给柚子") });
        // youzi is the receiver, and 10012 names feng as the sender, so this mark takes the unread
        // count from 1 to 0.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/messages/10012/read"), youzi).status, 200);
        QCOMPARE(unreadMessages(youzi), 0);
        // The sender marking does not read the receiver's copy.
        QCOMPARE(
            call("POST", QStringLiteral("/api/v1/messages/10012"), youzi, say(QStringLiteral("收到"))).status, 201);
        QCOMPARE(call("POST", QStringLiteral("/api/v1/messages/10013/read"), youzi).status, 200);
        QCOMPARE(unreadMessages(feng), 2); // naicha's and youzi's reply
    }

    // Five messages "0" to "4" are sent and three are asked for. The limit picks the newest three,
    // and they are then given in the order they were sent: 2, 3, 4. Cutting the oldest-first list
    // instead would give 0, 1, 2.
    void historyIsOldestFirstAndLimited()
    {
        const QByteArray feng = token(QStringLiteral("feng"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(call("POST", QStringLiteral("/api/v1/messages/10013"), feng, say(QString::number(i))).status, 201);
        const Json last = call("GET", QStringLiteral("/api/v1/messages/10013?limit=3"), feng).json();
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(contents(last), (QStringList { "2", "3", "4" }));
    }

    // Stored first, then pushed at once on every /ws connection of the
    // receiver without a room; the sender's and room connections get nothing.
    void aSentMessageIsPushedToTheReceiver()
    {
        const QByteArray feng = token(QStringLiteral("feng"));
        const QByteArray youzi = token(QStringLiteral("youzi"));
        // Two connections without a room show that the push reaches more than one device. The
        // other two, one in room 1006 and one of the sender, are there to receive nothing.
        WsPeer first, second, inRoom, sender;
        QVERIFY(first.open(h->wsUrl(QString::fromLatin1(youzi))));
        QVERIFY(second.open(h->wsUrl(QString::fromLatin1(youzi))));
        QVERIFY(inRoom.open(h->wsUrl(QString::fromLatin1(youzi), QStringLiteral("1006"))));
        QVERIFY(sender.open(h->wsUrl(QString::fromLatin1(feng))));

        const auto reply
            = call("POST", QStringLiteral("/api/v1/messages/10013"), feng, say(QStringLiteral("  在吗  ")));
        QCOMPARE(reply.status, 201);
        const Json stored = reply.json();
        // The text was sent with blanks around it; the reply already holds the trimmed form that
        // was stored.
        QCOMPARE(stored.at("content").get<std::string>(), std::string("在吗"));
        for (WsPeer* peer : { &first, &second }) {
            const Json dm = peer->takeType(QStringLiteral("dm"));
            QVERIFY(dm.is_object());
            // The whole message is compared, so the pushed copy must carry the same id and times
            // as the HTTP reply. A client can then recognise them as one message.
            QCOMPARE_JSON(dm.at("message"), stored);
        }
        // Stored before the push: the history already holds it.
        QCOMPARE(contents(call("GET", QStringLiteral("/api/v1/messages/10012"), youzi).json()),
            QStringList { QStringLiteral("在吗") });
        // These checks come after both receivers have their frame. By then the push has taken
        // place, so a stray frame has had its chance to arrive. An empty result is the expected
        // outcome, so the waits are kept short.
        QVERIFY(inRoom.takeType(QStringLiteral("dm"), 300).is_null());
        QVERIFY(sender.takeType(QStringLiteral("dm"), 100).is_null());
    }

    // Going live tells each follower once per show; a follow and a gift
    // leave their own notifications.
    void activityLeavesNotifications()
    {
        const QByteArray host = token(QStringLiteral("host")); // 10002, room 1001, offline
        const QByteArray viewer = token(QStringLiteral("viewer")); // follows 10002
        const QByteArray yemaozi = token(QStringLiteral("yemaozi")); // follows 10002
        const QByteArray feng = token(QStringLiteral("feng")); // does not
        // Users may already have notifications at the start, so the counts are taken first and the
        // checks below look at the difference.
        const int viewerLiveBefore = int(notificationsOfKind(viewer, "live").size());
        const int fengLiveBefore = int(notificationsOfKind(feng, "live").size());

        QCOMPARE(call("POST", QStringLiteral("/api/v1/rooms/1001/start"), host).status, 200);
        // The second start must succeed without telling the followers again. That is why viewer's
        // count may rise by one and not by two.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/rooms/1001/start"), host).status, 200); // already live
        for (const QByteArray& follower : { viewer, yemaozi }) {
            const QList<Json> live = notificationsOfKind(follower, "live");
            QVERIFY(!live.isEmpty());
            const Json newest = live.first();
            // The title uses the host's display name, not the account name "host".
            QCOMPARE(qs(newest.at("title").get<std::string>()), QStringLiteral("晚风电台·林溪 开播了"));
            QCOMPARE(newest.at("roomId").get<std::string>(), std::string("1001"));
            QCOMPARE(newest.at("actorId").get<std::string>(), std::string("10002"));
            QVERIFY(newest.at("readAt").is_null());
        }
        QCOMPARE(int(notificationsOfKind(viewer, "live").size()), viewerLiveBefore + 1);
        // feng follows the host only further down, so the start must not have reached feng.
        QCOMPARE(int(notificationsOfKind(feng, "live").size()), fengLiveBefore);

        // A new show after a stop tells them again.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/rooms/1001/stop"), host).status, 200);
        QCOMPARE(call("POST", QStringLiteral("/api/v1/rooms/1001/start"), host).status, 200);
        // Two shows have begun since the first count, and the repeated start added nothing, so the
        // difference is now two.
        QCOMPARE(int(notificationsOfKind(viewer, "live").size()), viewerLiveBefore + 2);

        // feng follows the host, then sends a gift in the host's room.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/users/10002/follow"), feng).status, 200);
        const QList<Json> follows = notificationsOfKind(host, "follow");
        QVERIFY(!follows.isEmpty());
        QCOMPARE(qs(follows.first().at("title").get<std::string>()), QStringLiteral("路过的风 关注了你"));
        // The gift is sent with yemaozi's token, so the notification below names 夜猫子 and not feng.
        const auto gift = call("POST", QStringLiteral("/api/v1/gifts/send"), yemaozi,
            Json { { "roomId", "1001" }, { "giftId", "g01" }, { "count", 1 }, { "remindAck", true } });
        QCOMPARE(gift.status, 200);
        const QList<Json> gifts = notificationsOfKind(host, "gift");
        QVERIFY(!gifts.isEmpty());
        // Just the beginning of the title is checked, which keeps the test independent of the
        // gift's name and count.
        QVERIFY(qs(gifts.first().at("title").get<std::string>()).startsWith(QStringLiteral("夜猫子 送出 ")));
        QCOMPARE(gifts.first().at("roomId").get<std::string>(), std::string("1001"));
    }

    void notificationsAreNewestFirstAndMarkedByTheirOwner()
    {
        const QByteArray host = token(QStringLiteral("host"));
        const QByteArray feng = token(QStringLiteral("feng"));
        const QByteArray youzi = token(QStringLiteral("youzi"));
        // feng follows first and youzi second, so youzi's notification has to come first in the
        // list.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/users/10002/follow"), feng).status, 200);
        QCOMPARE(call("POST", QStringLiteral("/api/v1/users/10002/follow"), youzi).status, 200);
        const Json list = call("GET", QStringLiteral("/api/v1/notifications"), host).json();
        // The host may have older notifications, so the list is at least two long, not exactly
        // two.
        QVERIFY(list.size() >= 2);
        QCOMPARE(qs(list.at(0).at("title").get<std::string>()), QStringLiteral("柚子不酸 关注了你"));
        QCOMPARE(qs(list.at(1).at("title").get<std::string>()), QStringLiteral("路过的风 关注了你"));
        // Neighbours are compared as text, which matches time order as long as the timestamps
        // share one fixed format. Equal times are accepted because two events can fall on the same
        // instant.
        for (std::size_t i = 1; i < list.size(); ++i)
            QVERIFY(list.at(i - 1).at("createdAt").get<std::string>() >= list.at(i).at("createdAt").get<std::string>());

        const QString newest = qs(list.at(0).at("id").get<std::string>());
        const QString path = QStringLiteral("/api/v1/notifications/%1/read").arg(newest);
        // feng caused one of these notifications but does not own this one. The answer is the same
        // 404 as for an id that does not exist, so it does not reveal that the notification is
        // there.
        const auto foreign = call("POST", path, feng);
        QCOMPARE(foreign.status, 404);
        QCOMPARE(qs(message(foreign)), QStringLiteral("通知不存在"));
        QVERIFY(call("GET", QStringLiteral("/api/v1/notifications"), host).json().at(0).at("readAt").is_null());

        QCOMPARE(call("POST", path, host).status, 200);
        const Json afterOne = call("GET", QStringLiteral("/api/v1/notifications"), host).json();
        QVERIFY(afterOne.at(0).at("readAt").is_string());
        // Marking by id touches that one entry; its neighbour stays unread until the route without
        // an id marks the rest.
        QVERIFY(afterOne.at(1).at("readAt").is_null());

        // feng's count is recorded just before the host marks everything, so a mark that reached
        // beyond its caller would show as a changed number.
        const qint64 fengUnread
            = call("GET", QStringLiteral("/api/v1/notifications/unread-count"), feng).json().at("count").get<qint64>();
        QCOMPARE(call("POST", QStringLiteral("/api/v1/notifications/read"), host).status, 200);
        QCOMPARE(
            call("GET", QStringLiteral("/api/v1/notifications/unread-count"), host).json().at("count").get<qint64>(),
            0);
        // Everyone else's stay as they were.
        QCOMPARE(
            call("GET", QStringLiteral("/api/v1/notifications/unread-count"), feng).json().at("count").get<qint64>(),
            fengUnread);
    }
};

QTEST_MAIN(TestServiceInbox)
#include "test_service_inbox.moc"
