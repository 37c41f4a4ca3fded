// The peer connection of the WebRTC engine: one pipeline around webrtcbin,
// with a send chain per local track and a decode chain per received one.
#include "webrtc_media.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

namespace rtc {

// Runs a WebRTC peer connection on one GStreamer pipeline that holds a webrtcbin element. Outgoing
// media goes from a track's TrackFeed into an appsrc, through an encoder and payloader, and into
// webrtcbin; incoming media leaves webrtcbin through a decodebin and ends in a TrackFeed or the
// sound output. Offers, answers and descriptions are coroutines that suspend on a GstPromise and
// resume on the UI thread. Events from GStreamer's threads reach the connection through a shared,
// locked owner pointer, which is cleared on closing before the pipeline is taken down.
// Descriptions are kept by webrtcbin and parsed again from text whenever a mid, msid or codec is
// needed.
class WebRtcBinConnection;

namespace {

// Raised by the constructor and lowered by shutDown, so a connection stops counting as soon as
// closing begins, not when its pipeline has finished stopping.
int openCount = 0; // UI thread only

// What GStreamer's threads share with one connection object.
struct ConnectionShared {
    // Guards owner. post holds it while queueing and shutDown while clearing, so a callback cannot
    // find an owner that is destroyed before its call is queued.
    std::mutex lock;
    WebRtcBinConnection* owner = nullptr; // cleared when the connection closes
    GstElement* pipeline = nullptr; // set once; the pipeline outlives every callback
};
using SharedRef = std::shared_ptr<ConnectionShared>;

// Frees the heap copy of the shared pointer that a signal handler was given. The unused closure
// argument gives it the signature GLib expects of a closure notify, so it runs when the handler is
// disconnected or webrtcbin is finalized.
void releaseSharedRef(gpointer data, GClosure* = nullptr)
{
    delete static_cast<SharedRef*>(data);
}

// Resumes a coroutine on the UI thread with the reply of a GstPromise.
struct PromiseAwaiter {
    // Called once from await_suspend, on the thread that awaits. It must pass the promise on to
    // something that will answer it, or the coroutine stays suspended.
    std::function<void(GstPromise*)> start; // hands the promise to webrtcbin
    GstPromiseResult result = GST_PROMISE_RESULT_PENDING;
    // Stays null when the promise is interrupted or expires, or when it is answered without a
    // structure; result tells these cases apart.
    GstStructure* reply = nullptr; // owned copy

    bool await_ready() const noexcept { return false; }
    // Wraps the coroutine in a promise whose change function stores the reply and then queues the
    // resumption. The awaiter lives in the suspended coroutine's frame, so writing to it from
    // another thread works only until the resumption is posted; nothing may touch it after that.
    void await_suspend(std::coroutine_handle<> handle)
    {
        struct Pending {
            PromiseAwaiter* awaiter;
            std::coroutine_handle<> handle;
        };
        auto* pending = new Pending { this, handle };
        GstPromise* promise = gst_promise_new_with_change_func(
            [](GstPromise* p, gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                // Does not block: the change function runs once the promise has left the pending
                // state, so this only reads the result.
                pending->awaiter->result = gst_promise_wait(p);
                if (pending->awaiter->result == GST_PROMISE_RESULT_REPLIED)
                    if (const GstStructure* r = gst_promise_get_reply(p))
                        pending->awaiter->reply = gst_structure_copy(r);
                // Copied out because Pending is deleted together with the promise, which may
                // happen before the queued lambda runs.
                const auto h = pending->handle;
                // Queued even if webrtcbin answers at once from inside start. The coroutine
                // therefore cannot resume, and destroy this awaiter, while await_suspend is still
                // running on the UI thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
            },
            pending, [](gpointer data) { delete static_cast<Pending*>(data); });
        start(promise);
        // Drops only the local reference. The destroy notify deletes Pending when the last
        // reference to the promise goes.
        gst_promise_unref(promise);
    }
    // The reply, owned by the caller (null when there was none).
    GstStructure* await_resume() noexcept { return std::exchange(reply, nullptr); }
};

struct StructureDeleter {
    void operator()(GstStructure* s) const
    {
        if (s)
            gst_structure_free(s);
    }
};
using StructurePtr = std::unique_ptr<GstStructure, StructureDeleter>;

// The failure a promise reply carries, if any.
QString replyError(const GstStructure* reply, const QString& what)
{
    if (!reply)
        return what + QStringLiteral("：引擎没有回应");
    if (gst_structure_has_field(reply, "error")) {
        GError* error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        const QString text = QString::fromUtf8(error && error->message ? error->message : "unknown");
        // gst_structure_get hands out a copy of the error, so it is freed here, after its text has
        // been converted. Clearing a null error is allowed.
        g_clear_error(&error);
        return what + QStringLiteral("：") + text;
    }
    return {};
}

struct SdpDeleter {
    void operator()(GstSDPMessage* m) const
    {
        if (m)
            gst_sdp_message_free(m);
    }
};
using SdpPtr = std::unique_ptr<GstSDPMessage, SdpDeleter>;

// A description's text as an SDP message, or null when it is no usable SDP.
SdpPtr parseSdp(const QString& text)
{
    // The byte array must stay alive through the parse, which reads from its buffer.
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return nullptr;
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    // Takes ownership before parsing, so the early returns below free the message.
    SdpPtr out(message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(bytes.constData()), guint(bytes.size()), message)
        != GST_SDP_OK)
        return nullptr;
    // The parser skips lines it does not know: an SDP must at least start with
    // its version and carry an origin and some media.
    if (!bytes.startsWith("v=0") || !gst_sdp_message_get_origin(message)
        || !gst_sdp_message_get_origin(message)->sess_id || gst_sdp_message_medias_len(message) == 0)
        return nullptr;
    return out;
}

QString sdpText(const GstSDPMessage* message)
{
    // The text is newly allocated for the caller, so it is copied into the QString and then freed.
    gchar* text = gst_sdp_message_as_text(message);
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// The browser-style codec name (mime subtype) for an rtpmap encoding name.
QString codecName(const QString& encoding)
{
    // Keys are lower case because the lookup lowers the encoding name first: OPUS gives opus and
    // vp8 gives VP8. A name that is not in the table comes back exactly as it was passed in.
    static const QHash<QString, QString> known {
        { QStringLiteral("opus"), QStringLiteral("opus") },
        { QStringLiteral("vp8"), QStringLiteral("VP8") },
        { QStringLiteral("vp9"), QStringLiteral("VP9") },
        { QStringLiteral("h264"), QStringLiteral("H264") },
        { QStringLiteral("av1"), QStringLiteral("AV1") },
        { QStringLiteral("red"), QStringLiteral("red") },
        { QStringLiteral("ulpfec"), QStringLiteral("ulpfec") },
        { QStringLiteral("rtx"), QStringLiteral("rtx") },
        { QStringLiteral("telephone-event"), QStringLiteral("telephone-event") },
        { QStringLiteral("pcmu"), QStringLiteral("PCMU") },
        { QStringLiteral("pcma"), QStringLiteral("PCMA") },
        { QStringLiteral("g722"), QStringLiteral("G722") },
    };
    return known.value(encoding.toLower(), encoding);
}

// The stream and track ids a remote m-line names ("a=msid:" or the msid of
// an "a=ssrc:" line), empty when it names none.
QPair<QString, QString> mediaMsid(const GstSDPMedia* media)
{
    // Splits "s1 t1" into stream s1 and track t1. value(1) yields an empty string when there is
    // only one part, so a missing track id does not read out of range.
    auto split = [](const QString& value) {
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QPair<QString, QString>(parts.value(0), parts.value(1));
    };
    // The media-level msid wins; the ssrc lines are searched only when it is absent.
    if (const gchar* msid = gst_sdp_media_get_attribute_val(media, "msid"))
        return split(QString::fromUtf8(msid));
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute* a = gst_sdp_media_get_attribute(media, i);
        if (g_strcmp0(a->key, "ssrc") != 0 || !a->value)
            continue;
        const QString value = QString::fromUtf8(a->value);
        const int at = value.indexOf(QLatin1String(" msid:"));
        // The marker " msid:" is six characters long. In "1234 msid:s1 t1" it is found at 4, so
        // the ids start at 10 and split returns s1 and t1.
        if (at >= 0)
            return split(value.mid(at + 6));
    }
    return {};
}

} // namespace

