#include "media_player_plugin.h"

#include "gst_frames.h"
#include "plugin_registry.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool gstreamerUp()
{
    static const bool up = gst_init_check(nullptr, nullptr, nullptr);
    return up;
}

// GStreamer comes up once per process on a thread of its own: on a machine
// where it has not run before it scans every plug-in, which takes seconds,
// and even with its registry cached it costs the first frame tens of ms.
// Everything but the thread's own work happens on the UI thread.
class GstStartup {
public:
    // Never destroyed: the thread may still report after the UI is gone.
    static GstStartup& instance()
    {
        static auto* startup = new GstStartup;
        return *startup;
    }

    void begin()
    {
        std::lock_guard guard(m_lock);
        if (m_thread.joinable())
            return;
        m_thread = std::thread([this] {
            gstreamerUp();
            QMetaObject::invokeMethod(m_home, [this] { finish(); }, Qt::QueuedConnection);
        });
    }

    bool isUp() const { return m_up; }

    // Runs `fn` on the UI thread once GStreamer is up (now, when it is),
    // unless `context` is gone by then.
    void whenUp(QObject* context, std::function<void()> fn)
    {
        if (m_up) {
            fn();
            return;
        }
        m_waiting.push_back({ QPointer<QObject>(context), std::move(fn) });
    }

    // Process end: a start still under way is let finish before the
    // libraries go away.
    void join()
    {
        std::lock_guard guard(m_lock);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    GstStartup() : m_home(new QObject) { }

    void finish()
    {
        m_up = true;
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto& [context, fn] : waiting)
            if (context)
                fn();
    }

    QObject* m_home; // lives on the UI thread, where the reports land
    std::mutex m_lock;
    std::thread m_thread;
    bool m_up = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

// Frees pipelines off the UI thread: going to NULL waits for the streaming
// threads and the network source, which can take a second or more. One
// thread, so teardowns never pile up into many threads.
class PipelineReaper {
public:
    // Never destroyed: a teardown still running at process end must not meet
    // a destroyed queue.
    static PipelineReaper& instance()
    {
        static auto* reaper = new PipelineReaper;
        return *reaper;
    }

    void dispose(GstElement* pipeline)
    {
        std::lock_guard guard(m_lock);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_queue.push_back(pipeline);
        ++m_pending;
        m_wake.notify_one();
    }

    int pending()
    {
        std::lock_guard guard(m_lock);
        return m_pending;
    }

    bool waitIdle(int timeoutMs)
    {
        std::unique_lock guard(m_lock);
        return m_idle.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_pending == 0; });
    }

private:
    void run()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return !m_queue.empty(); });
            GstElement* pipeline = m_queue.front();
            m_queue.pop_front();
            guard.unlock();
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            guard.lock();
            --m_pending;
            m_idle.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<GstElement*> m_queue;
    int m_pending = 0;
    std::thread m_thread;
};

using SessionRef = std::shared_ptr<PlaybackSession>;

void releaseSessionRef(gpointer data)
{
    delete static_cast<SessionRef*>(data);
}

} // namespace

// What GStreamer's threads share with one open of a player. It outlives the
// player: the pipeline's callbacks hold it until the pipeline is freed.
namespace {
std::atomic<int> sessionsAlive { 0 };
}

struct PlaybackSession {
    PlaybackSession() { ++sessionsAlive; }
    ~PlaybackSession() { --sessionsAlive; }
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    GstElement* pipeline = nullptr; // UI thread only

    std::mutex lock;
    GstMediaPlayer* owner = nullptr; // cleared when the player lets go
    QVideoFrame newest; // the picture waiting for the UI thread
    bool framePosted = false; // a hand-over to the UI thread is queued

    // Runs f(player, session) on the player's thread, unless the player has
    // let go by then. Called with `lock` held.
    template <typename F> static void postLocked(const SessionRef& self, F f)
    {
        GstMediaPlayer* player = self->owner;
        if (!player)
            return;
        QMetaObject::invokeMethod(
            player, [player, self, f] { f(player, self.get()); }, Qt::QueuedConnection);
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        const SessionRef& self = *static_cast<SessionRef*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        bool listening = false;
        {
            std::lock_guard guard(self->lock);
            listening = self->owner != nullptr;
        }
        QVideoFrame frame = listening ? gstframes::copyPicture(sample) : QVideoFrame();
        gst_sample_unref(sample);
        if (!frame.isValid())
            return GST_FLOW_OK;
        std::lock_guard guard(self->lock);
        self->newest = std::move(frame);
        if (!self->framePosted && self->owner) {
            self->framePosted = true;
            postLocked(self, [](GstMediaPlayer* p, const PlaybackSession* s) { p->takeFrame(s); });
        }
        return GST_FLOW_OK;
    }

