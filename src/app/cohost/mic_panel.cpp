/*
 * Drives the co-host sheet: it loads the room's seats and requests over HTTP, posts the user's
 * actions, and turns the streams MicService reports into video tiles. open works once: it creates
 * and connects the service, then starts the first load; close is final. Seat lists arrive by two
 * routes, from _loadTask and from the service's seats signal, and both end in applySeats, which
 * recomputes whether this user is seated. After a wait, the coroutines test the guard's empty
 * result or its life token before they touch the panel again.
 */
#include "mic_panel.h"

#include "app_context.h"
#include "json_read.h"
#include "mic_service.h"
#include "navigator.h"
#include "notices.h"
#include "plugin_registry.h"
#include "webrtc_engine.h"

#include <QVariantMap>

namespace {
// More requests than a host can read through; the rest wait for the next load.
constexpr int maxRequests = 50;
// No room has more seats; a longer list from the service is cut.
constexpr int maxSeats = 16;
// The guard's key for loading. One ticket taken under it covers both requests of a load, the seats
// and then the host's request list.
enum Load { Seats };

Json toggleBody(const QString& kind, bool on)
{
    Json body = Json::object();
    body["kind"] = ss(kind);
    body["on"] = on;
    return body;
}
} // namespace

MicPanel::MicPanel(QObject* parent) : ScreenBase(parent) {}

MicPanel::~MicPanel() { close(); }

void MicPanel::open(const QVariantMap& args)
{
    open(args.value(QStringLiteral("roomId")).toString(), args.value(QStringLiteral("isHost")).toBool(),
         args.value(QStringLiteral("accessToken")).toString(), args.value(QStringLiteral("userId")).toString());
}

void MicPanel::open(const QString& roomId, bool isHost, const QString& accessToken, const QString& ownId,
                    WebRtcEngine* engine)
{
    // A second open is ignored, and so is one after close, since nothing here resets m_opened or
    // reopens the guard.
    if (m_opened || !m_guard.isOpen())
        return;
    m_opened = true;
    m_roomId = roomId;
    m_isHost = isHost;
    m_token = accessToken;
    m_ownId = ownId;
    m_engine = engine;
    m_api.setAccessToken(accessToken.isEmpty() ? std::nullopt : std::optional<QString>(accessToken));
    m_service = new MicService(roomId, ownId, accessToken, engine, this);
    QObject::connect(m_service, &MicService::seats, this, [this](const QList<MicSeat>& list) {
        if (m_guard.isOpen())
            applySeats(list);
    });
    QObject::connect(m_service, &MicService::remoteStreams, this, &MicPanel::onRemoteStream);
    QObject::connect(m_service, &MicService::errors, this, [this](const QString& text) {
        if (m_guard.isOpen())
            notify(text);
    });
    // Connected after the three signals are wired, because connect also starts the SFU setup,
    // whose errors and streams must find their listeners.
    m_service->connect();
    emit changed();
    _load();
}

void MicPanel::close()
{
    if (!m_guard.isOpen())
        return;
    // The guard closes before anything is torn down, so a slot that runs during the teardown sees
    // a closed panel and returns.
    m_guard.close();
    for (const QPointer<VideoRenderer>& r : std::as_const(m_tiles))
        if (r) {
            r->release();
            r->deleteLater();
        }
    m_tiles.clear();
    if (m_service) {
        // Cut off first, so that what dispose sets in motion sends no more signals to this panel.
        m_service->disconnect(this);
        m_service->dispose();
        m_service->deleteLater();
    }
}

VideoRenderer* MicPanel::renderer(const QString& key) const { return m_tiles.value(key); }
MicService* MicPanel::service() const { return m_service; }

bool MicPanel::micOn() const { return m_service ? m_service->microphoneOn() : true; }
bool MicPanel::cameraOn() const { return m_service ? m_service->cameraOn() : true; }