// Handed out by addTrack for one sent track. It is a child of the connection, which is why it can
// keep a plain pointer to it, and it answers parameters from the connection's local description at
// the time of the call.
class WebRtcBinSender : public RtpSender {
public:
    WebRtcBinSender(EngineTrack* track, GstWebRTCRTPTransceiver* transceiver, WebRtcBinConnection* connection);
    // Gives back the reference that addTrack obtained from the pad's transceiver property and
    // passed to the constructor.
    ~WebRtcBinSender() override { gst_object_unref(m_transceiver); }
    MediaTrack* track() const override { return m_track; }
    Json parameters() const override;

private:
    // The track is not owned here and can be deleted before the sender; the pointer then reads
    // null and parameters reports the encoding as active.
    QPointer<EngineTrack> m_track;
    GstWebRTCRTPTransceiver* m_transceiver;
    WebRtcBinConnection* m_connection;
};

class WebRtcBinConnection : public RtcPeerConnection {
public:
    WebRtcBinConnection(const RtcConfiguration& configuration, QObject* parent);
    ~WebRtcBinConnection() override;

    void addTransceiver(const QString& kind, RtcDirection direction) override;
    RtpSender* addTrack(MediaTrack* track, MediaStream* stream) override;
    QCoro::Task<RtcSessionDescription> createOffer() override { return createDescription(true); }
    QCoro::Task<RtcSessionDescription> createAnswer() override { return createDescription(false); }
    QCoro::Task<> setLocalDescription(RtcSessionDescription description) override
    {
        return setDescription(std::move(description), true);
    }
    QCoro::Task<> setRemoteDescription(RtcSessionDescription description) override
    {
        return setDescription(std::move(description), false);
    }
    QCoro::Task<> addIceCandidate(RtcIceCandidate candidate) override;
    std::optional<RtcSessionDescription> localDescription() const override { return description("local-description"); }
    RtcIceConnectionState iceConnectionState() const override { return m_iceState; }
    QList<MediaStream*> remoteStreams() const override;
    QCoro::Task<> close() override;

    // Reads the named webrtcbin property afresh on each call. It is public because WebRtcBinSender
    // uses it too.
    std::optional<RtcSessionDescription> description(const char* property) const;

private:
    QCoro::Task<RtcSessionDescription> createDescription(bool offer);
    QCoro::Task<> setDescription(RtcSessionDescription description, bool local);
    // The synchronous half of closing, shared by close and the destructor. Both check m_closed
    // first, because a second run would lower openCount twice.
    void shutDown();

    // Posts f(connection) to the UI thread unless the connection has closed
    // by the time it runs.
    template <typename F> static void post(const SharedRef& shared, F f)
    {
        // Held until the call is queued. shutDown needs the same lock to clear owner, so the
        // connection cannot be destroyed between the null check and invokeMethod.
        std::lock_guard guard(shared->lock);
        WebRtcBinConnection* pc = shared->owner;
        if (!pc)
            return;
        // Using the connection as context makes Qt discard the queued call if the object is
        // destroyed first. The m_closed check inside covers the other case, a connection that is
        // closed but not yet deleted.
        QMetaObject::invokeMethod(
            pc,
            [pc, f] {
                if (!pc->m_closed)
                    f(pc);
            },
            Qt::QueuedConnection);
    }

