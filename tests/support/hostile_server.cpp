/*
 * Feeds a client oversized or unending output at the pace its socket drains. onReadable() collects
 * the request up to the blank line, answers with a plain HTTP head or a WebSocket handshake and
 * starts pump(); from then on each bytesWritten signal calls pump() for the next portion. The
 * request buffer, the upgrade flag and the counters belong to the server object and not to a
 * socket, so one instance plays one conversation. The static methods read this process's memory
 * figures, to measure what the flood costs.
 */
#include "hostile_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace {
// Both the size of one portion and the limit of unsent bytes above which pump() holds back.
constexpr qint64 chunk = 256 * 1024;
} // namespace

HostileServer::HostileServer(Mode mode, qint64 totalBytes, QObject* parent)
    : QObject(parent), m_mode(mode), m_total(totalBytes)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &HostileServer::onConnection);
}

// Finds a line such as "VmRSS:   1234 kB" and returns bytes, here 1234 * 1024 = 1263616. An
// unreadable file or a missing field gives 0.
static qint64 statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(status.readAll());
    const auto match = QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s+(\\d+) kB")).match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : 0;
}

qint64 HostileServer::residentBytes()
{
    return statusField("VmRSS");
}

qint64 HostileServer::peakResidentBytes()
{
    return statusField("VmHWM");
}

void HostileServer::resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Lengths are big-endian in the shortest form: 125 fits in one byte, 4096 becomes 126, 0x10, 0x00,
// and anything above 0xFFFF takes 127 and eight bytes. The mask bit stays clear, as server frames
// require.
QByteArray HostileServer::frameHeader(quint8 opcodeByte, qint64 length)
{
    QByteArray h;
    h.append(char(opcodeByte));
    if (length < 126) {
        h.append(char(length));
    } else if (length <= 0xFFFF) {
        h.append(char(126));
        h.append(char((length >> 8) & 0xFF));
        h.append(char(length & 0xFF));
    } else {
        h.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            h.append(char((length >> shift) & 0xFF));
    }
    return h;
}

void HostileServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Takes the socket over from m_server, so it is destroyed in the QObject base destructor,
        // after this object's connections are cut, and a late disconnected signal cannot reach the
        // lambdas.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_peerGone = true;
            emit peerDisconnected();
            socket->deleteLater();
        });
    }
}

void HostileServer::onReadable(QTcpSocket* socket)
{
    // A flooding peer reads nothing after the handshake: what the client
    // answers piles up on its side.
    if (m_upgraded)
        return;
    m_request += socket->readAll();
    if (!m_request.contains("\r\n\r\n"))
        return;
    if (m_mode == Mode::HugeHttpBody) {
        m_upgraded = true;
        // The body opens a JSON array and a string that are never closed, so a parser finds no end
        // to it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[\"");
        pump(socket);
        return;
    }
    const auto key
        = QRegularExpression(QStringLiteral("Sec-WebSocket-Key:\\s*(\\S+)"), QRegularExpression::CaseInsensitiveOption)
              .match(QString::fromLatin1(m_request))
              .captured(1)
              .toLatin1();
    // The WebSocket standard fixes this GUID and calculation; a client drops the handshake when
    // the value differs.
    const QByteArray accept
        = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    // Must be set before pump(), which returns at once while it is false.
    m_upgraded = true;
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: "
        + accept + "\r\n\r\n");
    pump(socket);
}

void HostileServer::pump(QTcpSocket* socket)
{
    if (!m_upgraded || socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunk)
        return;
    QByteArray out;
    switch (m_mode) {
    case Mode::HugeHttpBody:
    case Mode::WsHugeMessage: {
        if (m_mode == Mode::WsHugeMessage && !m_headerSent) {
            out += frameHeader(0x81, m_total);
            m_headerSent = true;
        }
        // A total of 600 KiB goes out as 256, 256 and 88 KiB; the next call finds nothing left and
        // disconnects, after pending bytes are sent.
        const qint64 n = std::min(chunk, m_total - m_payloadSent);
        if (n <= 0) {
            socket->disconnectFromHost();
            return;
        }
        out += QByteArray(n, 'a');
        m_payloadSent += n;
        break;
    }
    case Mode::WsEndlessFragments: {
        if (!m_headerSent) {
            out += frameHeader(0x01, 1024) + QByteArray(1024, 'a'); // text, not final
            m_headerSent = true;
        }
        // Whole frames only, so a portion overshoots a little: 64 frames of 4100 bytes make
        // 262400.
        while (out.size() < chunk)
            out += frameHeader(0x00, 4096) + QByteArray(4096, 'a'); // continuation, not final
        break;
    }
    case Mode::WsPingFlood: {
        // 125 bytes is the largest payload a control frame may carry.
        const QByteArray ping = frameHeader(0x89, 125) + QByteArray(125, 'p');
        while (out.size() < chunk)
            out += ping;
        break;
    }
    }
    // Counts payload and frame headers as they are queued; the HTTP head and the handshake are not
    // included.
    m_sent += out.size();
    socket->write(out);
}
