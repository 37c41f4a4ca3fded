#include "app_fixture.h"
#include "home_feed.h"
#include "json_read.h"
#include "local_store.h"

#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString roomsPath = QStringLiteral("/api/v1/rooms");
const QString categoriesPath = QStringLiteral("/api/v1/rooms/categories");

Json roomJson(int i, bool live = true)
{
    return Json{{"id", "r" + std::to_string(i)},
                {"title", "房间" + std::to_string(i)},
                {"status", live ? "live" : "offline"},
                {"viewerCount", 100 * i},
                {"category", "游戏"},
                {"host", {{"nickname", "主播" + std::to_string(i)}}}};
}

Json roomsAnswer(int count)
{
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back(roomJson(i, i % 2 == 1));
    return Json{{"items", items}, {"total", count}};
}

// A signed-in session and a feed whose first loads have ended.
struct Feed {
    AppFixture f;
    std::unique_ptr<HomeFeed> feed;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit Feed(const Json& rooms = roomsAnswer(2), const Json& categories = Json::array())
    {
        f.signIn(Json{{"id", "u1"}, {"nickname", "我"}});
        f.service.onJson("GET", roomsPath, rooms);
        f.service.onJson("GET", categoriesPath, categories);
        f.service.clearLog();
        feed = std::make_unique<HomeFeed>();
        tester = std::make_unique<QAbstractItemModelTester>(feed->rooms(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.service.waitForRequests("GET", categoriesPath);
        waitLoaded();
    }
    bool waitLoaded()
    {
        QTRY_LOOP_IMPL(!feed->loading(), 5000, 10);
        return !feed->loading();
    }
    // Every later room load gets this answer.
    void answerRooms(const FakeReply& reply)
    {
        f.service.onCall("GET", roomsPath, [reply](const FakeRequest&) { return reply; });
    }
    int roomRequests() const { return f.service.countOf("GET", roomsPath); }
    FakeRequest lastRoomRequest() const { return f.service.requestsTo("GET", roomsPath).last(); }
};
} // namespace

class TestHomeFeed : public QObject {
    Q_OBJECT
private slots:
    void freshTabAsksForHotRoomsWithoutAuth()
    {
        Feed t;
        QCOMPARE(t.roomRequests(), 1);
        const FakeRequest r = t.lastRoomRequest();
        QCOMPARE(r.rawQuery, QByteArray("sort=hot&limit=50"));
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!t.f.service.requestsTo("GET", categoriesPath).first().hasHeader("Authorization"));
        QCOMPARE(t.feed->rooms()->count(), 2);
        QCOMPARE(t.feed->rooms()->at(0).id, QStringLiteral("r1"));
        QCOMPARE(t.feed->subtitle(), QStringLiteral("共 2 个直播间"));
        QVERIFY(!t.feed->showEmpty());
    }

