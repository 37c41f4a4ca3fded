#pragma once
// The broadcaster: drives an ffmpeg child that captures the screen, a camera
// or a generated test picture and pushes it as FLV to the room's ingest
// address. Publishes its state and, every 2 s, the latest frame rate and
// bitrate from ffmpeg's progress report.
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class ChildProcess;
class ProcessLauncher;
struct SpawnWait;

namespace StreamEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(Stream)
enum class StreamState { idle, preparing, pushing, error, stopped };
Q_ENUM_NS(StreamState)
enum class StreamSource { screen, camera, testPattern };
Q_ENUM_NS(StreamSource)
} // namespace StreamEnums
using StreamEnums::StreamSource;
using StreamEnums::StreamState;

// One statistics sample; all zero is "no statistics yet".
struct StreamStats {
    Q_GADGET
    Q_PROPERTY(int fps MEMBER fps)
    Q_PROPERTY(int bitrateKbps MEMBER bitrateKbps)
public:
    int fps = 0;
    int bitrateKbps = 0;
    std::chrono::microseconds elapsed { 0 };
    bool operator==(const StreamStats&) const = default;
};

// Why start failed; `what()` is the text shown after "推流启动失败: ".
class StreamerError : public std::runtime_error {
public:
    explicit StreamerError(const QString& message) : std::runtime_error(message.toStdString()), text(message) { }
    QString text;
};

// Where the capture inputs come from: the platform and, on Linux, the X
// display to grab. Tests give their own.
struct CaptureEnvironment {
    enum class Os { MacOS, Linux };
    Os os = Os::Linux;
    QString display; // DISPLAY, Linux only
    static CaptureEnvironment current();
};

class StreamerService : public QObject {
    Q_OBJECT
public:
    // Without a launcher the one published by the app's plug-in registry is used.
    explicit StreamerService(QObject* parent = nullptr, ProcessLauncher* launcher = nullptr);
    ~StreamerService() override;

    StreamState state() const { return m_state; }
    int fps() const { return m_fps; }
    int bitrateKbps() const { return m_bitrateKbps; }

    // Completes once the child has been spawned; throws StreamerError.
    QCoro::Task<> start(QString pushBase, StreamSource source, QString streamKey);
    QCoro::Task<> stop();
    // Nothing more is published; a running child goes on.
    void dispose();

    // Internals, public for tests.
    // The first candidate at which a file exists, or "" when none does.
    QString _findFfmpeg() const;
    // The candidates, in order: FFMPEG_PATH of the build when set, then the
    // usual install places and ffmpeg-static beside the working directory.
    QStringList ffmpegCandidates() const;
    // Replaces the candidates (tests point them at a stand-in).
    void setFfmpegCandidates(const QStringList& candidates) { m_candidates = candidates; }
    // Throws StreamerError when the source cannot be captured here.
    QStringList _inputArgs(StreamSource source) const;
    static QStringList _inputArgs(StreamSource source, const CaptureEnvironment& env);
    static QStringList commandLine(const QStringList& input, const QString& pushUrl);
    // Throws StreamerError for an address that is not an RTMP(S) ingest or a
    // key that could be read as something else.
    static QString pushAddress(const QString& base, const QString& key);
    // One key=value line of ffmpeg's progress report.
    void _parseProgressLine(const QString& line);
    void setCaptureEnvironment(const CaptureEnvironment& env) { m_env = env; }
    // Period of the statistics timer (2 s; tests shorten it).
    void setStatsInterval(std::chrono::milliseconds interval) { m_statsInterval = interval; }

signals:
    // The state and statistics streams.
    void stateStream(StreamState state);
    void statsStream(const StreamStats& stats);

private:
    QCoro::Task<> _startDesktop(QString pushUrl, StreamSource source);
    ProcessLauncher* launcher() const;
    void _emitState(StreamState state);
    void _startStatsLoop();
    void feedOutput(const QByteArray& bytes);
    void onFinished(int exitCode, bool crashed);
    void releaseChild();

    QPointer<ProcessLauncher> m_launcher;
    CaptureEnvironment m_env = CaptureEnvironment::current();
    StreamState m_state = StreamState::idle;
    QPointer<ChildProcess> m_process;
    QTimer* m_statsTimer = nullptr;
    std::chrono::milliseconds m_statsInterval { 2000 };
    // When pushing began (a monotonic clock: a wall-clock jump must not
    // show in the elapsed time).
    std::optional<std::chrono::steady_clock::time_point> m_startedAt;
    std::optional<QStringList> m_candidates;
    int m_fps = 0;
    int m_bitrateKbps = 0;
    QByteArray m_pending; // a partial output line
    bool m_skippingLine = false; // the rest of an overlong line is dropped
    std::shared_ptr<SpawnWait> m_spawnWait; // start waiting for the child's first word
    bool m_disposed = false;
};
Q_DECLARE_METATYPE(StreamStats)
