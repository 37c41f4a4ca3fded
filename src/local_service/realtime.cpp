/*
 * Runs the WebSocket side of live rooms and direct messages. accept() checks the token and room in
 * the URL, then records the connection in m_sessions, the table that all sending, counting and
 * closing works from. A session with a room takes part in chat, likes and co-host signalling; one
 * without a room is a user's direct-message channel, which mainly receives what pushToUser()
 * sends. Incoming text passes through onText() to handleRoomMessage(), which offers it to the
 * co-host handlers first. A session leaves the table in onGone() when its socket disconnects.
 */
#include "realtime.h"

#include "co_host.h"
#include "credentials.h"
#include "store.h"

#include <QDateTime>
#include <QTimer>
#include <QUrlQuery>

namespace localsvc {

namespace {
// Room for a co-host's 64 KB session description and its envelope.
constexpr qint64 kMaxFrameBytes = 80 * 1024;
constexpr int kMaxChatLength = 200;
// At most this many chat lines per connection within kChatWindowMs.
constexpr int kChatBurst = 5;
constexpr qint64 kChatWindowMs = 5000;
// Signalling between co-hosts: the parts a peer connection is handed.
constexpr size_t kMaxSdpBytes = 64 * 1024;
constexpr size_t kMaxCandidateBytes = 1024;
constexpr size_t kMaxSdpMidBytes = 64;
// Counted in UTF-16 units, unlike the byte limits above.
constexpr qsizetype kMaxReqIdLength = 100;

// A user id as clients write it: decimal text or a number.
std::optional<qint64> userIdOf(const Json& value)
{
    // Text "42" and number 42 both give 42; "abc", 4.5, 0 and -3 give nullopt, so callers never
    // see an id below 1.
    qint64 id = 0;
    if (value.is_string()) {
        bool ok = false;
        id = qs(value.get<std::string>()).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else if (value.is_number_integer()) {
        id = value.get<qint64>();
    } else {
        return std::nullopt;
    }
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

// The description rebuilt from the two keys a peer connection reads, so
// nothing else a client adds travels on.
std::optional<Json> RealtimeHub::cleanSdp(const Json& sdp)
{
    if (!sdp.is_object())
        return std::nullopt;
    const auto type = sdp.find("type");
    const auto text = sdp.find("sdp");
    if (type == sdp.end() || !type->is_string() || text == sdp.end() || !text->is_string())
        return std::nullopt;
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind != "offer" && kind != "answer" && kind != "pranswer" && kind != "rollback")
        return std::nullopt;
    // Measured in UTF-8 bytes; exactly 65536 still passes.
    if (text->get_ref<const std::string&>().size() > kMaxSdpBytes)
        return std::nullopt;
    return Json { { "type", kind }, { "sdp", *text } };
}

// Rebuilds an ICE candidate from its known keys and drops the rest. The two optional keys may be
// absent or null, and are then left out of the result, but a wrong type or range refuses the whole
// candidate instead of passing it on in part.
std::optional<Json> RealtimeHub::cleanCandidate(const Json& candidate)
{
    if (!candidate.is_object())
        return std::nullopt;
    const auto line = candidate.find("candidate");
    if (line == candidate.end() || !line->is_string()
        || line->get_ref<const std::string&>().size() > kMaxCandidateBytes)
        return std::nullopt;
    Json out { { "candidate", *line } };
    if (const auto mid = candidate.find("sdpMid"); mid != candidate.end() && !mid->is_null()) {
        if (!mid->is_string() || mid->get_ref<const std::string&>().size() > kMaxSdpMidBytes)
            return std::nullopt;
        out["sdpMid"] = *mid;
    }
    if (const auto index = candidate.find("sdpMLineIndex"); index != candidate.end() && !index->is_null()) {
        // The index must fit 16 bits: 0 and 65535 pass, -1 and 65536 do not.
        if (!index->is_number_integer() || index->get<qint64>() < 0 || index->get<qint64>() > 65535)
            return std::nullopt;
        out["sdpMLineIndex"] = index->get<qint64>();
    }
    return out;
}

RealtimeHub::RealtimeHub(Store& store, QObject* parent) : QObject(parent), m_store(store)
{
}

// Each socket is disconnected from the hub before it is aborted; otherwise its disconnected signal
// would run onGone(), which erases from m_sessions while this loop walks it.
RealtimeHub::~RealtimeHub()
{
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.key();
    }
}

// Decides who a connection is and where it belongs. A room without a token admits a guest, a token
// without a room opens the direct-message channel, and neither gives 401. A token that is given
// but not valid is refused even for a room, rather than treated as a guest.
RealtimeHub::Admission RealtimeHub::admit(const QUrl& url)
{
    Admission a;
    const QUrlQuery query(url);
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const QString room = query.queryItemValue(QStringLiteral("roomId"), QUrl::FullyDecoded);
    if (!token.isEmpty()) {
        a.userId = m_store.userForToken(token);
        if (!a.userId) {
            a.status = 401;
            a.message = QStringLiteral("登录已失效，请重新登录");
            return a;
        }
        // The session keeps only the digest, which is what the closing functions compare later.
        a.tokenDigest = tokenDigest(token);
    }
    if (room.isEmpty()) {
        // The direct-message channel belongs to a signed-in user.
        if (!a.userId) {
            a.status = 401;
            a.message = QStringLiteral("请先登录");
        }
        return a;
    }
    bool ok = false;
    const qint64 roomId = room.toLongLong(&ok);
    // Text that is not a number and a room that does not exist get the same 404.
    if (!ok || !m_store.roomRow(roomId)) {
        a.status = 404;
        a.message = QStringLiteral("直播间不存在");
        return a;
    }
    a.roomId = roomId;
    return a;
}

// Takes over the socket: from here the hub is its parent. A refused socket never enters
// m_sessions, so it needs its own deleteLater connection; an admitted one is cleaned up by
// onGone().
void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned)
{
    const Admission a = admit(owned->requestUrl());
    QWebSocket* socket = owned.release();
    if (a.status != 200) {
        // The HTTP answer already told the client why. Close politely so that
        // answer is not cut off, and cut the line if the client lingers.
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, a.message);
        // The socket is the timer's context object, so if it is deleted within the two seconds the
        // call is dropped and no dead pointer is used.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        return;
    }
    socket->setParent(this);
    // Both limits are needed because one message may be split over several frames.
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    Session session;
    session.socket = socket;
    session.userId = a.userId;
    session.roomId = a.roomId;
    session.tokenDigest = a.tokenDigest;
    // Registered before the greeting and the presence broadcast, so the newcomer is among those
    // who receive the new viewer count.
    m_sessions.insert(socket, session);