    static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data);
    static void onIceStateNotify(GObject* webrtc, GParamSpec*, gpointer data);
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    static void onDecodedPad(GstElement* decodebin, GstPad* pad, gpointer data);

    void emitCandidate(guint mline, const QString& candidate);
    void setIceState(GstWebRTCICEConnectionState state);
    static void onConnectionStateNotify(GObject* webrtc, GParamSpec*, gpointer data);
    void requestKeyFrames();
    void addRemoteTrack(const std::shared_ptr<TrackFeed>& feed, guint mline);

    struct SendChain {
        // Keeps the feed alive even if the track object is deleted first, so shutDown can still
        // unregister the appsrc from it.
        std::shared_ptr<TrackFeed> feed;
        GstElement* appsrc; // one reference
        // Null for audio, which is how requestKeyFrames tells the chains apart. Usable only while
        // the pipeline exists.
        GstElement* encoder; // video only, owned by the pipeline
    };

    // Each signal handler and decode chain holds its own copy, so the struct can outlive this
    // object while a pipeline is still being stopped.
    SharedRef m_shared;
    GstElement* m_pipeline = nullptr;
    // Null when the element could not be created; the operations test it together with m_closed
    // before using webrtcbin.
    GstElement* m_webrtc = nullptr; // owned by the pipeline
    std::vector<SendChain> m_sends;
    // Children of this connection, in order of first appearance, with one entry per stream id.
    QList<EngineStream*> m_remoteStreams;
    RtcIceConnectionState m_iceState = RtcIceConnectionState::newState;
    bool m_closed = false;
};

RtcPeerConnection* createPeerConnection(const RtcConfiguration& configuration, QObject* parent)
{
    return new WebRtcBinConnection(configuration, parent);
}

int openConnections()
{
    return openCount;
}

WebRtcBinConnection::WebRtcBinConnection(const RtcConfiguration& configuration, QObject* parent)
    : RtcPeerConnection(parent), m_shared(std::make_shared<ConnectionShared>())
{
    // Comes before the early return below, so a connection without webrtcbin is counted as well,
    // and shutDown's decrement balances it.
    ++openCount;
    gstreamerUp();
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_pipeline || !m_webrtc) {
        // Without webrtcbin every operation fails with a clear error.
        if (m_webrtc)
            gst_object_unref(gst_object_ref_sink(m_webrtc));
        // Null marks the connection as unusable. shared->owner is also still null at this point,
        // so post would deliver nothing.
        m_webrtc = nullptr;
        return;
    }
    // Turns the floating reference into one this object owns. close or disposePipeline gives it up
    // later.
    gst_object_ref_sink(m_pipeline);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    m_shared->owner = this;
    m_shared->pipeline = m_pipeline;
    dropBusMessages(m_pipeline);

    // Asks for all media to share a single transport instead of one per m-line.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    // The first STUN server only: webrtcbin takes one, and TURN is not used.
    for (const RtcIceServer& server : configuration.iceServers) {
        // Only the "stun:" scheme matches; "stuns:" and "turn:" URLs do not. A server without a
        // match is skipped and the search goes on with the next one.
        auto it = std::find_if(server.urls.begin(), server.urls.end(),
            [](const QString& url) { return url.startsWith(QLatin1String("stun:")); });
        if (it == server.urls.end())
            continue;
        QString url = *it;
        if (!url.startsWith(QLatin1String("stun://")))
            url.replace(0, 5, QStringLiteral("stun://"));
        g_object_set(m_webrtc, "stun-server", url.toUtf8().constData(), nullptr);
        break;
    }
    // libnice skips loopback interfaces; two peers on one machine with no
    // network need a candidate on 127.0.0.1.
    GObject* agent = nullptr;
    g_object_get(m_webrtc, "ice-agent", &agent, nullptr);
    if (agent) {
        gboolean added = FALSE;
        g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
        g_object_unref(agent);
    }

    // Gives every handler its own heap-allocated copy of the shared pointer, not this, because the
    // handlers run on GStreamer's threads and may fire after the connection object is gone.
    auto connectShared = [this](const char* signal, GCallback callback) {
        g_signal_connect_data(m_webrtc, signal, callback, new SharedRef(m_shared), &releaseSharedRef, GConnectFlags(0));
    };
    connectShared("on-ice-candidate", G_CALLBACK(&WebRtcBinConnection::onIceCandidate));
    connectShared("notify::ice-connection-state", G_CALLBACK(&WebRtcBinConnection::onIceStateNotify));
    connectShared("notify::connection-state", G_CALLBACK(&WebRtcBinConnection::onConnectionStateNotify));
    connectShared("pad-added", G_CALLBACK(&WebRtcBinConnection::onPadAdded));
    // Done last, so the handlers and the ICE settings are in place before the pipeline starts
    // running.
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

// A connection deleted without close is shut down here first, which stops callbacks from posting
// to it. After close the pipeline pointer is already null and nothing is left to dispose of.
WebRtcBinConnection::~WebRtcBinConnection()
{
    // Not closed by its owner: the pipeline still goes, off this thread.
    if (!m_closed)
        shutDown();
    if (m_pipeline)
        disposePipeline(std::exchange(m_pipeline, nullptr));
}

void WebRtcBinConnection::shutDown()
{
    // Set first: calls that are already queued on the UI thread check this flag and do nothing.
    m_closed = true;
    --openCount;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->owner = nullptr;
    }
    for (SendChain& send : m_sends) {
        // The feed must forget the appsrc before the reference is dropped, so that capture threads
        // stop pushing into a chain that is about to go away.
        send.feed->removeOutput(send.appsrc);
        gst_object_unref(send.appsrc);
    }
    m_sends.clear();
    // Written directly instead of through setIceState, so closing locally does not emit
    // iceConnectionStateChanged.
    m_iceState = RtcIceConnectionState::closed;
}

