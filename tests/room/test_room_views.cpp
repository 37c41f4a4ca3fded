// The live room's views: they load without warnings, switch layout at 900,
// draw each kind of chat line, follow the newest line, and the two sheets
// show their state.
#include "app_fixture.h"
#include "chat_lines.h"
#include "fake_media.h"
#include "gift_panel.h"
#include "live_room.h"
#include "qml_harness.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Without video the room has no play address at all, which is what makes the view show its waiting
// placeholder. With video the address only has to be present, since the tests using it install the
// fake player.
Room sampleRoom(bool withVideo = true)
{
    Json r{{"id", "r1"}, {"title", "深夜电台 · 一起听歌"}, {"status", "live"}, {"hostId", "h1"},
           {"host", {{"nickname", "主播阿May"}}}};
    if (withVideo)
        r["playUrlFlv"] = "http://127.0.0.1:1/live/r1.flv";
    return Room::fromJson(r);
}

QQuickItem* find(QQuickItem* root, const char* name) { return QmlHarness::findItem(root, QLatin1String(name)); }

// Text items under `root` that show `text`.
QList<QQuickItem*> textsShowing(QQuickItem* root, const QString& text)
{
    QList<QQuickItem*> out;
    // The match is exact and covers `root` itself as well as types derived from the Text item. The
    // property holds the source string, so markup is compared as it was typed whether or not the
    // item would render it.
    if (root->inherits("QQuickText") && root->property("text").toString() == text)
        out << root;
    for (QQuickItem* child : root->childItems())
        out << textsShowing(child, text);
    return out;
}

QRectF sceneRect(QQuickItem* item)
{
    // Scene coordinates make items with different parents comparable, which the containment checks
    // on the gift sheet rely on.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Gift names that look like markup must show as typed.
Json giftList(int n)
{
    // Ids and names are numbered from 0 and prices rise in steps of 100 cents, so giftList(2) has
    // g0 at 100 and g1 at 200. Only the first gift has a markup name.
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json { { "id", "g" + std::to_string(i) },
            { "name", i == 0 ? "<b>玫瑰</b><img src=\"http://127.0.0.1:1/x.png\">" : "礼物" + std::to_string(i) },
            { "priceCents", 100 * (i + 1) } });
    return list;
}

// Counts through the visual tree, `root` included. For a list this gives the row items that exist
// at the moment, not the entries in its model, so a caller has to wait until the rows are created.
int countNamed(QQuickItem* root, const QString& name)
{
    int n = root->objectName() == name ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        n += countNamed(child, name);
    return n;
}

} // namespace

