// The "消息" tab against the fake service: the two lists and their unread
// total, the kind filter, marking read, and the ways out to a room and to a
// conversation.
#include "app_fixture.h"
#include "dm_service.h"
#include "inbox.h"

#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kNotifications = QStringLiteral("/api/v1/notifications");
const QString kConversations = QStringLiteral("/api/v1/messages/conversations");

// An entry counts as unread when readAt is absent, so the key is left out rather than set to null.
// roomId likewise appears only when a room is given.
Json notification(const char* id, const char* kind, bool read, const char* roomId = nullptr)
{
    Json n { { "id", id }, { "kind", kind }, { "title", std::string("标题 ") + id },
        { "createdAt", "2026-12-16T10:00:00Z" } };
    if (read)
        n["readAt"] = "2026-12-16T10:05:00Z";
    if (roomId)
        n["roomId"] = roomId;
    return n;
}

// The peer id also goes into the nickname, so "p1" is shown as "用户p1" and each row can be told
// apart.
Json conversation(const char* peer, qint64 unread)
{
    return Json { { "peerId", peer }, { "nickname", std::string("用户") + peer }, { "lastContent", "你好" },
        { "lastCreatedAt", "2026-12-16T09:00:00Z" }, { "unread", unread } };
}

// Two unread notifications, a read one, and a conversation with 3 unread.
void scriptLists(FakeService& s)
{
    s.setJson("GET", kNotifications,
        Json::array({ notification("n1", "follow", false), notification("n2", "gift", false, "r9"),
            notification("n3", "system", true) }));
    s.setJson("GET", kConversations, Json::array({ conversation("p1", 3), conversation("p2", 0) }));
}

// The fixture comes first, so the fake service outlives the inbox that sends requests to it.
struct Opened {
    AppFixture f;
    std::unique_ptr<InboxScreen> inbox;
    std::unique_ptr<QSignalSpy> refreshes;

    // The order matters: the inbox starts loading as soon as it is built, so the sign-in and the
    // scripted answers must be in place before. The spy can follow, because no answer is handled
    // until the event loop runs.
    explicit Opened(const std::function<void(FakeService&)>& script = scriptLists)
    {
        f.signIn(Json { { "id", "me" }, { "nickname", "我" }, { "role", "user" } });
        script(f.service);
        inbox = std::make_unique<InboxScreen>();
        refreshes = std::make_unique<QSignalSpy>(inbox.get(), &InboxScreen::refreshUnread);
    }
    // True once the load has ended, whether it succeeded or failed. Cases that count refreshes
    // therefore wait for the first one separately.
    bool loaded()
    {
        return QTest::qWaitFor([&] { return !inbox->loading(); }, corvane_test::scaled(5000));
    }
};

QStringList ids(const QList<AppNotification>& list)
{
    QStringList out;
    for (const AppNotification& n : list)
        out << n.id;
    return out;
}

} // namespace

class TestInbox : public QObject {
    Q_OBJECT
private slots:
    void loadsBothListsAndCountsUnread()
    {
        Opened o;
        // The testers are attached while both lists are still empty, so they check the rows being
        // filled in and not just the final state.
        QAbstractItemModelTester t1(
            o.inbox->visibleNotifications(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(
            o.inbox->conversationList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(o.inbox->notificationLoad()->loading());
        QVERIFY(o.loaded());
        QCOMPARE(ids(o.inbox->allNotifications()), (QStringList { "n1", "n2", "n3" }));
        QCOMPARE(o.inbox->conversationList()->count(), 2);
        // Two notifications without readAt plus 3 and 0 unread from the conversations: 2 + 3 + 0 =
        // 5.
        QCOMPARE(o.inbox->unreadTotal(), 5);
        QVERIFY(o.inbox->notificationLoad()->ready());
        QTRY_COMPARE(o.refreshes->size(), 1);
        // Cases that count requests rely on ending before the first tick of these 20 seconds.
        QCOMPARE(o.inbox->pollTimer().interval(), 20000);
        QVERIFY(o.inbox->pollTimer().isActive());
    }

    // The filter and the segment are local: no request, and the empty state
    // when nothing of the kind is there.
    void filterShowsOneKind_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("all") << "all" << QStringList { "n1", "n2", "n3" };
        QTest::newRow("follow") << "follow" << QStringList { "n1" };
        QTest::newRow("gift") << "gift" << QStringList { "n2" };
        QTest::newRow("live, none") << "live" << QStringList {};
        // "system" is a kind that n3 has, but not a filter the inbox accepts, so the initial
        // filter stays and all three rows remain visible.
        QTest::newRow("unknown filter ignored") << "system" << QStringList { "n1", "n2", "n3" };
    }
    void filterShowsOneKind()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, visible);
        Opened o;
        QVERIFY(o.loaded());
        // Taken after the load, so any further request would have to come from the filter or from
        // the two segment changes.
        const int before = int(o.f.service.requests().size());
        o.inbox->setFilter(filter);
        o.inbox->setSegment(1);
        o.inbox->setSegment(0);
        QCOMPARE(ids(o.inbox->visibleNotifications()->items()), visible);
        // empty() follows the filtered rows, not the loaded ones: with "live" it is true although
        // three notifications are loaded.
        QCOMPARE(o.inbox->notificationLoad()->empty(), visible.isEmpty());
        QCOMPARE(int(o.f.service.requests().size()), before);
    }