// Marks the connection closed at once and then waits while a pool thread stops the pipeline. A
// second call returns immediately, even if the first one is still waiting.
QCoro::Task<> WebRtcBinConnection::close()
{
    if (m_closed)
        co_return;
    shutDown();
    // Taken out of the member so that the destructor does not dispose of it again if the
    // connection is deleted during the wait.
    GstElement* pipeline = std::exchange(m_pipeline, nullptr);
    if (!pipeline)
        co_return;
    // Captures just the pipeline, by value. The connection may be gone before the work ends, so
    // neither the lambda nor the code after the await may touch members.
    OffUiThread teardown { [pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    } };
    co_await teardown;
}

void WebRtcBinConnection::addTransceiver(const QString& kind, RtcDirection direction)
{
    if (m_closed || !m_webrtc)
        return;
    static const QHash<RtcDirection, GstWebRTCRTPTransceiverDirection> directions {
        { RtcDirection::sendRecv, GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV },
        { RtcDirection::sendOnly, GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY },
        { RtcDirection::recvOnly, GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY },
        { RtcDirection::inactive, GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE },
    };
    // The codec the transceiver offers: the same ones the send chains use.
    const char* caps = kind == QLatin1String("video")
        ? "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000"
        : "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";
    GstCaps* codecs = gst_caps_from_string(caps);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(m_webrtc, "add-transceiver", directions.value(direction), codecs, &transceiver);
    gst_caps_unref(codecs);
    // The signal returns a reference of our own. webrtcbin keeps the transceiver, so it is dropped
    // right away.
    if (transceiver)
        gst_object_unref(transceiver);
}

namespace {
// Fixed RTP caps after a payloader: webrtcbin builds the offer's m-line
// (codec, channels, SSRC) from them, whether or not media has flowed yet.
GstElement* rtpCaps(const char* description, guint ssrc)
{
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (filter) {
        GstCaps* caps = gst_caps_from_string(description);
        // Caps can be changed only while nobody else holds them, so the SSRC is added before the
        // filter gets them.
        gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, ssrc, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    return filter;
}
} // namespace

// Builds appsrc, queue, encoder, payloader and caps filter, links them to a new webrtcbin pad, and
// only then registers the appsrc with the track's feed. Returns null for a closed connection, a
// track of another class, a remote track, or a feed without fixed caps, since the appsrc needs to
// know its format in advance.
RtpSender* WebRtcBinConnection::addTrack(MediaTrack* mediaTrack, MediaStream* stream)
{
    auto* track = qobject_cast<EngineTrack*>(mediaTrack);
    if (m_closed || !m_webrtc || !track || track->remote() || !track->feed()->caps)
        return nullptr;
    const bool video = track->kind() == QLatin1String("video");
    const std::shared_ptr<TrackFeed>& feed = track->feed();

    GstElement* appsrc = gst_element_factory_make("appsrc", nullptr);
    // Live, stamped on arrival, and never more than a few buffers behind: a
    // connection that does not send yet drops instead of hoarding.
    g_object_set(appsrc, "caps", feed->caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE,
        "max-buffers", guint64(4), "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, "block", FALSE, nullptr);
    // Lets encoding run on its own thread. A byte or time limit of 0 means no limit, so only the
    // count of 8 buffers applies, and when the queue is full the oldest buffers are dropped.
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    g_object_set(queue, "max-size-buffers", guint(8), "max-size-bytes", guint(0), "max-size-time", guint64(0), "leaky",
        2 /* downstream */, nullptr);
    std::vector<GstElement*> chain { appsrc, queue };
    // Chosen here rather than by the payloader, so the description names it
    // from the start.
    const guint ssrc = QRandomGenerator::global()->bounded(1u, 0xffffffffu);
    GstElement* encoder = nullptr;
    if (video) {
        encoder = gst_element_factory_make("vp8enc", nullptr);
        // Real-time settings: fastest deadline, periodic key frames so a
        // receiver that lost one recovers within two seconds.
        g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "keyframe-max-dist", 30, "target-bitrate", 800000,
            "threads", 2, "error-resilient", 1, nullptr);
        GstElement* payloader = gst_element_factory_make("rtpvp8pay", nullptr);
        g_object_set(payloader, "pt", guint(96), "ssrc", ssrc, "picture-id-mode", 2 /* 15-bit */, nullptr);
        chain.push_back(encoder);
        chain.push_back(payloader);
        chain.push_back(rtpCaps("application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000", ssrc));
    } else {
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        // Hides the outer encoder variable, which stays null for audio, so the SendChain stored
        // below is skipped when key frames are requested.
        GstElement* encoder = gst_element_factory_make("opusenc", nullptr);
        GstElement* payloader = gst_element_factory_make("rtpopuspay", nullptr);
        g_object_set(payloader, "pt", guint(111), "ssrc", ssrc, nullptr);
        chain.push_back(convert);
        chain.push_back(encoder);
        chain.push_back(payloader);
        chain.push_back(rtpCaps(
            "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2",
            ssrc));
    }
    for (GstElement* e : chain)
        if (!e) {
            // No element has joined the pipeline yet and all still have floating references.
            // Sinking and then unreferencing frees each one.
            for (GstElement* other : chain)
                if (other)
                    gst_object_unref(gst_object_ref_sink(other));
            return nullptr;
        }
    // Elements must share a bin before they can be linked, so all are added first. The bin takes
    // over their floating references.
    for (GstElement* e : chain)
        gst_bin_add(GST_BIN(m_pipeline), e);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);

