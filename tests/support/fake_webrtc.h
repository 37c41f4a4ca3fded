/*
 * Stands in for the media engine in tests and produces no media itself. FakeEngine hands out
 * connections, capture streams and renderers and keeps a weak pointer to each, so a test can reach
 * the objects its subject asked for and notice when they are gone. FakePeerConnection logs track
 * and negotiation calls as text, in call order, and answers with fixed descriptions; the test
 * raises events itself through setIceState() and deliverStream(). The coroutines contain no
 * co_await, so their work is done when the call returns, and a refusal surfaces as RtcError where
 * the task is awaited.
 */
#pragma once
// A scripted WebRTC engine: records what the co-host code asks of it and lets
// the test decide what happens (ICE states, remote tracks, refusals).
#include "webrtc_engine.h"

#include <QPointer>
#include <QStringList>

class FakeTrack : public MediaTrack {
    Q_OBJECT
public:
    FakeTrack(QString id, QString kind, bool remote, QObject* parent)
        : MediaTrack(parent), m_id(std::move(id)), m_kind(std::move(kind)), m_remote(remote)
    {
    }
    QString id() const override { return m_id; }
    QString kind() const override { return m_kind; }
    bool remote() const override { return m_remote; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        // Setting the current value again emits nothing, so a test that counts enabledChanged sees
        // real changes only.
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        emit enabledChanged();
    }
    quint64 mediaCount() const override { return 0; }

private:
    QString m_id, m_kind;
    bool m_remote;
    bool m_enabled = true;
};

class FakeStream : public MediaStream {
    Q_OBJECT
public:
    FakeStream(QString id, bool remote, bool video, QObject* parent) : MediaStream(parent), m_id(std::move(id)), m_remote(remote)
    {
        // Audio is unconditional, video optional. The tracks are children of the stream and die
        // with it. A stream "local1" with video gets "local1-a" and "local1-v".
        m_tracks.append(new FakeTrack(m_id + QStringLiteral("-a"), QStringLiteral("audio"), remote, this));
        if (video)
            m_tracks.append(new FakeTrack(m_id + QStringLiteral("-v"), QStringLiteral("video"), remote, this));
    }
    QString id() const override { return m_id; }
    bool remote() const override { return m_remote; }
    QList<MediaTrack*> tracks() const override { return m_tracks; }
    QCoro::Task<> release() override
    {
        // Only marks the release; the tracks stay in place, so a test can still inspect them
        // afterwards.
        released = true;
        co_return;
    }
    QString captureNotice() const override { return notice; }
    bool released = false;
    QString notice;

private:
    QString m_id;
    bool m_remote;
    QList<MediaTrack*> m_tracks;
};

class FakeSender : public RtpSender {
    Q_OBJECT
public:
    FakeSender(MediaTrack* track, QObject* parent) : RtpSender(parent), m_track(track) {}
    MediaTrack* track() const override { return m_track; }
    Json parameters() const override
    {
        // A null or already destroyed track counts as audio, since m_track then reads null: opus,
        // payload type 111, two channels.
        const bool video = m_track && m_track->kind() == QLatin1String("video");
        Json codec { { "name", video ? "VP8" : "opus" }, { "kind", video ? "video" : "audio" },
                     { "payloadType", video ? 96 : 111 }, { "clockRate", video ? 90000 : 48000 } };
        if (!video)
            codec["numChannels"] = 2;
        return Json { { "codecs", Json::array({ codec }) },
                      { "encodings", Json::array({ Json { { "active", true }, { "ssrc", video ? 2222 : 1111 } } }) },
                      { "headerExtensions", Json::array() } };
    }

private:
    QPointer<MediaTrack> m_track;
};

class FakeEngine;

class FakePeerConnection : public RtcPeerConnection {
    Q_OBJECT
public:
    FakePeerConnection(FakeEngine* engine, RtcConfiguration config, QObject* parent);
    ~FakePeerConnection() override;

    void addTransceiver(const QString& kind, RtcDirection direction) override
    {
        // The direction is logged as its enum number, so expected log lines depend on the order of
        // RtcDirection.
        log << QStringLiteral("transceiver %1 %2").arg(kind).arg(int(direction));
    }
    RtpSender* addTrack(MediaTrack* track, MediaStream* stream) override
    {
        // A call without a stream is logged with "-" in place of the stream id.
        log << QStringLiteral("addTrack %1 %2").arg(track->kind(), stream ? stream->id() : QStringLiteral("-"));
        return new FakeSender(track, this);
    }
    QCoro::Task<RtcSessionDescription> createOffer() override
    {
        log << QStringLiteral("createOffer");
        co_return RtcSessionDescription { QStringLiteral("offer"), offerSdp };
    }
    QCoro::Task<RtcSessionDescription> createAnswer() override
    {
        log << QStringLiteral("createAnswer");
        co_return RtcSessionDescription { QStringLiteral("answer"), QStringLiteral("v=0\r\nanswer\r\n") };
    }
    QCoro::Task<> setLocalDescription(RtcSessionDescription d) override
    {
        log << QStringLiteral("setLocal ") + d.type;
        m_local = d;
        co_return;
    }
    QCoro::Task<> setRemoteDescription(RtcSessionDescription d) override
    {
        log << QStringLiteral("setRemote ") + d.type;
        // The call is logged before this check, so a refused description shows up in log but not
        // in remoteSdps.
        if (!d.sdp.startsWith(QLatin1String("v=0")))
            throw RtcError(QStringLiteral("无效的会话描述"));
        remoteSdps << d.sdp;
        co_return;
    }
    QCoro::Task<> addIceCandidate(RtcIceCandidate c) override
    {
        log << QStringLiteral("candidate ") + c.candidate;
        // Recorded before the check: unlike remoteSdps, this list also holds the candidates that
        // are refused below.
        candidates << c.candidate;
        if (!c.candidate.startsWith(QLatin1String("candidate:")))
            throw RtcError(QStringLiteral("无效的候选地址"));
        co_return;
    }
    std::optional<RtcSessionDescription> localDescription() const override { return m_local; }
    RtcIceConnectionState iceConnectionState() const override { return m_state; }
    QList<MediaStream*> remoteStreams() const override { return m_remote; }
    QCoro::Task<> close() override;

