// Scenes of the live room: both layouts with a real video picture and chat
// lines of every kind, the gift panel at three window sizes and with its
// reminder dialog, and the rank sheet.
#include "scene.h"

#include "gift_panel.h"
#include "live_flv_source.h"
#include "live_room.h"
#include "media_player_plugin.h"
#include "plugin_registry.h"

#include <QCoroTask>

using screenshots::Scene;

namespace {

// One live source for the whole run (a fresh encoder per viewer).
LiveFlvSource& source()
{
    // Built on the first call and kept until the program ends. roomJson asks for its address each
    // time, even for the scene that then removes it.
    static LiveFlvSource live(QSize(640, 360));
    return live;
}

// The id "r-1024" ties the scene together: the scripted paths, the search for the chat session and
// the sheets' roomId arguments all repeat it.
Json roomJson()
{
    return Json{{"id", "r-1024"},
                {"title", "深夜电台 · 一起听歌聊聊天"},
                {"status", "live"},
                {"category", "音乐"},
                {"hostId", "h1"},
                {"host", {{"nickname", "主播阿May"}}},
                {"playUrlFlv", ss(source().url())}};
}

// A signed-in viewer in front of the room, with history, the real player and
// a few live lines of every kind. False (and the scene failed) when it does
// not get there.
bool openRoom(Scene& s, bool withVideo = true)
{
    AppFixture& app = s.app();
    // Parented to app.owner, so it goes away with the fixture and needs no delete here. The video
    // plugin is registered before any view is shown, so it is in place when the room asks for a
    // player.
    auto* media = new QObject(&app.owner);
    registerMediaPlayerVideoPlugin(app.registry.registrarForPlugin(PluginNames::mediaPlayerVideo), media);
    app.signIn(Json{{"id", "u7"}, {"nickname", "小鹿"}, {"balanceCents", 128800}, {"starCoinBalance", 320}});
    FakeService& svc = s.service();
    // The home shell underneath the page.
    svc.setJson("GET", "/api/v1/rooms", Json{{"items", Json::array()}, {"total", 0}});
    svc.setJson("GET", "/api/v1/rooms/categories", Json::array());
    svc.setJson("GET", "/api/v1/notifications/unread-count", Json{{"count", 0}});
    svc.setJson("GET", "/api/v1/messages/unread-count", Json{{"count", 0}});
    svc.setJson("GET", "/api/v1/messages/conversations", Json::array());
    svc.setJson("GET", "/api/v1/notifications", Json::array());
    // Three lines of history, one of each kind. The wait for the chat to start counts on these
    // three.
    svc.setJson("GET", "/api/v1/rooms/r-1024/messages",
                Json::array({{{"kind", "system"}, {"content", "欢迎来到直播间，请文明发言"}},
                             {{"kind", "chat"}, {"nickname", "夜猫子"}, {"content", "来了来了"}},
                             {{"kind", "gift"}, {"nickname", "老王"}, {"gift_count", 3}}}));
    svc.setJson("GET", "/api/v1/rooms/r-1024", Json{{"hostId", "h1"}});
    svc.setJson("GET", "/api/v1/users/h1/following", Json{{"following", false}});
    // Four rows, matched by the rankCount() test below. The third has no nickname, to show how
    // such a row is drawn, and the second is the signed-in user u7.
    svc.setJson("GET", "/api/v1/rooms/r-1024/rank",
                Json::array({{{"rank", 1}, {"userId", "u2"}, {"nickname", "老王"}, {"starCoins", 52000}},
                             {{"rank", 2}, {"userId", "u7"}, {"nickname", "小鹿"}, {"starCoins", 1880}},
                             {{"rank", 3}, {"userId", "u3"}, {"starCoins", 660}},
                             {{"rank", 4}, {"userId", "u4"}, {"nickname", "夜猫子"}, {"starCoins", 52}}}));
    if (!s.showMain())
        return false;
    // The page is opened only after the session restore has ended, so that it goes on top of a
    // router that has already settled.
    if (!s.waitUntil([&] { return !app.auth()->loading(); })) {
        s.fail(QStringLiteral("the session restore did not finish"));
        return false;
    }
    // Without a play address the room has no stream to open, which gives the waiting picture. The
    // check for a video frame at the end is skipped in that case.
    Json room = roomJson();
    if (!withVideo)
        room.erase("playUrlFlv");
    QVariantMap args{{"room", QVariant::fromValue(Room::fromJson(room))}};
    // The result is not awaited, since the page is meant to stay open. The view is found by its
    // object name instead.
    auto page = app.navigator()->openPage(QStringLiteral("LiveRoomScreen"), args);
    Q_UNUSED(page);
    QQuickItem* view = nullptr;
    if (!s.waitUntil([&] { return (view = s.find(QStringLiteral("liveRoomPage"))) != nullptr; })) {
        s.fail(QStringLiteral("the live room did not open"));
        return false;
    }
    auto* screen = qobject_cast<LiveRoomScreen*>(view->property("screen").value<QObject*>());
    // The room's channel (the home shell keeps its own direct-message one).
    FakeWsSession* ws = nullptr;
    // Several sessions can be open at once, so the room's own is picked by the roomId in its
    // query. Entries may be null and are skipped. The result of the wait is not used here because
    // ws is tested next.
    s.waitUntil([&] {
        for (const auto& session : svc.sessions())
            if (session && session->query().queryItemValue(QStringLiteral("roomId")) == QLatin1String("r-1024"))
                ws = session;
        return ws != nullptr;
    });
    // The null tests come first, as the condition uses both pointers. The session must be open and
    // the history in place before anything is sent, so that the live lines follow the three old
    // ones.
    if (!screen || !ws || !s.waitUntil([&] { return ws->isOpen() && screen->messages()->count() >= 3; })) {
        s.fail(QStringLiteral("the room's chat did not start"));
        return false;
    }
    // The messages use both shapes of sender, a nested user object and a plain nickname, so both
    // ways of reading a name are exercised.
    ws->sendJson(Json{{"type", "presence"}, {"viewerCount", 12860}});
    ws->sendJson(Json{{"type", "chat"}, {"user", {{"nickname", "星河"}}}, {"content", "这首歌好好听！求歌名"}});
    ws->sendJson(Json{{"type", "like"}, {"count", 3}});
    ws->sendJson(Json{{"type", "chat"}, {"nickname", "阿杰"}, {"content", "主播晚上好 👋"}});
    ws->sendJson(Json{{"type", "gift"}, {"user", {{"nickname", "星河"}}}, {"gift", {{"name", "火箭"}, {"count", 2}}}});
    screen->setFloatingGiftMs(600000); // keep the announcement for the picture
    // History supplies three lines, so at least four more must have come in to reach 7. The rank
    // count has to equal the four scripted rows, so adding a row there means changing the number
    // here.
    if (!s.waitUntil([&] { return screen->messages()->count() >= 7 && screen->rankCount() == 4; })) {
        s.fail(QStringLiteral("the live lines did not arrive (%1 lines, rank %2)")
                   .arg(screen->messages()->count())
                   .arg(screen->rankCount()));
        return false;
    }
    // Decoding a first picture takes longer than a scripted answer, hence 15 seconds in place of
    // the default 5. The player is tested first because it may not exist yet.
    if (withVideo && !s.waitUntil([&] { return screen->player() && screen->player()->hasVideoFrame(); }, 15000)) {
        s.fail(QStringLiteral("no video picture"));
        return false;
    }
    return true;
}

} // namespace

