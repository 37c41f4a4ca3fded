// The home shell and the home feed as the user sees them: the real root view
// against the fake service, driven by clicks.
#include "app_fixture.h"
#include "home.h"
#include "home_feed.h"
#include "live_room.h"
#include "qml_harness.h"
#include "theme.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
// These paths serve both to script the replies in Root and to count requests in the tests, so the
// two must stay the same strings.
const QString notificationsPath = QStringLiteral("/api/v1/notifications/unread-count");
const QString messagesPath = QStringLiteral("/api/v1/messages/unread-count");
const QString roomsPath = QStringLiteral("/api/v1/rooms");

// Ids start at m1 while the grid's tiles are numbered from 0, so tile 5 stands for room m6. The
// keyboard test depends on that offset.
Json manyRooms(int count)
{
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back(Json { { "id", "m" + std::to_string(i) }, { "title", "房间" }, { "status", "live" } });
    return Json { { "items", items } };
}

// Order and size matter to the tests: r1 has to come first for the grid test, and the feed's
// subtitle is expected to count both rooms, the offline one included.
Json someRooms()
{
    return Json { { "items",
        { { { "id", "r1" }, { "title", "深夜电台" }, { "status", "live" }, { "viewerCount", 12345 } },
            { { "id", "r2" }, { "title", "周末露营" }, { "status", "offline" }, { "category", "户外" } } } } };
}

// One signed-in shell in a real window, backed by its own fake service. Each test makes its own,
// so scripted replies, request counts and opened pages never carry over from one test to the next.
struct Root {
    AppFixture f;
    std::unique_ptr<QQuickView> window;

