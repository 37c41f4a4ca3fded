/*
 * Broadcasts by running ffmpeg as a child process and reading the progress it prints. Starting
 * checks the push address, builds the command line, spawns the child and suspends on a SpawnWait
 * until the child has started, failed or been cancelled. From then on the output updates the frame
 * rate and bitrate, which a timer publishes with the elapsed time. m_state decides whether a start
 * may begin or continue, and m_process names the child whose signals count. Stopping terminates
 * the child, while destroying the service merely lets go of it.
 */
#include "streamer_service.h"

#include "app_context.h"
#include "facilities.h"
#include "plugin_registry.h"

#include <QCoreApplication>
#include <QUrl>
#include <cmath>
#include <coroutine>
#include <limits>

#ifndef CORVANE_FFMPEG_PATH
#define CORVANE_FFMPEG_PATH ""
#endif

using namespace std::chrono;

// How start learns what became of the child it spawned.
struct SpawnWait {
    // Leaves pending once. After that only abandon() may change it, and only to cancelled.
    enum class Outcome { pending, started, failed, cancelled };
    Outcome outcome = Outcome::pending;
    QString message;
    // Set when the start really suspends; null if the child answered before that.
    std::coroutine_handle<> handle;
    // The child's connections to this wait have no receiver object, so they do not end with the
    // service and have to be cut by hand.
    QList<QMetaObject::Connection> connections;

    void detach()
    {
        for (const auto& c : std::as_const(connections))
            QObject::disconnect(c);
        connections.clear();
    }
    // Called from the child's signals. The waiting start resumes from a
    // queued call, once the emitting slot has returned, never inside it: the
    // resumed start drops this wait's connections and may release the child.
    static void settle(const std::shared_ptr<SpawnWait>& wait, Outcome result, const QString& text = {})
    {
        // The first answer wins. If stop() comes after the child has answered but before the
        // resume, nothing changes here; start() then notices that the state is no longer
        // preparing.
        if (wait->outcome != Outcome::pending)
            return;
        wait->outcome = result;
        wait->message = text;
        wait->detach();
        // The application object is the context, not the service, so the queued resume still runs
        // after the service has been deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [wait] {
                // The handle is cleared before resuming, so a coroutine cannot be resumed twice,
                // and is null if nothing was suspended.
                if (wait->handle)
                    std::exchange(wait->handle, {}).resume();
            },
            Qt::QueuedConnection);
    }
    // The owner is going: the start waiting for its child must not touch it,
    // even when the child has already answered and the resume is queued.
    static void abandon(const std::shared_ptr<SpawnWait>& wait)
    {
        // If pending, this queues the resume that lets the coroutine finish. Otherwise the resume
        // is already queued and only its result is rewritten: a child reports started, the service
        // is deleted, and _startDesktop then wakes to cancelled and returns without using its
        // members.
        if (wait->outcome == Outcome::pending)
            settle(wait, Outcome::cancelled);
        else
            wait->outcome = Outcome::cancelled;
    }
};

namespace {
// Suspends only while the outcome is pending. It carries no result: the resumed code reads
// wait->outcome itself.
struct SpawnAwaiter {
    std::shared_ptr<SpawnWait> wait;
    bool await_ready() const noexcept { return wait->outcome != SpawnWait::Outcome::pending; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->handle = handle; }
    void await_resume() const noexcept { }
};

// Progress values are ffmpeg's, but nothing from a child is trusted: only a
// finite, non-negative number that fits an int is taken (a rate is never
// below zero), rounded half away from zero.
std::optional<int> wholeNumber(const QString& text)
{
    // "24.5" gives 25; "N/A", "-1" and "3e9" give nothing, the last because it exceeds the largest
    // int, 2147483647.
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    // The range is tested after rounding and before the cast, since converting a double that does
    // not fit an int is undefined behaviour.
    const double rounded = std::round(value);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(rounded);
}

bool hasSpaceOrControl(const QString& text)
{
    // isSpace covers tabs and line breaks, Other_Control the remaining control characters such as
    // NUL.
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return true;
    return false;
}

// In bytes; it bounds the unfinished line that feedOutput keeps between reads.
constexpr qsizetype maxProgressLine = 4096;
const QString cameraDevice = QStringLiteral("/dev/video0");
} // namespace

