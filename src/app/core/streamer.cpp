#include "streamer.h"

#include "facilities.h"

// Placeholder bodies until the broadcaster lands.
CaptureEnvironment CaptureEnvironment::current() { return {}; }
StreamerService::StreamerService(QObject* parent, ProcessLauncher* launcher) : QObject(parent), m_launcher(launcher) { }
StreamerService::~StreamerService() = default;
QCoro::Task<> StreamerService::start(QString, StreamSource, QString)
{
    _emitState(StreamState::preparing);
    _emitState(StreamState::error);
    throw StreamerError(QStringLiteral("not available"));
    co_return;
}
QCoro::Task<> StreamerService::stop()
{
    _emitState(StreamState::stopped);
    co_return;
}
void StreamerService::dispose() { m_disposed = true; }
QString StreamerService::_findFfmpeg() const { return {}; }
QStringList StreamerService::_inputArgs(StreamSource) const { return {}; }
QStringList StreamerService::_inputArgs(StreamSource, const CaptureEnvironment&) { return {}; }
QStringList StreamerService::commandLine(const QStringList&, const QString&) { return {}; }
QString StreamerService::pushAddress(const QString& base, const QString& key) { return base + QLatin1Char('/') + key; }
void StreamerService::_parseProgressLine(const QString&) { }
QCoro::Task<> StreamerService::_startDesktop(QString, StreamSource) { co_return; }
void StreamerService::_emitState(StreamState state)
{
    m_state = state;
    if (!m_disposed)
        emit stateStream(state);
}
void StreamerService::_startStatsLoop() { }
void StreamerService::feedOutput(const QByteArray&) { }
void StreamerService::onFinished(int, bool) { }
void StreamerService::releaseChild() { }
