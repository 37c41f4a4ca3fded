// The search and discovery page against the fake service: the hot keywords,
// searching, the histories and opening rooms.
#include "api.h"
#include "app_fixture.h"
#include "discover.h"
#include "local_store.h"

#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {

// The defaulted title serves tests that look at ids, counts or categories. No host is given, so a
// watch history row made from this shows the category as its subtitle until a test sets
// hostNickname.
Json room(const char* id, const char* category, const char* title = "直播间")
{
    return Json { { "id", id }, { "title", title }, { "category", category }, { "status", "live" } };
}

// Each entry has the same count, so the order of the keywords expected below can come from
// position alone.
Json categories(std::initializer_list<const char*> names)
{
    Json out = Json::array();
    for (const char* n : names)
        out.push_back(Json { { "name", n }, { "count", 3 } });
    return out;
}

// Rooms get the ids 1, 2, 3 and so on, so two rooms of one category still differ. The byte array
// from number() is a temporary that lives to the end of the statement, past the fromJson call that
// needs it.
QList<Room> roomsIn(std::initializer_list<const char*> cats)
{
    QList<Room> out;
    int i = 0;
    for (const char* c : cats)
        out << Room::fromJson(room(QByteArray::number(++i).constData(), c));
    return out;
}

// Hot rooms and categories for the discovery load; a search answers by its
// keyword from `found` (no entry: no rooms).
struct Discover {
    AppFixture f;
    // Looked up at the time of each request, so a test may insert rooms after construction, as
    // long as it does so before searching.
    QHash<QString, Json> found;

    // Both replies are in place before a test builds its DiscoverScreen, which starts loading at
    // once. The handler captures this, so the object has to stay where it was built: after a copy
    // or move it would still read the old object's map.
    Discover()
    {
        f.service.setJson("GET", "/api/v1/rooms/categories", categories({ "游戏", "音乐" }));
        f.service.onCall("GET", "/api/v1/rooms", [this](const FakeRequest& r) {
            const QString keyword = r.queryValue("keyword");
            // Discovery and search ask the same path and the keyword tells them apart. Without one
            // the two hot rooms are served and the map is not consulted.
            if (keyword.isEmpty())
                return FakeReply::json(Json { { "items", Json::array({ room("h1", "户外"), room("h2", "游戏") }) } });
            return FakeReply::json(Json { { "items", found.value(keyword, Json::array()) } });
        });
    }
    // Counts requests that carry a keyword item, even an empty one. The discovery load uses the
    // same path without it and adds 0.
    int searches() const
    {
        int n = 0;
        for (const FakeRequest& r : f.service.requestsTo("GET", "/api/v1/rooms"))
            n += r.query().hasQueryItem("keyword");
        return n;
    }
    QList<Room> results(const DiscoverScreen& d) const { return d.results()->items(); }
};

} // namespace