    // The sign-in and the replies come before setSource, because loading the QML is what starts
    // the shell's first requests. A test that wants other startup data passes it in here; replies
    // changed afterwards affect later requests only.
    explicit Root(const Json& rooms = someRooms(), int notifications = 0, int messages = 0)
    {
        f.signIn(Json { { "id", "u1" }, { "nickname", "我" } });
        f.service.onJson("GET", notificationsPath, Json { { "count", notifications } });
        f.service.onJson("GET", messagesPath, Json { { "count", messages } });
        f.service.onJson("GET", roomsPath, rooms);
        f.service.onJson("GET", "/api/v1/rooms/categories", Json::parse(R"([{"name":"音乐","count":3}])"));
        f.service.onJson("POST", "/api/v1/auth/logout", Json::object());
        window = std::make_unique<QQuickView>();
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->resize(1000, 760);
        window->setSource(QUrl(LiveApp::rootUrl()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes while the fixture it works against still exists, and the events queued by
    // its teardown then run before the fixture is destroyed as well.
    ~Root()
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    // Null-safe: nothing is found when the root failed to load.
    template <typename T = QQuickItem> T* find(const QString& name) const
    {
        QQuickItem* root = window->rootObject();
        return root ? root->findChild<T*>(name) : nullptr;
    }
    // Searches the item tree (items a Repeater made have no QObject parent).
    QQuickItem* item(const QString& name) const { return QmlHarness::findItem(window->contentItem(), name); }
    // Finds an object by type alone, for the screens that are looked up without a name. It gives
    // null until the root is loaded and holds such an object, which lets the tests poll with
    // QTRY_VERIFY(r.home()).
    template <typename T> T* first() const
    {
        QQuickItem* root = window->rootObject();
        return root ? root->findChild<T*>() : nullptr;
    }
    HomeScreen* home() const { return first<HomeScreen>(); }
    HomeFeed* feed() const { return first<HomeFeed>(); }
    bool feedLoaded() const
    {
        // QTRY_VERIFY returns without a value on failure and would not compile in a function
        // returning bool, so the bare polling loop is used: a check every 10 ms for up to 5000 ms.
        // The condition is then evaluated again for the result.
        QTRY_LOOP_IMPL(feed() && !feed()->loading(), 5000, 10);
        return feed() && !feed()->loading();
    }
    void click(QQuickItem* item, QPointF offset = {}) const
    {
        QVERIFY(item);
        // A zero offset counts as not given and selects the centre: an 80 by 40 item is clicked at
        // (40, 20). The exact top left corner therefore cannot be asked for.
        const QPointF local = offset.isNull() ? QPointF(item->width() / 2, item->height() / 2) : offset;
        // The click goes to the window at a scene position, not to the item itself, so it reaches
        // whatever lies there, as a user's click would.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    }
};
} // namespace

// Qt Test calls init and cleanup around each test function and each row of badge. The tests build
// a Root, wait for the home screen and usually for the feed, then act by mouse or key and compare
// what is visible with what the fake service was asked.
class TestHomeViews : public QObject {
    Q_OBJECT
    std::unique_ptr<QmlWarningGuard> warnings;

private slots:
    // The guard is in place before the test body builds its Root, so loading the QML is covered
    // too.
    void init() { warnings = std::make_unique<QmlWarningGuard>(); }

    // Every view here loads and runs without a single warning.
    void cleanup()
    {
        // The test's Root is already gone by now, so the guard has lived through the window's
        // teardown. The report is taken before the guard is dropped, and the check comes last
        // because a failing QVERIFY2 returns at once.
        const QString report = warnings->report();
        warnings.reset();
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

    void theShellShowsTheFeedAndItsTabs()
    {
        Root r;
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        QVERIFY(r.find("tab0")->isVisible());
        // Every tab has its screen.
        QVERIFY(r.find("tab1")->findChild<QQuickItem*>("friendsView"));
        // isVisible takes the parents into account. The friends view was found inside this hidden
        // tab, so it exists before the tab is first opened.
        QVERIFY(!r.find("tab1")->isVisible());
        QVERIFY(r.find("tab3")->findChild<QQuickItem*>("inboxView"));
        QVERIFY(!r.find("tab3")->isVisible());
        QVERIFY(r.find("tab4")->findChild<QQuickItem*>("profileView"));
        QCOMPARE(r.find("sectionTitle")->property("subtitle").toString(), QStringLiteral("共 2 个直播间"));
        QVERIFY(r.find("roomGrid")->isVisible());
        QVERIFY(!r.find("emptyState")->isVisible());
        QVERIFY(!r.find("roomSkeleton")->isVisible());
    }

    void badge_data()
    {
        QTest::addColumn<int>("notifications");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("label"); // "" for no badge
        // The sum is 123, above the two digits the badge can show.
        QTest::newRow("3 + 120") << 3 << 120 << QStringLiteral("99+");
        QTest::newRow("0 + 0") << 0 << 0 << QString();
        QTest::newRow("4 + 5") << 4 << 5 << QStringLiteral("9");
        // The boundary: 90 + 9 is exactly 99, the largest total shown without the plus sign.
        QTest::newRow("99") << 90 << 9 << QStringLiteral("99");
    }
    void badge()
    {
        QFETCH(int, notifications);
        QFETCH(int, messages);
        QFETCH(QString, label);
        Root r(someRooms(), notifications, messages);
        QTRY_VERIFY(r.home());
        // The two counts come from separate requests, so the pill is only looked at once their sum
        // has arrived.
        QTRY_COMPARE(r.home()->unreadTotal(), notifications + messages);
        auto* pill = r.find("barItem3")->findChild<QQuickItem*>("badgePill");
        QVERIFY(pill);
        QCOMPARE(pill->isVisible(), !label.isEmpty());
        if (!label.isEmpty())
            QCOMPARE(pill->findChild<QQuickItem*>("badgeText")->property("text").toString(), label);
        // Only "消息" carries the count.
        QVERIFY(!r.find("barItem0")->findChild<QQuickItem*>("badgePill")->isVisible());
    }

    void switchingTabsKeepsTheFeed()
    {
        // Twelve rooms make the feed taller than the window; with the two default rooms there
        // might be nothing to scroll.
        Root r(manyRooms(12));
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        HomeFeed* feed = r.feed();
        auto* scroller = r.find("feedScroller");
        // At least 200 pixels of scroll range must exist first, otherwise the position set below
        // would lie beyond the end of the content.
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height() + 200);
        QCoreApplication::processEvents(); // the grid's pending layout
        scroller->setProperty("contentY", 200);
        QCoreApplication::processEvents();
        QCOMPARE(scroller->property("contentY").toReal(), 200.0);
        // Baseline taken after the first load, so that any reload caused by the tab changes shows
        // up in the final comparison.
        const int loads = r.f.service.countOf("GET", roomsPath);

        r.click(r.find("barItem3"));
        QCOMPARE(r.home()->currentIndex(), 3);
        QVERIFY(!r.find("tab0")->isVisible());
        QVERIFY(r.find("tab3")->isVisible());
        r.click(r.find("barItem4"));
        QCOMPARE(r.home()->currentIndex(), 4);
        r.click(r.find("barItem0"));
        QCOMPARE(r.home()->currentIndex(), 0);

        // The same pointer, scroll position and request count together show that the feed was only
        // hidden, not rebuilt or reloaded.
        QCOMPARE(r.feed(), feed);
        QCOMPARE(scroller->property("contentY").toReal(), 200.0);
        QCOMPARE(r.f.service.countOf("GET", roomsPath), loads);
    }

    void goLiveButtonNotItsLabel()
    {
        Root r;
        QTRY_VERIFY(r.home());
        // The startup request has to be in before the baseline is taken below, or it would be
        // mistaken for the refresh.
        QVERIFY(r.f.service.waitForRequests("GET", messagesPath));
        // The label under the button does nothing.
        r.click(r.find("goLiveLabel"));
        QVERIFY(r.f.pages.isEmpty());
        QCOMPARE(r.home()->currentIndex(), 0);
        // The button opens the set-up page; once it is gone the badge is refreshed.
        const int before = r.f.service.countOf("GET", messagesPath);
        // Startup answered 0 for both counts, so a total of 6 can only come from a request made
        // after this point.
        r.f.service.onJson("GET", messagesPath, Json { { "count", 6 } });
        r.click(r.find("goLiveButton"));
        QCOMPARE(r.f.pages.size(), 1);
        QCOMPARE(r.f.pages[0].name, QStringLiteral("StreamSetupScreen"));
        QTRY_VERIFY(r.item("streamSetupView"));
        QCOMPARE(r.f.service.countOf("GET", messagesPath), before); // not while it is open
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!r.item("streamSetupView"));
        // The expected number is a running total since the start, hence the baseline plus one.
        QVERIFY(r.f.service.waitForRequests("GET", messagesPath, before + 1));
        QTRY_COMPARE(r.home()->unreadTotal(), 6);
    }

    void openingARoomFromTheGrid()
    {
        Root r;
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        // Feed and badge have both made their startup requests by now, so the two baselines below
        // are stable.
        QVERIFY(r.f.service.waitForRequests("GET", messagesPath));
        const int loads = r.f.service.countOf("GET", roomsPath);
        const int refreshes = r.f.service.countOf("GET", messagesPath);
        auto* grid = r.find("roomGrid");
        // Tiles in place: the second one beside the first.
        QTRY_VERIFY(grid->childItems().size() >= 2 && grid->childItems().at(1)->x() > 0);
        r.click(grid->childItems().at(0));
        QCOMPARE(r.f.pages.size(), 1);
        QCOMPARE(r.f.pages[0].name, QStringLiteral("LiveRoomScreen"));
        QCOMPARE(r.f.pages[0].args.value("room").value<Room>().id, QStringLiteral("r1"));
        // Opening a room does not reload the feed by itself; the reload is expected only after the
        // page closes.
        QCOMPARE(r.f.service.countOf("GET", roomsPath), loads);
        // Leaving the room page (when the root has one to show): reload and badge refresh.
        auto* pages = r.find("pages");
        QVERIFY(pages);
        // currentItem may be null, in which case there is no page to close here and only the
        // requests below are awaited.
        if (auto* page = pages->property("currentItem").value<QQuickItem*>())
            r.f.navigator()->closePage(page->property("screen").value<QObject*>());
        QVERIFY(r.f.service.waitForRequests("GET", roomsPath, loads + 1));
        QVERIFY(r.f.service.waitForRequests("GET", messagesPath, refreshes + 1));
    }

    void feedChipsAndSearch()
    {
        Root r;
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        // Raised before each wait, so every step demands one request more than the last: from a
        // baseline of 1, the waits are for 2, 3 and 4.
        int loads = r.f.service.countOf("GET", roomsPath);
        r.click(r.find("sortChip_new"));
        QVERIFY(r.f.service.waitForRequests("GET", roomsPath, ++loads));
        QCOMPARE(r.f.service.requestsTo("GET", roomsPath).last().queryValue("sort"), QStringLiteral("new"));
        r.click(r.find("sortChip_new")); // the active chip reloads too
        QVERIFY(r.f.service.waitForRequests("GET", roomsPath, ++loads));
        // The repeated load is left to finish before the search page adds its own request to the
        // same path.
        QVERIFY(r.feedLoaded());
        r.click(r.find("searchButton"));
        QCOMPARE(r.f.pages.size(), 1);
        QCOMPARE(r.f.pages[0].name, QStringLiteral("DiscoverScreen"));
        QVERIFY(r.f.service.waitForRequests("GET", roomsPath, ++loads));
    }

    void emptyAndLoadingStates()
    {
        // The reply has no items key at all; the feed must take that as an empty list and end its
        // loading.
        Root r(Json { { "total", 0 } });
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        QVERIFY(r.find("emptyState")->isVisible());
        QVERIFY(!r.find("roomGrid")->isVisible());
        // A slow reload shows the skeleton in place of the empty state.
        r.f.service.on("GET", roomsPath, FakeReply::json(someRooms()).after(300));
        // The 300 ms delay set above keeps the reload pending while the next three checks run.
        r.click(r.find("emptyState")->findChild<QQuickItem*>("emptyStateAction"));
        // Checked without polling: the click itself must switch the feed to its loading state,
        // before any reply arrives.
        QVERIFY(r.find("roomSkeleton")->isVisible());
        QVERIFY(!r.find("emptyState")->isVisible());
        QCOMPARE(r.find("sectionTitle")->property("subtitle").toString(), QStringLiteral("加载中…"));
        QVERIFY(r.feedLoaded());
        QVERIFY(r.find("roomGrid")->isVisible());
        QVERIFY(!r.find("roomSkeleton")->isVisible());
    }

    // Arrow keys move between the room cards row by row; Enter opens the room.
    // Esc then closes the topmost layer: a sheet, then the room page.
    void keyboardThroughTheFeedAndBack()
    {
        Root r(manyRooms(8));
        // Scripted ahead for the rank sheet opened further down, which belongs to room m6.
        r.f.service.onJson("GET", "/api/v1/rooms/m6/rank", Json::array());
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        auto* grid = r.item("roomGrid");
        // Tiles are looked up with item(), since find() follows QObject parents and would miss
        // them. Tile 7 is the last of the eight, so the whole grid exists once it is found.
        QTRY_VERIFY(r.item("roomTile7"));
        const int columns = grid->property("columns").toInt();
        // Two columns or more put tile 1 beside tile 0, and fewer than eight leave a second row to
        // move down to.
        QVERIFY(columns >= 2 && columns < 8);
        // Gives an empty name when nothing has focus, so a lost focus fails the comparison instead
        // of dereferencing null.
        const auto focusedTile = [&r]() -> QString {
            QQuickItem* item = r.window->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        // Focus is given with a keyboard reason, as if the user had tabbed into the grid, before
        // the focus ring is checked.
        r.item("roomTile0")->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(QmlHarness::findItem(r.item("roomTile0"), "focusRing")->isVisible());
        QTest::keyClick(r.window.get(), Qt::Key_Right);
        QCOMPARE(focusedTile(), QStringLiteral("roomTile1"));
        QTest::keyClick(r.window.get(), Qt::Key_Down);
        // Down adds one row's worth of tiles. With 4 columns the path is 1, 5, then 4 by Left and
        // 0 by Up.
        QCOMPARE(focusedTile(), QStringLiteral("roomTile%1").arg(1 + columns));
        QTest::keyClick(r.window.get(), Qt::Key_Left);
        QCOMPARE(focusedTile(), QStringLiteral("roomTile%1").arg(columns));
        QTest::keyClick(r.window.get(), Qt::Key_Up);
        QCOMPARE(focusedTile(), QStringLiteral("roomTile0"));
        QTest::keyClick(r.window.get(), Qt::Key_Left); // the first tile stays
        QCOMPARE(focusedTile(), QStringLiteral("roomTile0"));
        // Right also has to carry on from the end of a row to the start of the next: with 4
        // columns the steps are 1, 2, 3, 4, 5.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(r.window.get(), Qt::Key_Right);
        QCOMPARE(focusedTile(), QStringLiteral("roomTile5"));
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QTRY_COMPARE(r.f.pages.size(), 1);
        QCOMPARE(r.f.pages[0].args.value("room").value<Room>().id, QStringLiteral("m6"));

        QQuickItem* page = nullptr;
        // The lookup is repeated on each try and its result kept for the steps below. The extra
        // parentheses mark the assignment as intended.
        QTRY_VERIFY((page = r.item("liveRoomPage")));
        // Key events go to the item with focus, so Esc is not sent before the page has it.
        QTRY_VERIFY(page->hasActiveFocus());
        auto* room = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
        QVERIFY(room);
        // The sheet is opened through the screen object, because this test is about how the layers
        // close, not about the button that opens them.
        room->_openRankSheet();
        QTRY_VERIFY(r.item("rankSheetView"));
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!r.item("rankSheetView"));
        QVERIFY(r.item("liveRoomPage"));
        // Closing the sheet must hand the focus back to the page, or the next Esc would not reach
        // it.
        QTRY_VERIFY(r.item("liveRoomPage")->hasActiveFocus());
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!r.item("liveRoomPage"));
        QTRY_COMPARE(r.f.navigator()->pendingCount(), 0);
        // With nothing on top, Esc changes nothing.
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QVERIFY(r.home());
    }

    // The shell's decorated items are drawn by the software scene graph too.
    void shellPaintedUnderSoftwareRendering()
    {
        Root r;
        QTRY_VERIFY(r.home());
        QVERIFY(r.feedLoaded());
        QTRY_VERIFY(r.item("roomTile0"));
        QQuickItem* tile = r.item("roomTile0");
        QTRY_VERIFY(tile->width() > 0);
        // The spy exists before the update is requested, so the frame cannot slip by unseen.
        // Grabbing after a swap means that the shell has been drawn at least once.
        QSignalSpy swapped(r.window.get(), &QQuickWindow::frameSwapped);
        r.window->update();
        QVERIFY(swapped.wait(corvane_test::scaled(3000)));
        const QImage grab = r.window->grabWindow();
        const QColor page = AppTheme::instance()->pageBackground;
        // The go-live disc in the brand gradient, the white bar, the white
        // body of the room card under its cover.
        const QColor disc = QmlHarness::colorAt(grab, r.item("goLiveButton"), 0.3, 0.5);
        // Bounds instead of an exact value, as the sampled point lies in a gradient: (255, 80,
        // 100) passes, while white fails on green.
        QVERIFY2(disc.red() > 230 && disc.green() < 140, qPrintable(disc.name()));
        QCOMPARE(QmlHarness::colorAt(grab, r.item("bottomBar"), 0.02, 0.9), QColor(Qt::white));
        QCOMPARE(QmlHarness::colorAt(grab, tile, 0.03, 0.97), QColor(Qt::white));
        // Were the page background white as well, the check above would pass with no card drawn at
        // all.
        QVERIFY(QmlHarness::colorAt(grab, tile, 0.03, 0.97) != page);
        // The LIVE badge on the cover.
        auto* badge = QmlHarness::findItem(tile, "liveBadge");
        QVERIFY(badge);
        const QColor live = QmlHarness::colorAt(grab, badge, 0.1, 0.5);
        QVERIFY2(live.red() > 230 && live.green() < 140, qPrintable(live.name()));
    }

    void signingOutClosesTheShell()
    {
        Root r;
        QTRY_VERIFY(r.home());
        // QPointer turns null when its object is deleted, so the test can tell a destroyed screen
        // from one that is merely hidden.
        QPointer<HomeScreen> home = r.home();
        FakeWsSession* ws = r.f.service.waitForSession();
        QVERIFY(ws);
        QCOMPARE(AppContext::instance()->dmObject(), home->dm());
        QPointer<const QTimer> timer = &home->refreshTimer();
        QVERIFY(timer->isActive());
        // Attached before signing out, so that a disconnect during the waits below is recorded.
        QSignalSpy serverSaw(ws, &FakeWsSession::disconnected);

        r.f.auth()->signOut();
        QTRY_VERIFY(r.find("loginPlace"));
        QTRY_VERIFY(!home);
        // No polling here: the timer must be gone by the time the screen is.
        QVERIFY(!timer);
        QCOMPARE(AppContext::instance()->dmObject(), nullptr);
        // wait() only notices signals that arrive after it is called, so a disconnect already
        // counted has to be accepted first.
        QVERIFY(serverSaw.count() > 0 || serverSaw.wait(corvane_test::scaled(5000)));
    }
};

// The class with Q_OBJECT is defined in this source file, not in a header, so the generated moc
// code is included right after the main function.
QTEST_MAIN(TestHomeViews)
#include "test_home_views.moc"
