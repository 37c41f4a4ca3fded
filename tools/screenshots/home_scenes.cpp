// Scenes of the home shell: the feed with rooms (covers and none, live and
// not live, a cover that fails to load), the feed with no rooms, and a tab
// whose screen is not there yet.
#include "home.h"
#include "home_feed.h"
#include "scene.h"

using screenshots::Scene;

namespace {

// A signed-in session with the service answering the shell and the feed.
void signedIn(Scene& s, const Json& rooms, int notifications, int messages)
{
    s.app().signIn(Json { { "id", "u1" }, { "nickname", "星河" } });
    s.service().onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", notifications } });
    s.service().onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", messages } });
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms"), rooms);
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/categories"),
        Json::parse(R"([{"name":"聊天","count":12},{"name":"游戏","count":8},{"name":"户外","count":3},{"name":"音乐"}])"));
    s.service().on("GET", QStringLiteral("/uploads/cover-night.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(360, 440), QColor(0x3A, 0x1C, 0x71), QColor(0xFF, 0xAF, 0x7B)),
            "image/png"));
    s.service().on("GET", QStringLiteral("/uploads/cover-piano.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(360, 440), QColor(0x0F, 0x9B, 0x8E), QColor(0x1E, 0x3C, 0x72)),
            "image/png"));
}

// Main.qml on the home place, once the feed's first load has ended.
bool showFeed(Scene& s)
{
    if (!s.showMain())
        return false;
    const bool loaded = s.waitUntil([&] {
        auto* feed = s.root()->findChild<HomeFeed*>();
        return feed && !feed->loading();
    });
    if (!loaded)
        s.fail(QStringLiteral("the home feed did not load"));
    return loaded;
}

const char* someRooms = R"({"items":[
  {"id":"r1","title":"深夜电台 · 陪你聊到天亮","status":"live","viewerCount":12345,"category":"聊天",
   "coverUrl":"/uploads/cover-night.png","host":{"nickname":"小鹿"}},
  {"id":"r2","title":"周末露营 Vlog","status":"offline","viewerCount":86,"category":"户外","host":{"nickname":"山野"}},
  {"id":"r3","title":"王者上分，冲冲冲！带粉丝一起打排位赛","status":"live","viewerCount":987654,"category":"游戏"},
  {"id":"r4","title":"钢琴即兴","status":"offline","viewerCount":0,"category":"音乐",
   "coverUrl":"/uploads/cover-piano.png","host":{"nickname":"Moonlight 月光"}},
  {"id":"r5","title":"封面加载失败的房间","status":"live","viewerCount":9999,"coverUrl":"/uploads/missing.png",
   "host":{"nickname":"测试"}},
  {"id":"r6","title":"午后茶话会","status":"live","viewerCount":10000,"category":"聊天","host":{"nickname":"阿茶"}}
]})";

} // namespace

CORVANE_SCENE("home-feed", [](Scene& s) {
    signedIn(s, Json::parse(someRooms), 3, 120);
    if (showFeed(s) && !s.waitUntil([&] { return s.root()->findChild<HomeScreen*>()->unreadTotal() == 123; }))
        s.fail(QStringLiteral("the unread badge did not refresh"));
});

CORVANE_SCENE("home-feed-end", [](Scene& s) {
    // The same feed at a narrower window, scrolled to its end: the last tiles
    // clear the bar and the go-live button.
    s.resize(QSize(1000, 760));
    signedIn(s, Json::parse(someRooms), 0, 5);
    if (!showFeed(s))
        return;
    QQuickItem* scroller = s.find(QStringLiteral("feedScroller"));
    s.settle();
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
});

CORVANE_SCENE("home-empty", [](Scene& s) {
    signedIn(s, Json { { "items", Json::array() } }, 0, 0);
    showFeed(s);
});

CORVANE_SCENE("home-tab-placeholder", [](Scene& s) {
    // "消息" before its screen exists.
    signedIn(s, Json::parse(someRooms), 0, 12);
    if (showFeed(s))
        s.root()->findChild<HomeScreen*>()->_switchTab(3);
});
