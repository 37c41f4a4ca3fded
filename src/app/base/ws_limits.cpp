#include "ws_limits.h"

#include "config.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {
constexpr int closeGraceMs = 2000;
// How long a retired socket waits for the service to answer its close.
constexpr int retireGraceMs = 3000;

void guardBacklog(QWebSocket* socket, qint64 limit)
{
    // The transport is the socket's own child; it exists once open() ran.
    const auto transports = socket->findChildren<QAbstractSocket*>();
    for (QAbstractSocket* transport : transports) {
        if (transport->property("corvaneBacklogGuard").toBool())
            continue;
        transport->setProperty("corvaneBacklogGuard", true);
        // Reading is what makes the socket queue pongs: check after each read.
        QObject::connect(transport, &QIODevice::readyRead, socket, [socket, transport, limit] {
            if (transport->bytesToWrite() > limit)
                socket->abort();
        });
    }
}
} // namespace

void boundWebSocket(QWebSocket* socket)
{
    const qint64 limit = AppConfig::maxWsMessageBytes();
    socket->setMaxAllowedIncomingMessageSize(quint64(limit));
    socket->setMaxAllowedIncomingFrameSize(quint64(limit));
    // Raw bytes waiting to be turned into frames are bounded too.
    socket->setReadBufferSize(limit);
    // A failed handshake reports an error but leaves the socket connecting
    // (and reading) for ever: a channel that could not open is over.
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [socket] {
            if (socket->state() != QAbstractSocket::ConnectedState &&
                socket->state() != QAbstractSocket::UnconnectedState)
                socket->abort();
        },
        Qt::QueuedConnection);
    QObject::connect(socket, &QWebSocket::stateChanged, socket, [socket, limit](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState)
            guardBacklog(socket, limit);
        // A close we started (a message over the limit, say) waits for the
        // peer's answer; a peer that never answers must not keep us open.
        if (state == QAbstractSocket::ClosingState) {
            QTimer::singleShot(closeGraceMs, socket, [socket] {
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->abort();
            });
        }
    });
}

void retireWebSocket(QWebSocket* socket)
{
    if (!socket)
        return;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(retireGraceMs, socket, &QObject::deleteLater);
        socket->close();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}
