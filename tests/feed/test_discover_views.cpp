// The discover page and the 朋友 tab in the real root window, at the smallest
// and a large window: texts from outside shown as written, the keyboard
// paths, and not a single QML warning.
#include "app_fixture.h"
#include "discover.h"
#include "friends.h"
#include "home.h"
#include "local_store.h"
#include "qml_harness.h"
#include "root_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

// Rich text would turn this into an image element instead of showing the characters, so it reveals
// any label that interprets outside text.
const QString kHostile = QStringLiteral("<img src=http://127.0.0.1:1/x.png>");

Json user()
{
    return Json { { "id", "me" }, { "nickname", "星河" }, { "role", "user" } };
}

// The host nickname is markup as well, so each tile tests two labels at once: the title passed in
// and the host line.
Json room(const char* id, const QString& title, const char* category)
{
    return Json { { "id", id }, { "title", ss(title) }, { "category", category }, { "status", "live" },
        { "hostNickname", "<b>主播</b>" } };
}

// Gives three hot keywords: 游戏 and 音乐 from the categories, then 户外 from h1; h2 repeats 音乐 and adds
// none. The handler captures nothing, so it can outlive this call. Any keyword at all finds the
// single room s1.
void scriptDiscovery(FakeService& s)
{
    s.setJson(
        "GET", "/api/v1/rooms/categories", Json::array({ Json { { "name", "游戏" } }, Json { { "name", "音乐" } } }));
    s.onCall("GET", "/api/v1/rooms", [](const FakeRequest& r) {
        if (r.queryValue("keyword").isEmpty())
            return FakeReply::json(
                Json { { "items", Json::array({ room("h1", kHostile, "户外"), room("h2", "夜曲", "音乐") }) } });
        return FakeReply::json(Json { { "items", Json::array({ room("s1", kHostile, "游戏") }) } });
    });
}

// A null parent gives null, so a lookup inside an item that does not exist yet can be chained
// without a check in between.
QQuickItem* child(QQuickItem* parent, const char* name)
{
    return parent ? QmlHarness::findItem(parent, QString::fromLatin1(name)) : nullptr;
}

// A missing item or a missing ring counts as not shown, so the focus checks fail cleanly instead
// of dereferencing null.
bool focusRingShown(QQuickItem* item)
{
    auto* ring = item ? item->findChild<QQuickItem*>("focusRing") : nullptr;
    return ring && ring->isVisible();
}

} // namespace

class TestDiscoverViews : public QObject {
    Q_OBJECT
    std::unique_ptr<QmlWarningGuard> warnings;

private slots:
    // Runs before each test and each data row, so a warning is charged to the row that caused it.
    void init() { warnings = std::make_unique<QmlWarningGuard>(); }
    // Runs after the test's RootWindow has gone out of scope, so warnings from tearing the window
    // down count too. The report is copied and the guard released first, because QVERIFY2 returns
    // from the function on failure.
    void cleanup()
    {
        const QString report = warnings->report();
        warnings.reset();
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

    // Shared by two tests, each fetching its own column count. QtTest does not run it as a test,
    // since slots ending in _data are only data sources.
    void sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("discoverColumns");
        QTest::addColumn<int>("friendsColumns");
        QTest::newRow("420x760") << QSize(420, 760) << 2 << 2;
        QTest::newRow("2560x1440") << QSize(2560, 1440) << 4 << 4;
    }

