/*
 * Speaks the signalling protocol of an SFU for co-host media: each request goes out through a
 * sender callback with a _reqId, and the waiter hands the matching reply to the coroutine waiting
 * for it. Calls come in the order init(), createTransports(), then produce() and consume(), with
 * close() at the end. One peer connection sends and another receives. The helpers at the bottom
 * translate between the service's JSON and the engine's SDP. Objects can go away during a
 * co_await, so QPointers are tested again after a wait before they are used.
 */
#include "mediasoup_client.h"

#include "json_read.h"
#include "webrtc_engine.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <chrono>

namespace {

// Null stands for three cases: obj is no object, the key is absent, or its value is of another
// kind. The pointer leads into obj, so obj must outlive it.
const Json* objectMember(const Json& obj, const char* key)
{
    const Json* v = obj.is_object() ? jr::member(obj, key) : nullptr;
    return v && v->is_object() ? v : nullptr;
}

// Same rule as objectMember(), for arrays. Callers skip their loop on null, so a malformed list
// counts as an empty one.
const Json* arrayMember(const Json& obj, const char* key)
{
    const Json* v = obj.is_object() ? jr::member(obj, key) : nullptr;
    return v && v->is_array() ? v : nullptr;
}

// The text form of a member, or none when absent.
std::optional<QString> textOf(const Json& obj, const char* key)
{
    return obj.is_object() ? jr::textFormOrNone(obj, key) : std::nullopt;
}

// A required object in a reply; anything else fails the operation.
const Json& requiredObject(const Json& reply, const char* key)
{
    const Json* v = jr::member(reply, key);
    if (!v || !v->is_object())
        throw SfuError(QStringLiteral("SFU 回复缺少 %1").arg(QLatin1String(key)));
    // The reference points into the reply, which must outlive it.
    return *v;
}

// Closes a connection nobody uses any more, then frees it.
QCoro::Task<> closeAndDelete(QPointer<RtcPeerConnection> connection)
{
    if (!connection)
        co_return;
    // Without a parent, the connection is not deleted along with the client while close() is still
    // running. Callers may drop the returned task: a QCoro task starts at once and runs on without
    // its handle.
    connection->setParent(nullptr);
    co_await connection->close();
    if (connection)
        connection->deleteLater();
}

} // namespace

// ---- SignalWaiter -----------------------------------------------------------

void SignalWaiter::expect(const QString& id)
{
    // An entry already there is kept, so calling this again from wait() does not lose a reply that
    // came in between. The waiter owns the entry as its QObject parent.
    if (!m_pending.value(id))
        m_pending.insert(id, new SignalWaiterEntry(this));
}

// Suspends until resolve() or cancelAll() settles the entry, or m_timeout passes. The outcome is
// read from the entry afterwards: still unsettled means a timeout, an error is thrown as SfuError,
// and otherwise the reply is moved out to the caller.
QCoro::Task<Json> SignalWaiter::wait(QString id)
{
    expect(id);
    QPointer<SignalWaiterEntry> entry = m_pending.value(id);
    QPointer<SignalWaiter> self(this);
    // A reply may have come between expect() and this point. Its done() signal is already past, so
    // waiting for it now would end in a timeout.
    if (!entry->settled())
        co_await qCoro(entry.data(), &SignalWaiterEntry::done, m_timeout);
    if (!entry) // the waiter itself went away
        throw SfuError(QStringLiteral("closed"));
    // Settled or timed out, the id is done with: a later reply is dropped.
    if (self && self->m_pending.value(id) == entry)
        self->m_pending.remove(id);
    // Deletion is deferred to the event loop, so the entry can still be read in the lines below.
    entry->deleteLater();
    if (!entry->settled())
        throw SfuError(QStringLiteral("SFU 信令超时: ") + id);
    if (entry->error)
        throw SfuError(*entry->error);
    co_return std::move(*entry->reply);
}

// Matches a message to its request by _reqId alone. Messages without an id, with an unknown id or
// for a settled entry are ignored, so the first reply wins and a duplicate changes nothing.
void SignalWaiter::resolve(const Json& message)
{
    const std::optional<QString> id = textOf(message, "_reqId");
    if (!id)
        return;
    // The entry stays until its wait takes the reply (it may not be waiting yet).
    QPointer<SignalWaiterEntry> entry = m_pending.value(*id);
    if (!entry || entry->settled())
        return;
    entry->reply = message;
    emit entry->done();
}

