#include "request_guard.h"

#include <QTcpSocket>

namespace localsvc {

namespace {

// Watches one connection until it turns into a WebSocket. Connected to the
// socket's readyRead before the HTTP server is, so it sees each arrival
// before the server consumes it.
class RequestGuard : public QObject {
public:
    explicit RequestGuard(QTcpSocket* socket) : QObject(socket), m_socket(socket)
    {
        m_read = connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::onData);
        // An answer ends the request: the next one starts counting afresh.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            m_received = 0;
            m_headersSeen = false;
        });
    }

private:
    void onData()
    {
        const qint64 arrived = m_socket->bytesAvailable();
        if (!m_headersSeen) {
            const QByteArray head = m_socket->peek(GuardedTcpServer::headerBytes);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end >= 0) {
                m_headersSeen = true;
                if (!checkHeaders(head.left(end)))
                    return;
            }
        }
        m_received += arrived;
        if (m_received > GuardedTcpServer::maxBodyBytes + GuardedTcpServer::headerBytes)
            refuse();
    }

    // False when the request was refused (or the connection left alone).
    bool checkHeaders(const QByteArray& head)
    {
        for (const QByteArray& rawLine : head.split('\n')) {
            const qsizetype colon = rawLine.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = rawLine.left(colon).trimmed().toLower();
            const QByteArray value = rawLine.mid(colon + 1).trimmed();
            if (name == "upgrade" && value.compare("websocket", Qt::CaseInsensitive) == 0) {
                // Frames follow; the WebSocket layer bounds them itself.
                disconnect(m_read);
                deleteLater();
                return false;
            }
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || length > GuardedTcpServer::maxBodyBytes) {
                    refuse();
                    return false;
                }
            }
        }
        return true;
    }

    void refuse()
    {
        disconnect(m_read);
        static const QByteArray body = QStringLiteral(R"({"message":"请求体过大"})").toUtf8();
        m_socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json; charset=utf-8\r\n"
                        "Content-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Nothing more is read: what is already buffered goes with the socket.
        m_socket->disconnectFromHost();
        m_socket->readAll();
        m_socket->setReadBufferSize(1);
    }

    QTcpSocket* m_socket;
    QMetaObject::Connection m_read;
    qint64 m_received = 0;
    bool m_headersSeen = false;
};

} // namespace

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new RequestGuard(socket);
    addPendingConnection(socket);
}

} // namespace localsvc