    // Every bus message passes here on the thread that posts it; nothing is
    // kept on the bus, so nothing piles up there.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        const SessionRef& self = *static_cast<SessionRef*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const QString text = QString::fromUtf8(error ? error->message : "");
            g_clear_error(&error);
            g_free(debug);
            std::lock_guard guard(self->lock);
            postLocked(self, [text](GstMediaPlayer* p, const PlaybackSession* s) { p->onPipelineError(s, text); });
            break;
        }
        case GST_MESSAGE_EOS: {
            std::lock_guard guard(self->lock);
            postLocked(self, [](GstMediaPlayer* p, const PlaybackSession* s) { p->onEndOfStream(s); });
            break;
        }
        default:
            break;
        }
        // A dropped message is the handler's to free (it holds its source).
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

GstMediaPlayer::GstMediaPlayer(QObject* parent) : MediaPlayer(parent)
{
}

GstMediaPlayer::~GstMediaPlayer()
{
    release();
}

int GstMediaPlayer::pipelinesAlive()
{
    return sessionsAlive;
}

int GstMediaPlayer::pendingTeardowns()
{
    return PipelineReaper::instance().pending();
}

bool GstMediaPlayer::waitForTeardowns(int timeoutMs)
{
    GstStartup::instance().join();
    return PipelineReaper::instance().waitIdle(timeoutMs);
}

void GstMediaPlayerFactory::prepare()
{
    GstStartup::instance().begin();
    GstStartup::instance().whenUp(this, [this] { markReady(); });
}

void GstMediaPlayer::setVolume(double volume)
{
    const double v = qBound(0.0, volume, 1.0);
    if (qFuzzyCompare(v + 1.0, m_volume + 1.0))
        return;
    m_volume = v;
    if (m_session)
        g_object_set(m_session->pipeline, "volume", m_volume, nullptr);
    emit volumeChanged();
}

void GstMediaPlayer::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    if (m_session)
        g_object_set(m_session->pipeline, "mute", gboolean(m_muted), nullptr);
    emit mutedChanged();
}

// The audio output is found once per process: letting playbin probe every
// output on every open fills the log with each failed one on machines
// without sound. Where none works, audio plays into a clocked null sink.
static GstElement* makeAudioSink()
{
    static const QByteArray factory = [] {
        QByteArray chosen = "fakesink";
        GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
        if (!probe)
            return chosen;
        gst_object_ref_sink(probe);
        if (gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            GstIterator* it = gst_bin_iterate_elements(GST_BIN(probe));
            GValue item = G_VALUE_INIT;
            if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
                if (GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item))))
                    chosen = GST_OBJECT_NAME(f);
                g_value_unset(&item);
            }
            gst_iterator_free(it);
        }
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        return chosen;
    }();
    GstElement* audio = gst_element_factory_make(factory.constData(), nullptr);
    if (audio && factory == "fakesink")
        g_object_set(audio, "sync", TRUE, nullptr);
    return audio;
}

void GstMediaPlayer::open(const QString& url)
{
    if (m_released)
        return;
    dropPipeline();
    m_source = url;
    m_started = false;
    m_failed = false;
    m_lastFrame = QVideoFrame();
    if (m_hasFrame) {
        m_hasFrame = false;
        emit hasVideoFrameChanged();
    }
    emit sourceChanged();
    if (url.isEmpty()) { // no address: nothing is built, nothing connects
        setPlaying(false);
        return;
    }

    if (!GstStartup::instance().isUp()) {
        // The pipeline is built once GStreamer is up; the player counts as
        // playing meanwhile, as it does while a stream connects.
        setPlaying(true);
        if (!m_waitingForGstreamer) {
            m_waitingForGstreamer = true;
            GstStartup::instance().begin();
            GstStartup::instance().whenUp(this, [this] {
                m_waitingForGstreamer = false;
                if (!m_released && !m_session && m_playing && !m_source.isEmpty())
                    open(m_source);
            });
        }
        return;
    }

    GstElement* playbin = gstreamerUp() ? gst_element_factory_make("playbin", nullptr) : nullptr;
    GstElement* sink = gstreamerUp() ? gst_element_factory_make("appsink", nullptr) : nullptr;
    if (!playbin || !sink) {
        if (playbin)
            gst_object_unref(gst_object_ref_sink(playbin));
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        setPlaying(true);
        QMetaObject::invokeMethod(
            this, [this] { fail(QStringLiteral("GStreamer playbin is not available")); }, Qt::QueuedConnection);
        return;
    }
    gst_object_ref_sink(playbin);
    auto session = std::make_shared<PlaybackSession>();
    session->pipeline = playbin;
    session->owner = this;

    // Pictures as I420 (playbin converts whatever else the decoder gives on
    // its own thread); the sink drops rather than stalls the stream.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420");
    g_object_set(sink, "caps", caps, "max-buffers", guint(2), "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &PlaybackSession::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SessionRef(session), &releaseSessionRef);

    // Video and audio only (no subtitles, no colour balance stage); volume in
    // the pipeline.
    constexpr int playVideo = 1 << 0, playAudio = 1 << 1, softVolume = 1 << 4;
    const QByteArray uri = QUrl(url).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", sink, "flags", playVideo | playAudio | softVolume,
        "volume", m_volume, "mute", gboolean(m_muted), nullptr);
    if (GstElement* audio = makeAudioSink())
        g_object_set(playbin, "audio-sink", audio, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &PlaybackSession::onBusMessage, new SessionRef(session), &releaseSessionRef);
    gst_object_unref(bus);

    m_session = std::move(session);
    setPlaying(true);
    // Asynchronous for playbin: the source connects on its own thread.
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        QMetaObject::invokeMethod(
            this, [this, s = m_session] { onPipelineError(s.get(), QStringLiteral("cannot play")); },
            Qt::QueuedConnection);
}