    // Requesting a sink pad is what ties this track to a transceiver in webrtcbin; the transceiver
    // is read back from the pad below.
    GstPad* sinkPad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    // The msid carries the stream id into the SDP, where the far side can group tracks by it. The
    // property is looked up first because setting one that the pad class lacks only produces a
    // GLib warning.
    if (stream && g_object_class_find_property(G_OBJECT_GET_CLASS(sinkPad), "msid"))
        g_object_set(sinkPad, "msid", stream->id().toUtf8().constData(), nullptr);
    GstPad* payloaderSrc = gst_element_get_static_pad(chain.back(), "src");
    gst_pad_link(payloaderSrc, sinkPad);
    gst_object_unref(payloaderSrc);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
    gst_object_unref(sinkPad);
    // Lets the same m-line also carry the far side's media of this kind.
    if (transceiver)
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
    // Started from the caps filter back to the appsrc, so that an element is ready to take data
    // before the one feeding it starts.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);

    // From here on captured buffers can arrive on a streaming thread, so this follows linking and
    // starting.
    feed->addOutput(appsrc);
    // Takes a reference of its own, which keeps the pointer valid until shutDown has removed it
    // from the feed.
    m_sends.push_back({ feed, GST_ELEMENT(gst_object_ref(appsrc)), encoder });
    if (!transceiver)
        return nullptr;
    return new WebRtcBinSender(track, transceiver, this);
}

// Shared by createOffer and createAnswer, which differ in the signal sent and in the reply field
// read. Errors are thrown as RtcError and reach whoever awaits the task.
QCoro::Task<RtcSessionDescription> WebRtcBinConnection::createDescription(bool offer)
{
    const QString what = offer ? QStringLiteral("创建邀约失败") : QStringLiteral("创建应答失败");
    if (m_closed || !m_webrtc)
        throw RtcError(what + QStringLiteral("：连接已关闭"));
    // The connection can be deleted while the coroutine is suspended. After the await this pointer
    // is tested before any member is read; the local variables live in the coroutine frame and
    // remain usable.
    QPointer<WebRtcBinConnection> self(this);
    GstElement* webrtc = m_webrtc;
    const char* signal = offer ? "create-offer" : "create-answer";
    PromiseAwaiter created { [webrtc, signal](
                                 GstPromise* promise) { g_signal_emit_by_name(webrtc, signal, nullptr, promise); } };
    StructurePtr reply(co_await created);
    if (!self || self->m_closed)
        throw RtcError(what + QStringLiteral("：连接已关闭"));
    if (const QString error = replyError(reply.get(), what); !error.isEmpty())
        throw RtcError(error);
    // The structure hands out a copy of the description, which is freed once its text has been
    // taken.
    GstWebRTCSessionDescription* description = nullptr;
    gst_structure_get(
        reply.get(), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        throw RtcError(what);
    RtcSessionDescription out { offer ? QStringLiteral("offer") : QStringLiteral("answer"), sdpText(description->sdp) };
    gst_webrtc_session_description_free(description);
    co_return out;
}

QCoro::Task<> WebRtcBinConnection::setDescription(RtcSessionDescription description, bool local)
{
    const QString what = local ? QStringLiteral("设置本地描述失败") : QStringLiteral("设置远端描述失败");
    if (m_closed || !m_webrtc)
        throw RtcError(what + QStringLiteral("：连接已关闭"));
    // Only "offer" and "answer" are accepted. Other browser types, such as "pranswer" and
    // "rollback", end in the exception below.
    GstWebRTCSDPType type;
    if (description.type == QLatin1String("offer"))
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (description.type == QLatin1String("answer"))
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else
        throw RtcError(what + QStringLiteral("：未知的描述类型 ") + description.type);
    SdpPtr sdp = parseSdp(description.sdp);
    if (!sdp)
        throw RtcError(what + QStringLiteral("：SDP 格式错误"));
    // The description takes the message.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, sdp.release());
    QPointer<WebRtcBinConnection> self(this);
    GstElement* webrtc = m_webrtc;
    const char* signal = local ? "set-local-description" : "set-remote-description";
    PromiseAwaiter taken { [webrtc, signal, desc](
                               GstPromise* promise) { g_signal_emit_by_name(webrtc, signal, desc, promise); } };
    StructurePtr reply(co_await taken);
    // Kept until webrtcbin has replied, and freed before the checks that can throw, so the failure
    // paths release it too.
    gst_webrtc_session_description_free(desc);
    if (!self || self->m_closed)
        throw RtcError(what + QStringLiteral("：连接已关闭"));
    // A description that was taken replies with no structure at all.
    if (reply)
        if (const QString error = replyError(reply.get(), what); !error.isEmpty())
            throw RtcError(error);
}

// Checks and normalizes the candidate, finds its m-line, and hands it to webrtcbin. The signal
// used reports no result, so only problems found here turn into an RtcError.
QCoro::Task<> WebRtcBinConnection::addIceCandidate(RtcIceCandidate candidate)
{
    if (m_closed || !m_webrtc)
        throw RtcError(QStringLiteral("添加候选地址失败：连接已关闭"));
    QString text = candidate.candidate.trimmed();
    // Accepts a whole SDP attribute line: "a=candidate:..." loses its first two characters.
    if (text.startsWith(QLatin1String("a=")))
        text.remove(0, 2);
    if (text.isEmpty()) // the far side's end of candidates: nothing to add
        co_return;
    // candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ...
    static const QRegularExpression form(
        QStringLiteral("^candidate:\\S+ \\d+ (udp|tcp|UDP|TCP) \\d+ \\S+ \\d+ typ (host|srflx|prflx|relay)( .*)?$"));
    if (!form.match(text).hasMatch())
        throw RtcError(QStringLiteral("添加候选地址失败：格式错误"));
    // The index takes precedence. The mid is consulted only when the index is missing or negative,
    // and is looked up in the remote description, so a candidate with only a mid fails until that
    // description has been set.
    int mline = candidate.sdpMLineIndex.value_or(-1);
    if (mline < 0 && candidate.sdpMid) {
        if (const auto remote = description("remote-description")) {
            const SdpPtr sdp = parseSdp(remote->sdp);
            for (guint i = 0; sdp && i < gst_sdp_message_medias_len(sdp.get()); ++i)
                if (QString::fromUtf8(gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp.get(), i), "mid"))
                    == *candidate.sdpMid)
                    mline = int(i);
        }
    }
    if (mline < 0)
        throw RtcError(QStringLiteral("添加候选地址失败：不知道它属于哪路媒体"));
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), text.toUtf8().constData());
    co_return;
}