// The window is resized before the room opens, so the layout is chosen for the final size from the
// start. A failure is recorded inside openRoom, so its result is not needed.
CORVANE_SCENE("live-room-desktop", [](Scene& s) {
    s.resize(QSize(1280, 800));
    openRoom(s);
});

CORVANE_SCENE("live-room-narrow", [](Scene& s) {
    s.resize(QSize(430, 860));
    openRoom(s);
});

CORVANE_SCENE("live-room-waiting", [](Scene& s) {
    s.resize(QSize(1280, 800));
    openRoom(s, false);
});

namespace {

// The gift sheet over the room with a dozen gifts (more than fit without
// scrolling on a small window). Null (and the scene failed) when it does not
// open or load.
GiftPanel* openGiftPanel(Scene& s)
{
    FakeService& svc = s.service();
    svc.setJson("GET", "/api/v1/gift-categories", Json::array({"全部", "热门", "豪华", "趣味"}));
    // The panel's wait expects exactly these 12 gifts, so the two must change together. The last
    // one has a long name and the highest price, to test how much text a tile can hold.
    svc.setJson("GET", "/api/v1/gifts",
        Json::array({ { { "id", "g1" }, { "name", "小心心" }, { "priceCents", 10 } },
            { { "id", "g2" }, { "name", "玫瑰" }, { "priceCents", 520 } },
            { { "id", "g3" }, { "name", "棒棒糖" }, { "priceCents", 1000 } },
            { { "id", "g4" }, { "name", "告白气球" }, { "priceCents", 5200 } },
            { { "id", "g5" }, { "name", "火箭" }, { "priceCents", 50000 } },
            { { "id", "g6" }, { "name", "跑车" }, { "priceCents", 100000 } },
            { { "id", "g7" }, { "name", "小星星" }, { "priceCents", 100 } },
            { { "id", "g8" }, { "name", "甜甜圈" }, { "priceCents", 660 } },
            { { "id", "g9" }, { "name", "麦克风" }, { "priceCents", 1880 } },
            { { "id", "g10" }, { "name", "摩天轮" }, { "priceCents", 13140 } },
            { { "id", "g11" }, { "name", "城堡" }, { "priceCents", 200000 } },
            { { "id", "g12" }, { "name", "超级无敌豪华游轮" }, { "priceCents", 520000 } } }));
    auto sheet = s.app().navigator()->openSheet(QStringLiteral("GiftPanel"), { { "roomId", "r-1024" } });
    Q_UNUSED(sheet);
    QQuickItem* view = nullptr;
    if (!s.waitUntil([&] { return (view = s.find(QStringLiteral("giftPanelView"))) != nullptr; })) {
        s.fail(QStringLiteral("the gift panel did not open"));
        return nullptr;
    }
    auto* panel = qobject_cast<GiftPanel*>(view->property("screen").value<QObject*>());
    // The count is tested along with loading(), because a panel that has not begun to load could
    // also report that it is not loading.
    if (!panel || !s.waitUntil([&] { return !panel->loading() && panel->gifts().size() == 12; })) {
        s.fail(QStringLiteral("the gifts did not load"));
        return nullptr;
    }
    return panel;
}

// The sheet at rest: a gift and a count picked, ready to send.
void giftPanelScene(Scene& s, QSize window)
{
    s.resize(window);
    if (!openRoom(s))
        return;
    GiftPanel* panel = openGiftPanel(s);
    if (!panel)
        return;
    panel->_pickCategory(QStringLiteral("热门"));
    // Picking a category loads the gifts again. The gift is picked by position, so the scene waits
    // until the new list is there and the position cannot refer to one about to be replaced.
    if (!s.waitUntil([&] { return !panel->loading(); })) {
        s.fail(QStringLiteral("the category did not load"));
        return;
    }
    panel->_pickGift(1);
    panel->_pickCount(10);
}

} // namespace

