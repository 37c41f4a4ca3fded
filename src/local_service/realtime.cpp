#include "realtime.h"

#include "credentials.h"
#include "store.h"

#include <QDateTime>
#include <QTimer>
#include <QUrlQuery>

namespace localsvc {

namespace {
constexpr qint64 kMaxFrameBytes = 64 * 1024;
constexpr int kMaxChatLength = 200;
constexpr int kChatBurst = 5;
constexpr qint64 kChatWindowMs = 5000;
} // namespace

RealtimeHub::RealtimeHub(Store& store, QObject* parent) : QObject(parent), m_store(store)
{
}

RealtimeHub::~RealtimeHub()
{
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.key();
    }
}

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
    if (!ok || !m_store.roomRow(roomId)) {
        a.status = 404;
        a.message = QStringLiteral("直播间不存在");
        return a;
    }
    a.roomId = roomId;
    return a;
}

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
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        return;
    }
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    Session session;
    session.socket = socket;
    session.userId = a.userId;
    session.roomId = a.roomId;
    session.tokenDigest = a.tokenDigest;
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

void RealtimeHub::onGone(QWebSocket* socket)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    const std::optional<qint64> roomId = it->roomId;
    m_sessions.erase(it);
    socket->deleteLater();
    if (roomId)
        sendPresence(*roomId);
}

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
    socket->sendTextMessage(qs(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void RealtimeHub::sendError(QWebSocket* socket, const QString& message)
{
    send(socket, Json { { "type", "error" }, { "message", ss(message) } });
}

void RealtimeHub::broadcastToRoom(qint64 roomId, const Json& message)
{
    const QString text = qs(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    for (const Session& s : std::as_const(m_sessions))
        if (s.roomId == roomId)
            s.socket->sendTextMessage(text);
}

void RealtimeHub::pushToUser(qint64 userId, const Json& message)
{
    for (const Session& s : std::as_const(m_sessions))
        if (!s.roomId && s.userId == userId)
            send(s.socket, message);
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
    closeWhere([&](const Session& s) { return !digest.isEmpty() && s.tokenDigest == digest; });
}

void RealtimeHub::closeSessionsOfUser(qint64 userId)
{
    closeWhere([&](const Session& s) { return s.userId == userId; });
}

void RealtimeHub::keepOnlySession(qint64 userId, const QString& keepDigest, const QString& newDigest)
{
    for (Session& s : m_sessions)
        if (s.userId == userId && !keepDigest.isEmpty() && s.tokenDigest == keepDigest)
            s.tokenDigest = newDigest;
    closeWhere([&](const Session& s) { return s.userId == userId && s.tokenDigest != newDigest; });
}

void RealtimeHub::onText(QWebSocket* socket, const QString& text)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    const Json message = Json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object()) {
        sendError(socket, QStringLiteral("消息格式不正确"));
        return;
    }
    const auto typeIt = message.find("type");
    const QString type = typeIt != message.end() && typeIt->is_string() ? qs(typeIt->get<std::string>()) : QString();

    if (type.startsWith(QLatin1String("sfu_"))) {
        // No SFU runs here: answer every request at once, without router
        // capabilities, so co-host clients fall back to peer-to-peer links.
        Json reply { { "type", ss(type) } };
        if (auto req = message.find("_reqId"); req != message.end())
            reply["_reqId"] = *req;
        reply["error"] = "sfu_unavailable";
        reply["message"] = "本地服务未提供 SFU，请使用点对点连麦";
        send(socket, reply);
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
    try {
        handleRoomMessage(*it, type, message);
    } catch (const std::exception&) {
        sendError(socket, QStringLiteral("服务暂时不可用，请稍后再试"));
    }
}

void RealtimeHub::handleRoomMessage(Session& session, const QString& type, const Json& message)
{
    QWebSocket* socket = session.socket;
    const qint64 roomId = *session.roomId;
    if (auto room = message.find("roomId"); room != message.end() && !room->is_null()) {
        const QString named = room->is_string() ? qs(room->get<std::string>())
                                                : qs(room->dump(-1, ' ', false, Json::error_handler_t::replace));
        if (named != QString::number(roomId)) {
            sendError(socket, QStringLiteral("消息的直播间与连接不一致"));
            return;
        }
    }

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
        if (text.size() > kMaxChatLength) {
            sendError(socket, QStringLiteral("消息太长了，最多 %1 字").arg(kMaxChatLength));
            return;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        while (!session.recentChat.empty() && now - session.recentChat.front() > kChatWindowMs)
            session.recentChat.pop_front();
        if (int(session.recentChat.size()) >= kChatBurst) {
            sendError(socket, QStringLiteral("发言太频繁，请稍后再试"));
            return;
        }
        session.recentChat.push_back(now);

        const auto user = m_store.userRow(*session.userId);
        if (!user) {
            sendError(socket, QStringLiteral("登录已失效，请重新登录"));
            return;
        }
        const QString nickname = user->value(QStringLiteral("nickname")).toString();
        const QString at = Store::timestamp();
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
        m_store.db().exec(QStringLiteral("UPDATE rooms SET like_count = like_count + 1 WHERE id = ?"), { roomId });
        const qint64 total
            = m_store.db().scalar(QStringLiteral("SELECT like_count FROM rooms WHERE id = ?"), { roomId }).toLongLong();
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

} // namespace localsvc
