// One conversation against the fake service: the history and the read marks,
// the peer's live messages from the direct-message channel, sending, and the
// time labels of the bubbles.
#include "app_fixture.h"
#include "chat_detail.h"
#include "dm_service.h"
#include "inbox_api.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kHistory = QStringLiteral("/api/v1/messages/p1");
const QString kRead = QStringLiteral("/api/v1/messages/p1/read");

// Builds a message as the service would send it. The receiver follows from the sender: "me" writes
// to "p1", while "p1" or "p2" writes to "me". The nickname is the same for each sender, so tests
// tell messages apart by id and senderId.
Json msg(const QString& id, const QString& sender, const QString& content,
    const QString& at = QStringLiteral("2024-05-01T09:05:00Z"))
{
    return Json { { "id", id.toStdString() }, { "senderId", sender.toStdString() },
        { "receiverId", sender == QLatin1String("me") ? "p1" : "me" }, { "senderNickname", "小鹿" },
        { "content", content.toStdString() }, { "createdAt", at.toStdString() } };
}

// Holds one conversation with its fixture, channel and screen. Members are destroyed in reverse
// order: the tester goes before the screen whose model it watches, and the fixture goes last.
// Replies must be registered before open(), which starts the loading.
struct Chat {
    AppFixture f;
    DirectMessageService dm { QStringLiteral("tok-123") };
    std::unique_ptr<ChatDetailScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit Chat(bool signedIn = true)
    {
        // Signing in comes before the screen is created, so the screen finds the user's id when it
        // opens.
        if (signedIn)
            f.signIn(Json { { "id", "me" }, { "nickname", "我" } });
        // The context is handed the address of a member of this struct, so the destructor has to
        // take it back while both objects still exist.
        f.app->context()->setDm(&dm);
        // A default answer for the read mark, so that tests not concerned with it get no error
        // notice; failures() replaces it.
        f.service.onJson("POST", kRead, Json { { "ok", true } });
    }
    ~Chat()
    {
        // Cleared only if it is still this object, so a channel that something else has set in the
        // meantime is left in place.
        if (f.app->context()->dmObject() == &dm)
            f.app->context()->setDm(nullptr);
    }
    void open()
    {
        screen = std::make_unique<ChatDetailScreen>();
        // Attached before start(), so the model tester also watches the first filling of the list
        // and reports broken row signals as test failures.
        tester = std::make_unique<QAbstractItemModelTester>(
            screen->messageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        screen->start(QVariantMap { { "peerId", "p1" }, { "peerName", "小鹿" }, { "peerAvatarUrl", QVariant() } });
    }
    // Opens and waits for the history (and the read mark that follows it).
    void openLoaded(const Json& history)
    {
        f.service.onJson("GET", kHistory, history);
        open();
        // Loading ends before the read mark has necessarily reached the service. Waiting for both
        // gives callers a fixed starting point of one recorded mark, which the counts in
        // liveMessages() build on.
        QTRY_VERIFY(!screen->loading());
        QVERIFY(f.service.waitForRequests("POST", kRead));
    }
    // Feeds a complete text frame into the channel, so decoding and dispatch are tested without a
    // socket. Delivery is direct: tests read the list right after the call, without waiting.
    void push(const Json& message)
    {
        dm.handleFrame(QString::fromStdString(Json { { "type", "dm" }, { "message", message } }.dump()));
    }
    int reads() const { return f.service.countOf("POST", kRead); }
    // The ids in list order, so one comparison covers content, order and duplicates.
    QStringList ids() const
    {
        QStringList out;
        for (const DirectMessage& m : screen->messageList())
            out << m.id;
        return out;
    }
};

} // namespace

