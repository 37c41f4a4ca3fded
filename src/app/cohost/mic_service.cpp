/*
 * Carries a co-host's audio and video: signalling runs over the room WebSocket, and media goes
 * through the SFU or, when that is not available, over direct connections to the other seated
 * users. connect opens the socket and starts _initSfu; onSeated captures, then publishes and
 * consumes through the SFU or calls the others by callPeer. _onData spreads incoming frames to the
 * request waiter, _handleSignal and the consuming methods. Members can change or the object vanish
 * during a co_await, so coroutines hold QPointer copies and test again afterwards. hangupAll drops
 * the media and keeps the socket; dispose ends both.
 */
#include "mic_service.h"

#include "app_context.h"
#include "config.h"
#include "json_read.h"
#include "mediasoup_client.h"
#include "plugin_registry.h"
#include "webrtc_engine.h"
#include "ws_limits.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QWebSocket>

namespace {

// Frames kept while the socket is still opening; send drops what comes after the fiftieth, so the
// earliest ones survive.
constexpr int maxPending = 50;
// More peers than any room has seats: a flood of offers cannot make the
// client open connections without end.
constexpr int maxPeers = 16;

// The default ICE servers, in the shape the service sends its list in.
Json defaultIceServers()
{
    const QStringList urls = AppConfig::defaultIceServerUrls();
    Json entry = Json::object();
    // One address goes in as a plain string, several as a list: ["a", "b"] gives {"urls": ["a",
    // "b"]}, while ["a"] gives {"urls": "a"}.
    if (urls.size() == 1) {
        entry["urls"] = ss(urls.first());
    } else {
        Json list = Json::array();
        for (const QString& u : urls)
            list.push_back(ss(u));
        entry["urls"] = list;
    }
    return Json::array({ entry });
}

// Runs an operation nobody waits for; its failure is not reported.
QCoro::Task<> unawaited(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Closes a connection nobody uses any more, then frees it.
QCoro::Task<> closeAndDelete(QPointer<RtcPeerConnection> connection)
{
    if (!connection)
        co_return;
    co_await connection->close();
    if (connection)
        connection->deleteLater();
}

} // namespace

MicService::MicService(QString roomId, QString ownId, QString accessToken, WebRtcEngine* engine, QObject* parent)
    : QObject(parent), m_roomId(std::move(roomId)), m_ownId(std::move(ownId)), m_accessToken(std::move(accessToken)),
      m_engine(engine), m_waiter(new SignalWaiter(this))
{
}

MicService::~MicService() { dispose(); }

MediasoupClient* MicService::sfuClient() const { return m_sfu; }

WebRtcEngine* MicService::engine() const
{
    if (m_engine)
        return m_engine;
    AppContext* ctx = AppContext::instance();
    return ctx && ctx->plugins() ? ctx->plugins()->find<WebRtcEngine>() : nullptr;
}

// The co-host connection opens the room channel's own address.
QUrl MicService::channelUrl(const QString& roomId, const QString& accessToken)
{
    return QUrl(AppConfig::roomChannelUrl(accessToken, roomId));
}

void MicService::connect()
{
    // One connection per service: m_connection is cleared by dispose alone, so an ended socket is
    // not reopened by a second call.
    if (m_connection || m_disposed)
        return;
    // Not a child: on dispose the socket outlives this object until its
    // closing handshake is done.
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    m_connection = socket;
    boundWebSocket(socket);
    QObject::connect(socket, &QWebSocket::connected, this, [this] {
        // Messages sent while the connection was opening go out now.
        const QStringList pending = std::exchange(m_pendingFrames, {});
        if (m_connection)
            for (const QString& text : pending)
                m_connection->sendTextMessage(text);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &MicService::_onData);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &MicService::_onSocketError);
    QObject::connect(socket, &QWebSocket::disconnected, this, &MicService::_onSocketEnded);
    // Set before the handshake: m_connected says that no error or end has been seen, not that the
    // socket is open. Without it send would drop the early frames instead of queueing them.
    m_connected = true;
    socket->open(channelUrl(m_roomId, m_accessToken));
    _initSfu();
}

void MicService::send(const Json& message)
{
    if (!m_connection || !m_connected || m_disposed)
        return;
    const QString text = qs(message.dump());
    if (m_connection->state() == QAbstractSocket::ConnectedState)
        m_connection->sendTextMessage(text);
    else if (m_pendingFrames.size() < maxPending)
        m_pendingFrames.append(text);
}

void MicService::_publishError(const QString& text)
{
    if (!m_disposed)
        emit errors(text);
}

void MicService::_onSocketError()
{
    if (m_disposed || !m_connection)
        return;
    m_connected = false;
    _publishError(QStringLiteral("连麦连接错误: ") + m_connection->errorString());
    // Listeners of errors run inside the call above and may dispose this object, so m_connection
    // is tested again. For a socket already unconnected the end is reported from here; m_ended
    // keeps a later disconnected signal from reporting it twice.
    if (m_connection && m_connection->state() == QAbstractSocket::UnconnectedState)
        _onSocketEnded();
}

void MicService::_onSocketEnded()
{
    if (m_disposed || m_ended)
        return;
    m_ended = true;
    m_connected = false;
    m_pendingFrames.clear();
    // The end is told after the error of the same moment.
    QMetaObject::invokeMethod(
        this, [this] { _publishError(QStringLiteral("连麦连接已断开")); }, Qt::QueuedConnection);
}

void MicService::_onData(const QString& text)
{
    if (m_disposed)
        return;
    const Json message = parseJsonLimited(text);
    if (!message.is_object())
        return;
    const Json* typeValue = jr::member(message, "type");
    const QString type = typeValue && typeValue->is_string() ? qs(typeValue->get_ref<const std::string&>()) : QString();
    try {
        if (type.startsWith(QLatin1String("sfu_"))) {
            m_waiter->resolve(message);
        } else if (type == QLatin1String("mic_seats")) {
            // The list is built apart and assigned when complete, so a malformed seat leaves
            // m_seats as it was. A frame without "seats" empties the list.
            QList<MicSeat> list;
            if (const Json* seatsValue = jr::member(message, "seats")) {
                if (!seatsValue->is_array())
                    throw JsonKindError("seats is not a list");
                for (const Json& s : *seatsValue)
                    list.append(MicSeat::fromJson(s));
            }
            m_seats = list;
            emit seats(m_seats);
            unawaited(_consumeNewSpeakers());
        } else if (type == QLatin1String("rtc_signal")) {
            _handleSignal(message);
        } else if (type == QLatin1String("producer_available")) {
            const auto userId = jr::textFormOrNone(message, "userId");
            if (userId && *userId != m_ownId)
                unawaited(_doConsume(*userId));
        } else if (type == QLatin1String("error")) {
            _publishError(jr::textFormOrNone(message, "message").value_or(QStringLiteral("连麦错误")));
        }
        // mic_approved, mic_left, media_toggle, mic_request, mic_rejected,
        // mic_session_ended and anything else: nothing to do here.
    } catch (const JsonKindError&) {
        // A frame of the wrong shape is dropped as a whole.
    }
}

// Every way of not getting a list ends in the defaults: no app context, a failed call, a reply
// that is no object, or one without an "iceServers" array. An empty array counts as an answer and
// is returned as it is.
QCoro::Task<Json> MicService::_fetchIceServers()
{
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return defaultIceServers();
    try {
        auto call = ctx->api().get(QStringLiteral("/api/v1/sfu/ice-servers"), Json::object(), false);
        const Json reply = co_await std::move(call);
        if (reply.is_object())
            if (const Json* list = jr::member(reply, "iceServers"); list && list->is_array())
                co_return *list;
    } catch (const std::exception&) {
    }
    co_return defaultIceServers();
}

QCoro::Task<> MicService::_initSfu()
{
    QPointer<MicService> self(this);
    const Json iceServers = co_await _fetchIceServers();
    if (!self || m_disposed)
        co_return;
    QPointer<MediasoupClient> client;
    bool created = false;
    try {
        auto sender = [guard = QPointer<MicService>(this)](const Json& m) {
            if (guard)
                guard->send(m);
        };
        client = new MediasoupClient(iceServers, sender, m_waiter, engine(), this);
        m_sfu = client;
        created = true;
        QObject::connect(client, &MediasoupClient::remoteStreams, this, &MicService::_onSfuStreams);
        co_await client->init();
        if (!self)
            co_return;
        // After a hangupAll m_sfu is null, and a freed client is null too; the first test keeps
        // two null pointers from passing as a match.
        if (m_sfu && m_sfu == client)
            m_sfuReady = true;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A client that hangupAll already dropped (and may have freed) did
        // not fail: it was closed.
        if (!created || (client && m_sfu == client)) {
            m_p2pFallback = true;
            _publishError(QStringLiteral("SFU 初始化失败，回退 P2P: ") + errorText(e));
        }
    }
    m_sfuSettled = true;
    emit sfuSetupEnded();
}

QCoro::Task<> MicService::sfuSettled()
{
    if (!m_sfuSettled)
        co_await qCoro(this, &MicService::sfuSetupEnded);
}

void MicService::_onSfuStreams(const RemoteMediaMap& media)
{
    if (m_disposed)
        return;
    // The map holds the earlier streams too, so they are announced again: when a third stream
    // arrives, three signals go out. A listener has to accept repeats, as MicPanel does by keeping
    // one renderer per key.
    for (const auto& [key, stream] : media) {
        m_remoteMedia.insert(key, stream);
        emit remoteStreams(RemoteStream { key, stream });
    }
}

// Returns the one capture that the SFU path and the direct calls share, and starts it on first
// use. withVideo and the constraints count for the call that starts it; later callers get the same
// stream. Throws RtcError when there is no engine or the service has closed.
QCoro::Task<MediaStream*> MicService::ensureLocalStream(bool withVideo)
{
    QPointer<MicService> self(this);
    // A capture already under way (an offer came in while seating) is shared.
    while (m_capturing) {
        // A loop and not a single test: after a failed capture another waiter may have started a
        // new one before this one resumes.
        co_await qCoro(this, &MicService::localCaptureSettled);
        if (!self)
            throw RtcError(QStringLiteral("closed"));
    }
    if (m_localStream)
        co_return m_localStream.data();
    WebRtcEngine* rtc = engine();
    if (!rtc)
        throw RtcError(QStringLiteral("本机不支持连麦音视频"));
    RtcMediaConstraints constraints;
    constraints.audio = true;
    constraints.video = withVideo;
    constraints.facingMode = QStringLiteral("user");
    constraints.idealWidth = 640;
    constraints.idealHeight = 480;
    constraints.testSources = AppConfig::rtcTestSources();
    m_capturing = true;
    MediaStream* stream = nullptr;
    try {
        stream = co_await rtc->getUserMedia(constraints, nullptr);
    } catch (...) {
        if (self) {
            m_capturing = false;
            emit localCaptureSettled();
        }
        throw;
    }
    if (!self || m_disposed) {
        // Nobody is left to hold the capture.
        if (stream)
            unawaited([](QPointer<MediaStream> s) -> QCoro::Task<> {
                if (s)
                    co_await s->release();
                if (s)
                    s->deleteLater();
            }(stream));
        if (self) {
            m_capturing = false;
            emit localCaptureSettled();
        }
        throw RtcError(QStringLiteral("closed"));
    }
    stream->setParent(this);
    m_localStream = stream;
    m_capturing = false;
    // The switches may have been moved before or during the capture, when there were no tracks to
    // act on, so their state is applied now.
    for (MediaTrack* t : stream->audioTracks())
        t->setEnabled(m_micOn);
    for (MediaTrack* t : stream->videoTracks())
        t->setEnabled(m_cameraOn);
    if (const QString notice = stream->captureNotice(); !notice.isEmpty())
        _publishError(notice);
    // Emitted after m_localStream is set and m_capturing cleared, so that a resumed waiter finds
    // the finished stream.
    emit localCaptureSettled();
    co_return stream;
}

RtcPeerConnection* MicService::_pcFor(const QString& userId)
{
    // Finds the user's connection or makes one. A 17th user gets an RtcError, while a known user
    // is served even at the limit.
    if (RtcPeerConnection* existing = m_peers.value(userId))
        return existing;
    if (m_disposed)
        throw RtcError(QStringLiteral("closed"));
    if (m_peers.size() >= maxPeers)
        throw RtcError(QStringLiteral("连麦人数过多"));
    WebRtcEngine* rtc = engine();
    if (!rtc)
        throw RtcError(QStringLiteral("本机不支持连麦音视频"));
    RtcPeerConnection* pc = rtc->createPeerConnection(MediasoupClient::configurationFrom(defaultIceServers()), this);
    QObject::connect(pc, &RtcPeerConnection::iceCandidate, this, [this, userId](const RtcIceCandidate& c) {
        Json candidate = Json::object();
        candidate["candidate"] = ss(c.candidate);
        candidate["sdpMid"] = c.sdpMid ? Json(ss(*c.sdpMid)) : Json();
        candidate["sdpMLineIndex"] = c.sdpMLineIndex ? Json(*c.sdpMLineIndex) : Json();
        send(Json { { "type", "rtc_signal" }, { "roomId", ss(m_roomId) }, { "toUserId", ss(userId) },
                    { "candidate", candidate } });
    });
    QObject::connect(pc, &RtcPeerConnection::track, this,
                     [this, userId](MediaTrack*, const QList<MediaStream*>& streams) {
                         if (streams.isEmpty() || !streams.first() || m_disposed)
                             return;
                         m_remoteMedia.insert(userId, streams.first());
                         emit remoteStreams(RemoteStream { userId, streams.first() });
                     });
    m_peers.insert(userId, pc);
    return pc;
}

bool MicService::yieldsTo(const QString& userId) const
{
    bool ownNumeric = false;
    bool otherNumeric = false;
    const qint64 own = m_ownId.toLongLong(&ownNumeric);
    const qint64 other = userId.toLongLong(&otherNumeric);
    // Both sides must come to opposite answers, or both would yield or neither. Numeric ids are
    // compared as numbers: user 10 yields to 9, and 9 does not yield to 10, where a text
    // comparison would turn that round. If either id is not a number, both sides compare the same
    // two texts.
    if (ownNumeric && otherNumeric)
        return own > other;
    return m_ownId > userId;
}

void MicService::_dropPeer(const QString& userId)
{
    // Clearing the mark and the map entry first lets _pcFor make a fresh connection at once, and
    // lets a callPeer that is still waiting see that it was replaced.
    m_offering.remove(userId);
    QPointer<RtcPeerConnection> pc = m_peers.take(userId);
    if (!pc)
        return;
    // No late candidate or track of the old connection may reach this object, and without a parent
    // it can finish closing even if the service is deleted.
    pc->disconnect(this);
    pc->setParent(nullptr);
    closeAndDelete(pc);
}

QCoro::Task<> MicService::_addLocalTracks(QPointer<RtcPeerConnection> pc)
{
    MediaStream* stream = co_await ensureLocalStream(m_cameraOn);
    if (!pc)
        throw RtcError(QStringLiteral("closed"));
    // A connection that already sends the capture (a second offer to the
    // same user) does not get the tracks twice.
    if (pc->property("corvaneLocalTracks").toBool())
        co_return;
    pc->setProperty("corvaneLocalTracks", true);
    for (MediaTrack* track : stream->tracks())
        pc->addTrack(track, stream);
}

QCoro::Task<> MicService::callPeer(QString userId)
{
    QPointer<MicService> self(this);
    QPointer<RtcPeerConnection> pc = _pcFor(userId);
    // Marked before the first wait, so an offer that arrives while this one is still in
    // preparation is already treated as a collision. The mark goes when the answer comes, or with
    // _dropPeer or hangupAll.
    m_offering.insert(userId);
    // The far side may call at the same moment and win (see _handleSignal):
    // its connection then replaces this one, and this call has nothing left
    // to do.
    const auto superseded = [&] { return self && m_peers.value(userId) != pc; };
    // Tracks before the offer, since createOffer describes the media the connection has at that
    // moment.
    co_await _addLocalTracks(pc);
    if (superseded())
        co_return;
    if (!pc)
        throw RtcError(QStringLiteral("closed"));
    const RtcSessionDescription offer = co_await pc->createOffer();
    if (superseded())
        co_return;
    if (!pc)
        throw RtcError(QStringLiteral("closed"));
    co_await pc->setLocalDescription(offer);
    if (superseded())
        co_return;
    send(Json { { "type", "rtc_signal" }, { "roomId", ss(m_roomId) }, { "toUserId", ss(userId) },
                { "sdp", Json { { "type", "offer" }, { "sdp", ss(offer.sdp) } } } });
}

QCoro::Task<> MicService::_handleSignal(Json message)
{
    QPointer<MicService> self(this);
    const QString from = jr::textFormOrNone(message, "fromUserId").value_or(QString());
    // Signals name their sender through the service; one without a sender,
    // or claiming to be this user, has nobody to answer.
    if (from.isEmpty() || from == m_ownId)
        co_return;
    try {
        const Json* sdp = jr::member(message, "sdp");
        if (sdp && !sdp->is_object())
            throw JsonKindError("sdp is not an object");
        const QString sdpType = sdp ? jr::text(*sdp, "type", QString()) : QString();
        if (sdp && sdpType == QLatin1String("offer")) {
            // Both sides called each other at once. One connection cannot
            // hold two offers, so one side yields: the one with the larger
            // id drops its own offer and answers; the other ignores the
            // offer it got, since its own will be answered.
            if (m_offering.contains(from)) {
                // If this user is 9 and the offer comes from 10, it is ignored here; on the other
                // side 10 drops its offer and answers ours.
                if (!yieldsTo(from))
                    co_return;
                _dropPeer(from);
            }
            QPointer<RtcPeerConnection> pc = _pcFor(from);
            // A named description: a braced temporary in a co_await that
            // throws is destroyed twice by this compiler.
            const RtcSessionDescription remote { QStringLiteral("offer"), jr::text(*sdp, "sdp", QString()) };
            co_await pc->setRemoteDescription(remote);
            if (!self || !pc)
                co_return;
            // The tracks go in before createAnswer, so the answer carries our media as well and
            // one exchange serves both directions.
            co_await _addLocalTracks(pc);
            if (!self || !pc)
                co_return;
            const RtcSessionDescription answer = co_await pc->createAnswer();
            if (!self || !pc)
                co_return;
            co_await pc->setLocalDescription(answer);
            if (!self)
                co_return;
            send(Json { { "type", "rtc_signal" }, { "roomId", ss(m_roomId) }, { "toUserId", ss(from) },
                        { "sdp", Json { { "type", "answer" }, { "sdp", ss(answer.sdp) } } } });
        } else if (sdp && sdpType == QLatin1String("answer")) {
            const QString text = jr::text(*sdp, "sdp", QString());
            // The collision window ends here: a later offer from this user is a new negotiation
            // and is accepted.
            m_offering.remove(from);
            // Looked up, not created: an answer or candidate from a user without a connection is
            // dropped and opens none.
            if (RtcPeerConnection* pc = m_peers.value(from))
                unawaited(pc->setRemoteDescription({ QStringLiteral("answer"), text }));
        } else if (const Json* candidate = jr::member(message, "candidate")) {
            if (!candidate->is_object())
                throw JsonKindError("candidate is not an object");
            RtcIceCandidate c;
            c.candidate = jr::text(*candidate, "candidate", QString());
            c.sdpMid = jr::textFormOrNone(*candidate, "sdpMid");
            if (jr::member(*candidate, "sdpMLineIndex"))
                c.sdpMLineIndex = int(jr::integer(*candidate, "sdpMLineIndex"));
            if (RtcPeerConnection* pc = m_peers.value(from))
                unawaited(pc->addIceCandidate(c));
        }
    } catch (const std::exception& e) {
        if (self)
            _publishError(QStringLiteral("WebRTC 信令处理失败: ") + errorText(e));
    }
}

// Waits until the SFU transports in use have a working ICE connection, and throws SfuError on
// failure or timeout so that onSeated can fall back. The deadline is fixed at the start: with a
// limit of 10 s and a first wait of 4 s, the next one gets at most 6 s.
QCoro::Task<> MicService::_awaitSfuConnected()
{
    QPointer<MicService> self(this);
    const auto deadline = std::chrono::steady_clock::now() + m_sfuConnectTimeout;
    for (;;) {
        if (!self || !m_sfu)
            co_return;
        // Built anew in each round, because the first consumed user adds the receive transport
        // while this waits.
        QList<QPointer<RtcPeerConnection>> expected;
        if (m_sfu->sendTransport())
            expected.append(m_sfu->sendTransport()->connection);
        // The receive side carries media only once something was consumed.
        if (!m_consumed.isEmpty() && m_sfu->receiveTransport())
            expected.append(m_sfu->receiveTransport()->connection);
        QPointer<RtcPeerConnection> waiting;
        for (const auto& pc : expected) {
            if (!pc)
                throw SfuError(QStringLiteral("SFU 传输已关闭"));
            if (pc->iceConnectionState() == RtcIceConnectionState::failed)
                throw SfuError(QStringLiteral("SFU 媒体通道连接失败"));
            if (!pc->iceConnected() && !waiting)
                waiting = pc;
        }
        if (!waiting)
            co_return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast cuts fractions off: 0.4 ms left becomes 0 and counts as expired.
        if (left.count() <= 0)
            throw SfuError(QStringLiteral("SFU 媒体通道未能连通"));
        co_await qCoro(waiting.data(), &RtcPeerConnection::iceConnectionStateChanged, left);
    }
}

// Starts sending and receiving for a user who has a seat. The SFU path is tried when it is ready;
// an exception anywhere in it, including a media channel that does not come up, leads to the
// direct calls below. A failed capture or direct call throws to the caller.
QCoro::Task<> MicService::onSeated(QList<MicSeat> seatList)
{
    QPointer<MicService> self(this);
    m_seats = seatList;
    co_await ensureLocalStream(m_cameraOn);
    if (!self || m_disposed)
        co_return;
    if (m_sfuReady && m_sfu && !m_p2pFallback) {
        try {
            QPointer<MediasoupClient> sfu = m_sfu;
            co_await sfu->createTransports();
            MediaStream* local = m_localStream;
            if (!self || !sfu || !local)
                throw SfuError(QStringLiteral("closed"));
            // Audio first, then video; a named list (a braced temporary does
            // not survive the waits of a coroutine's loop with this compiler).
            QList<QPair<QString, QPointer<MediaTrack>>> toProduce;
            for (MediaTrack* track : local->audioTracks())
                toProduce.append({ QStringLiteral("audio"), track });
            for (MediaTrack* track : local->videoTracks())
                toProduce.append({ QStringLiteral("video"), track });
            for (const auto& [kind, track] : toProduce) {
                if (!track)
                    throw SfuError(QStringLiteral("closed"));
                co_await sfu->produce(track, kind);
                if (!self || !sfu)
                    throw SfuError(QStringLiteral("closed"));
            }
            // Announced after the tracks are produced, because the others react to this frame by
            // consuming them.
            send(Json { { "type", "producer_available" }, { "roomId", ss(m_roomId) }, { "userId", ss(m_ownId) } });
            co_await _consumeNewSpeakers();
            if (!self)
                co_return;
            co_await _awaitSfuConnected();
            co_return;
        } catch (const std::exception& e) {
            if (!self || m_disposed)
                co_return;
            // Nothing here sets this back: from now on onSeated and _consumeNewSpeakers pass the
            // SFU by.
            m_p2pFallback = true;
            _publishError(QStringLiteral("SFU 上麦失败，回退 P2P: ") + errorText(e));
        }
    }
    for (const MicSeat& seat : seatList) {
        if (!seat.occupied() || *seat.userId == m_ownId)
            continue;
        co_await callPeer(*seat.userId);
        if (!self || m_disposed)
            co_return;
    }
}

QCoro::Task<> MicService::_consumeNewSpeakers()
{
    QPointer<MicService> self(this);
    if (!m_sfuReady || !m_sfu || m_p2pFallback)
        co_return;
    const QList<MicSeat> seatList = m_seats;
    for (const MicSeat& seat : seatList) {
        if (!seat.occupied() || *seat.userId == m_ownId)
            continue;
        co_await _doConsume(*seat.userId);
        if (!self)
            co_return;
    }
}

QCoro::Task<> MicService::_doConsume(QString userId)
{
    if (m_consumed.contains(userId) || !m_sfu || !m_sfuReady)
        co_return;
    QPointer<MicService> self(this);
    // Copied because the loop may go on sleeping after the service is gone, when its members can
    // no longer be read.
    const auto delay = m_consumeRetryDelay;
    // A false answer and an exception both lead to another try, up to five, with the delay after
    // each. m_consumed is filled on success, so a user who could not be consumed is tried again at
    // the next seat list or announcement.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (self && self->m_sfu) {
            try {
                if (co_await self->m_sfu->consume(userId)) {
                    if (self)
                        self->m_consumed.insert(userId);
                    co_return;
                }
            } catch (const std::exception&) {
            }
        }
        co_await QCoro::sleepFor(delay);
    }
}

