/*
 * Serves each accepted viewer an endless test stream from an ffmpeg process of its own. accept()
 * waits for the request line, answers 404 or a chunked 200, then relays the encoder's standard
 * output to the socket piece by piece. Socket and encoder are tied together: when the socket
 * object goes, its encoder is killed, and a finished encoder deletes itself.
 */
#include "live_flv_source.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

LiveFlvSource::LiveFlvSource(QSize size, QObject* parent) : QObject(parent), m_size(size)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LiveFlvSource::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

LiveFlvSource::~LiveFlvSource()
{
    // Encoders end with their sockets (children of the server).
    const auto processes = findChildren<QProcess*>();
    for (QProcess* p : processes) {
        // Cuts the relay first, since waiting below can still deliver output to it. Each encoder
        // gets up to two seconds to end.
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
    }
}

QString LiveFlvSource::ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

QString LiveFlvSource::url(const QString& name) const
{
    return QStringLiteral("http://127.0.0.1:%1/live/%2.flv").arg(m_server.serverPort()).arg(name);
}

void LiveFlvSource::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // One answer per connection: later input is ignored, and a request line that arrives
            // in parts is left until complete.
            if (socket->property("answered").toBool() || !socket->canReadLine())
                return;
            const QByteArray requestLine = socket->readLine();
            socket->setProperty("answered", true);
            const QList<QByteArray> parts = requestLine.split(' ');
            const QByteArray path = parts.value(1);
            // The query is cut off before the test, so "/live/room.flv?x=1" still matches. A
            // malformed line yields empty parts and gets the 404.
            if (parts.value(0) != "GET" || !path.split('?').value(0).endsWith(".flv")) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nTransfer-Encoding: chunked\r\n"
                          "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
            auto* encoder = new QProcess(this);
            ++m_viewers;
            QPointer<QTcpSocket> guard(socket);
            connect(encoder, &QProcess::readyReadStandardOutput, this, [encoder, guard] {
                const QByteArray data = encoder->readAllStandardOutput();
                // An empty chunk would mark the end of the body in chunked encoding, so empty
                // reads are skipped. The guard covers a socket deleted before its encoder.
                if (!guard || data.isEmpty())
                    return;
                // The size prefix is hexadecimal: 4096 bytes are announced as "1000".
                guard->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
            });
            connect(encoder, &QProcess::finished, encoder, &QObject::deleteLater);
            // With the encoder as context object, this is never called with a deleted encoder.
            connect(socket, &QObject::destroyed, encoder, [this, encoder] {
                --m_viewers;
                encoder->kill();
            });
            // -re holds both inputs to real time; without it ffmpeg would encode as fast as it
            // can. A keyframe interval of 25 at 25 frames per second gives one each second.
            encoder->start(ffmpegPath(),
                           {"-loglevel", "error", "-re", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(m_size.width()).arg(m_size.height()),
                            "-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-c:v", "libx264",
                            "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-pix_fmt", "yuv420p", "-c:a",
                            "aac", "-b:a", "64k", "-flush_packets", "1", "-f", "flv", "pipe:1"});
        });
    }
}
