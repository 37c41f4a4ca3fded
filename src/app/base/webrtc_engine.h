#pragma once
// The WebRTC engine facility (plug-in 1): peer connections, local capture,
// descriptions, candidates and the video renderers of media streams. Only the
// co-host link includes this header.
//
// Threads: every object lives on the UI thread and every signal is emitted
// there; the engine does its media work (capture, encoding, decoding,
// conversion of pictures) on its own threads. Operations that wait return
// tasks; a failure throws RtcError with a message meant for the notices.
#include "json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

class RtcError : public std::runtime_error {
public:
    explicit RtcError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct RtcSessionDescription {
    QString type; // "offer" or "answer"
    QString sdp;
};

struct RtcIceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct RtcIceServer {
    QStringList urls;
    QString username;
    QString credential;
};

struct RtcConfiguration {
    QList<RtcIceServer> iceServers;
};

// What getUserMedia captures. Video is asked for with a preferred size; the
// engine may deliver another.
struct RtcMediaConstraints {
    bool audio = true;
    bool video = false;
    QString facingMode = QStringLiteral("user");
    int idealWidth = 640;
    int idealHeight = 480;
    // A generated picture and tone instead of the camera and microphone
    // (the rtc/testSources setting); a named camera device still wins.
    bool testSources = false;
};

enum class RtcDirection { sendRecv, sendOnly, recvOnly, inactive };

// One audio or video track, local (captured) or remote (received).
class MediaTrack : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
public:
    using QObject::QObject;
    virtual QString id() const = 0;
    virtual QString kind() const = 0; // "audio" or "video"
    virtual bool remote() const = 0;
    // A disabled local track sends nothing (the far side receives no
    // pictures or sound) but stays in its connections.
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Remote tracks: decoded video frames or received audio buffers so far;
    // local tracks: captured ones. Safe to read at any time.
    virtual quint64 mediaCount() const = 0;

signals:
    void enabledChanged();
};

// A group of tracks under one id: the local capture, or what one remote
// sender sent under one stream id.
class MediaStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString id() const = 0;
    virtual bool remote() const = 0;
    // In the engine's order: audio tracks first, then video.
    virtual QList<MediaTrack*> tracks() const = 0;
    QList<MediaTrack*> audioTracks() const { return tracksOfKind(QStringLiteral("audio")); }
    QList<MediaTrack*> videoTracks() const { return tracksOfKind(QStringLiteral("video")); }
    // Local capture: stops it and frees the devices; the stream and its
    // tracks stay valid objects without media. Remote streams end with their
    // connection; release() does nothing for them.
    virtual QCoro::Task<> release() = 0;
    // Local capture that differs from what was asked, for the user: a
    // missing camera gives an audio-only stream and says so here.
    virtual QString captureNotice() const { return {}; }

private:
    QList<MediaTrack*> tracksOfKind(const QString& kind) const
    {
        QList<MediaTrack*> out;
        for (MediaTrack* t : tracks())
            if (t->kind() == kind)
                out.append(t);
        return out;
    }
};

// What addTrack returns: the sending side of one track in one connection.
class RtpSender : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MediaTrack* track() const = 0;
    // The sender's current RTP parameters, read from the local description:
    // {"codecs": [{"name", "kind", "payloadType", "clockRate", "numChannels"?,
    //   "parameters"?: {fmtp key: value}}], "encodings": [{"active", "ssrc"?}],
    //  "headerExtensions": [{"uri", "id"}]}. Keys absent when not known.
    virtual Json parameters() const = 0;
};

enum class RtcIceConnectionState { newState, checking, connected, completed, failed, disconnected, closed };

// One peer connection. Owned by whoever created it (its QObject parent);
// close() ends its media and network work and must be awaited before the
// object is deleted.
class RtcPeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void addTransceiver(const QString& kind, RtcDirection direction) = 0;
    // Sends the track on this connection; `stream` (may be null) names the
    // stream the far side sees it in. The sender is owned by the connection.
    virtual RtpSender* addTrack(MediaTrack* track, MediaStream* stream) = 0;

    virtual QCoro::Task<RtcSessionDescription> createOffer() = 0;
    virtual QCoro::Task<RtcSessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(RtcSessionDescription description) = 0;
    // Fails with RtcError on a description the engine cannot use.
    virtual QCoro::Task<> setRemoteDescription(RtcSessionDescription description) = 0;
    // Fails with RtcError on a malformed candidate.
    virtual QCoro::Task<> addIceCandidate(RtcIceCandidate candidate) = 0;
    virtual std::optional<RtcSessionDescription> localDescription() const = 0;
    virtual RtcIceConnectionState iceConnectionState() const = 0;
    bool iceConnected() const
    {
        const auto s = iceConnectionState();
        return s == RtcIceConnectionState::connected || s == RtcIceConnectionState::completed;
    }
    // The remote streams received so far (owned by the connection).
    virtual QList<MediaStream*> remoteStreams() const = 0;
    // Ends all media and network work of the connection. Idempotent; after it
    // nothing is emitted.
    virtual QCoro::Task<> close() = 0;

signals:
    // A local candidate was gathered (sdpMid filled from the local description).
    void iceCandidate(const RtcIceCandidate& candidate);
    // A remote track arrived; `streams` holds the streams it belongs to
    // (may be empty).
    void track(MediaTrack* track, const QList<MediaStream*>& streams);
    void iceConnectionStateChanged(RtcIceConnectionState state);
};

// Shows the video of one media stream. The output is a QtMultimedia
// VideoOutput item or a QVideoSink (the path the live room's player uses);
// pictures are converted off the UI thread and only the newest waits.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setSource(MediaStream* stream) = 0;
    virtual MediaStream* source() const = 0;
    Q_INVOKABLE virtual void setVideoOutput(QObject* output) = 0;
    // Pictures handed to the output so far.
    virtual quint64 framesRendered() const = 0;
    // Detaches from the stream and the output; nothing is shown afterwards.
    virtual void release() = 0;
};

class WebRtcEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual RtcPeerConnection* createPeerConnection(const RtcConfiguration& configuration, QObject* parent) = 0;
    // Captures the default microphone (and camera when asked), or generated
    // test sources when the setting says so. Fails with RtcError when a
    // device is refused or missing; a missing camera alone gives an
    // audio-only stream whose captureNotice() says so.
    virtual QCoro::Task<MediaStream*> getUserMedia(RtcMediaConstraints constraints, QObject* parent) = 0;
    virtual VideoRenderer* createRenderer(QObject* parent) = 0;
    // Peer connections not yet closed, process-wide (leak checks).
    virtual int openConnections() const = 0;
};