bool MicPanel::seatedIn(const QList<MicSeat>& list) const
{
    if (m_ownId.isEmpty())
        return false;
    for (const MicSeat& s : list)
        if (s.occupied() && *s.userId == m_ownId)
            return true;
    return false;
}

void MicPanel::applySeats(QList<MicSeat> list)
{
    // Cut before seatedIn looks at it: of 20 seats the first 16 are kept, and an own seat at
    // position 18 would not count.
    if (list.size() > maxSeats)
        list = list.mid(0, maxSeats);
    m_seats = std::move(list);
    m_seated = seatedIn(m_seats);
    emit changed();
}

void MicPanel::_load()
{
    if (m_guard.isOpen())
        _loadTask();
}

QCoro::Task<> MicPanel::_loadTask()
{
    const auto ticket = m_guard.begin(Load::Seats);
    m_loading = true;
    emit changed();
    auto seatAnswer = co_await m_guard.call(
        m_api.get(QStringLiteral("/api/v1/mic/seats/") + ApiClient::segment(m_roomId), Json::object(), false), ticket);
    // An empty result ends this load with m_loading left as it is. A failed answer is another
    // matter: it stops the spinner and shows its message, if it has one.
    if (!seatAnswer)
        co_return;
    if (seatAnswer->failed()) {
        m_loading = false;
        emit changed();
        if (seatAnswer->message())
            notify(*seatAnswer->message());
        co_return;
    }
    QList<Json> requestList;
    if (m_isHost) {
        auto requestAnswer = co_await m_guard.call(
            m_api.get(QStringLiteral("/api/v1/mic/") + ApiClient::segment(m_roomId) + QStringLiteral("/requests")),
            ticket);
        if (!requestAnswer)
            co_return;
        // A failed request list is not reported: the list stays empty and the seats are still
        // shown. Items that are not objects are skipped and do not count towards the 50.
        if (requestAnswer->ok() && requestAnswer->value().is_array())
            for (const Json& r : requestAnswer->value()) {
                if (requestList.size() >= maxRequests)
                    break;
                if (r.is_object())
                    requestList.append(r);
            }
    }
    QList<MicSeat> seatList;
    try {
        const Json& answer = seatAnswer->value();
        // A null answer counts as an empty seat list. The list is parsed in full before any member
        // changes, so one malformed seat leaves the old seats and requests in place.
        if (!answer.is_null()) {
            if (!answer.is_array())
                throw JsonKindError("seat list is not a list");
            for (const Json& s : answer)
                seatList.append(MicSeat::fromJson(s));
        }
    } catch (const JsonKindError&) {
        // A seat list of the wrong shape: the spinner goes, nothing changes.
        m_loading = false;
        emit changed();
        co_return;
    }
    // m_requests and m_loading are set first because applySeats emits changed(), which then
    // announces the three together. For a viewer the request list is empty here.
    m_requests = requestList;
    m_loading = false;
    applySeats(seatList);
    if (m_seated && m_service) {
        const auto life = m_guard.life();
        try {
            co_await m_service->onSeated(m_seats);
        } catch (const ApiException&) {
        } catch (const std::exception& e) {
            // The capture (microphone, camera) could not start: the user
            // must know why nothing is sent.
            if (life)
                notify(QStringLiteral("连麦音视频未能启动: ") + QString::fromUtf8(e.what()));
        }
    }
}

