// Scenes of the discover page (histories, keywords and hot rooms; results;
// nothing found) and of the 朋友 tab (live and offline hosts; nobody), with a
// narrow and a wide window.
#include "discover.h"
#include "friends.h"
#include "home.h"
#include "local_store.h"
#include "scene.h"

using screenshots::Scene;

namespace {

// Two chains build these scenes on one set of scripted replies. showDiscover() fills the local
// histories if asked, starts the client and opens the discover page, on which searchFor() can then
// run a search; showFriends() adds the followed hosts and switches the home shell to tab 1. Both
// call scriptService() before showMain(), so the replies stand ready when the client first asks.
// hotRooms() feeds the service, the watch history and the friends' rooms, and the last two pick
// from it by index, so its order matters.
Json roomJson(const char* id, const char* title, const char* category, const char* host, qint64 viewers,
    const char* cover = nullptr)
{
    Json r { { "id", id }, { "title", title }, { "category", category }, { "status", "live" },
        { "viewerCount", viewers }, { "hostNickname", host } };
    // With no cover the field is left out, so the client meets a missing value and not an empty
    // one.
    if (cover)
        r["coverUrl"] = cover;
    return r;
}

Json hotRooms()
{
    return Json::array({ roomJson("r1", "深夜钢琴电台", "音乐", "小鹿", 12800, "/uploads/c1.png"),
        roomJson("r2", "王者上分冲刺", "游戏", "阿茶", 56300),
        roomJson("r3", "山间露营实拍", "户外", "Moonlight 月光", 3400, "/uploads/c2.png"),
        roomJson("r4", "今晚聊聊电影", "聊天", "风", 980), roomJson("r5", "街头美食探店", "美食", "雨", 21000),
        roomJson("r6", "吉他弹唱点歌", "音乐", "星河", 4300) });
}

void scriptService(Scene& s)
{
    s.app().signIn(Json { { "id", "me" }, { "nickname", "星河" }, { "role", "user" } });
    FakeService& f = s.service();
    f.onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 0 } });
    f.onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 0 } });
    f.onJson("GET", QStringLiteral("/api/v1/rooms/categories"),
        Json::array({ Json { { "name", "音乐" } }, Json { { "name", "游戏" } }, Json { { "name", "户外" } },
            Json { { "name", "聊天" } }, Json { { "name", "舞蹈" } }, Json { { "name", "知识" } } }));
    // One path serves both the hot rooms and the search, told apart by the keyword: none gives the
    // six hot rooms, "钢琴" gives three hits, and another word, such as "潜水艇", gives an empty list.
    f.onCall("GET", QStringLiteral("/api/v1/rooms"), [](const FakeRequest& r) {
        const QString keyword = r.queryValue("keyword");
        if (keyword.isEmpty())
            return FakeReply::json(Json { { "items", hotRooms() } });
        // The third hit carries markup in its title and host name, to show how the page draws such
        // text.
        if (keyword == QStringLiteral("钢琴"))
            return FakeReply::json(Json { { "items",
                Json::array({ roomJson("r1", "深夜钢琴电台", "音乐", "小鹿", 12800, "/uploads/c1.png"),
                    roomJson("r7", "钢琴入门第 3 课", "知识", "老周", 760),
                    roomJson("r8", "<img src=x> 钢琴即兴", "音乐", "<b>夜</b>", 45) }) } });
        return FakeReply::json(Json { { "items", Json::array() } });
    });
    f.on("GET", QStringLiteral("/uploads/c1.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(400, 300), QColor(0x7B, 0x61, 0xFF), QColor(0xFF, 0x9A, 0xB0)),
            "image/png"));
    f.on("GET", QStringLiteral("/uploads/c2.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(400, 300), QColor(0x20, 0xC9, 0x97), QColor(0xFF, 0xE0, 0x8A)),
            "image/png"));
}

void fillHistories()
{
    Json rooms = hotRooms();
    // Oldest first, so the first room heads the row.
    for (int i = 3; i >= 0; --i) {
        // i runs 3, 2, 1, 0, so r4 is stored first and r1 last; r5 and r6 stay out of the history.
        // Index 2 is r3, whose category is 户外.
        Room room = Room::fromJson(rooms.at(std::size_t(i)));
        if (i == 2)
            room.hostNickname.reset(); // shows its category
        LocalStore::addWatch(room);
    }
    for (const char* word : { "露营", "王者荣耀", "钢琴" })
        LocalStore::addSearch(QString::fromUtf8(word));
}