class TestRoomViews : public QObject {
    Q_OBJECT
private slots:
    // The first two rows sit on either side of the switch: 900 still gets the narrow layout and
    // 901 is the first desktop width.
    void liveRoomLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("900 is narrow") << 900 << false;
        QTest::newRow("901 is desktop") << 901 << true;
        QTest::newRow("phone width") << 390 << false;
    }

    void liveRoomLayouts()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        AppFixture f;
        // The fake factory keeps the last player it made, which lets the end of the test look at
        // the output that player was given.
        FakeMediaPlayerFactory* media = installFakeMedia(f.registry, &f.owner);
        // Set up before the page is created, so that warnings from loading the QML are caught
        // along with later ones.
        QmlWarningGuard guard;
        QmlHarness h(QSize(width, 760));
        QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
                                    {{"requestId", 1}, {"args", QVariantMap{{"room", QVariant::fromValue(sampleRoom())}}}});
        QVERIFY2(page, qPrintable(h.lastError()));
        page->setSize(QSizeF(width, 760));
        QVERIFY(h.show());
        QVERIFY(h.waitForFrame());
        QCOMPARE(page->property("desktop").toBool(), desktop);
        QQuickItem* chat = find(page, "chatArea");
        QVERIFY(chat);
        if (desktop) {
            // On the desktop the chat is a fixed column of 360 at the right edge, so in a window
            // 901 wide it starts at x = 541.
            QCOMPARE(chat->width(), 360.0);
            QCOMPARE(chat->x(), width - 360.0);
            QVERIFY(find(page, "desktopPlayerArea"));
        } else {
            QCOMPARE(chat->width(), double(width));
            // In the narrow layout the chat takes the full width and begins right under a 16:9
            // picture: at 900 that is y = 506.25, at 390 it is 219.375.
            QCOMPARE(chat->y(), width * 9.0 / 16.0);
            QQuickItem* player = find(page, "narrowPlayerArea");
            QVERIFY(player);
            QCOMPARE(player->width(), double(width));
        }
        // The title bar and the input bar.
        QCOMPARE(find(page, "roomTitle")->property("text").toString(), QStringLiteral("深夜电台 · 一起听歌"));
        // This test scripts no rank reply, so the pill keeps its count of 0. The next test scripts
        // one entry and waits for 1.
        QCOMPARE(find(page, "rankPillText")->property("text").toString(), QStringLiteral("贡献榜 0"));
        QVERIFY(find(page, "messageHost")->isVisible());
        // The test signs nobody in, and the buttons must be enabled all the same. The button's
        // name is the failure message, so a broken one can be told apart.
        for (const char* button : {"likeButton", "giftButton", "micButton", "rankButton", "sendButton"})
            QVERIFY2(find(page, button) && find(page, button)->isEnabled(), button);
        QCOMPARE(find(page, "chatInput")->property("placeholderText").toString(), QStringLiteral("说点什么…"));
        QVERIFY(find(page, "videoView")->isVisible());
        QVERIFY(!find(page, "waitingPlaceholder")->isVisible());
        // The player draws into the view's video output.
        QVERIFY(media->last());
        // Compares object identity: the player has to be given the very item that sits in this
        // view.
        QCOMPARE(media->last()->videoOutput.data(), static_cast<QObject*>(find(page, "videoOutput")));
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void liveRoomShowsLinesAndAnnouncements()
    {
        AppFixture f;
        installFakeMedia(f.registry, &f.owner);
        // The replies build on each other: the room names its host h1, and the following state is
        // scripted under that id. The single empty rank entry is enough to bring the pill to 1.
        f.service.setJson("GET", "/api/v1/rooms/r1/messages", Json::array({{{"kind", "chat"}, {"content", "历史"}}}));
        f.service.setJson("GET", "/api/v1/rooms/r1", Json{{"hostId", "h1"}});
        f.service.setJson("GET", "/api/v1/users/h1/following", Json{{"following", false}});
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array({Json::object()}));
        QmlWarningGuard guard;
        QmlHarness h(QSize(1200, 760));
        QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
                                    {{"args", QVariantMap{{"room", QVariant::fromValue(sampleRoom(false))}}}});
        QVERIFY2(page, qPrintable(h.lastError()));
        page->setSize(QSizeF(1200, 760));
        QVERIFY(h.show());
        // No address: the placeholder instead of the video.
        QVERIFY(find(page, "waitingPlaceholder")->isVisible());
        // Lines can only be sent once the room has opened its chat channel, so the test waits for
        // the session and then for it to be open.
        FakeWsSession* s = f.service.waitForSession();
        QVERIFY(s);
        QTRY_VERIFY(s->isOpen());
        auto* screen = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
        QVERIFY(screen);
        // History goes after whatever live lines came first; wait for it so the order below is fixed.
        QTRY_COMPARE(screen->messages()->count(), 1);
        s->sendJson(Json{{"type", "gift"}, {"user", {{"nickname", "小王"}}}, {"gift", {{"name", "火箭"}, {"count", 2}}}});
        s->sendJson(Json{{"type", "like"}, {"count", 3}});
        s->sendJson(Json{{"type", "chat"}, {"nickname", "<b>甲</b>"}, {"content", "你好 <img src=x>"}});
        s->sendJson(Json{{"type", "presence"}, {"viewerCount", 12345}});
        // One history line, the gift, the like and the chat make 4, in that order, so the chat
        // line ends up at index 3. The presence message adds no line and only updates the viewer
        // numbers.
        QTRY_COMPARE(screen->messages()->count(), 4);
        QVERIFY(h.waitForFrame());
        // The row items appear after the model has changed, hence the wait. The like is drawn as a
        // system line, and the two chat lines are the history entry and the one just sent.
        QTRY_COMPARE(countNamed(page, "giftLine"), 1);
        QCOMPARE(countNamed(page, "systemLine"), 1);
        QCOMPARE(countNamed(page, "chatLine"), 2);
        QVERIFY(find(page, "floatingGift")->isVisible());
        // The same 12345 viewers are shown in two ways: shortened to 1.2万 in the pill and in full
        // in the online text.
        QCOMPARE(find(page, "viewerPill")->property("text").toString(), QStringLiteral("1.2万"));
        QCOMPARE(find(page, "onlineText")->property("text").toString(), QStringLiteral("12345 在线"));
        // The ranking arrives through a request of its own, independent of the chat channel, so
        // this text has to be waited for.
        QTRY_COMPARE(find(page, "rankPillText")->property("text").toString(), QStringLiteral("贡献榜 1"));
        // What people write is shown as text, never as markup.
        QCOMPARE(ChatLines::richTextOf(screen->messages()->at(3)),
                 QStringLiteral("<b><font color=\"#FF4D6A\">&lt;b&gt;甲&lt;/b&gt;&nbsp;&nbsp;</font></b>你好 &lt;img src=x&gt;"));
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void chatPanelFollowsOnlyWhenTheCountChanges()
    {
        AppFixture f;
        QmlWarningGuard guard;
        QmlHarness h(QSize(360, 300));
        ChatLines lines;
        // Thirty lines are meant to be taller than the 300 pixel panel; without an overflow the
        // end and the start would be the same position and the checks would prove nothing.
        for (int i = 0; i < 30; ++i)
            lines.append(ChatMessage(QStringLiteral("line %1").arg(i), QStringLiteral("chat")));
        QQuickItem* panel = h.create(QStringLiteral("ChatPanel"), {{"lines", QVariant::fromValue(&lines)}});
        QVERIFY2(panel, qPrintable(h.lastError()));
        panel->setSize(QSizeF(360, 300));
        QVERIFY(h.show());
        auto* list = qobject_cast<QQuickItem*>(panel->property("list").value<QObject*>());
        QVERIFY(list);
        // The last line is in view when contentY equals originY plus contentHeight minus the
        // view's height: with an origin of 0, 900 of content and a height of 300 that is 600.
        // originY belongs in the sum because a ListView may move its origin as rows are created.
        // Less than one pixel off counts as the end.
        const auto atEnd = [list] {
            const double end = list->property("contentHeight").toDouble() + list->property("originY").toDouble() -
                               list->height();
            return qAbs(list->property("contentY").toDouble() - end) < 1.0;
        };
        lines.render();
        QTRY_VERIFY(atEnd());
        // An animation still running would overwrite the position set next, and the reader would
        // seem to have been moved by the later change.
        QTest::qWait(300); // the scroll animation has ended

        // The reader scrolls up; a change that keeps the count (one in, one
        // out at the limit) leaves them there.
        list->setProperty("contentY", list->property("originY"));
        // The position is read back from the list instead of being assumed, so the comparison
        // below is against where the list really stands.
        const double readerAt = list->property("contentY").toDouble();
        lines.append(ChatMessage(QStringLiteral("new"), QStringLiteral("chat")));
        // One line is added and one removed before render() is called, so the count is back at 30
        // when the panel is updated.
        lines.removeFirst();
        lines.render();
        QVERIFY(h.waitForFrame());
        // Nothing is supposed to happen, so there is no condition to wait for. A shorter pause
        // could miss a scroll that had only just begun.
        QTest::qWait(300); // longer than the scroll animation
        QCOMPARE(list->property("contentY").toDouble(), readerAt);

        // A new line (the count changes) brings the newest into view.
        lines.append(ChatMessage(QStringLiteral("newest"), QStringLiteral("chat")));
        lines.render();
        // The count is now 31, and the panel has to leave the reader's position and scroll down to
        // the end.
        QTRY_VERIFY(atEnd());
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void chatPanelEmptyText()
    {
        AppFixture f;
        QmlHarness h(QSize(360, 300));
        ChatLines lines;
        QQuickItem* panel = h.create(QStringLiteral("ChatPanel"), {{"lines", QVariant::fromValue(&lines)}});
        QVERIFY(panel);
        QVERIFY(h.show());
        // The hint shows as soon as the panel has no lines. A like is enough to hide it, because
        // system lines count like any others.
        QVERIFY(find(panel, "chatEmpty")->isVisible());
        lines.append(ChatMessage(QStringLiteral("点赞 +3"), QStringLiteral("like")));
        lines.render();
        QTRY_VERIFY(!find(panel, "chatEmpty")->isVisible());
    }

    void chatLineTexts()
    {
        // The gift has a sender and a count but no name, so only the name falls back to 礼物. The
        // bare gift message below also lacks the other two and reads as one gift from 游客.
        const ChatMessage gift(QString(), QStringLiteral("gift"), QStringLiteral("甲"), std::nullopt, 5);
        QCOMPARE(ChatLines::giftTextOf(gift), QStringLiteral("甲 送出 礼物 ×5"));
        QCOMPARE(ChatLines::giftTextOf(ChatMessage(QString(), QStringLiteral("gift"))), QStringLiteral("游客 送出 礼物 ×1"));
        QCOMPARE(ChatLines::kindOf(ChatMessage(QStringLiteral("点赞 +3"), QStringLiteral("like"))), QStringLiteral("system"));
        // A kind with no line style of its own falls back to a chat line instead of being dropped
        // or failing.
        QCOMPARE(ChatLines::kindOf(ChatMessage(QString(), QStringLiteral("mic_update"))), QStringLiteral("chat"));
        ChatLines lines;
        lines.append(ChatMessage(QString(), QStringLiteral("chat")));
        // The two trailing spaces are part of the label and separate the sender from the text that
        // follows on the same line.
        QCOMPARE(lines.data(lines.index(0), ChatLines::SenderLabelRole).toString(), QStringLiteral("游客  "));
    }

    void giftPanelView()
    {
        AppFixture f;
        f.signIn(Json{{"id", "u1"}, {"balanceCents", 12345}});
        f.service.setJson("GET", "/api/v1/gift-categories", Json::array({"全部", "热门"}));
        // One gift is priced in cents and the other in star coins, so both price fields of the
        // service are present in the list.
        f.service.setJson("GET", "/api/v1/gifts",
                          Json::array({{{"id", "g1"}, {"name", "玫瑰"}, {"priceCents", 520}},
                                       {{"id", "g2"}, {"name", "火箭"}, {"priceStarCoins", 1200}}}));
        QmlWarningGuard guard;
        QmlHarness h(QSize(480, 600));
        QQuickItem* view = h.create(QStringLiteral("GiftPanelView"), {{"args", QVariantMap{{"roomId", "r1"}}}});
        QVERIFY2(view, qPrintable(h.lastError()));
        view->setWidth(480);
        QVERIFY(h.show());
        // The grid may not exist during the first polls, so its presence is tested before its
        // visibility.
        QTRY_VERIFY(find(view, "giftGrid") && find(view, "giftGrid")->isVisible());
        QVERIFY(find(view, "categoryRow")->isVisible());
        // The first gift is selected from the start with a count of 1. Its 520 cents appear as 52
        // because ten cents make one coin.
        QTRY_COMPARE(find(view, "sendButton")->property("label").toString(), QStringLiteral("赠送  💎52"));
        QVERIFY(find(view, "sendButton")->property("active").toBool());
        // This is the share of the window height the sheet may take; the window size test below
        // checks that the host keeps to it.
        QCOMPARE(view->property("maxHeightRatio").toDouble(), 0.62);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void giftPanelShowsServiceTextsPlain()
    {
        AppFixture f;
        f.signIn(Json { { "id", "u1" }, { "balanceCents", 12345 } });
        f.service.setJson("GET", "/api/v1/gift-categories", Json::array({ "全部", "<i>热门</i>" }));
        f.service.setJson("GET", "/api/v1/gifts", giftList(2));
        QmlWarningGuard guard;
        QmlHarness h(QSize(480, 600));
        QQuickItem* view
            = h.create(QStringLiteral("GiftPanelView"), { { "args", QVariantMap { { "roomId", "r1" } } } });
        QVERIFY2(view, qPrintable(h.lastError()));
        view->setWidth(480);
        QVERIFY(h.show());
        QTRY_VERIFY(find(view, "giftGrid") && find(view, "giftGrid")->isVisible());
        QVERIFY(h.waitForFrame());
        // The texts come from different places: a gift name and a category name with markup, a
        // plain number, and the balance, where 12345 cents read ¥123.45.
        for (const QString& shown : { QString::fromStdString(giftList(1)[0]["name"].get<std::string>()),
                 QStringLiteral("<i>热门</i>"), QStringLiteral("10"), QStringLiteral("¥123.45") }) {
            // Finding the string is not enough, because an item that renders markup holds the same
            // source text. Each match must therefore also have the plain text format, and at least
            // one match is required so that the loop cannot pass on nothing.
            const QList<QQuickItem*> texts = textsShowing(view, shown);
            QVERIFY2(!texts.isEmpty(), qPrintable(shown));
            for (QQuickItem* t : texts)
                QVERIFY2(t->property("textFormat").toInt() == Qt::PlainText, qPrintable(shown));
        }
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The windows range from a narrow portrait one to a large desktop, as both the column count
    // and the height left for the grid depend on the size.
    void giftPanelSendsAtEveryWindowSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("420x700") << QSize(420, 700);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1440x900") << QSize(1440, 900);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }

    // The sheet as the root window hosts it: whatever the window size, the
    // count chips and the send button are inside the sheet and the window
    // and answer clicks; the gifts scroll instead of pushing them out.
    void giftPanelSendsAtEveryWindowSize()
    {
        QFETCH(QSize, window);
        AppFixture f;
        f.signIn(Json { { "id", "u1" }, { "balanceCents", 12345 } });
        f.service.setJson("GET", "/api/v1/gift-categories", Json::array({ "全部", "热门", "豪华" }));
        f.service.setJson("GET", "/api/v1/gifts", giftList(60));
        QmlWarningGuard guard;
        QmlHarness h(window);
        // The panel is loaded through its host and view URL instead of being created directly,
        // because the host is what limits the sheet's size.
        QQuickItem* host = h.create(QStringLiteral("SheetHost"),
            { { "url", f.app->context()->viewUrl("GiftPanel") }, { "args", QVariantMap { { "roomId", "r1" } } },
                { "requestId", 1 } });
        QVERIFY2(host, qPrintable(h.lastError()));
        QVERIFY(h.show());
        QQuickItem* view = nullptr;
        // The view turns up only after the host's loader has finished. The assignment inside the
        // condition is deliberate and leaves the found item in `view` for the rest of the test.
        QTRY_VERIFY((view = find(host, "giftPanelView")));
        auto* panel = qobject_cast<GiftPanel*>(view->property("screen").value<QObject*>());
        QVERIFY(panel);
        // Gifts and categories both have to be in before anything is measured, since the category
        // row takes height away from the grid. The frame awaited afterwards gives the layout time
        // to settle.
        QTRY_VERIFY(!panel->loading() && panel->gifts().size() == 60 && panel->showsCategories());
        QVERIFY(h.waitForFrame());

        // The view fills the loader that fills the sheet.
        QQuickItem* sheet = view->parentItem()->parentItem();
        const QRectF sheetRect = sceneRect(sheet);
        const QRectF windowRect(QPointF(0, 0), QSizeF(window));
        QVERIFY(windowRect.contains(sheetRect));
        // In a window 700 high the sheet may be at most 434 tall; the extra half pixel allows for
        // rounding.
        QVERIFY(sheetRect.height() <= window.height() * 0.62 + 0.5);

        QQuickItem* grid = find(view, "giftGrid");
        // The spy is in place before the first click, so the size of 1 expected later also proves
        // that none of the count chips opened a dialog.
        QSignalSpy dialogs(f.navigator(), &Navigator::dialogRequested);
        for (int count : GiftPanel::counts()) {
            QQuickItem* chip = find(view, qPrintable(QStringLiteral("count%1").arg(count)));
            QVERIFY(chip && chip->isVisible());
            QVERIFY2(sheetRect.contains(sceneRect(chip)), qPrintable(QString::number(count)));
            QVERIFY2(windowRect.contains(sceneRect(chip)), qPrintable(QString::number(count)));
            // The chips must start below the grid's lower edge. Sixty gifts would otherwise be
            // able to run underneath them and take their clicks.
            QVERIFY(sceneRect(chip).top() >= sceneRect(grid).bottom());
            h.click(chip);
            // Reading the count back from the panel shows that the click reached this chip and was
            // not swallowed by an item lying over it.
            QCOMPARE(panel->count(), count);
        }
        QQuickItem* send = find(view, "sendButton");
        QVERIFY(send && send->isVisible());
        QVERIFY(sheetRect.contains(sceneRect(send)));
        QVERIFY(windowRect.contains(sceneRect(send)));
        h.click(send);
        QTRY_COMPARE(dialogs.size(), 1); // the rules come first
        QCOMPARE(f.dialogs.last().title, GiftPanel::rulesTitle());
        // The panel stays busy until the dialog is answered. Result 0 ends this attempt, which is
        // why the panel is waited for before the grid is measured.
        f.navigator()->finish(f.dialogs.last().id, 0);
        QTRY_VERIFY(!panel->busy());

        // Tiles stay tile-sized: more columns on a wider sheet, and the grid
        // scrolls with at least one whole row in view.
        const double cellWidth = grid->property("cellWidth").toDouble();
        const double cellHeight = grid->property("cellHeight").toDouble();
        // The bounds hold for every window in the table, so a wider sheet has to add columns and
        // cannot stretch its tiles beyond 115.
        QVERIFY2(cellWidth >= 80 && cellWidth <= 115, qPrintable(QString::number(cellWidth)));
        QVERIFY(grid->height() >= cellHeight);
        // With 60 gifts the content must be taller than the grid. Equal heights would mean that
        // the grid had grown to fit them all instead of scrolling.
        QVERIFY(grid->property("contentHeight").toDouble() > grid->height());
        QVERIFY(sheetRect.contains(sceneRect(grid)));

        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // While a send is under way the tiles and chips take no clicks.
    void giftPanelLocksWhileSending()
    {
        AppFixture f;
        f.signIn(Json { { "id", "u1" }, { "balanceCents", 12345 } });
        f.service.setJson("GET", "/api/v1/gift-categories", Json::array());
        f.service.setJson("GET", "/api/v1/gifts", giftList(3));
        QmlWarningGuard guard;
        QmlHarness h(QSize(480, 800));
        QQuickItem* view
            = h.create(QStringLiteral("GiftPanelView"), { { "args", QVariantMap { { "roomId", "r1" } } } });
        QVERIFY2(view, qPrintable(h.lastError()));
        view->setWidth(480);
        QVERIFY(h.show());
        auto* panel = qobject_cast<GiftPanel*>(view->property("screen").value<QObject*>());
        // The third tile is the last one of this list and the one clicked below, so it has to
        // exist before the send begins.
        QTRY_VERIFY(!panel->loading() && find(view, "giftTile2"));
        QVERIFY(h.waitForFrame());
        h.click(find(view, "sendButton")); // the rules dialog stays open
        // The dialog is left unanswered on purpose: the panel counts as busy while it waits, which
        // holds the locked state for as long as the checks need.
        QTRY_VERIFY(panel->busy());
        QVERIFY(!find(view, "giftTile2")->isEnabled());
        QVERIFY(!find(view, "count99")->isEnabled());
        // Both clicks aim at choices other than the current ones, so if either got through, the
        // index would move from 0 to 2 or the count from 1 to 99.
        h.click(find(view, "giftTile2"));
        h.click(find(view, "count99"));
        QCOMPARE(panel->selectedIndex(), 0);
        QCOMPARE(panel->count(), 1);
        // Answering the dialog with 0 ends the send, and the tiles and chips have to become usable
        // again without the panel being reopened.
        f.navigator()->finish(f.dialogs.last().id, 0);
        QTRY_VERIFY(find(view, "giftTile2")->isEnabled());
        QVERIFY(find(view, "count99")->isEnabled());
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void rankSheetView()
    {
        AppFixture f;
        // An empty list is a successful answer, so the sheet has to show its invitation text with
        // the spinner gone.
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array());
        QmlWarningGuard guard;
        QmlHarness h(QSize(480, 600));
        QQuickItem* view = h.create(QStringLiteral("RoomRankSheetView"), {{"args", QVariantMap{{"roomId", "r1"}}}});
        QVERIFY2(view, qPrintable(h.lastError()));
        view->setSize(QSizeF(480, 400));
        QVERIFY(h.show());
        // The lookup goes through the sheet's own status item first, so that a status text of the
        // same name elsewhere in the view could not be picked up.
        QTRY_VERIFY(find(find(view, "rankStatus"), "statusEmptyText")->isVisible());
        QCOMPARE(find(find(view, "rankStatus"), "statusEmptyText")->property("text").toString(),
                 QStringLiteral("本场还没有人送礼，快来抢占榜一"));
        QVERIFY(!find(find(view, "rankStatus"), "statusSpinner")->isVisible());
        // The rank sheet may take more of the window than the gift panel, 0.72 of its height
        // against 0.62.
        QCOMPARE(view->property("maxHeightRatio").toDouble(), 0.72);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }
};

QTEST_MAIN(TestRoomViews)
#include "test_room_views.moc"