void SignalWaiter::cancelAll()
{
    // The map is emptied before any signal goes out, because a coroutine resumed by done() may add
    // or remove entries while this loop runs. A resumed wait() no longer finds its id in the map
    // and removes nothing.
    const auto pending = std::exchange(m_pending, {});
    for (const QPointer<SignalWaiterEntry>& entry : pending) {
        if (!entry || entry->settled())
            continue;
        entry->error = QStringLiteral("closed");
        emit entry->done();
    }
}

// ---- MediasoupClient --------------------------------------------------------

MediasoupClient::MediasoupClient(Json iceServers, Sender sender, SignalWaiter* waiter, WebRtcEngine* engine, QObject* parent)
    : QObject(parent), m_iceServers(std::move(iceServers)), m_sender(std::move(sender)), m_waiter(waiter), m_engine(engine)
{
}

// This must happen here, before the QObject base destructor deletes the children: retire()
// detaches the connections, so they outlive the client until their close() is finished.
MediasoupClient::~MediasoupClient()
{
    // Transports still open when the client goes are closed in the
    // background rather than cut off mid-call.
    retire(m_send);
    retire(m_recv);
}

QString MediasoupClient::_nextReqId()
{
    using namespace std::chrono;
    // The counter keeps ids apart when two requests fall in the same microsecond, for example
    // sfu_1000_4 and sfu_1000_5.
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return QStringLiteral("sfu_%1_%2").arg(micros).arg(m_counter++);
}

// Sends one message and returns the reply with the same _reqId. It throws SfuError when the waiter
// is gone, is cancelled or times out.
QCoro::Task<Json> MediasoupClient::_request(QString type, Json data)
{
    if (!m_waiter)
        throw SfuError(QStringLiteral("closed"));
    const QString id = _nextReqId();
    Json message { { "type", ss(type) }, { "_reqId", ss(id) } };
    // The members of data are laid over the message, so data must not hold "type" or "_reqId": it
    // would replace them, and the reply could no longer be matched.
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it)
            message[it.key()] = it.value();
    // Registered before sending, so that a reply arriving while m_sender is still running finds
    // its entry.
    m_waiter->expect(id);
    m_sender(message);
    co_return co_await m_waiter->wait(id);
}

// Has to succeed before consume(), which returns false as long as the device has no capabilities
// to send.
QCoro::Task<> MediasoupClient::init()
{
    const Json reply = co_await _request(QStringLiteral("sfu_rtpCapabilities"), Json::object());
    m_device.load(requiredObject(reply, "rtpCapabilities"));
}

// Takes "urls" as one string or as an array, from which only the strings are kept: ["stun:a", 5]
// gives one URL. Entries left without a URL are dropped, and input that is no array gives an empty
// configuration.
RtcConfiguration MediasoupClient::configurationFrom(const Json& iceServers)
{
    RtcConfiguration config;
    if (!iceServers.is_array())
        return config;
    for (const Json& entry : iceServers) {
        if (!entry.is_object())
            continue;
        RtcIceServer server;
        if (const Json* urls = jr::member(entry, "urls")) {
            if (urls->is_string())
                server.urls.append(qs(urls->get<std::string>()));
            else if (urls->is_array())
                for (const Json& u : *urls)
                    if (u.is_string())
                        server.urls.append(qs(u.get<std::string>()));
        }
        if (server.urls.isEmpty())
            continue;
        server.username = textOf(entry, "username").value_or(QString());
        server.credential = textOf(entry, "credential").value_or(QString());
        config.iceServers.append(server);
    }
    return config;
}

