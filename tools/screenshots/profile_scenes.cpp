// Scenes of the "我的" tab for a viewer, a host and an administrator, its
// edit sheet and followed-hosts sheet, and the password change page.
#include "home.h"
#include "home_feed.h"
#include "profile.h"
#include "scene.h"

#include <QCoroTask>

using screenshots::Scene;

namespace {

// The id is repeated in showProfile, in the path of the statistics and in one ranking entry, so
// all of them have to change together. The role passes through as given, while verified only
// switches realNameStatus between "verified" and "none".
Json userJson(const char* role, bool verified)
{
    return Json{{"id", "8f3a2c19-5d7e-4b1a-9c0d-2e6f7a8b9c0d"},
                {"nickname", "星河"},
                {"role", role},
                {"bio", "喜欢深夜电台和钢琴，偶尔直播弹琴。"},
                {"balanceCents", 128800},
                {"starCoinBalance", 120},
                {"withdrawableCents", 3500},
                {"realNameStatus", verified ? "verified" : "none"}};
}

// A signed-in user with the statistics the tab loads, on the "我的" tab.
bool showProfile(Scene& s, const char* role, bool verified)
{
    // Sign-in and every scripted answer come before showMain, because the client may start asking
    // the service as soon as its root view is loaded.
    s.app().signIn(userJson(role, verified));
    s.service().onJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json{{"count", 0}});
    s.service().onJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json{{"count", 2}});
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms"), Json{{"items", Json::array()}});
    s.service().onJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    s.service().onJson("GET", QStringLiteral("/api/v1/users/8f3a2c19-5d7e-4b1a-9c0d-2e6f7a8b9c0d"),
                       Json{{"followerCount", 1024}, {"followingCount", 3}});
    // The signed-in user's id is on the second entry, so the list has to be searched by id to find
    // the user's 1234500 star coins.
    s.service().onJson("GET", QStringLiteral("/api/v1/ranks/global"),
                       Json::array({{{"userId", "other"}, {"starCoins", 999999}},
                                    {{"userId", "8f3a2c19-5d7e-4b1a-9c0d-2e6f7a8b9c0d"}, {"starCoins", 1234500}}}));
    // Hosts who are live carry a roomId, and the one who is not (h2) has none, which gives the
    // sheet both kinds of row.
    s.service().onJson("GET", QStringLiteral("/api/v1/me/following"),
                       Json::array({{{"id", "h1"}, {"nickname", "小鹿"}, {"isLive", true}, {"roomId", "r1"}},
                                    {{"id", "h2"}, {"nickname", "Moonlight 月光"}, {"isLive", false}},
                                    {{"id", "h3"}, {"nickname", "阿茶"}, {"isLive", true}, {"roomId", "r6"}}}));
    s.service().onJson("GET", QStringLiteral("/api/v1/avatars"),
                       Json{{"avatars", Json::array({{{"url", "/uploads/a1.png"}},
                                                     {{"url", "/uploads/a2.png"}},
                                                     {{"url", "/uploads/a3.png"}},
                                                     {{"url", "/uploads/a4.png"}},
                                                     {{"url", "/uploads/a5.png"}}})}});
    // One start colour for each of the five avatar addresses above. The loop bound, this array and
    // that list must keep the same length: i = 0 serves /uploads/a1.png with from[0], and i = 4
    // serves a5.png with from[4].
    const QColor from[] = {QColor(0xFF, 0x7A, 0x8A), QColor(0x7B, 0x61, 0xFF), QColor(0x20, 0xC9, 0x97),
                           QColor(0x3B, 0xA3, 0xFF), QColor(0xFF, 0xB0, 0x20)};
    for (int i = 0; i < 5; ++i)
        s.service().on("GET", QStringLiteral("/uploads/a%1.png").arg(i + 1),
                       FakeReply::raw(200, Scene::samplePicture(QSize(160, 160), from[i], QColor(0xFF, 0xF5, 0xE3)),
                                      "image/png"));
    if (!s.showMain())
        return false;
    // A loaded root view does not yet mean that the home shell exists, so its creation is awaited
    // before the pointer is used to switch tabs.
    if (!s.waitUntil([&] { return s.root()->findChild<HomeScreen*>() != nullptr; })) {
        s.fail(QStringLiteral("no home shell"));
        return false;
    }
    // Index 4 is the "我的" tab. The wait below depends on this switch, as it looks for the tab's
    // ProfileScreen.
    s.root()->findChild<HomeScreen*>()->_switchTab(4);
    // 1024 is the followerCount scripted above, so the check passes only when that answer has
    // reached the screen, not when the screen is merely created. The screen is looked up again on
    // each try because it may not exist at first.
    const bool loaded = s.waitUntil([&] {
        auto* me = s.root()->findChild<ProfileScreen*>();
        return me && me->followerCount() == 1024;
    });
    if (!loaded)
        s.fail(QStringLiteral("the profile did not load its statistics"));
    // True also tells the caller that a ProfileScreen was found, which is why the scenes below use
    // findChild without a null check.
    return loaded;
}

} // namespace

// The result can be dropped here, since nothing follows that needs the loaded tab and a failure
// has already been recorded in the scene.
CORVANE_SCENE("profile-viewer", [](Scene& s) { showProfile(s, "user", false); });
CORVANE_SCENE("profile-host", [](Scene& s) { showProfile(s, "streamer", true); });

CORVANE_SCENE("profile-admin", [](Scene& s) {
    // Scrolled down to the settings and sign-out, at a narrow window.
    s.resize(QSize(480, 900));
    if (!showProfile(s, "admin", true))
        return;
    QQuickItem* scroller = s.find(QStringLiteral("profileScroller"));
    // Settling first lets the layout finish, so that contentHeight has its final value when the
    // scroll position is worked out from it.
    s.settle();
    // The largest scroll offset is the content height less the visible height: 1500 of content in
    // a 900 high view gives 600.
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
});

CORVANE_SCENE("profile-edit", [](Scene& s) {
    if (!showProfile(s, "user", false))
        return;
    s.root()->findChild<ProfileScreen*>()->activate(QStringLiteral("edit"));
    // The wait is for an avatar choice and not just for the sheet, so the picture is not taken
    // before the avatar list has been filled in.
    if (!s.waitUntil([&] { return s.find(QStringLiteral("avatarChoice4")) != nullptr; }))
        s.fail(QStringLiteral("the edit sheet did not show the avatars"));
});

CORVANE_SCENE("profile-following", [](Scene& s) {
    if (!showProfile(s, "user", false))
        return;
    s.root()->findChild<ProfileScreen*>()->activate(QStringLiteral("following"));
    if (!s.waitUntil([&] { return s.find(QStringLiteral("followingSheet")) != nullptr; }))
        s.fail(QStringLiteral("the followed hosts did not show"));
});

CORVANE_SCENE("change-password", [](Scene& s) {
    if (!showProfile(s, "user", false))
        return;
    s.root()->findChild<ProfileScreen*>()->activate(QStringLiteral("password"));
    QQuickItem* page = nullptr;
    // The condition stores what it finds in page on every try, so page is set once the wait
    // succeeds and can be used below.
    if (!s.waitUntil([&] { return (page = s.find(QStringLiteral("changePasswordView"))) != nullptr; })) {
        s.fail(QStringLiteral("the password page did not open"));
        return;
    }
    // A new password part way: some rule chips met, some not.
    page->property("screen").value<QObject*>()->setProperty("newPassword", QStringLiteral("abcDEF12"));
});
