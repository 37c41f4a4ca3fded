// Scenes of going live: the upgrade page, the host's console without a room,
// with one before, during and after a broadcast and after a failed start, and
// the real-name page in each of its states.
#include "app_context.h"
#include "navigator.h"
#include "real_name.h"
#include "scene.h"
#include "stream_setup.h"

using screenshots::Scene;

namespace {

// Drives the host console and the real-name page with scripted replies and hand-made signals.
// openConsole() and realNameIn() first set the replies of their own page, then call openPage(),
// which signs in, starts the client and waits for the view; both then take the screen object from
// the view's "screen" property. consoleIn() goes a step further and plays the broadcaster's part
// on the opened console. The user id and the room id given here recur in the scripted paths, so
// they must change together.
Json userJson(const char* role, const char* realName)
{
    return Json { { "id", "10002" }, { "nickname", "晚风电台·林溪" }, { "role", role },
        { "realNameStatus", realName } };
}

Json roomJson(const char* status)
{
    return Json { { "id", "1001" }, { "title", "深夜电台｜陪你聊聊天" }, { "category", "聊天" }, { "status", status } };
}

// Signed in on the home shell, then the named page opened on top.
QQuickItem* openPage(Scene& s, const Json& user, const char* page, const char* viewName)
{
    s.app().signIn(user);
    s.service().setJson("GET", QStringLiteral("/api/v1/notifications/unread-count"), Json { { "count", 0 } });
    s.service().setJson("GET", QStringLiteral("/api/v1/messages/unread-count"), Json { { "count", 0 } });
    s.service().setJson("GET", QStringLiteral("/api/v1/rooms"), Json { { "items", Json::array() } });
    s.service().setJson("GET", QStringLiteral("/api/v1/rooms/categories"), Json::array());
    if (!s.showMain())
        return nullptr;
    AppContext::instance()->navigator()->openPage(QString::fromLatin1(page));
    QQuickItem* view = nullptr;
    // view stays null until the named item exists, so a timeout returns null and callers need only
    // that check.
    if (!s.waitUntil([&] { return (view = s.find(QString::fromLatin1(viewName))) != nullptr; }))
        s.fail(QStringLiteral("%1 did not open").arg(QLatin1String(page)));
    return view;
}

StreamSetupScreen* openConsole(Scene& s, const Json& user, const Json& rooms)
{
    s.service().setJson("GET", QStringLiteral("/api/v1/users/10002/rooms"), rooms);
    s.service().setJson("GET", QStringLiteral("/api/v1/rooms/1001/stream-key"),
        Json { { "pushUrl", "rtmp://127.0.0.1:1935/live" }, { "streamKey", "rk_7f3c9a1e5b2d4c6f8a0e1b3d5f7a9c2e" } });
    QQuickItem* view = openPage(s, user, "StreamSetupScreen", "streamSetupView");
    if (!view)
        return nullptr;
    auto* console = qobject_cast<StreamSetupScreen*>(view->property("screen").value<QObject*>());
    // The wait follows the scripted list: with an empty one hasRoom() has to be false, with one
    // room it has to be true.
    const bool wantRoom = !rooms.empty();
    if (!s.waitUntil([&] { return console->hasRoom() == wantRoom; })) {
        s.fail(QStringLiteral("the console did not load its room"));
        return nullptr;
    }
    return console;
}

// The console with a broadcast in the given state, as its broadcaster reports it.
void consoleIn(Scene& s, StreamState state, const StreamStats& stats, bool live)
{
    // The room's status follows live, so the pushing scenes sit in a live room and the stopped one
    // in an offline room.
    StreamSetupScreen* console
        = openConsole(s, userJson("streamer", "verified"), Json::array({ roomJson(live ? "live" : "offline") }));
    if (!console)
        return;
    console->_loadStreamKey();
    // Lets the key arrive before the signals, so the console is at rest when the state changes.
    s.waitUntil([&] { return !console->loadingKey(); });
    // Emitted by hand in place of a running broadcast, so no capture or encoder has to work here.
    // The state goes first, then the figures that belong to it.
    emit console->broadcaster()->stateStream(state);
    emit console->broadcaster()->statsStream(stats);
}

void realNameIn(Scene& s, const Json& status)
{
    s.service().setJson("GET", QStringLiteral("/api/v1/me/real-name"), status);
    // The signed-in user stays "unverified" in all five real-name scenes; only the status reply
    // set above tells them apart.
    QQuickItem* view = openPage(s, userJson("streamer", "unverified"), "RealNameScreen", "realNameView");
    if (!view)
        return;
    auto* screen = qobject_cast<RealNameScreen*>(view->property("screen").value<QObject*>());
    if (!s.waitUntil([&] { return !screen->loading(); }))
        s.fail(QStringLiteral("the real-name status did not load"));
}

} // namespace