    void categoryAndSortChangeTheQuery()
    {
        Feed t;
        t.feed->selectCategory(QStringLiteral("户外"));
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 2));
        QVERIFY(t.waitLoaded());
        QCOMPARE(t.lastRoomRequest().queryValue("category"), QStringLiteral("户外"));
        QCOMPARE(t.lastRoomRequest().queryValue("sort"), QStringLiteral("hot"));
        QVERIFY(t.feed->categorySelected());

        t.feed->setSort(QStringLiteral("new"));
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 3));
        QCOMPARE(t.lastRoomRequest().queryValue("sort"), QStringLiteral("new"));
        QCOMPARE(t.lastRoomRequest().queryValue("category"), QStringLiteral("户外"));

        // "全部" drops the key altogether.
        t.feed->selectAllCategories();
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 4));
        QCOMPARE(t.lastRoomRequest().rawQuery, QByteArray("sort=new&limit=50"));
        QVERIFY(!t.feed->categorySelected());
    }

    void reTappingTheActiveChipsReloads()
    {
        Feed t;
        t.feed->setSort(QStringLiteral("hot"));
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 2));
        t.feed->selectAllCategories();
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 3));
        QVERIFY(t.waitLoaded());
        QCOMPARE(t.lastRoomRequest().rawQuery, QByteArray("sort=hot&limit=50"));
    }

    void columnsFollowTheAvailableWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("320") << 320.0 << 2;
        QTest::newRow("700") << 700.0 << 2;
        QTest::newRow("701") << 701.0 << 3;
        QTest::newRow("1100") << 1100.0 << 3;
        QTest::newRow("1100.5") << 1100.5 << 4;
        QTest::newRow("1101") << 1101.0 << 4;
    }
    void columnsFollowTheAvailableWidth()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(HomeFeed::columnsFor(width), columns);
    }

    // Answers far beyond what a feed needs: the feed keeps its page of 50
    // rooms and clips a huge title; a reply above the client's size limit
    // fails with a notice and leaves the feed empty.
    void hugeAnswersGiveABoundedFeed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("titleLength");
        QTest::addColumn<QString>("notice");
        QByteArray many = "{\"items\":[";
        for (int i = 0; i < 100000; ++i)
            many += (i ? ",{\"id\":\"r" : "{\"id\":\"r") + QByteArray::number(i) + "\"}";
        many += "]}";
        auto titled = [](qsizetype bytes) {
            return "{\"items\":[{\"id\":\"r1\",\"title\":\"" + QByteArray(bytes, 'a') + "\"}]}";
        };
        QTest::newRow("100 000 rooms") << many << 50 << 0 << QString();
        // Clipped, with an ellipsis after the kept text.
        QTest::newRow("a 7 MB title") << titled(7 << 20) << 1 << int(jr::maxTextLength + 1) << QString();
        QTest::newRow("a 10 MB title") << titled(10 << 20) << 0 << 0 << QStringLiteral("响应过大");
    }
    void hugeAnswersGiveABoundedFeed()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rooms);
        QFETCH(int, titleLength);
        QFETCH(QString, notice);
        Feed feed(Json::object());
        feed.answerRooms(FakeReply::raw(200, body, "application/json"));
        feed.feed->reload();
        QVERIFY(feed.f.service.waitForRequests("GET", roomsPath, 2));
        QVERIFY(feed.waitLoaded());
        QCOMPARE(feed.feed->rooms()->count(), rooms);
        if (titleLength)
            QCOMPARE(feed.feed->rooms()->at(0).title.size(), titleLength);
        if (notice.isEmpty())
            QVERIFY2(feed.f.noticeTexts.isEmpty(), qPrintable(feed.f.noticeTexts.join(u'|')));
        else
            QTRY_VERIFY2(feed.f.noticeTexts.join(u'|').contains(notice), qPrintable(feed.f.noticeTexts.join(u'|')));
    }

    void answersWithoutRoomsShowTheEmptyState_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no items") << QByteArray(R"({"total":0})");
        QTest::newRow("null items") << QByteArray(R"({"items":null})");
        QTest::newRow("empty items") << QByteArray(R"({"items":[]})");
    }
    void answersWithoutRoomsShowTheEmptyState()
    {
        QFETCH(QByteArray, body);
        Feed t(Json::parse(body.toStdString()));
        QCOMPARE(t.feed->rooms()->count(), 0);
        QVERIFY(t.feed->showEmpty());
        QCOMPARE(t.feed->subtitle(), QStringLiteral("共 0 个直播间"));
        QVERIFY(t.f.noticeTexts.isEmpty());
    }

    void failedLoadKeepsTheRooms_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice"); // "" for none
        QTest::newRow("service error") << 503 << QByteArray(R"({"message":"服务繁忙"})") << QStringLiteral("服务繁忙");
        QTest::newRow("bare error") << 500 << QByteArray("oops") << QStringLiteral("请求失败 (500)");
        QTest::newRow("items not a list") << 200 << QByteArray(R"({"items":{"id":"r1"}})") << QString();
        QTest::newRow("room of the wrong kind") << 200 << QByteArray(R"({"items":[{"id":"r1","title":7}]})") << QString();
        QTest::newRow("answer not an object") << 200 << QByteArray(R"([])") << QString();
    }
    void failedLoadKeepsTheRooms()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);

        Feed t(roomsAnswer(3));
        QCOMPARE(t.feed->rooms()->count(), 3);
        t.answerRooms(FakeReply::raw(status, body, "application/json"));
        t.feed->reload();
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 2));
        QVERIFY(t.waitLoaded());
        if (notice.isEmpty())
            QVERIFY(t.f.noticeTexts.isEmpty());
        else
            QVERIFY(t.f.waitForNotice(notice));
        QCOMPARE(t.feed->rooms()->count(), 3);
        QCOMPARE(t.feed->rooms()->at(2).id, QStringLiteral("r3"));
        QCOMPARE(t.feed->subtitle(), QStringLiteral("共 3 个直播间"));
    }

    void skeletonTakesPrecedenceWhileLoading()
    {
        Feed t(roomsAnswer(12));
        QCOMPARE(t.feed->subtitle(), QStringLiteral("共 12 个直播间"));
        QSignalSpy loading(t.feed.get(), &HomeFeed::loadingChanged);
        t.answerRooms(FakeReply::json(Json{{"items", Json::array()}}).after(300));
        t.feed->reload();
        QVERIFY(t.feed->loading());
        QCOMPARE(t.feed->subtitle(), QStringLiteral("加载中…"));
        QVERIFY(!t.feed->showEmpty());
        QCOMPARE(t.feed->rooms()->count(), 12); // known, but hidden behind the skeleton
        QVERIFY(t.waitLoaded());
        QVERIFY(t.feed->showEmpty());
        QCOMPARE(loading.size(), 2);
    }

    void pullToRefreshSpinsUntilItsLoadEnds()
    {
        Feed t;
        t.answerRooms(FakeReply::json(roomsAnswer(5)).after(200));
        t.feed->pullToRefresh();
        QVERIFY(t.feed->refreshing());
        QTRY_VERIFY(!t.feed->refreshing());
        QCOMPARE(t.feed->rooms()->count(), 5);
    }

    void categoryChips()
    {
        const Json categories = Json::parse(R"([
            {"name":"游戏","count":3},
            {"name":"聊天"},
            {"name":"户外","count":null},
            {"name":"音乐","count":"12"},
            {"count":4},
            {"name":7,"count":1},
            {"name":" 才艺 ","count":0}
        ])");
        Feed t(roomsAnswer(1), categories);
        QTRY_COMPARE(t.feed->categoryChips().size(), 5);
        QStringList labels;
        QStringList names;
        for (const QVariant& chip : t.feed->categoryChips()) {
            labels << chip.toMap().value("label").toString();
            names << chip.toMap().value("name").toString();
        }
        QCOMPARE(labels, (QStringList{"游戏  3", "聊天", "户外", "音乐  12", "才艺   0"}));
        // Outer blanks go from the label only; the chip selects the name as received.
        QCOMPARE(names.last(), QStringLiteral(" 才艺 "));
    }

    void categoryFailuresLeaveOnlyAll_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error") << 500 << QByteArray(R"({"message":"坏了"})");
        QTest::newRow("object") << 200 << QByteArray(R"({"items":[{"name":"游戏"}]})");
    }
    void categoryFailuresLeaveOnlyAll()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        AppFixture f;
        f.service.onJson("GET", roomsPath, roomsAnswer(1));
        f.service.on("GET", categoriesPath, FakeReply::raw(status, body, "application/json"));
        HomeFeed feed;
        QVERIFY(f.service.waitForRequests("GET", categoriesPath));
        QTRY_VERIFY(!feed.loading());
        QVERIFY(feed.categoryChips().isEmpty());
        QCOMPARE(f.noticeTexts, QStringList{}); // categories fail silently
    }

    void openingARoom()
    {
        Feed t(roomsAnswer(3));
        QSignalSpy refreshUnread(t.feed.get(), &HomeFeed::refreshUnread);
        t.feed->openRoom(1);

        // Watched first, then the room page with the tile's own record.
        QCOMPARE(LocalStore::watchHistory().first().id, QStringLiteral("r2"));
        QCOMPARE(t.f.pages.size(), 1);
        QCOMPARE(t.f.pages[0].name, QStringLiteral("LiveRoomScreen"));
        const Room passed = t.f.pages[0].args.value("room").value<Room>();
        QCOMPARE(passed.id, QStringLiteral("r2"));
        QCOMPARE(passed.title, QStringLiteral("房间2"));
        QCOMPARE(t.roomRequests(), 1);
        QVERIFY(refreshUnread.isEmpty());

        // Back from the room: a reload and a badge refresh, even with nothing new.
        t.f.navigator()->finish(t.f.pages[0].id);
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 2));
        QCOMPARE(refreshUnread.size(), 1);
        QCOMPARE(t.lastRoomRequest().rawQuery, QByteArray("sort=hot&limit=50"));
    }

    void openingSearch()
    {
        Feed t;
        QSignalSpy refreshUnread(t.feed.get(), &HomeFeed::refreshUnread);
        t.feed->openSearch();
        QCOMPARE(t.f.pages.size(), 1);
        QCOMPARE(t.f.pages[0].name, QStringLiteral("DiscoverScreen"));
        QCOMPARE(t.f.pages[0].args.value("forHistory"), QVariant(false));
        t.f.navigator()->finish(t.f.pages[0].id);
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 2));
        QVERIFY(refreshUnread.isEmpty());
    }

    // Sort, then category, switched quickly: whichever answer comes last, the
    // rooms are those of the newer chips, and loading ends with the newer load.
    void latestSwitchWins_data()
    {
        QTest::addColumn<int>("olderMs");
        QTest::addColumn<int>("newerMs");
        QTest::newRow("older answer arrives last") << 400 << 0;
        QTest::newRow("newer answer arrives last") << 0 << 400;
    }
    void latestSwitchWins()
    {
        QFETCH(int, olderMs);
        QFETCH(int, newerMs);
        Feed t;
        t.f.service.onCall("GET", roomsPath, [=](const FakeRequest& r) {
            const bool newer = !r.queryValue("category").isEmpty();
            return FakeReply::json(roomsAnswer(newer ? 3 : 5)).after(newer ? newerMs : olderMs);
        });
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        t.feed->setSort(QStringLiteral("new"));
        t.feed->selectCategory(QStringLiteral("户外"));
        QVERIFY(t.f.service.waitForRequests("GET", roomsPath, 3));

        QTRY_COMPARE(replies.size(), 1);
        // The first answer in: loading goes on only if it was the older one.
        QCOMPARE(t.feed->loading(), newerMs > olderMs);
        QTRY_COMPARE(replies.size(), 2);
        QVERIFY(!t.feed->loading());
        QCOMPARE(t.feed->rooms()->count(), 3);
        QCOMPARE(t.feed->subtitle(), QStringLiteral("共 3 个直播间"));
        QCOMPARE(t.feed->sort(), QStringLiteral("new"));
        QCOMPARE(t.feed->categoryText(), QStringLiteral("户外"));
    }

    void resultsForAClosedTabAreDropped()
    {
        Feed t;
        t.answerRooms(FakeReply::json(Json{{"message", "迟到"}}, 500));
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        t.feed->reload();
        t.feed->openRoom(0);
        t.tester.reset();
        t.feed.reset();
        // The late failure and the room page's close reach nobody.
        QVERIFY(replies.wait(corvane_test::scaled(5000)));
        t.f.navigator()->finish(t.f.pages[0].id);
        QCoreApplication::processEvents();
        QVERIFY(t.f.noticeTexts.isEmpty());
        QCOMPARE(t.roomRequests(), 2);
    }

    void roomModelRoles()
    {
        Feed t(Json{{"items", {roomJson(1, true), Json{{"id", "r2"}, {"title", "无封面"}, {"coverUrl", "/c.jpg"}}}}});
        auto* m = t.feed->rooms();
        auto value = [&](int row, const char* role) { return m->data(m->index(row), m->roleOf(role)); };
        QCOMPARE(value(0, "roomId").toString(), QStringLiteral("r1"));
        QCOMPARE(value(0, "isLive").toBool(), true);
        QCOMPARE(value(0, "viewerCount").toLongLong(), 100);
        QCOMPARE(value(0, "hostNickname").toString(), QStringLiteral("主播1"));
        QCOMPARE(value(1, "coverUrl").toString(), QStringLiteral("/c.jpg"));
        QCOMPARE(value(1, "category").toString(), QStringLiteral("综合"));
        QCOMPARE(value(1, "isLive").toBool(), false);
        QCOMPARE(value(1, "title").toString(), QStringLiteral("无封面"));
        QCOMPARE(value(0, "id").toString(), QStringLiteral("r1"));
        // Not a property of the record: no role, no value.
        QCOMPARE(m->roleOf("room"), -1);
        QVERIFY(!m->data(m->index(0), Qt::UserRole + 1000).isValid());
    }
};

QTEST_MAIN(TestHomeFeed)
#include "test_home_feed.moc"
