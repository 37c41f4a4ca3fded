#include "process_plugin.h"

#include "plugin_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcStreamer, "corvane.streamer", QtWarningMsg)

namespace {
QString decodeLine(QByteArray bytes)
{
    while (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}
} // namespace

QString maskPushAddresses(const QString& text)
{
    static const QRegularExpression address(
        QStringLiteral(R"((rtmps?://[^\s'"]*/)[^\s/'"]+)"), QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(address, QStringLiteral("\\1***"));
    return masked;
}

SystemChildProcess::SystemChildProcess(const QString& program, const QStringList& arguments, QObject* parent)
    : ChildProcess(parent), m_program(program)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    // Nothing is ever written to a child: it reads end-of-file at once.
    m_process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
    // Should the client end without its teardown (killed, crashed), the
    // kernel still asks the child to end.
    const pid_t client = ::getpid();
    m_process.setChildProcessModifier([client] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != client) // the client was gone before the line above
            ::raise(SIGTERM);
    });
#endif
    connect(&m_process, &QProcess::started, this, &ChildProcess::started);
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
        [this] { emit standardOutput(m_process.readAllStandardOutput()); });
    connect(&m_process, &QProcess::readyReadStandardError, this, &SystemChildProcess::readError);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        emit failedToStart(QStringLiteral("无法启动 %1：%2").arg(m_program, m_process.errorString()));
        if (released)
            deleteLater();
    });
    connect(&m_process, &QProcess::finished, this, &SystemChildProcess::onFinished);
}

SystemChildProcess::~SystemChildProcess()
{
    blockSignals(true);
    end(SystemProcessLauncher::terminateGrace);
}

void SystemChildProcess::begin()
{
    if (!m_startPending)
        return;
    m_startPending = false;
    m_process.start();
}

bool SystemChildProcess::running() const
{
    return m_startPending || m_process.state() != QProcess::NotRunning;
}

void SystemChildProcess::terminate()
{
    if (m_startPending) {
        // Not spawned yet: it never will be.
        m_startPending = false;
        m_terminateSent = true;
        return;
    }
    if (m_terminateSent || m_process.state() == QProcess::NotRunning)
        return;
    m_terminateSent = true;
    m_process.terminate();
}

void SystemChildProcess::end(std::chrono::milliseconds grace)
{
    m_startPending = false;
    if (m_process.state() == QProcess::NotRunning)
        return;
    terminate();
    if (m_process.waitForFinished(int(grace.count())))
        return;
    m_process.kill();
    m_process.waitForFinished(1000);
}

QStringList SystemChildProcess::lastErrorLines() const
{
    QStringList lines = m_errorLines;
    if (!m_errorPartial.isEmpty())
        lines.append(decodeLine(m_errorPartial));
    return lines;
}

void SystemChildProcess::readError()
{
    const QByteArray bytes = m_process.readAllStandardError();
    // Only the lines that can still be among the last ones are looked at, so a
    // flood costs one scan of the chunk.
    qsizetype from = 0;
    int seen = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        if (bytes.at(i) == '\n' && ++seen > maxErrorLines) {
            from = i + 1;
            m_errorPartial.clear();
            m_errorLines.clear();
            m_errorBytes = 0;
            break;
        }
    }
    qsizetype lineStart = from;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\n')
            continue;
        m_errorPartial.append(bytes.mid(lineStart, i - lineStart));
        keepErrorLine(decodeLine(m_errorPartial.left(maxErrorBytes)));
        m_errorPartial.clear();
        lineStart = i + 1;
    }
    m_errorPartial.append(bytes.mid(lineStart));
    if (m_errorPartial.size() > maxErrorBytes)
        m_errorPartial = m_errorPartial.right(maxErrorBytes);
}

void SystemChildProcess::keepErrorLine(const QString& line)
{
    if (line.isEmpty())
        return;
    m_errorLines.append(line);
    m_errorBytes += int(line.size());
    while (m_errorLines.size() > maxErrorLines || (m_errorBytes > maxErrorBytes && m_errorLines.size() > 1)) {
        m_errorBytes -= int(m_errorLines.first().size());
        m_errorLines.removeFirst();
    }
}

void SystemChildProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    readError();
    const bool crashed = status == QProcess::CrashExit;
    // An exit we asked for (SIGTERM gives ffmpeg code 255) is no failure.
    if ((exitCode != 0 || crashed) && !m_terminateSent)
        logFailure(exitCode, crashed);
    emit finished(exitCode, crashed);
    if (released)
        deleteLater();
}

void SystemChildProcess::logFailure(int exitCode, bool crashed) const
{
    const QString name = QFileInfo(m_program).fileName();
    const QString how = crashed ? QStringLiteral("crashed") : QStringLiteral("exited with code %1").arg(exitCode);
    const QStringList lines = lastErrorLines();
    if (lines.isEmpty()) {
        qCWarning(lcStreamer, "%s %s", qUtf8Printable(name), qUtf8Printable(how));
        return;
    }
    qCWarning(lcStreamer, "%s %s: %s", qUtf8Printable(name), qUtf8Printable(how),
        qUtf8Printable(maskPushAddresses(lines.join(QStringLiteral(" | ")))));
}

SystemProcessLauncher::~SystemProcessLauncher()
{
    // The client is quitting: nothing is reported any more, and no child may
    // outlive it. SIGTERM goes to all first so they end in parallel.
    const auto children = m_children;
    for (const auto& child : children) {
        if (child) {
            child->blockSignals(true);
            child->terminate();
        }
    }
    for (const auto& child : children) {
        if (child)
            child->end(terminateGrace);
    }
}

bool SystemProcessLauncher::fileExists(const QString& path) const
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString SystemProcessLauncher::currentDirectory() const
{
    return QDir::currentPath();
}

ChildProcess* SystemProcessLauncher::spawn(const QString& program, const QStringList& arguments)
{
    m_children.removeAll(nullptr);
    auto* child = new SystemChildProcess(program, arguments, this);
    m_children.append(child);
    // Started on the next turn of the event loop, so that even a failure
    // found at once reaches the owner's connections.
    QTimer::singleShot(0, child, &SystemChildProcess::begin);
    return child;
}

void SystemProcessLauncher::release(ChildProcess* child)
{
    auto* ours = qobject_cast<SystemChildProcess*>(child);
    if (!ours || !m_children.contains(ours) || ours->released)
        return;
    ours->released = true;
    // The owner hears nothing more; the launcher still ends it when it goes.
    ours->disconnect();
    if (!ours->running())
        ours->deleteLater();
}

void registerProcessPlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new SystemProcessLauncher(owner));
}