// Returns nothing for a closed connection or while webrtcbin has no such description. The property
// getter returns a copy, which is freed here after conversion to text.
std::optional<RtcSessionDescription> WebRtcBinConnection::description(const char* property) const
{
    if (!m_webrtc || m_closed)
        return std::nullopt;
    GstWebRTCSessionDescription* desc = nullptr;
    g_object_get(m_webrtc, property, &desc, nullptr);
    if (!desc)
        return std::nullopt;
    RtcSessionDescription out { QString::fromUtf8(gst_webrtc_sdp_type_to_string(desc->type)), sdpText(desc->sdp) };
    gst_webrtc_session_description_free(desc);
    return out;
}

QList<MediaStream*> WebRtcBinConnection::remoteStreams() const
{
    QList<MediaStream*> out;
    for (EngineStream* s : m_remoteStreams)
        out.append(s);
    return out;
}

// ---- callbacks from GStreamer's threads ----

void WebRtcBinConnection::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    post(*static_cast<SharedRef*>(data),
        [mline, text = QString::fromUtf8(candidate)](WebRtcBinConnection* pc) { pc->emitCandidate(mline, text); });
}

// Reads the state on the notifying thread and sends the value along. Two quick changes may both
// read the later state; setIceState ignores the repeat.
void WebRtcBinConnection::onIceStateNotify(GObject* webrtc, GParamSpec*, gpointer data)
{
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    post(*static_cast<SharedRef*>(data), [state](WebRtcBinConnection* pc) { pc->setIceState(state); });
}

void WebRtcBinConnection::onConnectionStateNotify(GObject* webrtc, GParamSpec*, gpointer data)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        post(*static_cast<SharedRef*>(data), [](WebRtcBinConnection* pc) { pc->requestKeyFrames(); });
}