// Creates one connection and announces its DTLS parameters to the service. The info is taken by
// value, so idValue and the other pointers into it stay valid across the waits.
QCoro::Task<SfuTransport> MediasoupClient::_buildTransport(Json info, bool sending)
{
    const Json* idValue = jr::member(info, "id");
    if (!idValue || !idValue->is_string())
        throw SfuError(QStringLiteral("SFU 传输参数无效"));
    if (!m_engine)
        throw SfuError(QStringLiteral("本机不支持连麦音视频"));
    // The connection is a child of this client. If the client is deleted during a wait, pc becomes
    // null too, so the checks of pc also protect the uses of members further down.
    QPointer<RtcPeerConnection> pc = m_engine->createPeerConnection(configurationFrom(m_iceServers), this);
    try {
        // Gives the offer a media section. The offer has to become the local description before
        // its fingerprint can be read from there.
        pc->addTransceiver(QStringLiteral("audio"), sending ? RtcDirection::sendOnly : RtcDirection::recvOnly);
        const RtcSessionDescription offer = co_await pc->createOffer();
        if (!pc)
            throw SfuError(QStringLiteral("closed"));
        co_await pc->setLocalDescription(offer);
        if (!pc)
            throw SfuError(QStringLiteral("closed"));
        const Json* serviceDtls = objectMember(info, "dtlsParameters");
        const auto local = pc->localDescription();
        const Json dtls = _dtlsParams(serviceDtls ? *serviceDtls : Json::object(), local ? local->sdp : QString());
        if (!m_waiter)
            throw SfuError(QStringLiteral("closed"));
        const QString id = _nextReqId();
        Json message { { "type", "sfu_connectTransport" }, { "transportId", *idValue }, { "dtlsParameters", dtls },
                       { "_reqId", ss(id) } };
        // Same order as in _request(): register the id, send, then wait.
        m_waiter->expect(id);
        m_sender(message);
        co_await m_waiter->wait(id);
    } catch (...) {
        // Started without waiting, since co_await is not allowed inside a catch block. If pc is
        // already gone this does nothing.
        closeAndDelete(pc);
        throw;
    }
    SfuTransport transport;
    if (const Json* ice = objectMember(info, "iceParameters"))
        transport.iceParameters = *ice;
    if (const Json* dtls = objectMember(info, "dtlsParameters"))
        transport.dtlsParameters = *dtls;
    // Only the transport holds the connection from here on, so whoever drops it must close it
    // first, as retire() does.
    transport.connection = pc;
    co_return transport;
}

// Returns at once while the connection closes in the background. The optional is empty afterwards,
// so retiring twice is harmless.
void MediasoupClient::retire(std::optional<SfuTransport>& transport)
{
    if (transport && transport->connection)
        closeAndDelete(transport->connection);
    transport.reset();
}

// Builds both connections before it touches m_send and m_recv. A failure on the way therefore
// leaves the transports of an earlier round in place, and a send connection already built is
// closed.
QCoro::Task<> MediasoupClient::createTransports()
{
    QPointer<MediasoupClient> self(this);
    const Json reply = co_await _request(QStringLiteral("sfu_createTransports"), Json::object());
    const Json sendInfo = requiredObject(reply, "send");
    const Json recvInfo = requiredObject(reply, "recv");
    SfuTransport send = co_await _buildTransport(sendInfo, true);
    // The client was deleted during the wait: no member may be touched, and what was built so far
    // is released.
    if (!self) {
        closeAndDelete(send.connection);
        co_return;
    }
    SfuTransport recv;
    try {
        recv = co_await _buildTransport(recvInfo, false);
    } catch (...) {
        closeAndDelete(send.connection);
        throw;
    }
    if (!self) {
        closeAndDelete(send.connection);
        closeAndDelete(recv.connection);
        co_return;
    }
    // Transports of an earlier round are replaced; their connections are
    // closed instead of left running with nobody holding them.
    retire(m_send);
    retire(m_recv);
    m_send = send;
    m_recv = recv;
    // Connected without a wait after m_recv is set, so the tracks that a later consume() brings
    // find the handler in place. With this as context, the connection ends with the client.
    QObject::connect(recv.connection, &RtcPeerConnection::track, this,
                     [this](MediaTrack*, const QList<MediaStream*>& streams) {
                         // A track without a stream has no id to be listed under, and tracks that
                         // arrive once close() has begun are ignored.
                         if (streams.isEmpty() || !streams.first() || m_closed)
                             return;
                         MediaStream* stream = streams.first();
                         const QString id = stream->id();
                         bool replaced = false;
                         for (auto& entry : m_remoteMedia)
                             if (entry.first == id) {
                                 // A known id keeps its place and only gets the newer stream.
                                 // Tracks for streams a, b and a again leave two entries, in the
                                 // order a, b.
                                 entry.second = stream;
                                 replaced = true;
                             }
                         if (!replaced)
                             m_remoteMedia.append({ id, stream });
                         // Listeners get the whole list each time, not just the change.
                         emit remoteStreams(m_remoteMedia);
                     });
}

