#include "live_chat.h"

#include "config.h"
#include "json_read.h"
#include "ws_limits.h"

#include <QWebSocket>
#include <limits>

namespace {

int clampToInt(qint64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

LiveChat::LiveChat(QString roomId, QString accessToken, QObject* parent)
    : QObject(parent), m_roomId(std::move(roomId)), m_accessToken(std::move(accessToken))
{
}

LiveChat::~LiveChat() { dispose(); }

QUrl LiveChat::channelUrl(const QString& roomId, const QString& accessToken)
{
    return QUrl(AppConfig::roomChannelUrl(accessToken, roomId));
}

void LiveChat::connect()
{
    if (m_channel || m_disposed)
        return;
    // Not a child: on dispose the socket outlives this object until its
    // closing handshake is done.
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    m_channel = socket;
    boundWebSocket(socket);
    QObject::connect(socket, &QWebSocket::connected, this, &LiveChat::_flushPending);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &LiveChat::_handleFrame);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &LiveChat::_onSocketError);
    QObject::connect(socket, &QWebSocket::disconnected, this, &LiveChat::_onSocketEnded);
    socket->open(channelUrl(m_roomId, m_accessToken));
}

void LiveChat::_handleFrame(const QString& text)
{
    if (m_disposed)
        return;
    const Json frame = parseJsonLimited(text);
    if (!frame.is_object())
        return;
    try {
        const Json* typeValue = jr::member(frame, "type");
        const QString type = typeValue && typeValue->is_string() ? qs(typeValue->get_ref<const std::string&>())
                                                                  : QString();
        if (type == QLatin1String("presence")) {
            emit presence(clampToInt(jr::integerPart(frame, "viewerCount", 0)));
        } else if (type == QLatin1String("error")) {
            emit errors(jr::text(frame, "message", QStringLiteral("未知错误")));
        } else if (type == QLatin1String("like")) {
            const qint64 count = jr::integerPart(frame, "count", 1);
            emit messages(ChatMessage(QStringLiteral("点赞 +") + QString::number(count), QStringLiteral("like")));
        } else {
            emit messages(ChatMessage::fromWs(frame));
        }
    } catch (const JsonKindError&) {
        // A malformed frame is dropped without a word.
    }
}

void LiveChat::_onSocketError()
{
    if (m_disposed || !m_channel)
        return;
    emit errors(QStringLiteral("连接错误: ") + m_channel->errorString());
    // A failed open does not always report the end of the connection; the
    // channel is over either way.
    if (m_channel && m_channel->state() == QAbstractSocket::UnconnectedState)
        _onSocketEnded();
}

void LiveChat::_onSocketEnded()
{
    if (m_disposed || m_ended || m_endScheduled)
        return;
    m_pending.clear();
    // The socket may report the end before the error that caused it: the
    // end is published after the error of the same moment.
    m_endScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_disposed || m_ended)
                return;
            m_ended = true;
            emit errors(QStringLiteral("连接已断开"));
        },
        Qt::QueuedConnection);
}

void LiveChat::_send(const Json& message)
{
    if (!m_channel || m_disposed)
        return;
    if (m_channel->state() == QAbstractSocket::ConnectedState) {
        m_channel->sendTextMessage(qs(message.dump()));
        return;
    }
    // Still opening: held until the connection is up (a user's first line
    // must not vanish); lost if it never opens, and bounded meanwhile.
    if (!m_ended && m_pending.size() < maxPending)
        m_pending.append(qs(message.dump()));
}

void LiveChat::_flushPending()
{
    if (!m_channel || m_disposed)
        return;
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& text : pending)
        m_channel->sendTextMessage(text);
}

void LiveChat::sendChat(const QString& content)
{
    Json m;
    m["type"] = "chat";
    m["roomId"] = ss(m_roomId);
    m["content"] = ss(content);
    _send(m);
}

void LiveChat::sendLike()
{
    Json m;
    m["type"] = "like";
    m["roomId"] = ss(m_roomId);
    _send(m);
}

void LiveChat::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    QWebSocket* socket = m_channel.data();
    m_channel.clear();
    if (!socket)
        return;
    socket->disconnect(this);
    retireWebSocket(socket);
}