// Whatever is not macOS is treated as Linux. The display is read only there, as the avfoundation
// inputs do not use it.
CaptureEnvironment CaptureEnvironment::current()
{
    CaptureEnvironment env;
#ifdef Q_OS_MACOS
    env.os = Os::MacOS;
#else
    env.os = Os::Linux;
    env.display = qEnvironmentVariable("DISPLAY");
#endif
    return env;
}

StreamerService::StreamerService(QObject* parent, ProcessLauncher* launcher) : QObject(parent), m_launcher(launcher)
{
}

StreamerService::~StreamerService()
{
    // A start still waiting for its child finishes once this object is gone,
    // without touching it; the running broadcast itself goes on.
    if (auto wait = std::exchange(m_spawnWait, nullptr))
        SpawnWait::abandon(wait);
    // Comes after the wait is abandoned, so that a child destroyed on release cannot settle it as
    // a failure first. There is no terminate() here, unlike in stop().
    releaseChild();
}

// A launcher given to the constructor takes precedence over the plugin registry. The result may be
// null, so callers test it.
ProcessLauncher* StreamerService::launcher() const
{
    if (m_launcher)
        return m_launcher;
    AppContext* ctx = AppContext::instance();
    return ctx && ctx->plugins() ? ctx->plugins()->find<ProcessLauncher>() : nullptr;
}

// Does nothing while a broadcast is starting or running. A failure is announced as the error state
// and then thrown as StreamerError. The parameters are taken by value because the coroutine's
// frame must own them across the wait.
QCoro::Task<> StreamerService::start(QString pushBase, StreamSource source, QString streamKey)
{
    if (m_state == StreamState::pushing || m_state == StreamState::preparing)
        co_return;
    // Set before the first suspension, so a second start during the spawn is turned away.
    _emitState(StreamState::preparing);
    // The service may be deleted during the wait, so this pointer is tested before m_state or
    // another member is read.
    QPointer<StreamerService> self(this);
    std::optional<StreamerError> failure;
    try {
        const QString pushUrl = pushAddress(pushBase, streamKey);
        co_await _startDesktop(pushUrl, source);
    } catch (const StreamerError& e) {
        // Kept instead of handled on the spot: whether it still matters is known only after the
        // checks below. If stop() came in between, the failure is dropped and the state stays
        // stopped.
        failure = e;
    }
    // Gone with its screen, or stopped while the child was being spawned.
    if (!self || m_state != StreamState::preparing)
        co_return;
    if (failure) {
        _emitState(StreamState::error);
        throw *failure;
    }
    // The elapsed time counts from the child's confirmed start, not from the request.
    m_startedAt = steady_clock::now();
    _emitState(StreamState::pushing);
    _startStatsLoop();
}