// Adds the track to the send connection and tells the service how it is encoded. No value comes
// back when there is no send transport or the reply has no id.
QCoro::Task<std::optional<QString>> MediasoupClient::produce(MediaTrack* track, QString kind)
{
    if (!m_send || !m_send->connection)
        co_return std::nullopt;
    QPointer<RtcPeerConnection> pc = m_send->connection;
    RtpSender* sender = pc->addTrack(track, nullptr);
    // The connection owns the sender, so this guard covers both: once it is null, the connection
    // must not be used either.
    QPointer<RtpSender> senderGuard(sender);
    const RtcSessionDescription offer = co_await pc->createOffer();
    if (!pc)
        throw SfuError(QStringLiteral("closed"));
    // The sender's parameters are read from the local description, so the offer that contains the
    // new track must be set first.
    co_await pc->setLocalDescription(offer);
    if (!senderGuard)
        throw SfuError(QStringLiteral("closed"));
    const Json rtpParameters = _toMediasoupRtpParams(senderGuard->parameters());
    Json data { { "kind", ss(kind) }, { "rtpParameters", rtpParameters }, { "appData", Json { { "kind", ss(kind) } } } };
    const Json reply = co_await _request(QStringLiteral("sfu_produce"), std::move(data));
    co_return textOf(reply, "id");
}

// Asks for the media of one user and applies each consumer in the reply to the receive connection.
// It returns false when the receive side is not ready or there is nothing to consume, and throws
// SfuError on a malformed reply.
QCoro::Task<bool> MediasoupClient::consume(QString producerUserId)
{
    if (!m_recv || !m_recv->connection || !m_device.rtpCapabilities())
        co_return false;
    // A copy, because close() or a new createTransports() may reset m_recv during the waits below.
    // The connection inside is a QPointer and is tested again in each round.
    const SfuTransport transport = *m_recv;
    Json data { { "producerUserId", ss(producerUserId) }, { "rtpCapabilities", *m_device.rtpCapabilities() } };
    const Json reply = co_await _request(QStringLiteral("sfu_consume"), std::move(data));
    const Json* consumers = jr::member(reply, "consumers");
    if (consumers && !consumers->is_array())
        throw SfuError(QStringLiteral("SFU 回复的 consumers 无效"));
    if (!consumers || consumers->empty())
        co_return false;
    // The consumers are handled one after another, each with a full offer and answer round. When
    // one fails, those before it stay applied.
    for (const Json& consumer : *consumers) {
        if (!consumer.is_object())
            throw SfuError(QStringLiteral("SFU 回复的 consumer 无效"));
        const QString kind = jr::text(consumer, "kind", QStringLiteral("audio"));
        const Json* rtp = objectMember(consumer, "rtpParameters");
        const QString sdp = _consumeOfferSdp(rtp ? *rtp : Json::object(), kind, transport);
        QPointer<RtcPeerConnection> pc = transport.connection;
        if (!pc)
            throw SfuError(QStringLiteral("closed"));
        // A named description: a braced temporary in a co_await that throws
        // is destroyed twice by this compiler.
        const RtcSessionDescription remote { QStringLiteral("offer"), sdp };
        co_await pc->setRemoteDescription(remote);
        if (!pc)
            throw SfuError(QStringLiteral("closed"));
        const RtcSessionDescription answer = co_await pc->createAnswer();
        if (!pc)
            throw SfuError(QStringLiteral("closed"));
        co_await pc->setLocalDescription(answer);
    }
    co_return true;
}

// Ends the session in an order that lets nothing new start: late tracks are ignored, waiting
// requests fail with "closed", and only then are the connections closed.
QCoro::Task<> MediasoupClient::close()
{
    QPointer<MediasoupClient> self(this);
    m_closed = true;
    if (m_waiter)
        m_waiter->cancelAll();
    QPointer<RtcPeerConnection> send = m_send ? m_send->connection : nullptr;
    QPointer<RtcPeerConnection> recv = m_recv ? m_recv->connection : nullptr;
    // Emptied before the first wait, so that a produce() or consume() called meanwhile finds no
    // transport and returns without a result.
    m_send.reset();
    m_recv.reset();
    // Named, not a braced list: a temporary list does not survive the waits
    // of a coroutine's loop with this compiler.
    const QList<QPointer<RtcPeerConnection>> connections { send, recv };
    for (const QPointer<RtcPeerConnection>& connection : connections) {
        // From here the loop uses only local variables, because the client may be deleted while a
        // connection closes.
        QPointer<RtcPeerConnection> pc = connection;
        if (!pc)
            continue;
        co_await pc->close();
        if (pc)
            pc->deleteLater();
    }
    if (self)
        self->m_remoteMedia.clear();
}