// Posts one action and then does what its kind calls for. The arguments are taken by value because
// the coroutine outlives the caller's strings. m_busy is a counter, so two overlapping calls keep
// busy() true until the second one is answered.
QCoro::Task<> MicPanel::_action(QString kind, QString path, std::optional<Json> body)
{
    const auto life = m_guard.life();
    ++m_busy;
    emit changed();
    auto outcome = co_await m_guard.call(m_api.post(path, std::move(body)));
    if (!outcome)
        co_return;
    --m_busy;
    emit changed();
    if (outcome->failed()) {
        if (outcome->message())
            notify(*outcome->message());
        co_return;
    }
    QPointer<MicService> service = m_service;
    if (kind == QLatin1String("openMic")) {
        notify(QStringLiteral("连麦已开启"));
        _load();
    } else if (kind == QLatin1String("end")) {
        if (service)
            co_await service->hangupAll();
        if (!life)
            co_return;
        notify(QStringLiteral("连麦已结束"));
        if (AppContext* ctx = AppContext::instance(); ctx && ctx->navigator())
            ctx->navigator()->closePage(this);
    } else if (kind == QLatin1String("request")) {
        notify(QStringLiteral("已申请上麦，等待主播同意"));
        _load();
    } else if (kind == QLatin1String("approve")) {
        notify(QStringLiteral("已同意上麦"));
        _load();
    } else if (kind == QLatin1String("reject")) {
        _load();
    } else if (kind == QLatin1String("leave")) {
        // Media goes down after the server has accepted the leave, so a refused request leaves the
        // connections up.
        if (service)
            co_await service->hangupAll();
        if (!life)
            co_return;
        notify(QStringLiteral("已下麦"));
        _load();
    }
}

void MicPanel::_openMic()
{
    if (!m_guard.isOpen())
        return;
    _action(QStringLiteral("openMic"), QStringLiteral("/api/v1/mic/session"),
            Json { { "roomId", ss(m_roomId) }, { "maxSeats", 4 } });
}

void MicPanel::_end()
{
    if (!m_guard.isOpen())
        return;
    _action(QStringLiteral("end"),
            QStringLiteral("/api/v1/mic/session/") + ApiClient::segment(m_roomId) + QStringLiteral("/end"), std::nullopt);
}

void MicPanel::_requestMic()
{
    if (!m_guard.isOpen())
        return;
    _action(QStringLiteral("request"), QStringLiteral("/api/v1/mic/") + ApiClient::segment(m_roomId) + QStringLiteral("/request"),
            Json { { "message", "想和你连麦" } });
}

void MicPanel::_approve(const QString& requestId)
{
    if (!m_guard.isOpen())
        return;
    // Both ids go in with one arg() call, which replaces the markers in a single pass. Chained
    // calls would take a "%2" inside the room id, as in "%2F", for the second marker.
    _action(QStringLiteral("approve"),
            QStringLiteral("/api/v1/mic/%1/requests/%2/approve")
                .arg(ApiClient::segment(m_roomId), ApiClient::segment(requestId)),
            std::nullopt);
}

void MicPanel::_reject(const QString& requestId)
{
    if (!m_guard.isOpen())
        return;
    _action(QStringLiteral("reject"),
            QStringLiteral("/api/v1/mic/%1/requests/%2/reject")
                .arg(ApiClient::segment(m_roomId), ApiClient::segment(requestId)),
            std::nullopt);
}

void MicPanel::_leave()
{
    if (!m_guard.isOpen())
        return;
    _action(QStringLiteral("leave"), QStringLiteral("/api/v1/mic/") + ApiClient::segment(m_roomId) + QStringLiteral("/leave"),
            std::nullopt);
}

void MicPanel::_toggle(const QString& kind, bool on)
{
    if (!m_guard.isOpen())
        return;
    _toggleTask(kind, on);
}

QCoro::Task<> MicPanel::_toggleTask(QString kind, bool on)
{
    const auto life = m_guard.life();
    ++m_busy;
    emit changed();
    // The server is asked first; the local tracks change after it agrees, so a refusal leaves
    // microphone and camera as they were.
    auto outcome = co_await m_guard.call(m_api.post(
        QStringLiteral("/api/v1/mic/") + ApiClient::segment(m_roomId) + QStringLiteral("/toggle"), toggleBody(kind, on)));
    if (!outcome)
        co_return;
    --m_busy;
    emit changed();
    if (outcome->failed()) {
        if (outcome->message())
            notify(*outcome->message());
        co_return;
    }
    if (QPointer<MicService> service = m_service) {
        if (kind == QLatin1String("mic"))
            co_await service->toggleMic(on);
        else
            co_await service->toggleCamera(on);
    }
    if (life)
        emit changed();
}

