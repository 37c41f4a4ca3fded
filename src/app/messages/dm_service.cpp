#include "dm_service.h"

#include "app_context.h"
#include "config.h"
#include "json_read.h"
#include "ws_limits.h"

#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace {
// How long a closing socket may take to finish its handshake once its owner is gone.
constexpr int closeGraceMs = 3000;
} // namespace

DirectMessageService::DirectMessageService(QString accessToken, QObject* parent)
    : QObject(parent), m_accessToken(std::move(accessToken))
{
}

DirectMessageService::~DirectMessageService()
{
    dispose();
}

QString DirectMessageService::address(const QString& accessToken)
{
    return AppConfig::channelUrl(accessToken);
}

void DirectMessageService::connect()
{
    if (m_disposed || m_socket)
        return;
    const QUrl url(address(m_accessToken), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss"))) {
        // Reported on the event loop like every other connection event.
        QTimer::singleShot(0, this, [this]() { publishState(false); });
        return;
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    boundWebSocket(m_socket);
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, &DirectMessageService::handleFrame);
    QObject::connect(
        m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this]() { publishState(false); });
    QObject::connect(m_socket, &QWebSocket::disconnected, this, [this]() { publishState(false); });
    m_socket->open(url);
}

void DirectMessageService::handleFrame(const QString& text)
{
    if (m_disposed)
        return;
    const Json frame = parseJsonLimited(text);
    if (frame.is_discarded() || !frame.is_object())
        return;
    const Json* type = jr::member(frame, "type");
    if (!type || !type->is_string())
        return;
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "ready") {
        publishState(true);
    } else if (kind == "dm") {
        const Json* message = jr::member(frame, "message");
        if (!message || !message->is_object())
            return;
        DirectMessage dm;
        try {
            dm = DirectMessage::fromJson(*message);
        } catch (const std::exception&) {
            return; // a message of the wrong shape is dropped
        }
        emit messages(dm);
    }
}

void DirectMessageService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    releaseSocket();
}

void DirectMessageService::publishState(bool connected)
{
    if (!m_disposed)
        emit connectionState(connected);
}

void DirectMessageService::releaseSocket()
{
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    // The end that our own close causes is not news to anyone.
    socket->disconnect(this);
    // Never deleted at once: this may run inside one of the socket's own signals.
    socket->setParent(nullptr);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // Not open yet (or already gone): nothing to close politely.
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Let the closing handshake finish even when this service goes away right
    // after; the socket removes itself when done, or after a grace period.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeGraceMs, socket, &QObject::deleteLater);
    socket->close();
}

DirectMessageService* currentDm()
{
    AppContext* ctx = AppContext::instance();
    return ctx ? qobject_cast<DirectMessageService*>(ctx->dmObject()) : nullptr;
}
