#pragma once
// Internals of the WebRTC engine plug-in, shared by its sources only: the
// media feeds of tracks, the track and stream objects, and the helpers that
// bridge GStreamer's threads and the UI thread. Includes GStreamer, so nothing
// outside the plug-in includes it.
#include "webrtc_engine.h"

#include <QPointer>
#include <QVideoFrame>

#include <gst/gst.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rtc {

bool gstreamerUp();

// Takes the newest picture of a track, on a streaming thread.
class FrameListener {
public:
    virtual ~FrameListener() = default;
    virtual void offer(const QVideoFrame& frame) = 0;
};

// What a track's streaming threads share with the track object: the counter,
// the on/off switch, and where its buffers go (the connections' sources of a
// local track, the renderers of any track). Outlives the track object while a
// pipeline still holds it.
struct TrackFeed {
    explicit TrackFeed(QString trackKind, GstCaps* fixedCaps = nullptr);
    ~TrackFeed();
    TrackFeed(const TrackFeed&) = delete;
    TrackFeed& operator=(const TrackFeed&) = delete;

    const QString kind;
    // Local tracks: the caps of every captured buffer (set once, never changed).
    GstCaps* const caps;
    std::atomic<quint64> count { 0 };
    std::atomic<bool> enabled { true };

    void addOutput(GstElement* appsrc);
    void removeOutput(GstElement* appsrc);
    void addListener(const std::shared_ptr<FrameListener>& listener);
    void removeListener(const FrameListener* listener);

    // A captured or decoded buffer, on its streaming thread: counted, then
    // sent to every connection (when enabled) and shown by every renderer.
    void deliver(GstSample* sample);

private:
    std::mutex m_lock;
    std::vector<GstElement*> m_outputs; // appsrc elements, one reference each
    std::vector<std::shared_ptr<FrameListener>> m_listeners;
};

class EngineTrack : public MediaTrack {
    Q_OBJECT
public:
    EngineTrack(QString id, std::shared_ptr<TrackFeed> feed, bool remote, QObject* parent);

    QString id() const override { return m_id; }
    QString kind() const override { return m_feed->kind; }
    bool remote() const override { return m_remote; }
    bool enabled() const override { return m_feed->enabled; }
    void setEnabled(bool enabled) override;
    quint64 mediaCount() const override { return m_feed->count; }

    const std::shared_ptr<TrackFeed>& feed() const { return m_feed; }

private:
    QString m_id;
    std::shared_ptr<TrackFeed> m_feed;
    bool m_remote;
};

class EngineStream : public MediaStream {
    Q_OBJECT
public:
    EngineStream(QString id, bool remote, QObject* parent);
    ~EngineStream() override;

    QString id() const override { return m_id; }
    bool remote() const override { return m_remote; }
    QList<MediaTrack*> tracks() const override;
    QCoro::Task<> release() override;
    QString captureNotice() const override { return m_notice; }

    void addTrack(EngineTrack* track);
    void setCaptureNotice(const QString& notice) { m_notice = notice; }
    // The capture pipelines of a local stream, handed over on creation.
    void adoptPipelines(std::vector<GstElement*> pipelines) { m_pipelines = std::move(pipelines); }

signals:
    // A track joined (remote streams grow as their tracks arrive).
    void trackAdded(MediaTrack* track);

private:
    QString m_id;
    bool m_remote;
    QString m_notice;
    QList<EngineTrack*> m_tracks;
    std::vector<GstElement*> m_pipelines;
};

// Every bus message of an engine pipeline is dropped where it is posted: no
// main loop watches these buses, so nothing may pile up on them.
void dropBusMessages(GstElement* pipeline);

// Sets a pipeline to NULL and frees it on a pool thread, without waiting.
void disposePipeline(GstElement* pipeline);

// Runs `work` on a pool thread; the awaiting coroutine resumes on the UI
// thread afterwards. Await it as a named local: g++ 12 destroys the captures
// of a temporary awaiter in a co_await expression twice.
struct OffUiThread {
    std::function<void()> work;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }
};

// The sound output for received audio: the desktop's, or a null sink where
// the machine has none.
GstElement* makeAudioOutput();

RtcPeerConnection* createPeerConnection(const RtcConfiguration& configuration, QObject* parent);
int openConnections();

} // namespace rtc