    connect(
        socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [socket](const QByteArray&) { sendError(socket, QStringLiteral("仅支持文本消息")); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onGone(socket); });

    if (session.roomId) {
        send(socket,
            Json { { "type", "system" }, { "roomId", ss(QString::number(*session.roomId)) },
                { "content", "欢迎来到直播间！请遵守社区规范，文明发言，理性打赏。" },
                { "createdAt", ss(Store::timestamp()) } });
        sendPresence(*session.roomId);
    } else {
        send(socket, Json { { "type", "ready" }, { "userId", ss(QString::number(*session.userId)) } });
    }
}

// Erases the session before announcing presence, so the broadcast no longer goes to the closed
// socket. A second call for the same socket finds nothing and returns.
void RealtimeHub::onGone(QWebSocket* socket)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    // Copied out because erasing invalidates the iterator.
    const std::optional<qint64> roomId = it->roomId;
    m_sessions.erase(it);
    // This runs inside the socket's own signal, so deletion has to wait for the event loop.
    socket->deleteLater();
    if (roomId)
        sendPresence(*roomId);
}

// Counts people rather than connections where it can: a signed-in user with two windows counts
// once, while guests cannot be told apart and count per connection. That user plus three guests
// gives 4.
int RealtimeHub::audience(qint64 roomId) const
{
    QSet<qint64> users;
    int guests = 0;
    for (const Session& s : m_sessions) {
        if (s.roomId != roomId)
            continue;
        if (s.userId)
            users.insert(*s.userId);
        else
            ++guests;
    }
    return int(users.size()) + guests;
}

