#pragma once
// A standalone nginx with the RTMP module on loopback, in a temporary folder:
// accepts pushes at rtmpBase() + "/<key>", optionally asks an on_publish
// address first and writes HLS into hlsDir(). Stopped with the object.
//
//   if (const QString why = RtmpIngest::unavailableReason(); !why.isEmpty())
//       QSKIP(qPrintable(why));
//   RtmpIngest ingest;
//   QVERIFY2(ingest.isRunning(), qPrintable(ingest.errorString()));
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class RtmpIngest {
public:
    struct Options {
        QString onPublishUrl; // empty: every push from loopback is accepted
        bool hls = false;
    };

    RtmpIngest() : RtmpIngest(Options {}) { }
    explicit RtmpIngest(const Options& options);
    ~RtmpIngest();
    RtmpIngest(const RtmpIngest&) = delete;
    RtmpIngest& operator=(const RtmpIngest&) = delete;

    // Empty when nginx and its RTMP module are installed, else why not.
    static QString unavailableReason();

    bool isRunning() const { return m_nginx.state() == QProcess::Running && m_port != 0; }
    // Why it is not running, with nginx's own error log.
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    // rtmp://127.0.0.1:<port>/live
    QString rtmpBase() const;
    QString hlsDir() const;

private:
    bool launch(const Options& options, int port);
    QString errorLog() const;

    QTemporaryDir m_dir;
    QProcess m_nginx;
    int m_port = 0;
    QString m_error;
};
