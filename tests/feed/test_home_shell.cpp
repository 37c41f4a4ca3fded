#include "app_fixture.h"
#include "home.h"
#include "json_read.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString notificationsPath = QStringLiteral("/api/v1/notifications/unread-count");
const QString messagesPath = QStringLiteral("/api/v1/messages/unread-count");

struct Shell {
    AppFixture f;
    std::unique_ptr<HomeScreen> home;

    Shell(const Json& notifications = Json{{"count", 0}}, const Json& messages = Json{{"count", 0}})
    {
        f.signIn(Json{{"id", "u1"}, {"nickname", "我"}}, QStringLiteral("tok+/="));
        f.service.onJson("GET", notificationsPath, notifications);
        f.service.onJson("GET", messagesPath, messages);
        f.service.clearLog();
        home = std::make_unique<HomeScreen>();
        f.service.waitForRequests("GET", notificationsPath);
        f.service.waitForRequests("GET", messagesPath);
        QTRY_VERIFY(!home->refreshInFlight());
    }
    void script(const FakeReply& notifications, const FakeReply& messages)
    {
        // Every later refresh gets these answers.
        f.service.onCall("GET", notificationsPath, [notifications](const FakeRequest&) { return notifications; });
        f.service.onCall("GET", messagesPath, [messages](const FakeRequest&) { return messages; });
    }
};
} // namespace

class TestHomeShell : public QObject {
    Q_OBJECT
private slots:
    void openingTheShell()
    {
        Shell s(Json{{"count", 2}}, Json{{"count", 5}});
        QCOMPARE(s.home->currentIndex(), 0);
        // The channel is connected with the session's token and published.
        FakeWsSession* ws = s.f.service.waitForSession();
        QVERIFY(ws);
        QCOMPARE(ws->query().queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("tok+/="));
        QCOMPARE(currentDm(), s.home->dm());
        QCOMPARE(AppContext::instance()->dmObject(), s.home->dm());
        // Both counts are asked for, with the session's token.
        for (const QString& path : {notificationsPath, messagesPath})
            QCOMPARE(s.f.service.requestsTo("GET", path).first().header("Authorization"), QByteArray("Bearer tok+/="));
        QTRY_COMPARE(s.home->unreadTotal(), 7);
        // Polling every 30 seconds.
        QVERIFY(s.home->refreshTimer().isActive());
        QVERIFY(!s.home->refreshTimer().isSingleShot());
        QCOMPARE(s.home->refreshTimer().interval(), 30000);
    }

    void unreadTotals_data()
    {
        QTest::addColumn<QByteArray>("notifications");
        QTest::addColumn<QByteArray>("messages");
        QTest::addColumn<int>("expected"); // -1: the previous total (11) stays

        QTest::newRow("3 + 120") << QByteArray(R"({"count":3})") << QByteArray(R"({"count":120})") << 123;
        QTest::newRow("0 + 0") << QByteArray(R"({"count":0})") << QByteArray(R"({"count":0})") << 0;
        QTest::newRow("2.9 truncated") << QByteArray(R"({"count":2.9})") << QByteArray(R"({"count":0})") << 2;
        QTest::newRow("missing and null") << QByteArray(R"({})") << QByteArray(R"({"count":null})") << 0;
        QTest::newRow("count as text") << QByteArray(R"({"count":"4"})") << QByteArray(R"({"count":1})") << -1;
        QTest::newRow("not an object") << QByteArray(R"([4])") << QByteArray(R"({"count":1})") << -1;
        QTest::newRow("one request fails") << QByteArray(R"({"count":4})") << QByteArray(R"({"message":"x"})") << -1;
    }
    void unreadTotals()
    {
        QFETCH(QByteArray, notifications);
        QFETCH(QByteArray, messages);
        QFETCH(int, expected);

        Shell s(Json{{"count", 10}}, Json{{"count", 1}});
        QTRY_COMPARE(s.home->unreadTotal(), 11);
        const bool fails = QTest::currentDataTag() == QByteArrayLiteral("one request fails");
        s.script(FakeReply::raw(200, notifications, "application/json"),
                 FakeReply::raw(fails ? 500 : 200, messages, "application/json"));
        await(s.home->_refreshUnread());
        QCOMPARE(s.home->unreadTotal(), expected < 0 ? 11 : expected);
        QVERIFY(s.f.noticeTexts.isEmpty()); // silent either way
    }

    void absurdCountsAreHeldInRange()
    {
        // ±2^63 must not overflow the sum (UBSan build); below zero is nothing.
        Shell s(Json { { "count", 1 } }, Json { { "count", 1 } });
        QTRY_COMPARE(s.home->unreadTotal(), 2);
        s.script(FakeReply::raw(200, R"({"count":9223372036854775807})", "application/json"),
            FakeReply::raw(200, R"({"count":18446744073709551615})", "application/json"));
        await(s.home->_refreshUnread());
        QCOMPARE(s.home->unreadTotal(), 2 * jr::maxSaneInteger);
        s.script(FakeReply::raw(200, R"({"count":-9223372036854775808})", "application/json"),
            FakeReply::raw(200, R"({"count":-1e300})", "application/json"));
        await(s.home->_refreshUnread());
        QCOMPARE(s.home->unreadTotal(), 0);
    }