// ---- pure helpers -----------------------------------------------------------

std::optional<QString> MediasoupClient::_fingerprintFromSdp(const QString& sdp)
{
    // Lines may end in CRLF or LF, so splitting at LF leaves a CR to cut off. The first
    // fingerprint line wins; 14 is the length of "a=fingerprint:".
    const QStringList lines = sdp.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("a=fingerprint:")))
            return line.mid(14).trimmed();
    }
    return std::nullopt;
}

// Splits the local fingerprint at white space: "sha-256 AB:CD" gives algorithm "sha-256" and value
// "AB:CD". A fingerprint with fewer than two parts is not used.
Json MediasoupClient::_dtlsParams(const Json& serviceDtls, const QString& localSdp)
{
    Json fingerprints = Json::array();
    if (const auto fp = _fingerprintFromSdp(localSdp)) {
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        const QStringList parts = fp->split(spaces, Qt::SkipEmptyParts);
        if (parts.size() > 1)
            fingerprints.push_back(
                Json { { "algorithm", ss(parts.first()) }, { "value", ss(parts.mid(1).join(QLatin1Char(' '))) } });
    }
    if (fingerprints.empty())
        if (const Json* list = arrayMember(serviceDtls, "fingerprints"))
            for (const Json& entry : *list) {
                if (!entry.is_object())
                    continue;
                Json copy = Json::object();
                // Both keys are written in any case, with null for a missing one.
                copy["algorithm"] = entry.contains("algorithm") ? entry["algorithm"] : Json();
                copy["value"] = entry.contains("value") ? entry["value"] : Json();
                fingerprints.push_back(std::move(copy));
            }
    return Json { { "role", "client" }, { "fingerprints", fingerprints } };
}

// Renames the sender's parameters to the fields the service reads. Lists that are absent become
// empty arrays, and entries that are no objects are skipped.
Json MediasoupClient::_toMediasoupRtpParams(const Json& senderParameters)
{
    Json codecs = Json::array();
    if (const Json* list = arrayMember(senderParameters, "codecs"))
        for (const Json& c : *list) {
            if (!c.is_object())
                continue;
            const QString name = textOf(c, "name").value_or(QString());
            const QString kind = textOf(c, "kind").value_or(QStringLiteral("audio"));
            Json out = Json::object();
            // A bare codec name gets its kind in front: "opus" with kind "audio" becomes
            // "audio/opus". A name that already contains a slash stays as it is.
            out["mimeType"] = ss(name.contains(QLatin1Char('/')) ? name : kind + QLatin1Char('/') + name);
            if (const Json* pt = jr::member(c, "payloadType"))
                out["payloadType"] = *pt;
            if (const Json* rate = jr::member(c, "clockRate"))
                out["clockRate"] = *rate;
            // The channel count is passed on for audio codecs only, under the name "channels".
            if (kind == QLatin1String("audio"))
                if (const Json* channels = jr::member(c, "numChannels"))
                    out["channels"] = *channels;
            if (const Json* params = jr::member(c, "parameters"))
                out["parameters"] = *params;
            codecs.push_back(std::move(out));
        }
    Json encodings = Json::array();
    if (const Json* list = arrayMember(senderParameters, "encodings"))
        for (const Json& e : *list) {
            if (!e.is_object())
                continue;
            const Json* active = jr::member(e, "active");
            // An encoding that does not say whether it is active counts as active.
            Json out { { "active", active ? *active : Json(true) } };
            if (const Json* ssrc = jr::member(e, "ssrc"))
                out["ssrc"] = *ssrc;
            encodings.push_back(std::move(out));
        }
    Json extensions = Json::array();
    if (const Json* list = arrayMember(senderParameters, "headerExtensions"))
        for (const Json& x : *list) {
            if (!x.is_object())
                continue;
            Json out = Json::object();
            out["uri"] = x.contains("uri") ? x["uri"] : Json();
            out["id"] = x.contains("id") ? x["id"] : Json();
            extensions.push_back(std::move(out));
        }
    return Json { { "codecs", codecs }, { "encodings", encodings }, { "headerExtensions", extensions },
                  { "rtcp", Json { { "reducedSize", true } } } };
}