void RealtimeHub::send(QWebSocket* socket, const Json& message)
{
    // Invalid UTF-8 is replaced; the default handler would throw from dump().
    socket->sendTextMessage(qs(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void RealtimeHub::sendError(QWebSocket* socket, const QString& message)
{
    send(socket, Json { { "type", "error" }, { "message", ss(message) } });
}

void RealtimeHub::broadcastToRoom(qint64 roomId, const Json& message)
{
    // Serialised once for the whole room rather than once per connection.
    const QString text = qs(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    for (const Session& s : std::as_const(m_sessions))
        if (s.roomId == roomId)
            s.socket->sendTextMessage(text);
}

// Reaches only the user's connections without a room; those open in a room are skipped.
void RealtimeHub::pushToUser(qint64 userId, const Json& message)
{
    for (const Session& s : std::as_const(m_sessions))
        if (!s.roomId && s.userId == userId)
            send(s.socket, message);
}

// Reaches each connection of the user in this room that has already sent a co-host message, the
// mark set in onText(). Other windows of the same user get nothing.
void RealtimeHub::pushToUserInRoom(qint64 roomId, qint64 userId, const Json& message)
{
    for (const Session& s : std::as_const(m_sessions))
        if (s.coHost && s.roomId == roomId && s.userId == userId)
            send(s.socket, message);
}

void RealtimeHub::broadcastCoHost(qint64 roomId, const Json& message)
{
    for (const Session& s : std::as_const(m_sessions))
        if (s.coHost && s.roomId == roomId)
            send(s.socket, message);
}

// Reads the seats from the store at the moment of sending, so a change must be saved before this
// is called.
void RealtimeHub::pushSeats(qint64 roomId)
{
    broadcastCoHost(roomId,
        Json { { "type", "mic_seats" }, { "roomId", ss(QString::number(roomId)) },
            { "seats", CoHost(m_store).seats(roomId) } });
}

// Clients hear that the session ended first and then get the seat list as it stands afterwards.
void RealtimeHub::announceCoHostEnded(qint64 roomId)
{
    broadcastCoHost(roomId, Json { { "type", "mic_session_ended" }, { "roomId", ss(QString::number(roomId)) } });
    pushSeats(roomId);
}

void RealtimeHub::sendPresence(qint64 roomId)
{
    const auto room = m_store.roomRow(roomId);
    if (!room)
        return;
    broadcastToRoom(roomId,
        Json { { "type", "presence" }, { "roomId", ss(QString::number(roomId)) },
            { "viewerCount", m_store.viewerCount(*room) } });
}

// Sockets are collected first and closed afterwards, because closing can lead to onGone(), which
// changes m_sessions. The collected pointers remain valid during the loop since onGone() only
// schedules deletion.
void RealtimeHub::closeWhere(const std::function<bool(const Session&)>& match)
{
    QList<QWebSocket*> doomed;
    for (const Session& s : std::as_const(m_sessions))
        if (match(s))
            doomed << s.socket;
    for (QWebSocket* socket : doomed)
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("session ended"));
}

void RealtimeHub::closeSessionsOfToken(const QString& digest)
{
    // Guests carry no digest, so without the check for empty text an empty argument would match
    // every one of them.
    closeWhere([&](const Session& s) { return !digest.isEmpty() && s.tokenDigest == digest; });
}

void RealtimeHub::closeSessionsOfUser(qint64 userId)
{
    closeWhere([&](const Session& s) { return s.userId == userId; });
}

// Moves the user's sessions from the old token to the new one, then closes the rest. With sessions
// on A, B and A, keeping A with new digest C gives C, B and C, and only B is closed. Relabelling
// has to come first, or the kept sessions would be closed too. With an empty keepDigest nothing is
// relabelled.
void RealtimeHub::keepOnlySession(qint64 userId, const QString& keepDigest, const QString& newDigest)
{
    for (Session& s : m_sessions)
        if (s.userId == userId && !keepDigest.isEmpty() && s.tokenDigest == keepDigest)
            s.tokenDigest = newDigest;
    closeWhere([&](const Session& s) { return s.userId == userId && s.tokenDigest != newDigest; });
}

// Entry point for every text message. SFU requests and pings are answered before the room check,
// so they also work on the direct-message channel; everything else needs a room.
void RealtimeHub::onText(QWebSocket* socket, const QString& text)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    const Json message = parseClientJson(text.toStdString());
    if (!message.is_object()) {
        sendError(socket, QStringLiteral("消息格式不正确"));
        return;
    }
    const auto typeIt = message.find("type");
    // A missing type and one that is not text both become empty and are refused at the end of
    // handleRoomMessage().
    const QString type = typeIt != message.end() && typeIt->is_string() ? qs(typeIt->get<std::string>()) : QString();

    // Sending any of these types marks the connection as a co-host client for the rest of its
    // life, and from then on broadcastCoHost() and pushToUserInRoom() include it.
    if (type.startsWith(QLatin1String("sfu_")) || type == QLatin1String("rtc_signal")
        || type == QLatin1String("mic_toggle") || type == QLatin1String("producer_available"))
        it->coHost = true;
    if (type.startsWith(QLatin1String("sfu_"))) {
        answerSfuRequest(socket, message);
        return;
    }
    if (type == QLatin1String("ping")) {
        send(socket, Json { { "type", "pong" } });
        return;
    }
    if (!it->roomId) {
        sendError(socket, QStringLiteral("私信请通过消息接口发送"));
        return;
    }
    // Errors from the store or from JSON access end here as a reply; an exception must not travel
    // on into Qt's signal delivery.
    try {
        handleRoomMessage(*it, type, message);
    } catch (const std::exception&) {
        sendError(socket, QStringLiteral("服务暂时不可用，请稍后再试"));
    }
}

// Handles one message on a room connection. The room is the one fixed when the connection was
// admitted; a roomId in the message is optional and can only confirm it.
void RealtimeHub::handleRoomMessage(Session& session, const QString& type, const Json& message)
{
    QWebSocket* socket = session.socket;
    const qint64 roomId = *session.roomId;
    if (auto room = message.find("roomId"); room != message.end() && !room->is_null()) {
        // A number is dumped to text, so 12 and "12" both match room 12.
        const QString named = room->is_string() ? qs(room->get<std::string>())
                                                : qs(room->dump(-1, ' ', false, Json::error_handler_t::replace));
        if (named != QString::number(roomId)) {
            sendError(socket, QStringLiteral("消息的直播间与连接不一致"));
            return;
        }
    }

    // True means the message was dealt with, including when it was refused with an error.
    if (handleCoHostMessage(session, type, message))
        return;

    if (type == QLatin1String("chat")) {
        if (!session.userId) {
            sendError(socket, QStringLiteral("请先登录后再发言"));
            return;
        }
        const auto content = message.find("content");
        const QString text
            = content != message.end() && content->is_string() ? qs(content->get<std::string>()).trimmed() : QString();
        if (text.isEmpty()) {
            sendError(socket, QStringLiteral("消息内容不能为空"));
            return;
        }
        // size() counts UTF-16 units, so an emoji outside the basic plane uses two.
        if (text.size() > kMaxChatLength) {
            sendError(socket, QStringLiteral("消息太长了，最多 %1 字").arg(kMaxChatLength));
            return;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Sliding window: with lines at 0, 1000, 2000, 3000 and 4000 ms, a sixth at 4500 is
        // refused, while at 5001 the first has expired and there is room again. Refused attempts
        // are not recorded, so they do not lengthen the wait.
        while (!session.recentChat.empty() && now - session.recentChat.front() > kChatWindowMs)
            session.recentChat.pop_front();
        if (int(session.recentChat.size()) >= kChatBurst) {
            sendError(socket, QStringLiteral("发言太频繁，请稍后再试"));
            return;
        }
        session.recentChat.push_back(now);

        // Looked up for each message, so a changed nickname shows at once and a user who no longer
        // exists is turned away.
        const auto user = m_store.userRow(*session.userId);
        if (!user) {
            sendError(socket, QStringLiteral("登录已失效，请重新登录"));
            return;
        }
        const QString nickname = user->value(QStringLiteral("nickname")).toString();
        const QString at = Store::timestamp();
        // Stored before it is broadcast, because the row's id becomes the messageId clients
        // receive.
        const qint64 id
            = m_store.storeChatLine(roomId, *session.userId, nickname, QStringLiteral("chat"), text, {}, 0, at);
        broadcastToRoom(roomId,
            Json { { "type", "chat" }, { "roomId", ss(QString::number(roomId)) },
                { "messageId", ss(QString::number(id)) }, { "user", Store::userRef(*user) },
                { "nickname", ss(nickname) }, { "content", ss(text) }, { "createdAt", ss(at) } });
        return;
    }

    if (type == QLatin1String("like")) {
        if (!session.userId) {
            sendError(socket, QStringLiteral("请先登录后再点赞"));
            return;
        }
        const auto user = m_store.userRow(*session.userId);
        if (!user) {
            sendError(socket, QStringLiteral("登录已失效，请重新登录"));
            return;
        }
        // The increment is done by the database rather than from a value read earlier; the total
        // is then read back for the broadcast.
        m_store.db().exec(QStringLiteral("UPDATE rooms SET like_count = like_count + 1 WHERE id = ?"), { roomId });
        const qint64 total
            = m_store.db().scalar(QStringLiteral("SELECT like_count FROM rooms WHERE id = ?"), { roomId }).toLongLong();
        // No chat line is stored for a like, so its messageId comes from the hub's own counter and
        // is unique only while this hub lives.
        broadcastToRoom(roomId,
            Json { { "type", "like" }, { "roomId", ss(QString::number(roomId)) },
                { "messageId", ss(QStringLiteral("like-%1").arg(++m_likeSerial)) }, { "user", Store::userRef(*user) },
                { "nickname", ss(user->value(QStringLiteral("nickname")).toString()) }, { "count", 1 },
                { "likeCount", total }, { "createdAt", ss(Store::timestamp()) } });
        return;
    }

    if (type.isEmpty()) {
        sendError(socket, QStringLiteral("消息缺少 type"));
        return;
    }
    sendError(socket, QStringLiteral("暂不支持的消息类型：%1").arg(type));
}

// No SFU runs here. Answering every request at once lets co-host clients
// fall back to peer-to-peer links instead of waiting for their timeout.
void RealtimeHub::answerSfuRequest(QWebSocket* socket, const Json& message)
{
    Json reply { { "type", "sfu_unavailable" } };
    // The request id is echoed so the client can match the reply to its request. One that is not
    // text or is over 100 units is left out, and the reply still goes.
    if (const auto req = message.find("_reqId");
        req != message.end() && req->is_string() && qs(req->get<std::string>()).size() <= kMaxReqIdLength)
        reply["_reqId"] = *req;
    reply["message"] = "本地服务未配置 SFU";
    send(socket, reply);
}

// Returns false only for types that are not co-host messages, which the caller then tries as chat
// or like. Refusals return true, since the sender already has an error and should not get a second
// one.
bool RealtimeHub::handleCoHostMessage(Session& session, const QString& type, const Json& message)
{
    QWebSocket* socket = session.socket;
    const qint64 roomId = *session.roomId;
    if (type == QLatin1String("rtc_signal")) {
        relaySignal(session, message);
        return true;
    }
    if (type != QLatin1String("mic_toggle") && type != QLatin1String("producer_available"))
        return false;

    CoHost coHost(m_store);
    // Seats are checked in the store for each message, so a user who has left the seat is refused
    // at once even though the connection keeps its co-host mark.
    if (!session.userId || !coHost.seatOf(roomId, *session.userId)) {
        sendError(socket, QStringLiteral("你不在麦上"));
        return true;
    }
    const qint64 me = *session.userId;
    if (type == QLatin1String("mic_toggle")) {
        const auto kind = message.find("kind");
        const auto media = kind != message.end() ? CoHost::mediaOf(*kind) : std::nullopt;
        const auto on = message.find("on");
        if (!media || on == message.end() || !on->is_boolean()) {
            sendError(socket, QStringLiteral("开关参数不正确"));
            return true;
        }
        // Saved before pushSeats(), which reads the list back from the store. The sender gets the
        // new list the same way as the others.
        coHost.setMedia(roomId, me, *media, on->get<bool>());
        pushSeats(roomId);
        return true;
    }
    // The producer is always the sender, whatever id the message names.
    broadcastCoHost(roomId,
        Json { { "type", "producer_available" }, { "roomId", ss(QString::number(roomId)) },
            { "userId", ss(QString::number(me)) } });
    return true;
}

// Offers, answers and candidates go only between users seated in the room's
// open session, to every connection of the addressee in that room, and
// always name the sender as this connection knows it.
void RealtimeHub::relaySignal(Session& session, const Json& message)
{
    QWebSocket* socket = session.socket;
    const qint64 roomId = *session.roomId;
    if (!session.userId) {
        sendError(socket, QStringLiteral("请先登录"));
        return;
    }
    CoHost coHost(m_store);
    if (!coHost.seatOf(roomId, *session.userId)) {
        sendError(socket, QStringLiteral("你不在麦上"));
        return;
    }
    const auto to = message.find("toUserId");
    const auto target = to != message.end() ? userIdOf(*to) : std::nullopt;
    // A missing or malformed id, the sender's own id and a user without a seat all get the same
    // answer.
    if (!target || *target == *session.userId || !coHost.seatOf(roomId, *target)) {
        sendError(socket, QStringLiteral("对方不在麦上"));
        return;
    }
    Json relay { { "type", "rtc_signal" }, { "roomId", ss(QString::number(roomId)) },
        { "fromUserId", ss(QString::number(*session.userId)) } };
    // Tracks whether anything useful was found. A message may carry a description, a candidate or
    // both; null counts as absent, so one with only nulls is refused below.
    bool carries = false;
    if (const auto sdp = message.find("sdp"); sdp != message.end() && !sdp->is_null()) {
        // One bad part refuses the whole message, even if the other part is valid; nothing is sent
        // until both have been checked.
        const auto clean = cleanSdp(*sdp);
        if (!clean) {
            sendError(socket, QStringLiteral("信令内容不正确"));
            return;
        }
        relay["sdp"] = *clean;
        carries = true;
    }
    if (const auto candidate = message.find("candidate"); candidate != message.end() && !candidate->is_null()) {
        const auto clean = cleanCandidate(*candidate);
        if (!clean) {
            sendError(socket, QStringLiteral("信令内容不正确"));
            return;
        }
        relay["candidate"] = *clean;
        carries = true;
    }
    if (!carries) {
        sendError(socket, QStringLiteral("信令内容不正确"));
        return;
    }
    // The sender gets no confirmation, and if the addressee has no marked connection in the room
    // the message goes to nobody.
    pushToUserInRoom(roomId, *target, relay);
}

} // namespace localsvc
