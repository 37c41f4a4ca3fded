/*
 * Captures microphone and camera through GStreamer pipelines and shows video tracks on a
 * QVideoSink. An appsink callback hands each sample to a TrackFeed, which fans it out to appsrc
 * elements and to frame listeners; the renderer's listener is a mailbox that carries pictures over
 * to the renderer's own thread. getUserMedia builds and starts the pipelines, then hands them to
 * an EngineStream, which stops them on release or destruction. Steps that may block run on a small
 * thread pool, and the waiting coroutine resumes on the application object's thread.
 */
#include "webrtc_engine_plugin.h"

#include "gst_frames.h"
#include "plugin_registry.h"
#include "webrtc_media.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QUuid>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>

namespace rtc {

// The first result is kept for the whole process, so a failed start is not tried again. Concurrent
// first callers wait for the one initialisation, as for any function-local static.
bool gstreamerUp()
{
    static const bool up = gst_init_check(nullptr, nullptr, nullptr);
    return up;
}

// ---- feeds, tracks, streams ----

TrackFeed::TrackFeed(QString trackKind, GstCaps* fixedCaps) : kind(std::move(trackKind)), caps(fixedCaps)
{
}

// Drops the references that addOutput() took and removeOutput() did not give back. The caps
// reference passed to the constructor belongs to the feed.
TrackFeed::~TrackFeed()
{
    for (GstElement* appsrc : m_outputs)
        gst_object_unref(appsrc);
    if (caps)
        gst_caps_unref(caps);
}

void TrackFeed::addOutput(GstElement* appsrc)
{
    std::lock_guard guard(m_lock);
    // The feed holds its own reference, so the element stays valid for deliver() even if its
    // pipeline lets go of it first.
    m_outputs.push_back(GST_ELEMENT(gst_object_ref(appsrc)));
}

void TrackFeed::removeOutput(GstElement* appsrc)
{
    std::lock_guard guard(m_lock);
    auto it = std::find(m_outputs.begin(), m_outputs.end(), appsrc);
    if (it == m_outputs.end())
        return;
    gst_object_unref(*it);
    m_outputs.erase(it);
}

void TrackFeed::addListener(const std::shared_ptr<FrameListener>& listener)
{
    std::lock_guard guard(m_lock);
    m_listeners.push_back(listener);
}

// deliver() offers pictures under the same lock, so once this returns the feed has no offer to
// this listener still under way.
void TrackFeed::removeListener(const FrameListener* listener)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_listeners, [listener](const auto& l) { return l.get() == listener; });
}

void TrackFeed::deliver(GstSample* sample)
{
    ++count;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer)
        return;
    // Pushing never blocks (the sources are leaky), so the lock is short.
    std::lock_guard guard(m_lock);
    // Disabling a track stops only what goes to the outputs; samples are still counted and
    // listeners still get pictures.
    if (enabled) {
        for (GstElement* appsrc : m_outputs) {
            // Each connection stamps the buffer with its own clock: the
            // capture's running time means nothing in another pipeline. The
            // copy shares the memory; only the buffer header is new.
            GstBuffer* copy = gst_buffer_copy(buffer);
            GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
            GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
            // The push takes ownership of the copy, so there is no unref here. Its result is
            // ignored: an output that refuses the buffer does not keep the others from getting
            // theirs.
            gst_app_src_push_buffer(GST_APP_SRC(appsrc), copy);
        }
    }
    if (!m_listeners.empty() && kind == QLatin1String("video")) {
        // The picture is copied out once and shared by the listeners, and not at all when nobody
        // listens.
        const QVideoFrame frame = gstframes::copyPicture(sample);
        if (frame.isValid())
            for (const auto& listener : m_listeners)
                listener->offer(frame);
    }
}

EngineTrack::EngineTrack(QString id, std::shared_ptr<TrackFeed> feed, bool remote, QObject* parent)
    : MediaTrack(parent), m_id(std::move(id)), m_feed(std::move(feed)), m_remote(remote)
{
}

