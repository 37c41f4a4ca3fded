// Scenes of the 连麦 sheet over the live room: a room without a session (a
// viewer's view), the host with requests waiting, and a seated viewer with
// the live pictures of two co-hosts (the engine's generated test pictures).
#include "scene.h"

#include "config.h"
#include "mic_panel.h"
#include "mic_service.h"
#include "plugin_registry.h"
#include "webrtc_engine.h"
#include "webrtc_engine_plugin.h"

#include <QCoroTask>

using screenshots::Scene;

namespace {

// Opens the sheet over a live room with scripted seats and requests, and in one scene feeds it
// pictures as if co-hosts were sending them. openSheet() goes on only when the step before has
// shown up: client, room page, sheet, loaded seats. showPictures() then runs as a coroutine beside
// the scene, which waits for drawn frames. A seat without a user is "empty" with a null userId,
// and keeps micOn and cameraOn true unless told otherwise.
Json seat(int no, std::optional<std::string> user, const char* nick = nullptr, bool mic = true, bool cam = true)
{
    Json s { { "seatNo", no }, { "status", user ? "occupied" : "empty" }, { "micOn", mic }, { "cameraOn", cam } };
    s["userId"] = user ? Json(*user) : Json();
    if (nick)
        s["nickname"] = nick;
    return s;
}

// The live room underneath, as a signed-in user (`own`), and the sheet over
// it once its first load ended. Null (and the scene failed) otherwise.
MicPanel* openSheet(Scene& s, QSize size, const char* own, bool host, const Json& seats, const Json& requests)
{
    s.resize(size);
    AppFixture& app = s.app();
    // showPictures() looks the engine up among the plugins, so it has to be registered first.
    registerWebRtcEnginePlugin(app.registry.registrarForPlugin(PluginNames::webrtcEngine), &app.owner);
    app.signIn(Json { { "id", own }, { "nickname", host ? "主播阿May" : "小鹿" } });
    FakeService& svc = s.service();
    svc.setJson("GET", "/api/v1/rooms", Json { { "items", Json::array() }, { "total", 0 } });
    svc.setJson("GET", "/api/v1/rooms/categories", Json::array());
    svc.setJson("GET", "/api/v1/notifications/unread-count", Json { { "count", 0 } });
    svc.setJson("GET", "/api/v1/messages/unread-count", Json { { "count", 0 } });
    svc.setJson("GET", "/api/v1/messages/conversations", Json::array());
    svc.setJson("GET", "/api/v1/rooms/r-1024/messages", Json::array({ { { "kind", "system" }, { "content", "欢迎来到直播间，请文明发言" } } }));
    // The host is h1 here, in the following path and in the room opened below; the mic-panel-host
    // scene signs in with that id too.
    svc.setJson("GET", "/api/v1/rooms/r-1024", Json { { "hostId", "h1" } });
    svc.setJson("GET", "/api/v1/users/h1/following", Json { { "following", false } });
    svc.setJson("GET", "/api/v1/rooms/r-1024/rank", Json::array());
    svc.setJson("GET", "/api/v1/mic/seats/r-1024", seats);
    svc.setJson("GET", "/api/v1/mic/r-1024/requests", requests);
    if (!s.showMain() || !s.waitUntil([&] { return !app.auth()->loading(); })) {
        s.fail(QStringLiteral("the client did not start"));
        return nullptr;
    }
    const Json room { { "id", "r-1024" }, { "title", "深夜电台 · 一起听歌聊聊天" }, { "status", "live" }, { "hostId", "h1" },
                      { "host", { { "nickname", "主播阿May" } } } };
    auto page = app.navigator()->openPage(QStringLiteral("LiveRoomScreen"), { { "room", QVariant::fromValue(Room::fromJson(room)) } });
    Q_UNUSED(page);
    if (!s.waitUntil([&] { return s.find(QStringLiteral("liveRoomPage")) != nullptr; })) {
        s.fail(QStringLiteral("the live room did not open"));
        return nullptr;
    }
    auto sheet = app.navigator()->openSheet(QStringLiteral("MicPanel"),
        { { "roomId", "r-1024" }, { "isHost", host }, { "accessToken", "tok-123" }, { "userId", own } });
    Q_UNUSED(sheet);
    QQuickItem* view = nullptr;
    if (!s.waitUntil([&] { return (view = s.find(QStringLiteral("micPanelView"))) != nullptr; })) {
        s.fail(QStringLiteral("the 连麦 sheet did not open"));
        return nullptr;
    }
    auto* panel = qobject_cast<MicPanel*>(view->property("screen").value<QObject*>());
    if (!panel || !s.waitUntil([&] { return !panel->loading(); })) {
        s.fail(QStringLiteral("the seats did not load"));
        return nullptr;
    }
    return panel;
}

// Both arguments are taken by value, because the coroutine outlives the call and references to the
// caller's temporaries would dangle. Each key is the user id of a seat whose picture is to appear.
QCoro::Task<> showPictures(QPointer<MicPanel> panel, QStringList keys)
{
    WebRtcEngine* engine = AppContext::instance()->plugins()->find<WebRtcEngine>();
    for (const QString& key : keys) {
        RtcMediaConstraints wanted;
        wanted.testSources = true;
        wanted.video = true;
        MediaStream* stream = co_await engine->getUserMedia(wanted, panel.data());
        // The panel may be deleted while the stream is being made. The QPointer is then null, so
        // it is checked after the co_await and before the emit.
        if (!panel)
            co_return;
        emit panel->service()->remoteStreams(RemoteStream { key, stream });
    }
}

} // namespace

CORVANE_SCENE("mic-panel-closed", [](Scene& s) {
    openSheet(s, QSize(430, 860), "u7", false, Json::array(), Json::array());
});

CORVANE_SCENE("mic-panel-host", [](Scene& s) {
    // Seat 1 has its camera off, seats 2 and 3 are empty, and the second request has only an id,
    // so it comes without a name or message.
    openSheet(s, QSize(1280, 800), "h1", true,
        Json::array({ seat(0, "h1", "主播阿May"), seat(1, "u3", "夜猫子", true, false), seat(2, std::nullopt), seat(3, std::nullopt) }),
        Json::array({ { { "id", "31" }, { "nickname", "小鹿" }, { "message", "想和你连麦" } }, { { "id", "32" } } }));
});

CORVANE_SCENE("mic-panel-seated", [](Scene& s) {
    // Switched on before openSheet(), which returns only when the panel has already loaded.
    AppConfig::setRtcTestSources(true);
    MicPanel* panel = openSheet(s, QSize(560, 900), "u7", false,
        Json::array({ seat(0, "h1", "主播阿May"), seat(1, "u7", "小鹿", false, true), seat(2, "u3", "夜猫子"), seat(3, std::nullopt) }),
        Json::array());
    if (!panel)
        return;
    // The task is not awaited: it runs to its first suspension and goes on while waitUntil()
    // handles events. The keys name the two other occupants and not u7, who is signed in.
    showPictures(panel, { QStringLiteral("h1"), QStringLiteral("u3") });
    if (!s.waitUntil([&] {
            const QStringList keys = panel->tileKeys();
            // The size check comes first, so keys[0] and keys[1] exist when they are read. More
            // than two frames means at least three for each picture.
            return keys.size() == 2 && panel->renderer(keys[0])->framesRendered() > 2 && panel->renderer(keys[1])->framesRendered() > 2;
        }, 15000))
        s.fail(QStringLiteral("the co-host pictures did not arrive"));
});