void MicPanel::onRemoteStream(const RemoteStream& stream)
{
    if (!m_guard.isOpen() || !stream.stream)
        return;
    // One renderer serves one key: when a stream comes again for a known key it gets a new source
    // and no second tile. The key list is checked apart from the hash, as a renderer may be gone
    // while its key is still listed.
    QPointer<VideoRenderer> renderer = m_tiles.value(stream.key);
    if (!renderer) {
        WebRtcEngine* rtc = m_engine;
        if (!rtc)
            if (AppContext* ctx = AppContext::instance(); ctx && ctx->plugins())
                rtc = ctx->plugins()->find<WebRtcEngine>();
        if (!rtc)
            return;
        renderer = rtc->createRenderer(this);
        m_tiles.insert(stream.key, renderer);
        if (!m_tileKeys.contains(stream.key))
            m_tileKeys.append(stream.key);
    }
    renderer->setSource(stream.stream);
    emit changed();
}

void MicPanel::attachVideo(const QString& key, QObject* output)
{
    if (VideoRenderer* r = m_tiles.value(key))
        r->setVideoOutput(output);
}

QString MicPanel::seatLabel(const MicSeat& seat)
{
    // Seat 0 is the host's whether or not it is occupied, so this is tested before occupied().
    if (seat.seatNo == 0)
        return QStringLiteral("主播");
    if (seat.occupied())
        return seat.nickname.value_or(QStringLiteral("麦友"));
    return QStringLiteral("空位");
}

QString MicPanel::tileLabel(const QString& key) const
{
    // Matches on the user id; a key that is no seated user's id, or a user without a nickname,
    // gets the general label.
    for (const MicSeat& s : m_seats)
        if (s.userId && *s.userId == key)
            return s.nickname.value_or(QStringLiteral("连麦用户"));
    return QStringLiteral("连麦用户");
}

QVariantList MicPanel::seatValues() const
{
    QVariantList out;
    for (const MicSeat& s : m_seats) {
        QVariantMap m;
        m.insert(QStringLiteral("seatNo"), s.seatNo);
        m.insert(QStringLiteral("label"), seatLabel(s));
        m.insert(QStringLiteral("occupied"), s.occupied());
        m.insert(QStringLiteral("own"), s.occupied() && !m_ownId.isEmpty() && *s.userId == m_ownId);
        m.insert(QStringLiteral("micOn"), s.micOn);
        m.insert(QStringLiteral("cameraOn"), s.cameraOn);
        m.insert(QStringLiteral("avatarUrl"), s.avatarUrlText());
        m.insert(QStringLiteral("avatarName"), s.nickname.value_or(seatLabel(s)));
        out.append(m);
    }
    return out;
}

QVariantList MicPanel::requestValues() const
{
    QVariantList out;
    for (const Json& r : m_requests) {
        QVariantMap m;
        // A missing id becomes an empty string and the other two get a default text; nickname is
        // clipped to 64 and message to 200 before display.
        m.insert(QStringLiteral("id"), jr::textFormOrNone(r, "id").value_or(QString()));
        m.insert(QStringLiteral("nickname"), jr::clipText(jr::textFormOrNone(r, "nickname").value_or(QStringLiteral("用户")), 64));
        m.insert(QStringLiteral("message"),
                 jr::clipText(jr::textFormOrNone(r, "message").value_or(QStringLiteral("申请连麦")), 200));
        out.append(m);
    }
    return out;
}

QVariantList MicPanel::tileValues() const
{
    QVariantList out;
    // Walks the key list, not the hash, because QHash has no fixed order and the tiles would
    // change places.
    for (const QString& key : m_tileKeys) {
        QVariantMap m;
        m.insert(QStringLiteral("key"), key);
        m.insert(QStringLiteral("label"), tileLabel(key));
        out.append(m);
    }
    return out;
}