void EngineTrack::setEnabled(bool enabled)
{
    // Reading the old value and writing the new one is a single atomic step, so the signal goes
    // out only on a real change.
    if (m_feed->enabled.exchange(enabled) != enabled)
        emit enabledChanged();
}

EngineStream::EngineStream(QString id, bool remote, QObject* parent)
    : MediaStream(parent), m_id(std::move(id)), m_remote(remote)
{
}

// Pipelines that release() has not taken yet are stopped on the pool, so the destructor does not
// wait for the devices.
EngineStream::~EngineStream()
{
    for (GstElement* pipeline : m_pipelines)
        disposePipeline(pipeline);
}

// Audio comes before video, with the order of adding kept within each kind: video A added before
// audio B still gives B, A.
QList<MediaTrack*> EngineStream::tracks() const
{
    QList<MediaTrack*> out;
    for (const QLatin1String kind : { QLatin1String("audio"), QLatin1String("video") })
        for (EngineTrack* t : m_tracks)
            if (t->kind() == kind)
                out.append(t);
    return out;
}

void EngineStream::addTrack(EngineTrack* track)
{
    m_tracks.append(track);
    emit trackAdded(track);
}

QCoro::Task<> EngineStream::release()
{
    // The list is emptied before the coroutine suspends, so a second release() or the destructor
    // finds nothing to stop twice. The work holds its own copy and no member is touched after the
    // wait.
    std::vector<GstElement*> pipelines = std::exchange(m_pipelines, {});
    if (pipelines.empty())
        co_return;
    OffUiThread step { [pipelines] {
        for (GstElement* pipeline : pipelines) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    } };
    co_await step;
}

// ---- threads and pipelines ----

namespace {
GstBusSyncReply dropMessage(GstBus*, GstMessage* message, gpointer)
{
    // A sync handler that answers GST_BUS_DROP owns the message and has to unref it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}
} // namespace

// Meant for a pipeline whose bus nobody reads: without the handler its messages would pile up in
// the bus queue for as long as the pipeline lives.
void dropBusMessages(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &dropMessage, nullptr, nullptr);
    gst_object_unref(bus);
}

