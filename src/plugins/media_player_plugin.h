#pragma once
// The media player: GStreamer's playbin driven directly, behind App's
// MediaPlayer facility. Two plug-ins: the native libraries (which bring up
// GStreamer and pick the Qt Multimedia backend the video views render with)
// and the video output (which publishes the player factory).
//
// Threads: pictures are copied once on GStreamer's streaming thread and
// handed to the UI thread as QVideoFrames (only the newest one waits, so a
// busy UI drops pictures instead of queueing them); the pipeline's teardown
// (state NULL, network sources closing, unref) runs on a teardown thread, so
// release() never waits for the network.
#include "facilities.h"

#include <QPointer>
#include <QVideoFrame>
#include <memory>

class PluginRegistrar;
class QVideoSink;
struct PlaybackSession;

class GstMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit GstMediaPlayer(QObject* parent = nullptr);
    ~GstMediaPlayer() override;

    bool playing() const override { return m_playing; }
    bool hasVideoFrame() const override { return m_hasFrame; }
    double volume() const override { return m_volume; }
    void setVolume(double volume) override;
    bool muted() const override { return m_muted; }
    void setMuted(bool muted) override;
    QString source() const override { return m_source; }

    void open(const QString& url) override;
    void play() override;
    void pause() override;
    void setVideoOutput(QObject* output) override;
    void release() override;

    // Whether a media pipeline exists: none is built before open().
    bool hasPipeline() const { return m_session != nullptr; }
    // Pictures that reached the UI thread since construction.
    qint64 framesDelivered() const { return m_framesDelivered; }

    // Pipelines handed to the teardown thread and not yet freed (process-wide).
    static int pendingTeardowns();
    // Pipelines not yet freed, with everything their threads hold (process-wide).
    static int pipelinesAlive();
    // Waits (off the UI's path: tests and process end) for GStreamer's start
    // when it is still under way, then until every handed-over pipeline is
    // freed or the time is up; true when none is left.
    static bool waitForTeardowns(int timeoutMs);

private:
    friend struct PlaybackSession;
    void takeFrame(const PlaybackSession* session);
    void onPipelineError(const PlaybackSession* session, const QString& message);
    void onEndOfStream(const PlaybackSession* session);
    void setPlaying(bool playing);
    void maybeStarted();
    void fail(const QString& message);
    void dropPipeline();

    std::shared_ptr<PlaybackSession> m_session;
    QPointer<QVideoSink> m_view;
    // The newest picture, for a view attached later (shared, not copied).
    QVideoFrame m_lastFrame;
    QString m_source;
    double m_volume = 1.0;
    qint64 m_framesDelivered = 0;
    bool m_muted = false;
    bool m_playing = false;
    bool m_hasFrame = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_released = false;
    bool m_waitingForGstreamer = false;
};

class GstMediaPlayerFactory : public MediaPlayerFactory {
    Q_OBJECT
public:
    using MediaPlayerFactory::MediaPlayerFactory;
    MediaPlayer* createPlayer(QObject* parent) override { return new GstMediaPlayer(parent); }
    // GStreamer comes up on a thread of its own.
    void prepare() override;
};

// Plug-in 2: the media player's native libraries. Selects Qt Multimedia's
// backend (GStreamer, unless the environment already chose one); publishes
// nothing. GStreamer itself comes up when the factory is prepared.
void registerMediaPlayerLibsPlugin(PluginRegistrar* registrar, QObject* owner);
// Plug-in 3: the media player's video output; publishes the player factory.
void registerMediaPlayerVideoPlugin(PluginRegistrar* registrar, QObject* owner);
