#pragma once
// The client's side of the service's SFU: request/reply signalling over the
// co-host WebSocket (every message type begins with "sfu_"), the router's
// capabilities, one send and one receive transport, producers and consumers.
#include "json.h"
#include "webrtc_engine.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>


// A failure of the SFU path; its text follows the fallback notices.
class SfuError : public std::runtime_error {
public:
    explicit SfuError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One request waiting for its reply.
class SignalWaiterEntry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<Json> reply;
    std::optional<QString> error;
    bool settled() const { return reply || error; }
signals:
    void done();
};

// Pairs each request with its reply through `_reqId`.
class SignalWaiter : public QObject {
    Q_OBJECT
public:
    explicit SignalWaiter(QObject* parent = nullptr) : QObject(parent) {}

    // The reply to the request, or SfuError "SFU 信令超时: <id>" after the
    // timeout, or "closed" when cancelAll runs first. A reply that arrived
    // after `expect` and before this wait is taken at once.
    QCoro::Task<Json> wait(QString id);
    // Registers the id before its request goes out, so a reply that comes
    // back at once is not lost.
    void expect(const QString& id);
    // Completes the request named by the message's `_reqId` (any value, as
    // text); a message without one, or for an id nobody waits for, is dropped.
    void resolve(const Json& message);
    void cancelAll();

    int pendingCount() const { return int(m_pending.size()); }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    QHash<QString, QPointer<SignalWaiterEntry>> m_pending;
    std::chrono::milliseconds m_timeout {10000};
};

// The router's RTP capabilities.
class Device {
public:
    const std::optional<Json>& rtpCapabilities() const { return m_caps; }
    void load(Json capabilities) { m_caps = std::move(capabilities); }

private:
    std::optional<Json> m_caps;
};

struct SfuTransport {
    Json iceParameters = Json::object();
    Json dtlsParameters = Json::object();
    QPointer<RtcPeerConnection> connection;
};

// Streams received on the receive transport, in arrival order, by stream id.
using RemoteMediaMap = QList<QPair<QString, QPointer<MediaStream>>>;

class MediasoupClient : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<void(const Json&)>;

    // `iceServers` is the list as the service sent it.
    MediasoupClient(Json iceServers, Sender sender, SignalWaiter* waiter, WebRtcEngine* engine, QObject* parent = nullptr);
    ~MediasoupClient() override;

    QCoro::Task<> init();
    QCoro::Task<> createTransports();
    // The producer id, or none (also when there is no send transport).
    QCoro::Task<std::optional<QString>> produce(MediaTrack* track, QString kind);
    QCoro::Task<bool> consume(QString producerUserId);
    QCoro::Task<> close();

    const Device& device() const { return m_device; }
    const std::optional<SfuTransport>& sendTransport() const { return m_send; }
    const std::optional<SfuTransport>& receiveTransport() const { return m_recv; }
    const RemoteMediaMap& remoteMedia() const { return m_remoteMedia; }

    QString _nextReqId();
    static std::optional<QString> _fingerprintFromSdp(const QString& sdp);
    static Json _dtlsParams(const Json& serviceDtls, const QString& localSdp);
    static Json _toMediasoupRtpParams(const Json& senderParameters);
    static QString _consumeOfferSdp(const Json& rtpParameters, const QString& kind, const SfuTransport& transport);
    // The service's ICE server list as the engine's configuration; entries
    // that are not objects with text URLs are skipped.
    static RtcConfiguration configurationFrom(const Json& iceServers);

signals:
    // The whole remote media map after each received stream.
    void remoteStreams(const RemoteMediaMap& media);

private:
    QCoro::Task<Json> _request(QString type, Json data);
    QCoro::Task<SfuTransport> _buildTransport(Json info, bool sending);
    void retire(std::optional<SfuTransport>& transport);

    Json m_iceServers;
    Sender m_sender;
    QPointer<SignalWaiter> m_waiter;
    QPointer<WebRtcEngine> m_engine;
    Device m_device;
    std::optional<SfuTransport> m_send;
    std::optional<SfuTransport> m_recv;
    RemoteMediaMap m_remoteMedia;
    quint64 m_counter = 0;
    bool m_closed = false;
};
