#pragma once
// Loopback peers that break the contract on purpose: an HTTP server that
// streams an endless (or huge) body without announcing its length, and a
// WebSocket server that floods the client in ways a well-behaved service
// never would. Both produce their output lazily, so the test process itself
// never holds what it sends.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class HostileServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        HugeHttpBody, // 200, no Content-Length, `totalBytes` of JSON-ish text
        WsHugeMessage, // one text frame of `totalBytes`
        WsEndlessFragments, // a text message whose continuation frames never end
        WsPingFlood, // pings as fast as the socket takes them; never reads
    };

    explicit HostileServer(Mode mode, qint64 totalBytes = 0, QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString httpBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    // Bytes written to the client so far (all connections).
    qint64 bytesSent() const { return m_sent; }
    // True once a client connection has ended.
    bool peerGone() const { return m_peerGone; }
    // The resident set size of this process in bytes (Linux).
    static qint64 residentBytes();
    // The peak resident set since the last resetPeak() (Linux).
    static qint64 peakResidentBytes();
    static void resetPeak();

signals:
    void peerDisconnected();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void pump(QTcpSocket* socket);
    static QByteArray frameHeader(quint8 opcodeByte, qint64 length);

    Mode m_mode;
    qint64 m_total;
    QTcpServer m_server;
    QByteArray m_request;
    bool m_upgraded = false;
    bool m_headerSent = false;
    qint64 m_sent = 0;
    qint64 m_payloadSent = 0;
    bool m_peerGone = false;
};