    // Mark all read: the call, a reload, then the notice; the pill drops to
    // the conversations' unread count.
    void markAllReadReloads()
    {
        Opened o;
        QVERIFY(o.loaded());
        o.f.service.setJson("POST", QStringLiteral("/api/v1/notifications/read"), Json { { "ok", true } });
        // Replaced only after the first load, so the drop in the total proves that the lists were
        // fetched again and not just adjusted locally.
        o.f.service.setJson("GET", kNotifications,
            Json::array({ notification("n1", "follow", true), notification("n2", "gift", true, "r9"),
                notification("n3", "system", true) }));
        await(o.inbox->_markAllRead());
        QCOMPARE(o.f.service.countOf("POST", QStringLiteral("/api/v1/notifications/read")), 1);
        // Read straight after the await, so the flow has to last until the reload is in: 0 unread
        // notifications + 3 from p1.
        QCOMPARE(o.inbox->unreadTotal(), 3);
        QCOMPARE(o.f.noticeTexts.last(), InboxScreen::allReadText());

        // On a failure the notice carries the service's own message instead of the success text.
        o.f.service.setJson(
            "POST", QStringLiteral("/api/v1/notifications/read"), Json { { "message", "服务繁忙" } }, 503);
        await(o.inbox->_markAllRead());
        QCOMPARE(o.f.noticeTexts.last(), QStringLiteral("服务繁忙"));
    }