// Shares the page and the empty room list with golive-no-room; only the user's role and real-name
// status differ.
CORVANE_SCENE("golive-upgrade", [](Scene& s) { openConsole(s, userJson("user", "unverified"), Json::array()); });

CORVANE_SCENE("golive-no-room", [](Scene& s) { openConsole(s, userJson("streamer", "verified"), Json::array()); });

// Differs from golive-ready only in the real-name status.
CORVANE_SCENE("golive-room-unverified",
    [](Scene& s) { openConsole(s, userJson("streamer", "unverified"), Json::array({ roomJson("offline") })); });

CORVANE_SCENE("golive-ready",
    [](Scene& s) { openConsole(s, userJson("streamer", "verified"), Json::array({ roomJson("offline") })); });

CORVANE_SCENE("golive-pushing", [](Scene& s) {
    // The duration is 10800 + 300 + 9 = 11109 seconds, or 3:05:09, so the time shown has an hours
    // part to deal with.
    consoleIn(s, StreamState::pushing, StreamStats { 25, 1595, std::chrono::seconds(3 * 3600 + 5 * 60 + 9) }, true);
});

CORVANE_SCENE("golive-pushing-narrow", [](Scene& s) {
    // Sized before the client starts; the other scenes in this group keep the 1280 by 800 that
    // runScene() sets.
    s.resize(QSize(420, 900));
    consoleIn(s, StreamState::pushing, StreamStats { 25, 1498, std::chrono::seconds(42) }, true);
});

CORVANE_SCENE("golive-stopped", [](Scene& s) {
    consoleIn(s, StreamState::stopped, StreamStats { 25, 1502, std::chrono::seconds(610) }, false);
});

// The figures are left at their defaults, as a failed start has none to report, while the room is
// already live.
CORVANE_SCENE("golive-error", [](Scene& s) { consoleIn(s, StreamState::error, StreamStats {}, true); });

CORVANE_SCENE("realname-unverified", [](Scene& s) {
    realNameIn(s, Json { { "status", "unverified" }, { "requiredForStreaming", true } });
});

CORVANE_SCENE("realname-autoapprove", [](Scene& s) {
    realNameIn(s, Json { { "status", "unverified" }, { "requiredForStreaming", true }, { "autoApprove", true } });
});

CORVANE_SCENE("realname-pending", [](Scene& s) {
    realNameIn(s,
        Json { { "status", "pending" }, { "requiredForStreaming", true }, { "realNameMask", "林*" },
            { "idNumberMask", "110***********123X" } });
});

CORVANE_SCENE("realname-verified", [](Scene& s) {
    realNameIn(s,
        Json { { "status", "verified" }, { "requiredForStreaming", true }, { "realNameMask", "林*" },
            { "idNumberMask", "110***********123X" } });
});

CORVANE_SCENE("realname-rejected", [](Scene& s) {
    realNameIn(s,
        Json { { "status", "rejected" }, { "requiredForStreaming", true }, { "realNameMask", "林*" },
            { "idNumberMask", "110***********123X" }, { "rejectReason", "证件信息与姓名不一致" } });
});