// Each test sets up replies on the fake service, opens the conversation through Chat, and then
// drives it with pushed frames or with send(). Replies can be held back to examine the time in
// between: a reply that is held keeps the screen loading or sending until releaseHeld().
class TestChatDetail : public QObject {
    Q_OBJECT
private slots:
    void historyThenReadMark()
    {
        Chat c;
        c.f.service.onJson("GET", kHistory,
            Json::array({ msg("1", "p1", "你好"), msg("2", "me", "<img src=http://x>"), msg("3", "p1", "在吗") }));
        c.open();
        // Checked before the event loop runs again, so the reply cannot have been handled yet and
        // the loading state is certain.
        QVERIFY(c.screen->loading());
        QCOMPARE(c.screen->peerName(), QStringLiteral("小鹿"));
        // The page was opened with a null avatar value, which must become an empty string.
        QCOMPARE(c.screen->peerAvatarUrl(), QString());
        QCOMPARE(c.screen->myId(), QStringLiteral("me"));
        // Connected after open() but before events are processed, so it still catches the one
        // scroll request that follows the history.
        QSignalSpy scrolled(c.screen.get(), &ChatDetailScreen::scrollToEndRequested);
        QTRY_VERIFY(!c.screen->loading());
        QCOMPARE(c.ids(), (QStringList { "1", "2", "3" }));
        QCOMPARE(c.screen->messageList().at(1).content, QStringLiteral("<img src=http://x>"));
        QCOMPARE(scrolled.size(), 1);
        QCOMPARE(c.f.service.requestsTo("GET", kHistory).first().queryValue("limit"), QStringLiteral("100"));
        QVERIFY(c.f.service.waitForRequests("POST", kRead));
        QVERIFY(c.f.noticeTexts.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<int>("historyStatus");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("readsSent");
        // Without a history there is nothing to mark as read, so no request may go out. In the
        // next row the mark is sent and refused, but the loaded message stays on view.
        QTest::newRow("history fails") << 500 << 200 << QStringList() << 0;
        QTest::newRow("read mark fails") << 200 << 500 << QStringList { "1" } << 1;
    }
    void failures()
    {
        QFETCH(int, historyStatus);
        QFETCH(int, readStatus);
        QFETCH(QStringList, shown);
        QFETCH(int, readsSent);
        Chat c;
        const Json refusal { { "message", "服务繁忙" } };
        // Both requests refuse with the same text, so one wait works for either row; the size
        // check below then shows that it was reported once.
        c.f.service.setJson(
            "GET", kHistory, historyStatus == 200 ? Json::array({ msg("1", "p1", "你好") }) : refusal, historyStatus);
        c.f.service.setJson("POST", kRead, readStatus == 200 ? Json { { "ok", true } } : refusal, readStatus);
        c.open();
        QVERIFY(c.f.waitForNotice(QStringLiteral("服务繁忙")));
        QVERIFY(!c.screen->loading());
        QCOMPARE(c.ids(), shown);
        QCOMPARE(c.reads(), readsSent);
        QCOMPARE(c.f.noticeTexts.size(), 1);

        // A failed mark after a live message stays silent.
        if (readsSent) {
            // Runs only for the row where the history loaded. The wait asks for two marks in
            // total: the one after the history and the one for this message.
            c.push(msg("2", "p1", "还在吗"));
            QVERIFY(c.f.service.waitForRequests("POST", kRead, 2));
            QCOMPARE(c.ids(), (QStringList { "1", "2" }));
            QTest::qWait(20); // let the refused mark come back
            QCOMPARE(c.f.noticeTexts.size(), 1);
        }
    }

    // Only the peer's messages come from the channel, each once.
    void liveMessages_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("taken");
        QTest::newRow("from the peer") << "9"
                                       << "p1" << true;
        QTest::newRow("from another peer") << "9"
                                           << "p2" << false;
        QTest::newRow("the user's own, echoed") << "9"
                                                << "me" << false;
        // Id "1" is already in the loaded history, so a matching sender is not enough to be taken.
        QTest::newRow("already in the history") << "1"
                                                << "p1" << false;
    }
    void liveMessages()
    {
        QFETCH(QString, id);
        QFETCH(QString, sender);
        QFETCH(bool, taken);
        Chat c;
        c.openLoaded(Json::array({ msg("1", "p1", "你好") }));
        QSignalSpy scrolled(c.screen.get(), &ChatDetailScreen::scrollToEndRequested);
        c.push(msg(id, sender, "新消息"));
        // The second delivery follows at once with the same id, so a message that was taken must
        // appear once and request one scroll.
        c.push(msg(id, sender, "新消息")); // delivered twice
        QCOMPARE(c.ids(), (taken ? QStringList { "1", id } : QStringList { "1" }));
        QCOMPARE(scrolled.size(), taken ? 1 : 0);
        // A message from the peer marks once more; anything the ignored one
        // had asked for would have been sent before it.
        c.push(msg("sentinel", "p1", "哨兵"));
        // For a message that is taken: one mark after the history, one for the message and one for
        // the sentinel make 3. For an ignored one the middle mark is missing, which makes 2.
        const int expected = (taken ? 2 : 1) + 1;
        QVERIFY(c.f.service.waitForRequests("POST", kRead, expected));
        // The wait above is met by at least the expected number; this comparison also rules out
        // extra marks.
        QCOMPARE(c.reads(), expected);
    }