class TestDiscover : public QObject {
    Q_OBJECT
private slots:
    void hotKeywords_data()
    {
        QTest::addColumn<Json>("categories");
        QTest::addColumn<QList<Room>>("rooms");
        QTest::addColumn<QStringList>("expected");
        // The first six categories are taken, c1 to c6, and rooms fill the two places left. The
        // room in c2 is skipped as already listed, r1 takes the seventh place and c7 the eighth:
        // cut from the categories, it may still come in through a room.
        QTest::newRow("ten categories, twelve rooms")
            << categories({ "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10" })
            << roomsIn({ "c2", "r1", "c7", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9" })
            << QStringList { "c1", "c2", "c3", "c4", "c5", "c6", "r1", "c7" };
        // Duplicates are treated differently by source: 游戏 stays twice because both come from the
        // categories, while the second 户外 from the rooms is dropped.
        QTest::newRow("repeated names kept, a listed room category skipped")
            << categories({ "游戏", "游戏", "音乐" }) << roomsIn({ "游戏", "户外", "音乐", "户外", "聊天" })
            << QStringList { "游戏", "游戏", "音乐", "户外", "聊天" };
        // A numeric name, a missing name, a bare string and a null are each passed over without an
        // error, and the valid entry behind them is still found.
        QTest::newRow("entries without a text name skipped") << Json::array({ Json { { "name", 5 } },
            Json { { "count", 2 } }, Json("游戏"), Json(nullptr), Json { { "name", "音乐" } } })
                                                             << QList<Room>() << QStringList { "音乐" };
        // With no categories the rooms may take all eight places, not just two; the ninth, i, is
        // cut.
        QTest::newRow("rooms alone fill up to eight")
            << Json::array() << roomsIn({ "a", "b", "c", "d", "e", "f", "g", "h", "i" })
            << QStringList { "a", "b", "c", "d", "e", "f", "g", "h" };
        QTest::newRow("nothing loaded") << Json::array() << QList<Room>() << QStringList();
    }
    // hotKeywordsOf is called on the class with plain values, so these rows need neither the fake
    // service nor a screen.
    void hotKeywords()
    {
        QFETCH(Json, categories);
        QFETCH(QList<Room>, rooms);
        QFETCH(QStringList, expected);
        QCOMPARE(DiscoverScreen::hotKeywordsOf(categories, rooms), expected);
    }

    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("420") << 420.0 << 2;
        // The upper edge belongs to the narrow layout: 900.0 still gives 2 columns and 901.0
        // already gives 4.
        QTest::newRow("900 exactly") << 900.0 << 2;
        QTest::newRow("901") << 901.0 << 4;
        QTest::newRow("2560") << 2560.0 << 4;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(DiscoverScreen::columnsFor(width), columns);
    }

    // Opening loads hot rooms and categories without a token; the keywords follow.
    void discoveryLoad()
    {
        Discover t;
        DiscoverScreen d;
        // True straight after construction, before the event loop has run; the wait on the next
        // line is what lets the replies come in.
        QVERIFY(d.loading());
        QTRY_VERIFY(!d.loading());
        QCOMPARE(d.hotRooms()->count(), 2);
        // 户外 comes from the hot room h1 and follows the two categories. h2 adds nothing, since its
        // 游戏 is already listed.
        QCOMPARE(d.hotKeywords(), (QStringList { "游戏", "音乐", "户外" }));
        const FakeRequest hot = t.f.service.requestsTo("GET", "/api/v1/rooms").at(0);
        QCOMPARE(hot.queryValue("sort"), QStringLiteral("hot"));
        QCOMPARE(hot.queryValue("limit"), QStringLiteral("12"));
        QVERIFY(!hot.hasHeader("Authorization"));
    }

    // Either half failing leaves both lists empty, silently.
    void discoveryFailureIsSilent_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("rooms") << "/api/v1/rooms";
        QTest::newRow("categories") << "/api/v1/rooms/categories";
    }
    void discoveryFailureIsSilent()
    {
        QFETCH(QString, failing);
        Discover t;
        // Replaces the reply for one path and leaves the other answering normally. It has to come
        // before the screen is built, because building it starts the load.
        t.f.service.setJson("GET", failing, Json { { "message", "服务繁忙" } }, 500);
        DiscoverScreen d;
        QTRY_VERIFY(!d.loading());
        // When the categories fail, h1 and h2 are still served, yet the count is 0: the halves are
        // taken together or not at all.
        QCOMPARE(d.hotRooms()->count(), 0);
        QVERIFY(d.hotKeywords().isEmpty());
        QVERIFY(t.f.noticeTexts.isEmpty());
    }