CORVANE_SCENE("gift-panel-narrow", [](Scene& s) { giftPanelScene(s, QSize(420, 800)); });
CORVANE_SCENE("gift-panel-desktop", [](Scene& s) { giftPanelScene(s, QSize(1280, 800)); });
CORVANE_SCENE("gift-panel-wide", [](Scene& s) { giftPanelScene(s, QSize(1920, 1080)); });

CORVANE_SCENE("gift-panel-reminder", [](Scene& s) {
    s.resize(QSize(1280, 800));
    if (!openRoom(s))
        return;
    FakeService& svc = s.service();
    // The answer itself demands the confirmation, so the reminder does not depend on any sum made
    // here. The figures still fit the picture: the 火箭 gift at 50000 cents is above the threshold
    // of 30000.
    svc.setJson("POST", "/api/v1/gifts/precheck",
        Json { { "needConfirm", true }, { "amountStarCoins", 5000 }, { "balanceStarCoins", 320 },
            { "balanceCents", 128800 }, { "remindThresholdCents", 30000 } });
    AppFixture& app = s.app();
    GiftPanel* panel = openGiftPanel(s);
    if (!panel)
        return;
    panel->_pickGift(4);
    panel->_pickCount(1);
    // Taken before sending, so the dialogs that follow are recognised by growth in the count,
    // whatever was in the list already.
    const int before = int(app.dialogs.size());
    panel->_send();
    // Agree to the rules; the reminder stays open for the picture.
    if (!s.waitUntil([&] { return app.dialogs.size() > before; })) {
        s.fail(QStringLiteral("no rules dialog"));
        return;
    }
    // Finishing with result 1 stands for agreeing, which lets the send go on to the precheck and
    // so to the reminder.
    app.navigator()->finish(app.dialogs.last().id, 1);
    // Closed dialogs are expected to stay in the list: starting from 0, the rules make it 1 and
    // the reminder 2, which is more than before + 1. The count is needed as well as the text item,
    // since the rules dialog may have one of the same name.
    if (!s.waitUntil([&] { return app.dialogs.size() > before + 1 && s.find(QStringLiteral("dialogText")); }))
        s.fail(QStringLiteral("no reminder dialog"));
});

CORVANE_SCENE("rank-sheet", [](Scene& s) {
    s.resize(QSize(1280, 800));
    if (!openRoom(s))
        return;
    auto sheet = s.app().navigator()->openSheet(QStringLiteral("RoomRankSheet"), {{"roomId", "r-1024"}});
    Q_UNUSED(sheet);
    // The rows item can exist while it is still hidden, so finding it is not enough. isVisible()
    // also takes the parents into account, so it is true only when the rows can really be seen.
    if (!s.waitUntil([&] {
            QQuickItem* rows = s.find(QStringLiteral("rankRows"));
            return rows && rows->isVisible();
        }))
        s.fail(QStringLiteral("the rank sheet did not fill"));
});