    void aLiveMessageDuringTheLoadIsReplacedByTheHistory()
    {
        Chat c;
        // The held reply keeps the load open, so a live message can be pushed at a known point:
        // after the request was received and before its answer.
        c.f.service.on(
            "GET", kHistory, FakeReply::json(Json::array({ msg("1", "p1", "旧"), msg("2", "me", "旧") })).hold());
        c.open();
        QTRY_COMPARE(c.f.service.heldCount(), 1);
        c.push(msg("7", "p1", "加载时到达"));
        QCOMPARE(c.ids(), QStringList { "7" });
        c.f.service.releaseHeld();
        QTRY_VERIFY(!c.screen->loading());
        // The history replaces the list instead of being merged into it, so "7", which the reply
        // does not contain, disappears.
        QCOMPARE(c.ids(), (QStringList { "1", "2" }));
    }

    void send_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sent"); // "" when nothing goes out
        QTest::addColumn<QString>("inputAfter");
        QTest::addColumn<QStringList>("idsAfter");
        QTest::addColumn<QString>("notice");
        QTest::newRow("sent") << "  晚上好 \n"
                              << 201 << "晚上好"
                              << "" << QStringList { "1", "s1" } << "";
        QTest::newRow("refused: the trimmed text returns")
            << "  晚上好 \n"
            << 400 << "晚上好"
            << "晚上好" << QStringList { "1" } << "消息太长了，最多 500 字";
        // Text that is blank after trimming sends nothing and leaves the input exactly as typed,
        // blanks included.
        QTest::newRow("blanks only") << " \t \n"
                                     << 201 << ""
                                     << " \t \n"
                                     << QStringList { "1" } << "";
        QTest::newRow("markup stays text") << "<b>hi</b>" << 201 << "<b>hi</b>"
                                           << "" << QStringList { "1", "s1" } << "";
    }
    void send()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QString, sent);
        QFETCH(QString, inputAfter);
        QFETCH(QStringList, idsAfter);
        QFETCH(QString, notice);
        Chat c;
        c.openLoaded(Json::array({ msg("1", "p1", "你好") }));
        // History and sending share one path and differ in the method. The success answer echoes
        // the content it received, so the text in the list later proves what was sent. The status
        // is captured by value because the handler runs after this statement.
        c.f.service.onCall("POST", kHistory, [status](const FakeRequest& r) {
            if (status != 201)
                return FakeReply::json(Json { { "message", "消息太长了，最多 500 字" } }, status);
            return FakeReply::json(msg("s1", "me", qs(r.json().at("content").get<std::string>())), 201);
        });
        c.screen->setInput(typed);
        c.screen->send();
        // An empty "sent" column means that send() must return early; the state is checked at
        // once, with no request recorded.
        if (sent.isEmpty()) {
            QVERIFY(!c.screen->sending()); // returned without starting a send
            QCOMPARE(c.f.service.countOf("POST", kHistory), 0);
        } else {
            QVERIFY(c.screen->sending());
            QCOMPARE(c.screen->input(), QString()); // cleared at once
            QTRY_VERIFY(!c.screen->sending());
            const auto requests = c.f.service.requestsTo("POST", kHistory);
            QCOMPARE(requests.size(), 1);
            // Comparing the whole body shows that "content" is its single key and that the text
            // was trimmed.
            QCOMPARE(QString::fromStdString(requests.first().json().dump()),
                QString::fromStdString(Json { { "content", sent.toStdString() } }.dump()));
        }
        QCOMPARE(c.screen->input(), inputAfter);
        QCOMPARE(c.ids(), idsAfter);
        // A second id in the row means that the message was accepted, so the last bubble must show
        // the sent text.
        if (idsAfter.size() > 1)
            QCOMPARE(c.screen->messageList().last().content, sent);
        QCOMPARE(c.f.noticeTexts, notice.isEmpty() ? QStringList() : QStringList { notice });
    }

    // Holds the first answer so that a second send() falls into the time when one is under way.
    // The second call must do nothing: its text stays in the input, and no second request follows
    // once the first is done.
    void oneSendAtATime()
    {
        Chat c;
        c.openLoaded(Json::array());
        c.f.service.on("POST", kHistory, FakeReply::json(msg("s1", "me", "一"), 201).hold());
        c.screen->setInput(QStringLiteral("一"));
        c.screen->send();
        QTRY_COMPARE(c.f.service.heldCount(), 1);
        c.screen->setInput(QStringLiteral("二"));
        c.screen->send();
        QCOMPARE(c.screen->input(), QStringLiteral("二")); // waits in the field
        QVERIFY(c.screen->messageList().isEmpty()); // no copy before the answer
        c.f.service.releaseHeld();
        QTRY_VERIFY(!c.screen->sending());
        QCOMPARE(c.ids(), QStringList { "s1" });
        // Still one request after the first send has finished: the waiting text is not sent by
        // itself.
        QCOMPARE(c.f.service.countOf("POST", kHistory), 1);
    }

    void nothingAppliesAfterClosing()
    {
        Chat c;
        c.f.service.on("GET", kHistory, FakeReply::json(Json::array({ msg("1", "p1", "旧") })).hold());
        c.open();
        QTRY_COMPARE(c.f.service.heldCount(), 1);
        c.screen->close();
        // Tries both ways in after close(): a live frame and the late history reply. Neither may
        // change the list or send a read mark.
        c.push(msg("7", "p1", "关闭后到达"));
        c.f.service.releaseHeld();
        // A fixed wait, because something that must not happen offers no condition to poll for.
        QTest::qWait(50);
        QVERIFY(c.screen->messageList().isEmpty());
        QCOMPARE(c.reads(), 0);
    }

    // The conversation still loads without a user, but no id is known. A message from "me" must
    // not lead the screen to take that as the user's own id.
    void nobodySignedIn()
    {
        Chat c(false);
        c.openLoaded(Json::array({ msg("1", "me", "我的?") }));
        QVERIFY(!c.screen->hasMyId());
        QCOMPARE(c.screen->myId(), QString());
    }

    void theListHoldsTheNewestMessages()
    {
        Json history = Json::array();
        // Fills the list exactly to its limit, with ids counting up from 0, so one more message
        // forces the oldest one out.
        for (int i = 0; i < inbox::maxMessages; ++i)
            history.push_back(msg(QString::number(i), i % 2 ? "me" : "p1", QStringLiteral("第 %1 条").arg(i)));
        Chat c;
        c.openLoaded(history);
        QCOMPARE(c.screen->messageModel()->count(), inbox::maxMessages);
        c.push(msg("new", "p1", "最新"));
        QCOMPARE(c.screen->messageModel()->count(), inbox::maxMessages);
        // Adding "new" pushed out id "0", so the list now begins with "1" and the count is
        // unchanged.
        QCOMPARE(c.screen->messageList().first().id, QStringLiteral("1"));
        QCOMPARE(c.screen->messageList().last().id, QStringLiteral("new"));
        // The dropped message's id is free again; the kept ones still count.
        c.push(msg("1", "p1", "重复"));
        // Had the repeated "1" been accepted, it would now be last instead of "new".
        QCOMPARE(c.screen->messageList().last().id, QStringLiteral("new"));
    }

    void timeLabels_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("label");
        QTest::newRow("UTC") << "2024-05-01T09:05:00Z"
                             << "09:05";
        // Labels use the UTC clock: 09:05 at +08:00 is 01:05.
        QTest::newRow("offset: its UTC clock") << "2024-05-01T09:05:00+08:00"
                                               << "01:05";
        // The seconds are cut off, not rounded: 23:59:59.900 stays 23:59.
        QTest::newRow("no zone: as written") << "2024-05-01 23:59:59.900"
                                             << "23:59";
        // 22:30 at -03:00 is 25:30 UTC, which wraps to 01:30 on the next day.
        QTest::newRow("negative offset over midnight") << "2024-05-01T22:30:00-03:00"
                                                       << "01:30";
    }
    void timeLabels()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, label);
        Chat c;
        c.openLoaded(Json::array({ msg("1", "p1", "你好", createdAt) }));
        GadgetListModelBase* model = c.screen->messageModel();
        // Looks up the role number by its name; the default of -1 tells a missing role apart from
        // a real one.
        const int role = model->roleNames().key("timeLabel", -1);
        QVERIFY(role >= 0);
        QCOMPARE(model->data(model->index(0, 0), role).toString(), label);
        QCOMPARE(model->data(model->index(0, 0), model->roleOf("content")).toString(), QStringLiteral("你好"));
    }
};

QTEST_MAIN(TestChatDetail)
#include "test_chat_detail.moc"