// The engine's own threads for state changes that may block (a capture
// waits up to seconds for its first buffer): on the shared pool they would
// hold up the REST client, which decodes every reply there.
QThreadPool& mediaThreads()
{
    // Owned by the application object, so that quitting waits for the
    // pipelines still stopping, as it does for the shared pool.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        // At most four blocking steps run at once; a fifth waits its turn, so slow capture starts
        // can delay a stop.
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// Takes over the caller's reference and returns before the pipeline has stopped; the caller must
// not use the pointer afterwards.
void disposePipeline(GstElement* pipeline)
{
    mediaThreads().start([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

void OffUiThread::await_suspend(std::coroutine_handle<> handle)
{
    // The work is moved out, so each step can be awaited only once. The resume is posted after
    // work() returns, which means results written through references, such as the failure text in
    // getUserMedia(), are complete when the coroutine goes on.
    mediaThreads().start([work = std::move(work), handle] {
        work();
        // The application object lives as long as the UI thread runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
}


GstElement* makeAudioOutput()
{
    // Probed once per process: trying every output on each call would cost
    // time and log noise on machines without sound.
    static const bool haveOutput = [] {
        GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
        if (!probe)
            return false;
        gst_object_ref_sink(probe);
        // READY is enough to make autoaudiosink choose and open an output, without playing
        // anything.
        bool ok = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        if (ok) { // autoaudiosink settles on a fake sink of its own when nothing works
            GstIterator* it = gst_bin_iterate_elements(GST_BIN(probe));
            GValue item = G_VALUE_INIT;
            ok = false;
            if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
                GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
                // The chosen output is the bin's child. An empty bin leaves ok false, and so does
                // a child made by the fakesink factory.
                ok = f && std::strcmp(GST_OBJECT_NAME(f), "fakesink") != 0;
                g_value_unset(&item);
            }
            gst_iterator_free(it);
        }
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        return ok;
    }();
    GstElement* sink = gst_element_factory_make(haveOutput ? "autoaudiosink" : "fakesink", nullptr);
    // Without sync the fake sink swallows buffers as they come, and without async it does not make
    // the pipeline's state change wait for a first buffer.
    if (sink && !haveOutput)
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    return sink;
}

// ---- capture ----

namespace {

// One capture pipeline's start, watched from a pool thread: the first buffer
// or the first error, whichever comes first.
struct CaptureWatch {
    // Guards the error and the media flag, which the pipeline's threads write and startCapture()
    // reads on a pool thread.
    std::mutex lock;
    std::condition_variable changed;
    QString error;
    bool gotMedia = false;
};

// The appsink callback and the bus handler each own one of these, freed by their destroy
// notifications. The shared pointers keep feed and watch alive for as long as either can still be
// called.
struct CaptureRefs {
    std::shared_ptr<TrackFeed> feed;
    std::shared_ptr<CaptureWatch> watch;
};

GstFlowReturn onCaptured(GstAppSink* sink, gpointer data)
{
    auto* refs = static_cast<CaptureRefs*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // No sample means the sink has stopped or reached end of stream, so there is nothing to
    // deliver.
    if (!sample)
        return GST_FLOW_OK;
    refs->feed->deliver(sample);
    gst_sample_unref(sample);
    // deliver() has just raised the count, so it reads 1 after the first sample; later samples
    // skip the lock and the wake-up.
    if (refs->feed->count == 1) {
        std::lock_guard guard(refs->watch->lock);
        refs->watch->gotMedia = true;
        refs->watch->changed.notify_all();
    }
    return GST_FLOW_OK;
}

// Called on whichever thread posts the message. Only errors are looked at; everything else is
// dropped unread.
GstBusSyncReply onCaptureMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* refs = static_cast<CaptureRefs*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::lock_guard guard(refs->watch->lock);
        // The first error is kept, because later ones are often just its consequences.
        if (refs->watch->error.isEmpty())
            refs->watch->error = QString::fromUtf8(error && error->message ? error->message : "capture error");
        g_clear_error(&error);
        refs->watch->changed.notify_all();
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

struct Capture {
    GstElement* pipeline = nullptr;
    std::shared_ptr<TrackFeed> feed;
    std::shared_ptr<CaptureWatch> watch;
};

// Builds a capture pipeline ending in an appsink named "out" whose buffers
// have exactly `caps`.
Capture buildCapture(const QString& kind, const QByteArray& source, const QByteArray& caps)
{
    Capture c;
    GError* error = nullptr;
    const QByteArray description = source + " ! " + caps + " ! appsink name=out";
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    // The parser can return a pipeline and an error together; that counts as failure too, and the
    // caller sees a null pipeline.
    if (!pipeline || error) {
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return c;
    }
    // One owned reference, whether parse_launch handed back a floating one or not.
    if (g_object_is_floating(pipeline))
        gst_object_ref_sink(pipeline);
    c.pipeline = pipeline;
    c.feed = std::make_shared<TrackFeed>(kind, gst_caps_from_string(caps.constData()));
    c.watch = std::make_shared<CaptureWatch>();
    GstElement* sink = gst_bin_get_by_name(GST_BIN(c.pipeline), "out");
    // Buffers are handed over on arrival instead of waiting for the clock. At most four are held,
    // the oldest being dropped first, so a slow consumer loses samples rather than stalling the
    // device.
    g_object_set(sink, "sync", FALSE, "max-buffers", guint(4), "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &onCaptured;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new CaptureRefs { c.feed, c.watch },
        [](gpointer p) { delete static_cast<CaptureRefs*>(p); });
    gst_object_unref(sink);
    GstBus* bus = gst_element_get_bus(c.pipeline);
    gst_bus_set_sync_handler(bus, &onCaptureMessage, new CaptureRefs { c.feed, c.watch },
        [](gpointer p) { delete static_cast<CaptureRefs*>(p); });
    gst_object_unref(bus);
    return c;
}

// Pool thread: starts the capture and waits for its first buffer. Returns
// the failure, or an empty text once media flows.
QString startCapture(const Capture& c)
{
    using namespace std::chrono_literals;
    // A successful return does not prove that media flows, since a live source delivers only
    // later; hence the wait below.
    if (gst_element_set_state(c.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::lock_guard guard(c.watch->lock);
        // The bus handler may already have recorded the precise reason during the state change.
        return c.watch->error.isEmpty() ? QStringLiteral("cannot start") : c.watch->error;
    }
    std::unique_lock guard(c.watch->lock);
    // The condition is tested before sleeping as well, so a buffer or error that came before this
    // line is not missed.
    c.watch->changed.wait_for(guard, 5s, [&] { return c.watch->gotMedia || !c.watch->error.isEmpty(); });
    // An error outranks media: if both have arrived, the start counts as failed.
    if (!c.watch->error.isEmpty())
        return c.watch->error;
    return c.watch->gotMedia ? QString() : QStringLiteral("no media within 5 s");
}

// May block until the streaming threads have ended, so it is run on a pool thread. The pipeline
// has to be in NULL before its last reference goes.
void stopCapture(GstElement* pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

QByteArray quoted(const QString& text)
{
    QByteArray out = text.toUtf8();
    // Backslashes are doubled first; the other way round, those added before quotes would be
    // doubled too and the quote would end the text early. The name a"b comes out as "a\"b".
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

} // namespace

// ---- renderer ----

namespace {

// Shows the first video track of a stream. Its methods belong to its own thread; only
// Mailbox::offer() is called from the threads that deliver samples.
class SinkRenderer : public VideoRenderer {
public:
    explicit SinkRenderer(QObject* parent) : VideoRenderer(parent) { }
    ~SinkRenderer() override { detach(); }

    void setSource(MediaStream* stream) override
    {
        if (m_released)
            return;
        // Has to come before the assignment, because detach() also clears m_source.
        detach();
        m_source = stream;
        if (!stream)
            return;
        // A remote stream may get its video track after the renderer is set.
        if (auto* engineStream = qobject_cast<EngineStream*>(stream))
            m_trackWatch = connect(engineStream, &EngineStream::trackAdded, this, [this] {
                // An added audio track leaves m_feed empty, so the search is repeated; once a
                // video track is attached, later ones are ignored.
                if (!m_feed)
                    attachFirstVideo();
            });
        attachFirstVideo();
    }

    MediaStream* source() const override { return m_source; }

    void setVideoOutput(QObject* output) override
    {
        if (m_released)
            return;
        // Cleared first, so that an empty output leaves no old sink in place.
        m_sink = nullptr;
        if (!output)
            return;
        auto* sink = qobject_cast<QVideoSink*>(output);
        if (!sink) // a VideoOutput item brings its own sink
            sink = output->property("videoSink").value<QVideoSink*>();
        m_sink = sink;
    }

    quint64 framesRendered() const override { return m_rendered; }

    // Final: setSource() and setVideoOutput() do nothing afterwards. The empty frame takes the
    // last picture off the sink.
    void release() override
    {
        if (m_released)
            return;
        m_released = true;
        detach();
        if (m_sink)
            m_sink->setVideoFrame(QVideoFrame());
        m_sink = nullptr;
    }

private:
    // Holds only the newest picture: a busy UI drops pictures rather than
    // queueing them.
    struct Mailbox : FrameListener {
        std::mutex lock;
        SinkRenderer* owner = nullptr; // cleared when the renderer lets go
        QVideoFrame newest;
        bool posted = false;

        void offer(const QVideoFrame& frame) override
        {
            std::lock_guard guard(lock);
            if (!owner)
                return;
            newest = frame;
            if (posted)
                return;
            // At most one takeFrame() call waits per mailbox: if pictures A, B and C arrive before
            // the event loop gets to it, it runs once and shows C.
            posted = true;
            // detach() clears the owner under this same lock, so the renderer still exists while
            // the call is posted. Qt discards calls still queued for a destroyed object.
            SinkRenderer* r = owner;
            QMetaObject::invokeMethod(
                r, [r] { r->takeFrame(); }, Qt::QueuedConnection);
        }
    };

    void attachFirstVideo()
    {
        if (!m_source)
            return;
        const QList<MediaTrack*> video = m_source->videoTracks();
        auto* track = video.isEmpty() ? nullptr : qobject_cast<EngineTrack*>(video.first());
        // With no usable video track yet, m_feed stays empty and the trackAdded watch tries again.
        if (!track)
            return;
        m_feed = track->feed();
        m_mailbox = std::make_shared<Mailbox>();
        m_mailbox->owner = this;
        m_feed->addListener(m_mailbox);
    }

    void detach()
    {
        disconnect(m_trackWatch);
        if (m_mailbox) {
            {
                std::lock_guard guard(m_mailbox->lock);
                m_mailbox->owner = nullptr;
                m_mailbox->newest = QVideoFrame();
            }
            // The mailbox lock is released by now, and must be: deliver() holds the feed's lock
            // while offer() takes the mailbox's, so taking them here in the opposite order could
            // deadlock.
            if (m_feed)
                m_feed->removeListener(m_mailbox.get());
        }
        m_mailbox.reset();
        m_feed.reset();
        m_source = nullptr;
    }

    void takeFrame()
    {
        // A call queued before detach() can still arrive afterwards and finds no mailbox.
        if (!m_mailbox)
            return;
        QVideoFrame frame;
        {
            std::lock_guard guard(m_mailbox->lock);
            // Emptying the box and clearing the flag happen under one lock, so a picture arriving
            // right after posts a new call instead of being left behind.
            frame = std::exchange(m_mailbox->newest, QVideoFrame());
            m_mailbox->posted = false;
        }
        // After a change of source, a leftover call may find the new mailbox still empty.
        if (!frame.isValid())
            return;
        ++m_rendered;
        if (m_sink)
            m_sink->setVideoFrame(frame);
    }

    QPointer<MediaStream> m_source;
    QPointer<QVideoSink> m_sink;
    std::shared_ptr<TrackFeed> m_feed;
    std::shared_ptr<Mailbox> m_mailbox;
    QMetaObject::Connection m_trackWatch;
    quint64 m_rendered = 0;
    bool m_released = false;
};

} // namespace

} // namespace rtc

// ---- the engine ----

// GStreamer comes up with the first connection or capture, not at start:
// the media player's start has usually brought it up by then.
GstWebRtcEngine::GstWebRtcEngine(QObject* parent) : WebRtcEngine(parent) { }

RtcPeerConnection* GstWebRtcEngine::createPeerConnection(const RtcConfiguration& configuration, QObject* parent)
{
    return rtc::createPeerConnection(configuration, parent);
}

VideoRenderer* GstWebRtcEngine::createRenderer(QObject* parent)
{
    return new rtc::SinkRenderer(parent);
}

int GstWebRtcEngine::openConnections() const
{
    return rtc::openConnections();
}

// A microphone failure ends the request. A camera failure does so only when no audio was asked
// for; otherwise the stream carries audio alone, with a notice.
QCoro::Task<MediaStream*> GstWebRtcEngine::getUserMedia(RtcMediaConstraints constraints, QObject* parent)
{
    using rtc::Capture;
    if (!rtc::gstreamerUp())
        throw RtcError(QStringLiteral("媒体引擎不可用（GStreamer 未能启动）"));
    if (!constraints.audio && !constraints.video)
        throw RtcError(QStringLiteral("没有要采集的声音或画面"));
    // The parent may be destroyed during any of the waits below; the guard then turns null.
    QPointer<QObject> parentGuard(parent);
    const bool testSources = constraints.testSources;
    // Each side falls back by itself: an ideal of 1280 by 0 asks for 1280 by 480.
    const int width = constraints.idealWidth > 0 ? constraints.idealWidth : 640;
    const int height = constraints.idealHeight > 0 ? constraints.idealHeight : 480;

    std::vector<Capture> started;
    // Awaited before each throw, so the devices are closed by the time the caller sees the error.
    // It refers to the list in this coroutine's frame and empties it before suspending.
    auto stopAll = [&started]() -> QCoro::Task<> {
        std::vector<GstElement*> pipelines;
        for (const Capture& c : started)
            pipelines.push_back(c.pipeline);
        started.clear();
        rtc::OffUiThread step { [pipelines] {
            for (GstElement* p : pipelines)
                rtc::stopCapture(p);
        } };
        co_await step;
    };

    if (constraints.audio) {
        const QByteArray source = testSources
            ? QByteArrayLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.05 samplesperbuffer=960")
            : QByteArrayLiteral("autoaudiosrc");
        Capture audio = rtc::buildCapture(QStringLiteral("audio"), source + " ! audioconvert ! audioresample",
            QByteArrayLiteral("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"));
        if (!audio.pipeline)
            throw RtcError(QStringLiteral("无法打开麦克风：缺少采集组件"));
        QString failure;
        // The pool thread writes into this frame by reference, which works because the coroutine
        // stays suspended until the work is done.
        rtc::OffUiThread step { [&failure, audio] { failure = rtc::startCapture(audio); } };
        co_await step;
        // Added even when the start failed, so that stopAll() stops this pipeline as well.
        started.push_back(audio);
        if (!failure.isEmpty()) {
            co_await stopAll();
            throw RtcError(QStringLiteral("无法打开麦克风：%1").arg(failure));
        }
    }

    QString notice;
    if (constraints.video) {
        // A camera named here wins over the test picture, even when test sources are requested.
        const QString namedCamera = qEnvironmentVariable("CORVANE_CAMERA_DEVICE");
        const QString device = namedCamera.isEmpty() ? QStringLiteral("/dev/video0") : namedCamera;
        const QByteArray caps = QByteArrayLiteral("video/x-raw,format=I420,width=") + QByteArray::number(width)
            + ",height=" + QByteArray::number(height) + ",framerate=" + (testSources ? "15/1" : "30/1");
        // Stays empty when the device file does not exist; no pipeline is built then and the
        // failure reads "no camera".
        QByteArray source;
        if (testSources && namedCamera.isEmpty())
            source = "videotestsrc is-live=true pattern=ball ! videoconvert ! videoscale";
        else if (QFile::exists(device))
            source = "v4l2src device=" + rtc::quoted(device) + " ! videoconvert ! videoscale ! videorate";
        Capture video;
        if (!source.isEmpty())
            video = rtc::buildCapture(QStringLiteral("video"), source, caps);
        QString failure = video.pipeline ? QString() : QStringLiteral("no camera");
        if (video.pipeline) {
            rtc::OffUiThread step { [&failure, video] { failure = rtc::startCapture(video); } };
            co_await step;
            if (failure.isEmpty()) {
                started.push_back(video);
            } else {
                // Only the camera is stopped here, since the microphone may go on alone. It was
                // never added to the started list, so stopAll() would miss it.
                GstElement* p = video.pipeline;
                rtc::OffUiThread stop { [p] { rtc::stopCapture(p); } };
                co_await stop;
            }
        }
        if (!failure.isEmpty()) {
            if (!constraints.audio) {
                co_await stopAll();
                throw RtcError(QStringLiteral("未找到可用的摄像头"));
            }
            notice = QStringLiteral("未找到摄像头，仅以声音连麦");
        }
    }

    // A null parent from the start is allowed; only one that has vanished since counts as
    // cancelled.
    if (parent && !parentGuard) { // its owner went away while the devices opened
        co_await stopAll();
        throw RtcError(QStringLiteral("采集已取消"));
    }
    auto* stream = new rtc::EngineStream(
        QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces), false, parentGuard.data());
    std::vector<GstElement*> pipelines;
    for (const Capture& c : started) {
        pipelines.push_back(c.pipeline);
        stream->addTrack(
            new rtc::EngineTrack(QUuid::createUuid().toString(QUuid::WithoutBraces), c.feed, false, stream));
    }
    // From here the stream is responsible for stopping the pipelines; the entries left in the
    // started list are plain pointers and release nothing.
    stream->adoptPipelines(std::move(pipelines));
    stream->setCaptureNotice(notice);
    co_return stream;
}

void registerWebRtcEnginePlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new GstWebRtcEngine(owner));
}