QCoro::Task<> MicService::toggleMic(bool on)
{
    // Kept even without a capture; ensureLocalStream applies it to the tracks later. Tracks are
    // switched off, not removed, so the connections need no new negotiation.
    m_micOn = on;
    if (m_localStream)
        for (MediaTrack* t : m_localStream->audioTracks())
            t->setEnabled(on);
    send(Json { { "type", "mic_toggle" }, { "roomId", ss(m_roomId) }, { "kind", "mic" }, { "on", on } });
    co_return;
}

QCoro::Task<> MicService::toggleCamera(bool on)
{
    m_cameraOn = on;
    if (m_localStream)
        for (MediaTrack* t : m_localStream->videoTracks())
            t->setEnabled(on);
    send(Json { { "type", "mic_toggle" }, { "roomId", ss(m_roomId) }, { "kind", "camera" }, { "on", on } });
    co_return;
}

// Releases the SFU client, the direct connections and the capture, in that order. The members are
// empty before the first wait, so a second call finds nothing to do and a waiting callPeer finds
// its connection gone from m_peers.
QCoro::Task<> MicService::hangupAll()
{
    // Everything is taken over by this task first: it may outlive the
    // service (dispose starts it and the owner deletes the service).
    QPointer<MediasoupClient> sfu = std::exchange(m_sfu, nullptr);
    m_sfuReady = false;
    m_consumed.clear();
    const auto peers = std::exchange(m_peers, {});
    m_offering.clear();
    m_remoteMedia.clear();
    QPointer<MediaStream> local = std::exchange(m_localStream, nullptr);
    if (sfu) {
        sfu->disconnect(this);
        // Without a parent the client is not deleted with the service while it is closing.
        sfu->setParent(nullptr);
        co_await sfu->close();
        if (sfu)
            sfu->deleteLater();
    }
    for (QPointer<RtcPeerConnection> pc : peers) {
        if (!pc)
            continue;
        pc->disconnect(this);
        pc->setParent(nullptr);
        co_await pc->close();
        if (pc)
            pc->deleteLater();
    }
    if (local) {
        local->setParent(nullptr);
        co_await local->release();
        if (local)
            local->deleteLater();
    }
}

void MicService::dispose()
{
    if (m_disposed)
        return;
    if (m_sfu)
        m_sfu->disconnect(this);
    // Set before hangupAll, so that frames, errors and streams arising from the teardown are
    // dropped.
    m_disposed = true;
    unawaited(hangupAll());
    // After hangupAll has emptied m_sfu: the pending requests now fail with "closed", and _initSfu
    // recognises a client that was dropped on purpose instead of reporting a failed setup.
    m_waiter->cancelAll();
    QWebSocket* socket = m_connection.data();
    m_connection.clear();
    m_connected = false;
    if (!socket)
        return;
    // Its late frames and its end must not reach an object that may be deleted by then.
    socket->disconnect(this);
    retireWebSocket(socket);
}