    void aStalledPollIsNotStacked()
    {
        Shell s;
        s.script(FakeReply::json(Json { { "count", 1 } }).hold(), FakeReply::json(Json { { "count", 2 } }).hold());
        s.f.service.clearLog();
        for (int tick = 0; tick < 5; ++tick)
            s.home->refreshUnread();
        QVERIFY(s.f.service.waitForRequests("GET", messagesPath));
        QVERIFY(s.f.service.waitForRequests("GET", notificationsPath));
        // Other calls still get through while the poll hangs.
        s.f.service.onJson("GET", "/api/v1/rooms", Json { { "items", Json::array() } });
        QVERIFY(await(s.f.api().get("/api/v1/rooms")).is_object());
        QCOMPARE(s.f.service.countOf("GET", notificationsPath), 1);
        QCOMPARE(s.f.service.countOf("GET", messagesPath), 1);
        s.f.service.releaseHeld();
        QTRY_COMPARE(s.home->unreadTotal(), 3);
        // The four asked for meanwhile are one follow-up, so the count read
        // after them (a return from the go-live page, say) is a fresh one.
        // Both follow-up requests must be in before their held answers are
        // let go: they leave together but may arrive in either order.
        QVERIFY(s.f.service.waitForRequests("GET", notificationsPath, 2));
        QVERIFY(s.f.service.waitForRequests("GET", messagesPath, 2));
        s.f.service.releaseHeld();
        QTRY_VERIFY(!s.home->refreshInFlight());
        QCOMPARE(s.f.service.countOf("GET", notificationsPath), 2);
        QCOMPARE(s.f.service.countOf("GET", messagesPath), 2);
    }

    void bothCountsAreAskedForAtOnce()
    {
        Shell s;
        s.f.service.clearLog();
        // The first answer is held back: the second request still goes out.
        s.script(FakeReply::json(Json{{"count", 1}}).after(400), FakeReply::json(Json{{"count", 2}}));
        QSignalSpy total(s.home.get(), &HomeScreen::unreadTotalChanged);
        s.home->refreshUnread();
        QVERIFY(s.f.service.waitForRequests("GET", messagesPath, 1, 300));
        QCOMPARE(s.f.service.countOf("GET", notificationsPath), 1);
        QVERIFY(total.isEmpty());
        QTRY_COMPARE(s.home->unreadTotal(), 3);
    }

    void aRefreshEndingAfterCloseIsDropped()
    {
        Shell s;
        s.script(FakeReply::json(Json{{"count", 1}}).after(100), FakeReply::json(Json{{"count", 2}}).after(100));
        s.f.service.clearLog();
        auto pending = s.home->_refreshUnread();
        QVERIFY(s.f.service.waitForRequests("GET", notificationsPath));
        s.home.reset();
        await(std::move(pending)); // resumes and drops its result without touching the shell
    }

    void switchingTabs()
    {
        Shell s;
        QSignalSpy changed(s.home.get(), &HomeScreen::currentIndexChanged);
        for (int index : {3, 1, 4, 0}) {
            s.home->_switchTab(index);
            QCOMPARE(s.home->currentIndex(), index);
        }
        QCOMPARE(changed.size(), 4);
    }

    void goLiveOpensTheSetupPageThenRefreshes()
    {
        Shell s(Json{{"count", 1}}, Json{{"count", 1}});
        QTRY_COMPARE(s.home->unreadTotal(), 2);
        s.script(FakeReply::json(Json{{"count", 40}}), FakeReply::json(Json{{"count", 60}}));
        s.f.service.clearLog();
        s.home->openStream();
        QCOMPARE(s.f.pages.size(), 1);
        QCOMPARE(s.f.pages[0].name, QStringLiteral("StreamSetupScreen"));
        QCOMPARE(s.f.service.countOf("GET", messagesPath), 0); // not before the page has closed
        s.f.navigator()->finish(s.f.pages[0].id);
        QTRY_COMPARE(s.home->unreadTotal(), 100);
    }

    void closingTheShellStopsPollingAndTheChannel()
    {
        Shell s;
        FakeWsSession* ws = s.f.service.waitForSession();
        QVERIFY(ws);
        QSignalSpy serverSaw(ws, &FakeWsSession::disconnected);
        QPointer<DirectMessageService> dm = s.home->dm();
        QSignalSpy states(dm.data(), &DirectMessageService::connectionState);
        s.home.reset();
        QVERIFY(!dm);
        QCOMPARE(currentDm(), nullptr);
        QVERIFY(serverSaw.wait(corvane_test::scaled(5000)));
        QVERIFY(states.isEmpty());
    }
};

QTEST_MAIN(TestHomeShell)
#include "test_home_shell.moc"
