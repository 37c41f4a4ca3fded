/*
 * Runs nginx as a child process from a generated configuration in a temporary folder. The
 * constructor checks the prerequisites, prepares the folder and calls launch() with a fresh port
 * up to three times; launch() writes the configuration, starts nginx and polls the port until it
 * accepts a connection. The port is stored only on success, while the last failure stays in the
 * error text.
 */
#include "rtmp_ingest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
const QString modulePath = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");

QString nginxProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (!found.isEmpty())
        return found;
    // /usr/sbin is often not in an ordinary user's PATH.
    return QStandardPaths::findExecutable(QStringLiteral("nginx"), { QStringLiteral("/usr/sbin") });
}

int freeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the port for nginx; 0
    // as a result means that listening failed.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

QString RtmpIngest::unavailableReason()
{
    if (nginxProgram().isEmpty())
        return QStringLiteral("nginx is not installed");
    if (!QFileInfo::exists(modulePath))
        return QStringLiteral("the nginx RTMP module (%1) is not installed").arg(modulePath);
    return {};
}

RtmpIngest::RtmpIngest(const Options& options)
{
    if (const QString why = unavailableReason(); !why.isEmpty()) {
        m_error = why;
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // nginx's workers drop to an unprivileged user when it runs as root:
    // they must be able to pass through the folder to write the HLS.
    QFile::setPermissions(
        m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    QDir(m_dir.path()).mkpath(QStringLiteral("hls"));
    // Another process may take the free port between the probe and nginx's
    // bind: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch(options, freeLoopbackPort()))
            return;
    }
}

RtmpIngest::~RtmpIngest()
{
    if (m_nginx.state() == QProcess::NotRunning)
        return;
    // The configuration keeps nginx in the foreground, so this signal reaches the master itself.
    // After five seconds without an exit it is killed.
    m_nginx.terminate(); // fast shutdown of master and worker
    if (!m_nginx.waitForFinished(5000)) {
        m_nginx.kill();
        m_nginx.waitForFinished(1000);
    }
}

QString RtmpIngest::rtmpBase() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live").arg(m_port);
}

QString RtmpIngest::hlsDir() const
{
    return m_dir.filePath(QStringLiteral("hls"));
}

QString RtmpIngest::errorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("error.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Only the last 2000 bytes, to keep failure messages short.
    return QString::fromUtf8(log.readAll().right(2000));
}

bool RtmpIngest::launch(const Options& options, int port)
{
    if (port == 0) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    const QString prefix = m_dir.path();
    QString application = QStringLiteral("            live on;\n"
                                         "            record off;\n"
                                         "            allow publish 127.0.0.1;\n"
                                         "            deny publish all;\n"
                                         "            allow play 127.0.0.1;\n"
                                         "            deny play all;\n");
    if (!options.onPublishUrl.isEmpty())
        application += QStringLiteral("            on_publish %1;\n").arg(options.onPublishUrl);
    // With 2 s fragments, a 12 s playlist spans about six of them.
    if (options.hls)
        application += QStringLiteral("            hls on;\n"
                                      "            hls_path %1;\n"
                                      "            hls_fragment 2s;\n"
                                      "            hls_playlist_length 12s;\n")
                           .arg(hlsDir());
    // "daemon off" keeps the QProcess child alive as the nginx master; a daemonizing nginx would
    // exit at once and look like a failed start. The four-argument arg() replaces all markers in
    // one pass, so a "%1" inside the publish URL or folder path is left alone here.
    const QString config = QStringLiteral("load_module %1;\n"
                                          "worker_processes 1;\n"
                                          "daemon off;\n"
                                          "pid %2/nginx.pid;\n"
                                          "error_log %2/error.log warn;\n"
                                          "events {\n    worker_connections 64;\n}\n"
                                          "rtmp {\n"
                                          "    server {\n"
                                          "        listen 127.0.0.1:%3;\n"
                                          "        chunk_size 4096;\n"
                                          "        application live {\n"
                                          "%4"
                                          "        }\n"
                                          "    }\n"
                                          "}\n")
                               .arg(modulePath, prefix, QString::number(port), application);
    QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
    // Truncates because a retry writes the same file again with another port.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    // Closing flushes the buffered text, so nginx reads a complete file.
    file.close();

    m_nginx.setProgram(nginxProgram());
    // "-e" names the log on the command line too, so errors met before the configuration is read
    // also land where errorLog() looks.
    m_nginx.setArguments({ QStringLiteral("-e"), m_dir.filePath(QStringLiteral("error.log")), QStringLiteral("-p"),
        prefix, QStringLiteral("-c"), file.fileName() });
    m_nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_nginx.setStandardInputFile(QProcess::nullDevice());
    m_nginx.start();
    // This proves only that the process exists, not that it has bound its port; the loop below
    // waits for that.
    if (!m_nginx.waitForStarted(corvane_test::scaled(5000))) {
        m_error = QStringLiteral("nginx did not start: %1").arg(m_nginx.errorString());
        return false;
    }
    // Ready once the port takes connections; a failed bind ends nginx.
    const QDeadlineTimer deadline(corvane_test::scaled(10000));
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        // A refused connection returns at once, so the 500 ms limit matters only when no answer
        // comes. The waitForFinished(20) below then doubles as the pause between tries and the
        // check for an early exit.
        if (socket.waitForConnected(500)) {
            m_port = port;
            m_error.clear();
            return true;
        }
        // Refused at once while nginx is still binding: give it a moment,
        // and notice when it has given up.
        if (m_nginx.waitForFinished(20))
            break;
    }
    m_error = QStringLiteral("nginx on port %1 did not come up: %2").arg(port).arg(errorLog());
    // nginx may still be running when the deadline passes. It must be gone before the next
    // attempt, because QProcess does not start a second program while one is running.
    if (m_nginx.state() != QProcess::NotRunning) {
        m_nginx.kill();
        m_nginx.waitForFinished(1000);
    }
    return false;
}