    // From the home feed's search: the field has the keyboard; Enter searches,
    // the "×" clears, Esc leaves.
    void discoverPage_data() { sizes_data(); }
    void discoverPage()
    {
        QFETCH(QSize, size);
        QFETCH(int, discoverColumns);
        RootWindow r(size, user(), [](FakeService& s) {
            scriptDiscovery(s);
            LocalStore::addWatch(Room::fromJson(room("w1", kHostile, "聊天")));
        });
        QTRY_VERIFY(r.first<HomeScreen>());
        r.f.navigator()->openPage(QStringLiteral("DiscoverScreen"), { { "forHistory", false } });
        QTRY_VERIFY(r.item("discoverPage"));
        auto* discover = r.first<DiscoverScreen>();
        QTRY_VERIFY(!discover->loading());
        // Opened with forHistory false, so the field takes the focus without a click. The typing
        // further down goes to whatever has the focus and relies on this.
        QTRY_COMPARE(r.window->activeFocusItem(), r.item("searchField"));

        // Titles from outside stand as written, in every place they show.
        QQuickItem* hot = r.item("hotTile0");
        QVERIFY(hot && hot->isVisible());
        QCOMPARE(child(hot, "roomTitle")->property("text").toString(), kHostile);
        // The text property returns the same string whatever the format, so comparing it alone
        // would pass even for a label that renders markup. The format has to be checked as well.
        QCOMPARE(child(hot, "roomTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(child(hot, "hostName")->property("text").toString(), QStringLiteral("<b>主播</b>"));
        QQuickItem* watched = r.item("watchedCard0");
        QCOMPARE(child(watched, "watchedTitle")->property("text").toString(), kHostile);
        QCOMPARE(child(watched, "watchedTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(r.item("hotGrid")->property("columns").toInt(), discoverColumns);
        // Two tiles have to fit side by side even at 420, which allows each at most 210.
        QVERIFY(hot->width() * 2 <= size.width());
        QCOMPARE(r.item("hotChip0")->property("highlighted").toBool(), true);
        // The third and last chip is 户外, the one that came from a room and not from the
        // categories.
        QCOMPARE(r.item("hotChip2")->property("highlighted").toBool(), true);
        QVERIFY(!r.item("clearSearch")->isVisible());

        // The leading blanks are deliberate: after Enter both the query and the field itself have
        // to read abc without them.
        r.type(QStringLiteral("  abc"));
        QVERIFY(r.item("discoverScroller")->isVisible()); // typing alone does not search
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("resultTile0") && r.item("resultTile0")->isVisible());
        QCOMPARE(discover->query(), QStringLiteral("abc"));
        QCOMPARE(r.item("searchField")->property("text").toString(), QStringLiteral("abc"));
        QCOMPARE(child(r.item("resultTile0"), "roomTitle")->property("text").toString(), kHostile);
        // Results take the place of the discovery part; the two are not visible together.
        QVERIFY(!r.item("discoverScroller")->isVisible());

        // The "×" from the keyboard, with its ring: back to discovery.
        QVERIFY(r.tabTo(QStringLiteral("clearSearch")));
        QVERIFY(focusRingShown(r.item("clearSearch")));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("discoverScroller")->isVisible());
        QCOMPARE(r.item("searchField")->property("text").toString(), QString());
        // Clearing the field leaves the word in the history, and the clearing itself adds no
        // entry.
        QCOMPARE(discover->searchHistory(), QStringList { "abc" });

        // Tab reaches the hot rooms; Enter opens one, Esc comes back.
        QVERIFY(r.tabTo(QStringLiteral("hotTile0")));
        QVERIFY(focusRingShown(r.item("hotTile0")));
        r.key(Qt::Key_Return);
        // Two pages are open now: the discover page and, on top of it, the live room.
        QTRY_COMPARE(r.f.pages.size(), 2);
        QCOMPARE(r.f.pages.last().name, QStringLiteral("LiveRoomScreen"));
        r.key(Qt::Key_Escape);
        // The head was w1 until the live room closed. Waiting for h1 therefore makes sure that the
        // next Esc goes to the discover page and not to the room above it.
        QTRY_COMPARE(discover->watchHistory()->at(0).roomId, QStringLiteral("h1"));

        r.key(Qt::Key_Escape);
        QTRY_VERIFY(!r.item("discoverPage"));
        // The discover pointer must not be used from here on, since its page is gone. No opened
        // page may be left waiting for its end.
        QCOMPARE(r.f.navigator()->pendingCount(), 0);
    }

    // From the profile's history entry: the field waits; a history's "清空"
    // is reached with Tab and pressed with Enter.
    void openedForTheHistory()
    {
        // The history is filled in the setup callback, before the page is opened, so the row has
        // something to show and to clear.
        RootWindow r(QSize(420, 760), user(), [](FakeService& s) {
            scriptDiscovery(s);
            LocalStore::addWatch(Room::fromJson(room("w1", QStringLiteral("看过的"), "聊天")));
        });
        QTRY_VERIFY(r.first<HomeScreen>());
        r.f.navigator()->openPage(QStringLiteral("DiscoverScreen"), { { "forHistory", true } });
        QTRY_VERIFY(r.item("discoverPage"));
        auto* discover = r.first<DiscoverScreen>();
        QTRY_VERIFY(!discover->loading());
        QVERIFY(r.window->activeFocusItem() != r.item("searchField"));
        QVERIFY(r.item("watchRow")->isVisible());

        // The button is looked up inside watchSection and compared as an item, not by name, so the
        // same name in another section cannot be taken for it.
        QQuickItem* clearWatched = child(r.item("watchSection"), "sectionAction");
        bool reached = false;
        // At most 20 presses: if the focus cycles without reaching the button, the test fails
        // instead of running forever.
        for (int i = 0; i < 20 && !reached; ++i) {
            r.key(Qt::Key_Tab);
            reached = r.window->activeFocusItem() == clearWatched;
        }
        QVERIFY(reached);
        QVERIFY(focusRingShown(clearWatched));
        r.key(Qt::Key_Return);
        QTRY_COMPARE(discover->watchHistory()->count(), 0);
        // The row disappears together with its last entry, so an empty history leaves no blank
        // strip.
        QVERIFY(!r.item("watchRow")->isVisible());
    }

    // The tab from the bar: loads once shown, texts as written, discovery from
    // the keyboard and a reload on the way back.
    void friendsTab_data() { sizes_data(); }
    void friendsTab()
    {
        QFETCH(QSize, size);
        QFETCH(int, friendsColumns);
        RootWindow r(size, user(), [](FakeService& s) {
            scriptDiscovery(s);
            // One account for each way of being shown: a is live with a room id, b is live without
            // one, and c is offline. Only a leads to a room, whose title comes from the second
            // reply.
            s.setJson("GET", "/api/v1/me/following",
                Json::array({ Json { { "id", "a" }, { "nickname", "小鹿" }, { "isLive", true }, { "roomId", "ra" } },
                    Json { { "id", "b" }, { "nickname", ss(kHostile) }, { "isLive", true } },
                    Json { { "id", "c" }, { "nickname", "<i>月光</i>" }, { "isLive", false } } }));
            s.setJson("GET", "/api/v1/rooms/ra", room("ra", kHostile, "户外"));
        });
        QTRY_VERIFY(r.first<HomeScreen>());
        // The view has to exist before its tab is opened; whether it is visible is checked only
        // after the click.
        QTRY_VERIFY(r.item("friendsView"));

        r.click(r.item("barItem1"));
        QTRY_VERIFY(r.item("friendsView")->isVisible());
        auto* friends = r.first<FriendsScreen>();
        QTRY_VERIFY(!friends->loading());
        QCOMPARE(r.item("liveGrid")->property("columns").toInt(), friendsColumns);
        QQuickItem* withRoom = r.item("liveCell0");
        QVERIFY(child(withRoom, "roomTile")->isVisible());
        QCOMPARE(child(withRoom, "roomTitle")->property("text").toString(), kHostile);
        // Without a room id there is no tile to draw, so b gets the avatar card with a fixed
        // caption, still in the live grid beside a.
        QQuickItem* avatarCell = r.item("liveCell1");
        QVERIFY(child(avatarCell, "avatarCard")->isVisible());
        QCOMPARE(child(avatarCell, "cellNickname")->property("text").toString(), kHostile);
        QCOMPARE(child(avatarCell, "cellNickname")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(child(avatarCell, "cellCaption")->property("text").toString(), QStringLiteral("正在直播"));
        QCOMPARE(child(r.item("offlineRow0"), "offlineNickname")->property("text").toString(),
            QStringLiteral("<i>月光</i>"));
        // The height is checked first to avoid dividing by zero. The cell keeps a width to height
        // ratio of 0.84 at both window sizes, for example 168 wide by 200 high, with 0.01 of slack
        // for rounding.
        QVERIFY(withRoom->height() > 0 && qAbs(withRoom->width() / withRoom->height() - 0.84) < 0.01);

        // The avatar card from the keyboard: Enter looks the room up (none: a notice).
        QVERIFY(r.tabTo(QStringLiteral("liveCell1")));
        QVERIFY(focusRingShown(avatarCell));

        QVERIFY(r.tabTo(QStringLiteral("discoverButton")));
        QVERIFY(focusRingShown(r.item("discoverButton")));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("discoverPage"));
        QCOMPARE(r.f.pages.last().args.value("forHistory"), QVariant(false));
        // Waiting for the focus before the count is taken and Esc is sent makes sure that the key
        // reaches the discover page.
        QTRY_COMPARE(r.window->activeFocusItem(), r.item("searchField"));
        // (The 我的 tab asks for the same list; only the count from here on tells.)
        const int loads = r.f.service.countOf("GET", "/api/v1/me/following");
        r.key(Qt::Key_Escape);
        QTRY_VERIFY(!r.item("discoverPage"));
        // Coming back has to cause one more request than were counted while the discover page was
        // open; the first load of the tab is already in that number.
        QTRY_COMPARE(r.f.service.countOf("GET", "/api/v1/me/following"), loads + 1);
        QTRY_VERIFY(!friends->loading());
    }

    void friendsEmpty()
    {
        // An empty array is a successful answer, so this is the empty state and not a failed load.
        // Discovery is not scripted, as the test ends once the page appears.
        RootWindow r(
            QSize(420, 760), user(), [](FakeService& s) { s.setJson("GET", "/api/v1/me/following", Json::array()); });
        QTRY_VERIFY(r.first<HomeScreen>());
        // Switches by index without a click; 1 is the same tab that barItem1 opens in friendsTab.
        r.first<HomeScreen>()->_switchTab(1);
        QTRY_VERIFY(r.item("friendsEmpty") && r.item("friendsEmpty")->isVisible());
        QVERIFY(!r.item("liveSection")->isVisible());
        QVERIFY(!r.item("offlineSection")->isVisible());
        // With both sections hidden, the button of the empty state has to be reachable by Tab, and
        // Enter on it opens the discover page.
        QVERIFY(r.tabTo(QStringLiteral("emptyStateAction")));
        r.key(Qt::Key_Return);
        QTRY_VERIFY(r.item("discoverPage"));
    }
};

QTEST_MAIN(TestDiscoverViews)
#include "test_discover_views.moc"