    void searchTrimsStoresAndIgnoresBlank()
    {
        Discover t;
        // The title is markup on purpose: the model has to hand it on character for character,
        // which the last check on this search compares.
        t.found.insert("游戏", Json::array({ room("s1", "游戏", "<img src=http://127.0.0.1:1/x.png>") }));
        DiscoverScreen d;
        QAbstractItemModelTester tester(d.results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Once loading has ended, the discovery request is already recorded, so last() below picks
        // the search request and not the hot rooms.
        QTRY_VERIFY(!d.loading());

        await(d._search(QStringLiteral("  游戏 \t")));
        QCOMPARE(d.fieldText(), QStringLiteral("游戏"));
        QCOMPARE(d.query(), QStringLiteral("游戏"));
        QCOMPARE(d.searchHistory(), QStringList { "游戏" });
        QCOMPARE(LocalStore::searchHistory(), QStringList { "游戏" });
        QCOMPARE(t.searches(), 1);
        const FakeRequest sent = t.f.service.requestsTo("GET", "/api/v1/rooms").last();
        QCOMPARE(sent.queryValue("keyword"), QStringLiteral("游戏"));
        QCOMPARE(sent.queryValue("limit"), QStringLiteral("50"));
        QVERIFY(!d.searching());
        QCOMPARE(t.results(d).size(), 1);
        QCOMPARE(t.results(d).at(0).title, QStringLiteral("<img src=http://127.0.0.1:1/x.png>"));

        // Blank: back to discovery, nothing stored, nothing asked, results gone.
        await(d._search(QStringLiteral("   ")));
        QCOMPARE(d.query(), QString());
        QCOMPARE(d.fieldText(), QString());
        // A blank submit empties the list itself, unlike clearing the field by hand in
        // editingTheField, where the rooms stay in the model.
        QCOMPARE(d.results()->count(), 0);
        QCOMPARE(d.searchHistory(), QStringList { "游戏" });
        QCOMPARE(t.searches(), 1);
    }

    // Emptying the field by hand returns without a request; only a submit searches.
    void editingTheField()
    {
        Discover t;
        t.found.insert("音乐", Json::array({ room("s1", "音乐"), room("s2", "音乐") }));
        DiscoverScreen d;
        // Submitted without waiting for the discovery load, so a search has to work while that is
        // still running.
        await(d._search(QStringLiteral("音乐")));
        d.editField(QStringLiteral("音"));
        QCOMPARE(d.query(), QStringLiteral("音乐")); // typing alone does nothing
        d.editField(QString());
        QCOMPARE(d.query(), QString());
        QCOMPARE(d.results()->count(), 2); // kept, not shown
        QCOMPARE(t.searches(), 1);
        // Typing the same word again does not bring the kept results back. The query stays empty
        // until the submit below, which sends a second request although the word is unchanged.
        d.editField(QStringLiteral("音乐"));
        QCOMPARE(d.query(), QString());
        await(d._search(d.fieldText()));
        QCOMPARE(d.query(), QStringLiteral("音乐"));
        QCOMPARE(t.searches(), 2);
    }

    void searchFailureKeepsResults()
    {
        Discover t;
        t.found.insert("游戏", Json::array({ room("s1", "游戏"), room("s2", "游戏") }));
        DiscoverScreen d;
        await(d._search(QStringLiteral("游戏")));
        QCOMPARE(d.results()->count(), 2);

        // From here on the path answers 503 for any keyword. The first search had to finish before
        // this, or there would be no results to keep.
        t.f.service.set("GET", "/api/v1/rooms", FakeReply::json(Json { { "message", "搜索服务繁忙" } }, 503));
        await(d._search(QStringLiteral("音乐")));
        QVERIFY(t.f.waitForNotice(QStringLiteral("搜索服务繁忙")));
        QVERIFY(!d.searching());
        // The query moves on to the failed word while the list still holds the rooms found for 游戏,
        // so after a failure the two need not match.
        QCOMPARE(d.query(), QStringLiteral("音乐"));
        QCOMPARE(d.results()->count(), 2);
        QCOMPARE(d.results()->at(0).id, QStringLiteral("s1"));
    }

    // Two searches in flight: the later one is shown, whatever answers first.
    void latestSearchWins_data()
    {
        QTest::addColumn<int>("olderMs");
        QTest::addColumn<int>("newerMs");
        QTest::newRow("older answer arrives last") << 300 << 0;
        QTest::newRow("newer answer arrives last") << 0 << 300;
    }
    void latestSearchWins()
    {
        QFETCH(int, olderMs);
        QFETCH(int, newerMs);
        Discover t;
        DiscoverScreen d;
        // The discovery load has to be over before the route changes and the spy starts, or its
        // replies would count towards the two expected below.
        QTRY_VERIFY(!d.loading());
        t.f.service.reset("GET", "/api/v1/rooms");
        // The delay goes by keyword, not by order of arrival: with 300 and 0 the answer for 旧 is
        // held back 300 ms while 新 is answered at once. The delays are captured by copy for the
        // later calls.
        t.f.service.onCall("GET", "/api/v1/rooms", [=](const FakeRequest& r) {
            const QString keyword = r.queryValue("keyword");
            const bool newer = keyword == QStringLiteral("新");
            return FakeReply::json(Json { { "items", Json::array({ room(newer ? "new" : "old", "x") }) } })
                .after(newer ? newerMs : olderMs);
        });
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        // Neither call is awaited, so the second search starts while the first is still open.
        d.search(QStringLiteral("旧"));
        d.search(QStringLiteral("新"));
        // Both replies have to be finished before the checks. Stopping at the first would miss a
        // late answer for 旧 overwriting the list.
        QTRY_COMPARE(replies.size(), 2);
        QVERIFY(!d.searching());
        QCOMPARE(d.query(), QStringLiteral("新"));
        QCOMPARE(d.results()->count(), 1);
        QCOMPARE(d.results()->at(0).id, QStringLiteral("new"));
    }

    // Any tile opens the live room; after it closes the room heads the watch history.
    void openRoomHeadsTheHistory_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("hot room") << "hot";
        QTest::newRow("result") << "result";
        QTest::newRow("watch history") << "watched";
    }
    void openRoomHeadsTheHistory()
    {
        QFETCH(QString, from);
        Discover t;
        // The search result, the first hot room and the older history entry all carry the id h1,
        // so one set of checks fits the three rows.
        t.found.insert("户外", Json::array({ room("h1", "户外") }));
        t.f.service.setJson("GET", "/api/v1/rooms/h1", room("h1", "户外", "山里"));
        LocalStore::addWatch(Room::fromJson(room("h1", "户外", "山里")));
        // Added last, so it stands first and h1 second. That is why the history row opens index 1,
        // and why h1 has somewhere to move up from.
        LocalStore::addWatch(Room::fromJson(room("old", "聊天")));
        DiscoverScreen d;
        QAbstractItemModelTester tester(d.watchHistory(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_VERIFY(!d.loading());
        QCOMPARE(d.watchHistory()->at(0).roomId, QStringLiteral("old"));

        if (from == "hot")
            d.openHotRoom(0);
        else if (from == "result") {
            await(d._search(QStringLiteral("户外")));
            d.openResult(0);
        } else
            d.openWatched(1);
        QTRY_COMPARE(t.f.pages.size(), 1);
        QCOMPARE(t.f.pages[0].name, QStringLiteral("LiveRoomScreen"));
        QCOMPARE(t.f.pages[0].args.value("room").value<Room>().id, QStringLiteral("h1"));
        // From the history the room is first asked for by its id, and that request goes out
        // without a token too.
        if (from == "watched")
            QVERIFY(!t.f.service.requestsTo("GET", "/api/v1/rooms/h1").at(0).hasHeader("Authorization"));

        // Finishing the page stands for the user closing it; the history changes only after that,
        // hence the wait. h1 was already listed, so it moves to the front and the count stays 2
        // instead of growing to 3.
        t.f.navigator()->finish(t.f.pages[0].id);
        QTRY_COMPARE(d.watchHistory()->at(0).roomId, QStringLiteral("h1"));
        QCOMPARE(d.watchHistory()->count(), 2);
    }

    // The lookup by id comes before any page is opened, so a 404 ends with the service's own
    // message as a notice and no page on the stack.
    void roomByIdFailure()
    {
        Discover t;
        t.f.service.setJson("GET", "/api/v1/rooms/gone", Json { { "message", "直播间不存在" } }, 404);
        LocalStore::addWatch(Room::fromJson(room("gone", "聊天")));
        DiscoverScreen d;
        d.openWatched(0);
        QVERIFY(t.f.waitForNotice(QStringLiteral("直播间不存在")));
        QVERIFY(t.f.pages.isEmpty());
    }

    // The row's texts: the host, else the category; clearing empties a history.
    void historiesShownAndCleared()
    {
        Discover t;
        // Added first, so it is read at index 1 below. Its host wins over its category 音乐, while
        // the later room b has no host and shows 聊天.
        Room named = Room::fromJson(room("a", "音乐", "夜曲"));
        named.hostNickname = QStringLiteral("小鹿");
        LocalStore::addWatch(named);
        LocalStore::addWatch(Room::fromJson(room("b", "聊天", "闲聊")));
        LocalStore::addSearch(QStringLiteral("游戏"));
        DiscoverScreen d;
        // Read right after construction with no wait: the histories are there at once and do not
        // depend on the discovery load.
        QCOMPARE(d.watchHistory()->count(), 2);
        QCOMPARE(d.watchHistory()->at(0).subtitle, QStringLiteral("聊天"));
        QCOMPARE(d.watchHistory()->at(1).subtitle, QStringLiteral("小鹿"));
        QCOMPARE(d.watchHistory()->at(0).watchedAgo, QStringLiteral("刚刚"));

        // The two histories are cleared separately, so the search word has to survive this call.
        // The last check reads the store as well, since emptying the screen's list alone would let
        // the words return.
        d.clearWatchHistory();
        QCOMPARE(d.watchHistory()->count(), 0);
        QCOMPARE(d.searchHistory(), QStringList { "游戏" });
        d.clearSearchHistory();
        QVERIFY(d.searchHistory().isEmpty());
        QVERIFY(LocalStore::searchHistory().isEmpty());
    }

    // start() takes the opener's arguments, and on the same screen a later call replaces the
    // choice of an earlier one.
    void focusFollowsTheOpener()
    {
        Discover t;
        DiscoverScreen d;
        d.start(QVariantMap { { "forHistory", true } });
        QVERIFY(!d.focusSearch());
        d.start(QVariantMap { { "forHistory", false } });
        QVERIFY(d.focusSearch());
    }
};

QTEST_MAIN(TestDiscover)
#include "test_discover.moc"