// Checks that can throw come before the spawn, so those failures leave no child to release.
QCoro::Task<> StreamerService::_startDesktop(QString pushUrl, StreamSource source)
{
    ProcessLauncher* processes = launcher();
    if (!processes)
        throw StreamerError(QStringLiteral("无法启动 FFmpeg：本机未提供启动子进程的功能"));
    const QString ffmpeg = _findFfmpeg();
    if (ffmpeg.isEmpty())
        throw StreamerError(QStringLiteral("未找到 FFmpeg，可在构建时通过 FFMPEG_PATH 设置指定它的路径"));
    const QStringList arguments = commandLine(_inputArgs(source), pushUrl);
    // Figures and half-read output of an earlier child must not show up in the new broadcast.
    m_fps = 0;
    m_bitrateKbps = 0;
    m_pending.clear();
    m_skippingLine = false;

    ChildProcess* child = processes->spawn(ffmpeg, arguments);
    if (!child)
        throw StreamerError(QStringLiteral("无法启动 %1").arg(ffmpeg));
    m_process = child;
    connect(child, &ChildProcess::standardOutput, this, &StreamerService::feedOutput);
    // Compares with m_process so that the end of a child already let go or replaced does not
    // affect the current one.
    connect(child, &ChildProcess::finished, this, [this, child](int exitCode, bool crashed) {
        if (child == m_process)
            onFinished(exitCode, crashed);
    });

    // Shared by this coroutine, the child's handlers, the queued resume and m_spawnWait, through
    // which stop() and the destructor reach it. It therefore outlives the service where needed.
    auto wait = std::make_shared<SpawnWait>();
    m_spawnWait = wait;
    wait->connections.append(
        connect(child, &ChildProcess::started, [wait] { SpawnWait::settle(wait, SpawnWait::Outcome::started); }));
    wait->connections.append(connect(child, &ChildProcess::failedToStart, [wait](const QString& message) {
        SpawnWait::settle(wait, SpawnWait::Outcome::failed, message);
    }));
    // Without this, a child deleted before it answers would leave start() suspended for good.
    wait->connections.append(connect(child, &QObject::destroyed, [wait] {
        SpawnWait::settle(wait, SpawnWait::Outcome::failed, QStringLiteral("FFmpeg 进程在启动前已被结束"));
    }));
    // A named local: g++ 12 destroys a temporary awaiter of a co_await
    // expression twice, and this one holds a shared pointer, so the second
    // destruction freed the wait under the hands of its other holders.
    SpawnAwaiter awaiter { wait };
    co_await awaiter;

    // Cancelled: stopped, or this object is gone (then nothing of it may be
    // touched).
    if (wait->outcome == SpawnWait::Outcome::cancelled)
        co_return;
    // From here the service is known to exist. Dropping the wait keeps a later stop() from
    // settling a start that is over.
    m_spawnWait.reset();
    if (wait->outcome == SpawnWait::Outcome::failed) {
        releaseChild();
        throw StreamerError(wait->message);
    }
}

// Sets the stopped state before cancelling a waiting start, so that start resumes to a state other
// than preparing and ends without an error. With no child it still announces stopped.
QCoro::Task<> StreamerService::stop()
{
    if (m_statsTimer) {
        m_statsTimer->stop();
        // deleteLater, because a receiver of statsStream may call this from inside the timer's own
        // signal.
        m_statsTimer->deleteLater();
        m_statsTimer = nullptr;
    }
    if (m_process) {
        m_process->terminate();
        // Disconnects the child right after terminate(), so its exit does not reach onFinished and
        // turn the stopped state into an error.
        releaseChild();
    }
    _emitState(StreamState::stopped);
    if (auto wait = std::exchange(m_spawnWait, nullptr))
        SpawnWait::settle(wait, SpawnWait::Outcome::cancelled);
    co_return;
}

// Silences the service but keeps child and m_state as they are, so a broadcast runs on unobserved.
void StreamerService::dispose()
{
    if (m_statsTimer) {
        m_statsTimer->stop();
        m_statsTimer->deleteLater();
        m_statsTimer = nullptr;
    }
    m_disposed = true;
}

// The order is the order of preference. m_candidates, when set, replaces the whole list.
QStringList StreamerService::ffmpegCandidates() const
{
    if (m_candidates)
        return *m_candidates;
    QStringList candidates;
    const QString configured = QStringLiteral(CORVANE_FFMPEG_PATH);
    if (!configured.isEmpty())
        candidates << configured;
    candidates << QStringLiteral("/usr/local/bin/ffmpeg") << QStringLiteral("/opt/homebrew/bin/ffmpeg")
               << QStringLiteral("/usr/bin/ffmpeg");
    if (ProcessLauncher* processes = launcher())
        candidates << processes->currentDirectory() + QStringLiteral("/../../node_modules/ffmpeg-static/ffmpeg");
    return candidates;
}