void GstMediaPlayer::play()
{
    if (m_released || m_source.isEmpty())
        return;
    if (!m_session) { // ended by an error or the stream's end: start afresh
        open(m_source);
        return;
    }
    gst_element_set_state(m_session->pipeline, GST_STATE_PLAYING);
    setPlaying(true);
}

void GstMediaPlayer::pause()
{
    if (m_released || !m_session)
        return;
    gst_element_set_state(m_session->pipeline, GST_STATE_PAUSED);
    setPlaying(false);
}

void GstMediaPlayer::setVideoOutput(QObject* output)
{
    if (m_released)
        return;
    m_view = nullptr;
    if (!output)
        return;
    auto* sink = qobject_cast<QVideoSink*>(output);
    if (!sink) // a VideoOutput item brings its own sink
        sink = output->property("videoSink").value<QVideoSink*>();
    if (!sink)
        return;
    m_view = sink;
    // The picture so far, so a paused or slow stream does not show black.
    if (m_hasFrame)
        sink->setVideoFrame(m_lastFrame);
}

void GstMediaPlayer::takeFrame(const PlaybackSession* session)
{
    if (m_released || session != m_session.get())
        return;
    QVideoFrame frame;
    {
        std::lock_guard guard(m_session->lock);
        frame = std::move(m_session->newest);
        m_session->newest = QVideoFrame();
        m_session->framePosted = false;
    }
    if (!frame.isValid())
        return;
    m_lastFrame = frame;
    ++m_framesDelivered;
    if (m_view)
        m_view->setVideoFrame(frame);
    if (!m_hasFrame) {
        m_hasFrame = true;
        emit hasVideoFrameChanged();
        maybeStarted();
    }
}

void GstMediaPlayer::onPipelineError(const PlaybackSession* session, const QString& message)
{
    if (m_released || session != m_session.get())
        return;
    // The pipeline is spent: its network source goes now, not at release.
    dropPipeline();
    fail(message);
    setPlaying(false);
}

void GstMediaPlayer::onEndOfStream(const PlaybackSession* session)
{
    if (m_released || session != m_session.get())
        return;
    dropPipeline();
    setPlaying(false);
}

void GstMediaPlayer::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged();
    maybeStarted();
}

// Live FLV keeps buffering while pictures flow, so no pipeline state is a
// sign of playback: playback asked for and the first picture are.
void GstMediaPlayer::maybeStarted()
{
    if (m_started || m_failed || m_released || !m_hasFrame || !m_playing)
        return;
    m_started = true;
    emit started();
}

void GstMediaPlayer::fail(const QString& message)
{
    // Only an open that never showed a picture counts as a failed open; a
    // stream that ends later simply stops.
    if (m_started || m_failed || m_released || m_source.isEmpty())
        return;
    m_failed = true;
    emit openFailed(message);
}

void GstMediaPlayer::dropPipeline()
{
    if (!m_session)
        return;
    const SessionRef session = std::move(m_session);
    {
        std::lock_guard guard(session->lock);
        session->owner = nullptr;
        session->newest = QVideoFrame();
    }
    if (GstElement* pipeline = std::exchange(session->pipeline, nullptr))
        PipelineReaper::instance().dispose(pipeline);
}

void GstMediaPlayer::release()
{
    if (m_released)
        return;
    m_released = true;
    dropPipeline();
    if (m_view)
        m_view->setVideoFrame(QVideoFrame());
    m_view = nullptr;
    m_lastFrame = QVideoFrame();
    if (m_hasFrame) {
        m_hasFrame = false;
        emit hasVideoFrameChanged();
    }
    m_playing = false;
    emit playingChanged();
}

void registerMediaPlayerLibsPlugin(PluginRegistrar* registrar, QObject* owner)
{
    Q_UNUSED(registrar);
    Q_UNUSED(owner);
    // The video views render through Qt Multimedia: its GStreamer backend,
    // unless the environment chose another.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void registerMediaPlayerVideoPlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new GstMediaPlayerFactory(owner));
}