// Writes a session description with a single media section from the service's JSON, since the
// engine takes SDP only. It works on its arguments alone.
QString MediasoupClient::_consumeOfferSdp(const Json& rtpParameters, const QString& kind, const SfuTransport& transport)
{
    const bool video = kind == QLatin1String("video");
    QStringList payloads;
    QStringList codecLines;
    if (const Json* list = arrayMember(rtpParameters, "codecs"))
        for (const Json& c : *list) {
            if (!c.is_object())
                continue;
            // Without a payload type the codec cannot be tied to its rtpmap and fmtp lines, so it
            // is left out of the m= line as well.
            const auto pt = textOf(c, "payloadType");
            if (!pt)
                continue;
            payloads.append(*pt);
            QString name = textOf(c, "mimeType").value_or(QString());
            // SDP wants the name without its kind: "audio/opus" becomes "opus". With payload type
            // 111, clock rate 48000 and 2 channels the line reads a=rtpmap:111 opus/48000/2.
            if (const qsizetype slash = name.lastIndexOf(QLatin1Char('/')); slash >= 0)
                name = name.mid(slash + 1);
            const QString clock = textOf(c, "clockRate").value_or(video ? QStringLiteral("90000") : QStringLiteral("48000"));
            const auto channels = textOf(c, "channels");
            codecLines.append(QStringLiteral("a=rtpmap:%1 %2/%3%4")
                                  .arg(*pt, name, clock, channels ? QLatin1Char('/') + *channels : QString()));
            const Json* params = jr::member(c, "parameters");
            if (params && params->is_object() && !params->empty()) {
                QStringList entries;
                // Parameters are joined in the object's own order, for example a=fmtp:111
                // minptime=10;useinbandfec=1.
                for (auto it = params->begin(); it != params->end(); ++it)
                    entries.append(qs(it.key()) + QLatin1Char('=') + jsonTextForm(it.value()));
                codecLines.append(QStringLiteral("a=fmtp:%1 %2").arg(*pt, entries.join(QLatin1Char(';'))));
            }
        }
    QStringList extensionLines;
    if (const Json* list = arrayMember(rtpParameters, "headerExtensions"))
        for (const Json& x : *list) {
            const auto id = textOf(x, "id");
            const auto uri = textOf(x, "uri");
            // An extension needs both its id and its uri; one without the other is dropped.
            if (id && uri)
                extensionLines.append(QStringLiteral("a=extmap:%1 %2").arg(*id, *uri));
        }
    const QString ufrag = textOf(transport.iceParameters, "usernameFragment").value_or(QStringLiteral("x"));
    const QString pwd = textOf(transport.iceParameters, "password").value_or(QStringLiteral("x"));
    QString fingerprintLine;
    if (const Json* fps = arrayMember(transport.dtlsParameters, "fingerprints"); fps && !fps->empty()) {
        const Json& first = fps->front();
        fingerprintLine = QStringLiteral("a=fingerprint:") + textOf(first, "algorithm").value_or(QStringLiteral("sha-256")) +
                          QLatin1Char(' ') + textOf(first, "value").value_or(QString());
    }
    // The order matters in SDP: lines before m= describe the session, and those after it belong to
    // that media section. The 0 in the BUNDLE group has to match a=mid:0.
    QStringList lines {
        QStringLiteral("v=0"),
        QStringLiteral("o=- 0 0 IN IP4 0.0.0.0"),
        QStringLiteral("s=-"),
        QStringLiteral("c=IN IP4 0.0.0.0"),
        QStringLiteral("t=0 0"),
        QStringLiteral("a=group:BUNDLE 0"),
        QStringLiteral("a=ice-options:trickle"),
        QStringLiteral("m=") + (video ? QStringLiteral("video") : QStringLiteral("audio")) +
            QStringLiteral(" 9 UDP/TLS/RTP/SAVPF ") + payloads.join(QLatin1Char(' ')),
        QStringLiteral("c=IN IP4 0.0.0.0"),
        QStringLiteral("a=ice-ufrag:") + ufrag,
        QStringLiteral("a=ice-pwd:") + pwd,
        QStringLiteral("a=ice-options:trickle"),
        fingerprintLine,
        QStringLiteral("a=setup:active"),
        QStringLiteral("a=mid:0"),
        QStringLiteral("a=recvonly"),
    };
    // Appended last, these still belong to the m= section above, as no other one follows.
    lines += extensionLines;
    lines += codecLines;
    QString sdp;
    for (const QString& line : lines)
        sdp += line + QLatin1Char('\n');
    return sdp;
}