// The first path that exists wins. An empty result means none was found, which _startDesktop turns
// into an error.
QString StreamerService::_findFfmpeg() const
{
    ProcessLauncher* processes = launcher();
    if (!processes)
        return {};
    for (const QString& candidate : ffmpegCandidates())
        if (!candidate.isEmpty() && processes->fileExists(candidate))
            return candidate;
    return {};
}

// Checks the real machine for the camera device, then leaves the arguments to the static overload,
// which depends only on its parameters.
QStringList StreamerService::_inputArgs(StreamSource source) const
{
    if (source == StreamSource::camera && m_env.os == CaptureEnvironment::Os::Linux) {
        ProcessLauncher* processes = launcher();
        if (!processes || !processes->fileExists(cameraDevice))
            throw StreamerError(QStringLiteral("未找到摄像头（%1 不存在）").arg(cameraDevice));
    }
    return _inputArgs(source, m_env);
}

QStringList StreamerService::_inputArgs(StreamSource source, const CaptureEnvironment& env)
{
    const QString rate = QStringLiteral("25");
    switch (source) {
    case StreamSource::testPattern:
        // A generated picture is not paced by a clock: -re holds it to real time.
        return { QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=1280x720:rate=25") };
    case StreamSource::screen:
        if (env.os == CaptureEnvironment::Os::MacOS)
            return { QStringLiteral("-f"), QStringLiteral("avfoundation"), QStringLiteral("-framerate"), rate,
                QStringLiteral("-i"), QStringLiteral("1:none") };
        if (env.display.trimmed().isEmpty())
            throw StreamerError(QStringLiteral("未找到可采集的屏幕：没有图形显示（DISPLAY 未设置）"));
        return { QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"), rate,
            QStringLiteral("-i"), env.display };
    case StreamSource::camera:
        // avfoundation names its input "video:audio": a device index for the picture, and none for
        // no sound.
        if (env.os == CaptureEnvironment::Os::MacOS)
            return { QStringLiteral("-f"), QStringLiteral("avfoundation"), QStringLiteral("-framerate"), rate,
                QStringLiteral("-i"), QStringLiteral("0:none") };
        return { QStringLiteral("-f"), QStringLiteral("v4l2"), QStringLiteral("-framerate"), rate, QStringLiteral("-i"),
            cameraDevice };
    }
    // Reached for a value outside the enum.
    throw StreamerError(QStringLiteral("未知的画面来源"));
}

// The order matters, as ffmpeg applies options to the next file named: general options, then the
// input with its own options, then the encoder settings, and the address last as the output.
QStringList StreamerService::commandLine(const QStringList& input, const QString& pushUrl)
{
    // -progress pipe:1 writes key=value lines to standard output, where feedOutput reads them; the
    // other options keep the banner and routine messages out of the way.
    QStringList args { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostats"), QStringLiteral("-progress"), QStringLiteral("pipe:1") };
    args << input;
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-tune") << QStringLiteral("zerolatency")
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // The rate buffer of 3000k holds two seconds at the target of 1500k.
    args << QStringLiteral("-b:v") << QStringLiteral("1500k") << QStringLiteral("-maxrate") << QStringLiteral("1800k")
         << QStringLiteral("-bufsize") << QStringLiteral("3000k");
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k");
    args << QStringLiteral("-f") << QStringLiteral("flv") << pushUrl;
    return args;
}

QString StreamerService::pushAddress(const QString& base, const QString& key)
{
    // Both come from the service and end up as ffmpeg's output argument: only
    // an RTMP(S) ingest is accepted, and nothing that ffmpeg could read as an
    // option, another protocol or a local file.
    const QUrl url(base, QUrl::StrictMode);
    // Compared in lower case because URL schemes ignore case. The parsed URL serves the checks
    // only; the returned address is built from the base as given.
    const QString scheme = url.scheme().toLower();
    if (hasSpaceOrControl(base) || !url.isValid() || (scheme != u"rtmp" && scheme != u"rtmps") || url.host().isEmpty())
        throw StreamerError(QStringLiteral("推流地址无效：只接受带主机名的 rtmp:// 或 rtmps:// 地址"));
    // A slash would add another path level to the address, so the key has to be a single segment.
    if (key.isEmpty() || hasSpaceOrControl(key) || key.contains(QLatin1Char('/')) || key.startsWith(QLatin1Char('-')))
        throw StreamerError(QStringLiteral("推流密钥无效：不能为空，也不能含空白、“/”或以“-”开头"));
    return base + QLatin1Char('/') + key;
}

// "fps=24.90" sets 25 and "bitrate=1595.0kbits/s" sets 1595. A line without "=" or with nothing
// before it is skipped, as are other keys. An unreadable value such as "N/A" keeps the last
// figure.
void StreamerService::_parseProgressLine(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return;
    const QStringView key = QStringView(line).left(eq);
    const QString value = line.mid(eq + 1).trimmed();
    if (key == u"fps") {
        if (const auto fps = wholeNumber(value))
            m_fps = *fps;
    } else if (key == u"bitrate") {
        // ffmpeg writes "1595.0kbits/s" (or "N/A"); a bare number is taken too.
        static const QString unit = QStringLiteral("kbits/s");
        const QString number = value.endsWith(unit) ? value.chopped(unit.size()).trimmed() : value;
        if (const auto kbps = wholeNumber(number))
            m_bitrateKbps = *kbps;
    }
}

// m_state changes before the signal, so receivers that ask see the new state. It is kept up to
// date after dispose() too, because start() relies on it.
void StreamerService::_emitState(StreamState state)
{
    m_state = state;
    if (!m_disposed)
        emit stateStream(state);
}

// Replaces a timer left from an earlier broadcast, so two never report at once. The first sample
// comes after one full interval.
void StreamerService::_startStatsLoop()
{
    if (m_statsTimer) {
        m_statsTimer->stop();
        m_statsTimer->deleteLater();
    }
    m_statsTimer = new QTimer(this);
    m_statsTimer->setInterval(m_statsInterval);
    connect(m_statsTimer, &QTimer::timeout, this, [this] {
        // A steady clock, so changing the system time does not make the duration jump.
        const microseconds elapsed
            = m_startedAt ? duration_cast<microseconds>(steady_clock::now() - *m_startedAt) : microseconds(0);
        if (!m_disposed)
            emit statsStream(StreamStats { m_fps, m_bitrateKbps, elapsed });
    });
    m_statsTimer->start();
}

// Reads may cut a line anywhere, so the rest is kept: "fps=2" followed by "5\n" is parsed once, as
// "fps=25". Decoding whole lines also keeps split UTF-8 characters intact.
void StreamerService::feedOutput(const QByteArray& bytes)
{
    m_pending.append(bytes);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // The length test skips empty lines, including the one that appears between the two
        // characters of "\r\n".
        if (!m_skippingLine && i > lineStart)
            _parseProgressLine(QString::fromUtf8(m_pending.constData() + lineStart, i - lineStart));
        // The break also ends a line that was being dropped, so parsing resumes with the next one.
        m_skippingLine = false;
        lineStart = i + 1;
    }
    m_pending.remove(0, lineStart);
    // No progress line is this long: drop it up to its end.
    if (m_pending.size() > maxProgressLine) {
        m_pending.clear();
        m_skippingLine = true;
    }
}

void StreamerService::onFinished(int exitCode, bool crashed)
{
    // Released before the state is announced, so a receiver that reacts by starting again does not
    // have its new child released here.
    releaseChild();
    // An exit while still preparing changes no state here; start() reports that through its wait.
    if (m_state == StreamState::pushing && (exitCode != 0 || crashed))
        _emitState(StreamState::error);
}

// Lets go of the child without ending it. m_process is cleared first, so a nested or repeated call
// finds nothing to do, and the signals are cut before the launcher takes the child back.
void StreamerService::releaseChild()
{
    ChildProcess* child = std::exchange(m_process, nullptr);
    if (!child)
        return;
    child->disconnect(this);
    if (ProcessLauncher* processes = launcher())
        processes->release(child);
}