// The home shell, then the discover page opened from its search button.
DiscoverScreen* showDiscover(Scene& s, QSize size, bool histories)
{
    s.resize(size);
    scriptService(s);
    if (histories)
        fillHistories();
    if (!s.showMain() || !s.waitUntil([&] { return s.root()->findChild<HomeScreen*>() != nullptr; })) {
        s.fail(QStringLiteral("no home shell"));
        return nullptr;
    }
    // forHistory is the opposite of histories: the scenes that fill nothing pass true.
    s.app().navigator()->openPage(QStringLiteral("DiscoverScreen"), { { "forHistory", !histories } });
    DiscoverScreen* d = nullptr;
    // The assignment comes first, so loading() is asked only of a page that was found.
    if (!s.waitUntil([&] { return (d = s.root()->findChild<DiscoverScreen*>()) && !d->loading(); })) {
        s.fail(QStringLiteral("the discover page did not load"));
        return nullptr;
    }
    return d;
}

void searchFor(Scene& s, DiscoverScreen* d, const QString& word)
{
    // showDiscover() has already reported the failure when it returns null, so nothing is added
    // here.
    if (!d)
        return;
    d->search(word);
    // The wait is for the end of the search and not for hits, so it also suits the scene where
    // nothing is found.
    if (!s.waitUntil([&] { return !d->searching(); }))
        s.fail(QStringLiteral("the search did not end"));
}

FriendsScreen* showFriends(Scene& s, QSize size, const Json& following)
{
    s.resize(size);
    scriptService(s);
    s.service().onJson("GET", QStringLiteral("/api/v1/me/following"), following);
    // Rooms of the followed hosts: r1 and r3 are entries 0 and 2 of hotRooms(), while r9 answers
    // 404, so one host is marked live with a room the service does not know.
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/r1"), hotRooms().at(0));
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/r3"), hotRooms().at(2));
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/r9"), Json { { "message", "直播间不存在" } }, 404);
    if (!s.showMain() || !s.waitUntil([&] { return s.root()->findChild<HomeScreen*>() != nullptr; })) {
        s.fail(QStringLiteral("no home shell"));
        return nullptr;
    }
    s.root()->findChild<HomeScreen*>()->_switchTab(1);
    FriendsScreen* f = nullptr;
    if (!s.waitUntil([&] { return (f = s.root()->findChild<FriendsScreen*>()) && !f->loading(); }))
        s.fail(QStringLiteral("the friends tab did not load"));
    return f;
}

Json mixedFollowing()
{
    // A null roomId or title leaves its field out of the JSON.
    auto host = [](const char* id, const char* nickname, bool live, const char* roomId, const char* title) {
        Json h { { "id", id }, { "nickname", nickname }, { "isLive", live } };
        if (roomId)
            h["roomId"] = roomId;
        if (title)
            h["roomTitle"] = title;
        return h;
    };
    // The cases in turn: h1 is live with room and title, h2 live with the room that answers 404
    // and markup in the nickname, h3 live without a title, h4 live without a room, h5 offline, and
    // h6 offline with a name long enough to strain the layout.
    return Json::array({ host("h1", "小鹿", true, "r1", "深夜钢琴电台"),
        host("h2", "<img src=x>阿茶", true, "r9", "王者上分冲刺"), host("h3", "Moonlight 月光", true, "r3", nullptr),
        host("h4", "风", true, nullptr, nullptr), host("h5", "雨", false, nullptr, nullptr),
        host("h6", "一个名字很长很长很长很长很长的主播", false, nullptr, nullptr) });
}

} // namespace

CORVANE_SCENE("discover-home", [](Scene& s) { showDiscover(s, QSize(1000, 1100), true); });
CORVANE_SCENE("discover-home-narrow", [](Scene& s) { showDiscover(s, QSize(420, 900), true); });
CORVANE_SCENE("discover-results",
    [](Scene& s) { searchFor(s, showDiscover(s, QSize(1000, 800), true), QStringLiteral("钢琴")); });
CORVANE_SCENE("discover-results-wide",
    [](Scene& s) { searchFor(s, showDiscover(s, QSize(1600, 900), false), QStringLiteral("钢琴")); });
CORVANE_SCENE("discover-empty",
    [](Scene& s) { searchFor(s, showDiscover(s, QSize(1000, 800), false), QStringLiteral("潜水艇")); });
CORVANE_SCENE("friends-mixed", [](Scene& s) { showFriends(s, QSize(1000, 1000), mixedFollowing()); });
CORVANE_SCENE("friends-mixed-narrow", [](Scene& s) { showFriends(s, QSize(420, 900), mixedFollowing()); });
CORVANE_SCENE("friends-mixed-wide", [](Scene& s) { showFriends(s, QSize(1680, 1000), mixedFollowing()); });
CORVANE_SCENE("friends-empty", [](Scene& s) { showFriends(s, QSize(1000, 800), Json::array()); });