    void setIceState(RtcIceConnectionState s)
    {
        // Stored before the signal, so a slot that reads iceConnectionState() gets the new value.
        // Repeating a state emits again.
        m_state = s;
        emit iceConnectionStateChanged(s);
    }
    // A remote stream arrives on this connection.
    MediaStream* deliverStream(const QString& id, bool video = true)
    {
        auto* s = new FakeStream(id, true, video, this);
        // Listed before the signals go out, so a handler of track() already finds the stream in
        // remoteStreams(). With video there are two signals, audio first.
        m_remote.append(s);
        for (MediaTrack* t : s->tracks())
            emit track(t, { s });
        return s;
    }

    RtcConfiguration config;
    QStringList log;
    QStringList remoteSdps;
    QStringList candidates;
    // createOffer() returns this text as it stands; a test that needs another offer replaces it
    // before the call.
    QString offerSdp = QStringLiteral("v=0\r\na=fingerprint:sha-256 AB:CD:EF\r\na=mid:0\r\n");
    bool closed = false;

private:
    QPointer<FakeEngine> m_engine;
    std::optional<RtcSessionDescription> m_local;
    RtcIceConnectionState m_state = RtcIceConnectionState::newState;
    QList<MediaStream*> m_remote;
};

// Remembers what it was wired to and draws nothing. Both pointers are weak, so source() and
// output() turn null once their object is destroyed.
class FakeRenderer : public VideoRenderer {
    Q_OBJECT
public:
    using VideoRenderer::VideoRenderer;
    void setSource(MediaStream* stream) override { m_source = stream; }
    MediaStream* source() const override { return m_source; }
    void setVideoOutput(QObject* output) override { m_output = output; }
    quint64 framesRendered() const override { return 0; }
    void release() override
    {
        released = true;
        m_source = nullptr;
        m_output = nullptr;
    }
    bool released = false;
    QObject* output() const { return m_output; }

private:
    QPointer<MediaStream> m_source;
    QPointer<QObject> m_output;
};

class FakeEngine : public WebRtcEngine {
    Q_OBJECT
public:
    using WebRtcEngine::WebRtcEngine;

    RtcPeerConnection* createPeerConnection(const RtcConfiguration& configuration, QObject* parent) override
    {
        auto* pc = new FakePeerConnection(this, configuration, parent);
        connections.append(pc);
        return pc;
    }
    QCoro::Task<MediaStream*> getUserMedia(RtcMediaConstraints constraints, QObject* parent) override
    {
        // Counted before the refusal, so a refused attempt uses up a number: refuse the first
        // capture and the next stream is "local2".
        ++captures;
        lastConstraints = constraints;
        if (refuseCapture)
            throw RtcError(QStringLiteral("无法打开麦克风: 设备不存在"));
        // Asking for video without a camera is not an error: the stream comes back with audio
        // alone and a notice that says so.
        auto* s = new FakeStream(QStringLiteral("local%1").arg(captures), false, constraints.video && hasCamera, parent);
        if (constraints.video && !hasCamera)
            s->notice = QStringLiteral("未检测到摄像头，仅以语音连麦");
        localStreams.append(s);
        co_return s;
    }
    VideoRenderer* createRenderer(QObject* parent) override
    {
        auto* r = new FakeRenderer(parent);
        renderers.append(r);
        return r;
    }
    int openConnections() const override { return m_open; }

    QList<QPointer<FakePeerConnection>> connections;
    QList<QPointer<FakeStream>> localStreams;
    QList<QPointer<FakeRenderer>> renderers;
    RtcMediaConstraints lastConstraints;
    int captures = 0;
    bool refuseCapture = false;
    bool hasCamera = true;
    // Public because the connections change it directly: up in their constructor, down on the
    // first close(). Two created and one closed give 1.
    int m_open = 0;
};

// Defined down here because the body needs FakeEngine as a complete type. The engine must not be
// null.
inline FakePeerConnection::FakePeerConnection(FakeEngine* engine, RtcConfiguration c, QObject* parent)
    : RtcPeerConnection(parent), config(std::move(c)), m_engine(engine)
{
    ++engine->m_open;
}
// Deleted without close(): stays counted as open, which is what a leak check
// must see.
inline FakePeerConnection::~FakePeerConnection() = default;
inline QCoro::Task<> FakePeerConnection::close()
{
    // Repeated calls change nothing, so each connection lowers the count at most once. The engine
    // may already be destroyed, hence the check of the weak pointer.
    if (!closed) {
        closed = true;
        if (m_engine)
            --m_engine->m_open;
    }
    co_return;
}