    // A failed or malformed load keeps both lists, ends the first spinner and
    // does not ask the shell to re-count.
    void failedLoadKeepsLists_data()
    {
        // The three rows fail at different stages: the status, the shape of valid JSON, and the
        // parsing. A status of 200 alone is not enough for a load to count.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("service error") << 500 << QByteArray(R"({"message":"坏了"})");
        QTest::newRow("object, not a list") << 200 << QByteArray(R"({"items":[]})");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
    }
    void failedLoadKeepsLists()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        {
            // The first load fails: empty states, no spinner, no notice.
            Opened o([&](FakeService& s) {
                // Only the conversations fail here while the notifications answer well, yet both
                // lists must stay empty: a load applies both answers or neither.
                scriptLists(s);
                s.set("GET", kConversations, FakeReply::raw(status, body, "application/json"));
            });
            QVERIFY(o.loaded());
            QVERIFY(o.inbox->notificationLoad()->empty());
            QVERIFY(o.inbox->conversationLoad()->empty());
            QCOMPARE(o.refreshes->size(), 0);
            QVERIFY(o.f.noticeTexts.isEmpty());
        }
        Opened o;
        QVERIFY(o.loaded());
        // The first re-count must be in before the failing load starts, or the final count of 1
        // could not tell which load it came from.
        QTRY_COMPARE(o.refreshes->size(), 1);
        o.f.service.set("GET", kNotifications, FakeReply::raw(status, body, "application/json"));
        // Now the other route fails. This empty list is a valid answer, so keeping the two old
        // conversations shows that the good half is discarded too.
        o.f.service.setJson("GET", kConversations, Json::array());
        await(o.inbox->_load());
        QCOMPARE(o.inbox->allNotifications().size(), 3);
        QCOMPARE(o.inbox->conversationList()->count(), 2);
        QCOMPARE(o.refreshes->size(), 1);
    }

    // Loads overlap (the poll, a message, a pull, a return): whichever answer
    // comes in last, the lists show the latest load's and the shell re-counts
    // once for it.
    void latestLoadWins_data()
    {
        // olderFirst tells which of two overlapping reloads is answered first; the outcome must be
        // the same for both values.
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older answer arrives last") << false;
        QTest::newRow("newer answer arrives last") << true;
    }
    void latestLoadWins()
    {
        QFETCH(bool, olderFirst);
        // The n-th request of a route: the first load at once, then the older
        // reload held until released and the newer one, each with both lists
        // of its own.
        const auto answers = [=](bool conversations) {
            // The counter sits behind a shared pointer so that copies of the handler keep counting
            // together. Each call of answers() makes its own counter, so the two routes are
            // numbered independently.
            return [=, asked = std::make_shared<int>(0)](const FakeRequest&) {
                const int n = ++*asked;
                // The tag becomes the notification's id or the conversation's peerId, so whatever
                // the lists show names the request it came from.
                const char* tag = n == 1 ? "first" : n == 2 ? "older" : "newer";
                const Json list = conversations ? Json::array({ conversation(tag, 1) })
                                                : Json::array({ notification(tag, "gift", false) });
                FakeReply reply = FakeReply::json(list);
                // The second request waits for releaseHeld(). When the older answer is to come
                // first, the third is delayed by 400 ms to leave time for that release.
                if (n == 2)
                    reply.hold();
                else if (n == 3 && olderFirst)
                    reply.after(400);
                return reply;
            };
        };
        Opened o([&](FakeService& s) {
            s.onCall("GET", kNotifications, answers(false));
            s.onCall("GET", kConversations, answers(true));
        });
        QVERIFY(o.loaded());
        QTRY_COMPARE(o.refreshes->size(), 1);
        // Created after the first load, so it counts only the reloads: two answers for each, four
        // in total.
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        o.inbox->reload();
        // Both older requests must have reached the service before the next reload starts, or the
        // numbering in answers() could mix up the two loads.
        QTRY_COMPARE(o.f.service.heldCount(), 2);
        o.inbox->reload();
        // The newer requests must be out before the older ones are released; otherwise the older
        // load would still be the latest when its answers arrive.
        QVERIFY(o.f.service.waitForRequests("GET", kNotifications, 3));
        QVERIFY(o.f.service.waitForRequests("GET", kConversations, 3));
        if (olderFirst)
            o.f.service.releaseHeld();

        // The first load in: applied only if it is the newer one.
        QTRY_COMPARE(replies.size(), 2);
        // If the older pair came first, a newer load is already under way, so it is dropped and
        // the lists still show "first".
        const QString shown = olderFirst ? "first" : "newer";
        QCOMPARE(ids(o.inbox->allNotifications()), QStringList { shown });
        QCOMPARE(o.inbox->conversationList()->at(0).peerId, shown);
        if (!olderFirst)
            o.f.service.releaseHeld();
        QTRY_COMPARE(replies.size(), 4);
        QCOMPARE(ids(o.inbox->allNotifications()), QStringList { "newer" });
        QCOMPARE(o.inbox->conversationList()->at(0).peerId, QStringLiteral("newer"));
        // One for the first load and one for the newest reload; the superseded load asks for no
        // re-count, in either order.
        QCOMPARE(o.refreshes->size(), 2);
    }

    // Every direct message, from whoever, reloads both lists and then the badge.
    void directMessageReloads()
    {
        Opened o;
        QVERIFY(o.loaded());
        QTRY_COMPARE(o.refreshes->size(), 1);
        // Never connected: handleFrame() feeds the frame in directly, so no socket is needed to
        // make it publish a message.
        DirectMessageService dm(QStringLiteral("tok"));
        o.inbox->setDm(&dm);
        // A different list from the first load, so p3 at the top can only come from the reload.
        // The sender "zz" belongs to no conversation, which must not matter.
        o.f.service.setJson("GET", kConversations, Json::array({ conversation("p3", 1) }));
        dm.handleFrame(QStringLiteral(R"({"type":"dm","message":{"id":"m1","senderId":"zz","content":"hi"}})"));
        QTRY_COMPARE(o.refreshes->size(), 2);
        QCOMPARE(o.inbox->conversationList()->at(0).peerId, QStringLiteral("p3"));
        QCOMPARE(o.f.service.countOf("GET", kNotifications), 2);
        // Other frames do not.
        dm.handleFrame(QStringLiteral(R"({"type":"chat","content":"x"})"));
        // Nothing signals that a request was not made, so the case gives one 50 ms to appear
        // before counting.
        QTest::qWait(50);
        QCOMPARE(o.f.service.countOf("GET", kNotifications), 2);
    }

    // Opening a notification: marked read when unread (a failure does not
    // stop it), then its room when it names one; back from the room, a reload.
    void openNotification_data()
    {
        // marks says whether the read call is sent at all, even if it then fails with markStatus;
        // opensRoom says whether a page is expected.
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("markStatus");
        QTest::addColumn<int>("roomStatus");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<bool>("opensRoom");
        QTest::newRow("unread, room") << "n2" << 200 << 200 << true << true;
        QTest::newRow("unread, no room") << "n1" << 200 << 200 << true << false;
        QTest::newRow("read, no room: nothing") << "n3" << 200 << 200 << false << false;
        QTest::newRow("marking fails, room opens") << "n2" << 500 << 200 << true << true;
        QTest::newRow("room fails: nothing opens") << "n2" << 200 << 404 << true << false;
    }
    void openNotification()
    {
        QFETCH(QString, id);
        QFETCH(int, markStatus);
        QFETCH(int, roomStatus);
        QFETCH(bool, marks);
        QFETCH(bool, opensRoom);
        Opened o;
        QVERIFY(o.loaded());
        const QString mark = QStringLiteral("/api/v1/notifications/%1/read").arg(id);
        o.f.service.setJson("POST", mark, Json { { "message", "x" } }, markStatus);
        o.f.service.setJson("GET", QStringLiteral("/api/v1/rooms/r9"),
            Json { { "id", "r9" }, { "title", "深夜电台" }, { "hostId", "h9" } }, roomStatus);
        int row = -1;
        for (int i = 0; i < o.inbox->visibleNotifications()->count(); ++i)
            if (o.inbox->visibleNotifications()->at(i).id == id)
                row = i;
        const int loadsBefore = o.f.service.countOf("GET", kNotifications);
        // Started but not awaited yet: the flow stays suspended while the room page is open, so
        // awaiting it here would block the case.
        auto flow = o.inbox->_openNotification(o.inbox->visibleNotifications()->at(row));
        if (opensRoom) {
            QTRY_COMPARE(o.f.pages.size(), 1);
            QCOMPARE(o.f.pages[0].name, QStringLiteral("LiveRoomScreen"));
            QCOMPARE(o.f.pages[0].args.value("room").value<Room>().title, QStringLiteral("深夜电台"));
            // The room is fetched without credentials, even though the user is signed in.
            QVERIFY(!o.f.service.requestsTo("GET", QStringLiteral("/api/v1/rooms/r9"))[0].hasHeader("Authorization"));
            // Closing the page lets the flow go on to its end, so this has to come before the
            // await below.
            o.f.navigator()->finish(o.f.pages[0].id);
        }
        await(std::move(flow));
        QCOMPARE(o.f.service.countOf("POST", mark), marks ? 1 : 0);
        if (!opensRoom)
            QVERIFY(o.f.pages.isEmpty());
        // Holds for the failing rows too: neither a refused mark nor a missing room is reported to
        // the user.
        QVERIFY(o.f.noticeTexts.isEmpty());
        // A reload after a successful mark and after the room page.
        const int reloads = (marks && markStatus == 200 ? 1 : 0) + (opensRoom ? 1 : 0);
        QTRY_COMPARE(o.f.service.countOf("GET", kNotifications), loadsBefore + reloads);
    }

    void openConversationThenReload()
    {
        Opened o([](FakeService& s) {
            scriptLists(s);
            // An id with slashes and dots must reach the page unchanged, not shortened as a path
            // would be.
            Json c = conversation("p/../1", 1);
            c["avatarUrl"] = "/uploads/a.png";
            s.setJson("GET", kConversations, Json::array({ c }));
        });
        QVERIFY(o.loaded());
        o.inbox->openConversation(0);
        QTRY_COMPARE(o.f.pages.size(), 1);
        QCOMPARE(o.f.pages[0].name, QStringLiteral("ChatDetailScreen"));
        QCOMPARE(o.f.pages[0].args.value("peerId").toString(), QStringLiteral("p/../1"));
        QCOMPARE(o.f.pages[0].args.value("peerName").toString(), QStringLiteral("用户p/../1"));
        // The avatar is passed on as the service sent it, still relative.
        QCOMPARE(o.f.pages[0].args.value("peerAvatarUrl").toString(), QStringLiteral("/uploads/a.png"));
        // Taken while the page is open, so the one extra request is tied to the return from it.
        const int before = o.f.service.countOf("GET", kConversations);
        o.f.navigator()->finish(o.f.pages[0].id);
        QTRY_COMPARE(o.f.service.countOf("GET", kConversations), before + 1);
        // Rows that do not exist open nothing.
        o.inbox->openConversation(5);
        // One index past the single row and one below zero cover both ends. pages still holds the
        // finished page, so an unchanged size of 1 means nothing was opened.
        o.inbox->openNotification(-1);
        QCOMPARE(o.f.pages.size(), 1);
    }

    // Closing the tab while a load or a room page is on its way applies nothing.
    void closedInboxAppliesNothing()
    {
        AppFixture f;
        f.signIn(Json { { "id", "me" }, { "nickname", "我" } });
        scriptLists(f.service);
        // Held before the inbox is built, because building it sends the request. The conversations
        // are not held, so the load can be half answered when the inbox goes away.
        f.service.set("GET", kNotifications, FakeReply::json(Json::array()).hold());
        auto inbox = std::make_unique<InboxScreen>();
        // The request must have arrived before the inbox is destroyed, otherwise there would be no
        // answer left to come in late.
        QVERIFY(f.service.waitForRequests("GET", kNotifications));
        inbox.reset();
        f.service.releaseHeld();
        // Runs the event loop so the late answer can arrive; touching the destroyed inbox or
        // showing a notice would surface here.
        QTest::qWait(50);
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestInbox)
#include "test_inbox.moc"