// Pictures encoded before the secure transport was up never reached the far
// side: without a fresh key frame its decoder would wait for the next
// periodic one.
void WebRtcBinConnection::requestKeyFrames()
{
    // Audio chains have no encoder entry and are skipped. The event goes straight to the encoder
    // and asks for a key frame as soon as possible, with headers included.
    for (const SendChain& send : m_sends)
        if (send.encoder)
            gst_element_send_event(
                send.encoder, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

namespace {
// What one decode callback needs, allocated per callback and freed by its destroy notify. The
// copies keep the feed alive for as long as decoded media can still arrive.
struct DecodeRefs {
    SharedRef shared;
    std::shared_ptr<TrackFeed> feed;
};

// Called by the appsink for each new picture, on a streaming thread. Pulling transfers ownership
// of the sample, so it is released after delivery. A null sample, as at end of stream, is not
// treated as an error.
GstFlowReturn onDecodedVideo(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    static_cast<DecodeRefs*>(data)->feed->deliver(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Counts received audio buffers without taking them out of the stream. Audio does not go through
// TrackFeed::deliver, so this is where its count comes from.
GstPadProbeReturn onDecodedAudio(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        ++static_cast<DecodeRefs*>(data)->feed->count;
    return GST_PAD_PROBE_OK;
}

GstCaps* padCaps(GstPad* pad)
{
    // A pad that has not negotiated yet has no current caps, so the caps it could carry are
    // queried instead. Either way the caller owns the result and must unreference it.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    return caps ? caps : gst_pad_query_caps(pad, nullptr);
}

void releaseDecodeRefs(gpointer data, GClosure* = nullptr)
{
    delete static_cast<DecodeRefs*>(data);
}

// Adds elements to the bin, links them in order, starts them, and links
// `from` to the first one.
bool plugChain(GstBin* bin, GstPad* from, std::initializer_list<GstElement*> chain)
{
    for (GstElement* e : chain)
        if (!e) {
            for (GstElement* other : chain)
                if (other)
                    gst_object_unref(gst_object_ref_sink(other));
            return false;
        }
    for (GstElement* e : chain)
        gst_bin_add(bin, e);
    const std::vector<GstElement*> elements(chain);
    for (size_t i = 0; i + 1 < elements.size(); ++i)
        gst_element_link(elements[i], elements[i + 1]);
    // Started last to first, and the source pad is linked only afterwards, so the first buffer
    // finds every element running.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    GstPad* sinkPad = gst_element_get_static_pad(elements.front(), "sink");
    const bool linked = gst_pad_link(from, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(sinkPad);
    return linked;
}
} // namespace

// Runs on a GStreamer thread when webrtcbin gains a pad. It plugs a decodebin onto received media
// and then tells the UI thread about the new track, without waiting for the first decoded buffer.
void WebRtcBinConnection::onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    // The sink pads that addTrack requests raise this signal too; only source pads carry received
    // media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    const SharedRef& shared = *static_cast<SharedRef*>(data);
    QString kind = QStringLiteral("audio");
    if (GstCaps* caps = padCaps(pad)) {
        if (!gst_caps_is_empty(caps))
            if (const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"))
                kind = QString::fromUtf8(media);
        gst_caps_unref(caps);
    }
    // Stays at this maximum when the pad has no transceiver. addRemoteTrack then finds it out of
    // range for the SDP and uses its fallback ids.
    guint mline = G_MAXUINT;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_get(transceiver, "mlineindex", &mline, nullptr);
        gst_object_unref(transceiver);
    }
    auto feed = std::make_shared<TrackFeed>(kind);
    GstElement* decodebin = gst_element_factory_make("decodebin", nullptr);
    if (!decodebin)
        return;
    // Connected before the decodebin joins the pipeline, because it can expose its decoded pad as
    // soon as data flows.
    g_signal_connect_data(decodebin, "pad-added", G_CALLBACK(&WebRtcBinConnection::onDecodedPad),
        new DecodeRefs { shared, feed }, &releaseDecodeRefs, GConnectFlags(0));
    plugChain(GST_BIN(GST_ELEMENT_PARENT(webrtc)), pad, { decodebin });
    post(shared, [feed, mline](WebRtcBinConnection* pc) { pc->addRemoteTrack(feed, mline); });
}

// Finishes a decode chain once decodebin knows the media type. Video goes through an appsink into
// the feed, audio to the sound output; a pad of another type is left unlinked.
void WebRtcBinConnection::onDecodedPad(GstElement* decodebin, GstPad* pad, gpointer data)
{
    auto* refs = static_cast<DecodeRefs*>(data);
    GstCaps* caps = padCaps(pad);
    const QByteArray name = caps && !gst_caps_is_empty(caps)
        ? QByteArray(gst_structure_get_name(gst_caps_get_structure(caps, 0)))
        : QByteArray();
    if (caps)
        gst_caps_unref(caps);
    GstBin* bin = GST_BIN(GST_ELEMENT_PARENT(decodebin));
    if (name.startsWith("video/")) {
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (filter) {
            // Fixes one raw format, so whatever the decoder produces, the feed receives I420.
            GstCaps* i420 = gst_caps_from_string("video/x-raw,format=I420");
            g_object_set(filter, "caps", i420, nullptr);
            gst_caps_unref(i420);
        }
        if (sink) {
            // Pictures are handed over on arrival instead of being held for the clock. At most two
            // wait, and older ones are dropped when the consumer is slow, so latency does not
            // build up. The sink also keeps no extra reference to the last picture.
            g_object_set(
                sink, "sync", FALSE, "max-buffers", guint(2), "drop", TRUE, "enable-last-sample", FALSE, nullptr);
            GstAppSinkCallbacks callbacks {};
            callbacks.new_sample = &onDecodedVideo;
            // The appsink gets its own copy of the references, since the ones passed in belong to
            // decodebin's signal handler and go when that does.
            gst_app_sink_set_callbacks(
                GST_APP_SINK(sink), &callbacks, new DecodeRefs(*refs), [](gpointer p) { releaseDecodeRefs(p); });
        }
        plugChain(bin, pad, { queue, convert, filter, sink });
    } else if (name.startsWith("audio/")) {
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* output = makeAudioOutput();
        if (queue) {
            // The probe sits behind the queue, so the count covers buffers that have left it on
            // their way to the output.
            GstPad* counted = gst_element_get_static_pad(queue, "src");
            gst_pad_add_probe(counted, GST_PAD_PROBE_TYPE_BUFFER, &onDecodedAudio, new DecodeRefs(*refs),
                [](gpointer p) { releaseDecodeRefs(p); });
            gst_object_unref(counted);
        }
        plugChain(bin, pad, { queue, convert, resample, output });
    }
}

// ---- on the UI thread ----

void WebRtcBinConnection::emitCandidate(guint mline, const QString& candidate)
{
    RtcIceCandidate out { candidate, std::nullopt, int(mline) };
    if (const auto local = description("local-description"))
        if (const SdpPtr sdp = parseSdp(local->sdp); sdp && mline < gst_sdp_message_medias_len(sdp.get()))
            if (const gchar* mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp.get(), mline), "mid"))
                out.sdpMid = QString::fromUtf8(mid);
    emit iceCandidate(out);
}

void WebRtcBinConnection::setIceState(GstWebRTCICEConnectionState state)
{
    static const QHash<int, RtcIceConnectionState> states {
        { GST_WEBRTC_ICE_CONNECTION_STATE_NEW, RtcIceConnectionState::newState },
        { GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING, RtcIceConnectionState::checking },
        { GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED, RtcIceConnectionState::connected },
        { GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED, RtcIceConnectionState::completed },
        { GST_WEBRTC_ICE_CONNECTION_STATE_FAILED, RtcIceConnectionState::failed },
        { GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED, RtcIceConnectionState::disconnected },
        { GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED, RtcIceConnectionState::closed },
    };
    // A state missing from the table is reported as newState.
    const RtcIceConnectionState mapped = states.value(state, RtcIceConnectionState::newState);
    if (mapped == m_iceState)
        return;
    m_iceState = mapped;
    emit iceConnectionStateChanged(mapped);
}

void WebRtcBinConnection::addRemoteTrack(const std::shared_ptr<TrackFeed>& feed, guint mline)
{
    // The first part is the stream id and the second the track id; both stay empty when the m-line
    // index is out of range or there is no remote description.
    QPair<QString, QString> msid;
    if (const auto remote = description("remote-description"))
        if (const SdpPtr sdp = parseSdp(remote->sdp); sdp && mline < gst_sdp_message_medias_len(sdp.get())) {
            msid = mediaMsid(gst_sdp_message_get_media(sdp.get(), mline));
            // An m-line that names no stream joins the one the others name.
            for (guint i = 0; msid.first.isEmpty() && i < gst_sdp_message_medias_len(sdp.get()); ++i)
                msid.first = mediaMsid(gst_sdp_message_get_media(sdp.get(), i)).first;
        }
    // Without any stream id, every track of the connection shares one stream.
    const QString streamId
        = msid.first.isEmpty() || msid.first == QLatin1String("-") ? QStringLiteral("remote") : msid.first;
    EngineStream* stream = nullptr;
    for (EngineStream* s : std::as_const(m_remoteStreams))
        if (s->id() == streamId)
            stream = s;
    if (!stream) {
        stream = new EngineStream(streamId, true, this);
        m_remoteStreams.append(stream);
    }
    // A track that the SDP does not name still needs an id, so it gets a random one.
    const QString trackId = msid.second.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : msid.second;
    auto* track = new EngineTrack(trackId, feed, true, stream);
    // Joined before the signal is emitted, so a handler that looks at the stream's tracks already
    // finds this one.
    stream->addTrack(track);
    emit this->track(track, { stream });
}

// ---- sender ----

WebRtcBinSender::WebRtcBinSender(
    EngineTrack* track, GstWebRTCRTPTransceiver* transceiver, WebRtcBinConnection* connection)
    : RtpSender(connection), m_track(track), m_transceiver(transceiver), m_connection(connection)
{
}

// Builds the sender's parameters by reading the m-line of its transceiver in the local
// description. Until that description is set, the three lists are present but empty.
Json WebRtcBinSender::parameters() const
{
    Json out = { { "codecs", Json::array() }, { "encodings", Json::array() }, { "headerExtensions", Json::array() } };
    const auto local = m_connection->description("local-description");
    const SdpPtr sdp = local ? parseSdp(local->sdp) : nullptr;
    if (!sdp)
        return out;
    guint mline = G_MAXUINT;
    gchar* mid = nullptr;
    g_object_get(m_transceiver, "mlineindex", &mline, "mid", &mid, nullptr);
    const GstSDPMedia* media = nullptr;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp.get()); ++i) {
        const GstSDPMedia* m = gst_sdp_message_get_media(sdp.get(), i);
        // Either the index or the mid is enough, and the first match wins. The mid string was
        // allocated by g_object_get and is freed only after this loop has compared it.
        if (i == mline || (mid && g_strcmp0(gst_sdp_media_get_attribute_val(m, "mid"), mid) == 0)) {
            media = m;
            break;
        }
    }
    g_free(mid);
    if (!media)
        return out;
    const QString kind = QString::fromUtf8(gst_sdp_media_get_media(media));

    // Format parameters are collected separately and joined to their codec after the loop, so the
    // order of rtpmap and fmtp lines does not matter.
    QHash<int, Json> fmtp;
    QList<std::pair<int, Json>> codecs;
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute* a = gst_sdp_media_get_attribute(media, i);
        const QString value = QString::fromUtf8(a->value ? a->value : "");
        const QString key = QString::fromUtf8(a->key);
        const int space = value.indexOf(QLatin1Char(' '));
        // Without a space the index is -1, and left(-1) returns the whole string, so a value made
        // of a single word becomes the head with an empty rest.
        const QString head = value.left(space);
        const QString rest = space < 0 ? QString() : value.mid(space + 1).trimmed();
        if (key == QLatin1String("rtpmap")) {
            // "<pt> <encoding>/<clock rate>[/<channels>]"
            const QStringList parts = rest.split(QLatin1Char('/'));
            // "96 VP8/90000" in a video m-line gives the name video/VP8, payload type 96 and clock
            // rate 90000. "111 OPUS/48000/2" in an audio one gives audio/opus and, from its third
            // part, two channels.
            Json codec = { { "name", (kind + QLatin1Char('/') + codecName(parts.value(0))).toStdString() },
                { "kind", kind.toStdString() }, { "payloadType", head.toInt() },
                { "clockRate", parts.value(1).toInt() } };
            if (parts.size() > 2)
                codec["numChannels"] = parts.value(2).toInt();
            codecs.append(std::make_pair(head.toInt(), codec));
        } else if (key == QLatin1String("fmtp")) {
            Json params = Json::object();
            for (const QString& pair : rest.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const int eq = pair.indexOf(QLatin1Char('='));
                // Skips entries without a name or an equals sign. "minptime=10;useinbandfec=1"
                // yields two entries whose values remain strings.
                if (eq > 0)
                    params[pair.left(eq).trimmed().toStdString()] = pair.mid(eq + 1).trimmed().toStdString();
            }
            fmtp.insert(head.toInt(), params);
        } else if (key == QLatin1String("ssrc")) {
            const qint64 ssrc = head.toLongLong();
            // An SDP may repeat an SSRC on several lines, one for each attribute such as cname or
            // msid. Only the first occurrence adds an encoding.
            bool seen = false;
            for (const Json& e : out["encodings"])
                seen = seen || e.value("ssrc", qint64(-1)) == ssrc;
            if (!seen)
                out["encodings"].push_back({ { "active", m_track ? m_track->enabled() : true }, { "ssrc", ssrc } });
        } else if (key == QLatin1String("extmap")) {
            // "<id>[/<direction>] <uri>"
            out["headerExtensions"].push_back({ { "uri", rest.section(QLatin1Char(' '), 0, 0).toStdString() },
                { "id", head.section('/', 0, 0).toInt() } });
        }
    }
    // A list rather than a hash holds the codecs, so they come out in the order of their rtpmap
    // lines.
    for (auto& [pt, codec] : codecs) {
        if (fmtp.contains(pt))
            codec["parameters"] = fmtp.value(pt);
        out["codecs"].push_back(codec);
    }
    // A description without SSRC lines still reports one encoding, so callers can read the active
    // flag.
    if (out["encodings"].empty())
        out["encodings"].push_back({ { "active", m_track ? m_track->enabled() : true } });
    return out;
}

} // namespace rtc
