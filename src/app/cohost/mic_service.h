#pragma once
// The co-host link ("连麦") of one room for one user: its own WebSocket to the
// service, the seat list, WebRTC signalling with the other seated users, the
// local capture and the remote media. Media goes through the SFU when it can
// be set up, else (and after any SFU failure) peer to peer.
#include "json.h"
#include "webrtc_engine.h"
#include "models.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>

class MediasoupClient;
class QWebSocket;
class SignalWaiter;
using RemoteMediaMap = QList<QPair<QString, QPointer<MediaStream>>>;

// A remote stream and the key it is shown under: the user id on the P2P
// path, the media stream id on the SFU path.
struct RemoteStream {
    QString key;
    QPointer<MediaStream> stream;
};

class MicService : public QObject {
    Q_OBJECT
public:
    // `engine` null: the one the platform registered.
    MicService(QString roomId, QString ownId, QString accessToken, WebRtcEngine* engine = nullptr,
               QObject* parent = nullptr);
    ~MicService() override;

    // Opens the connection and starts the SFU set-up in the background.
    // (Hides QObject::connect inside this class; members use QObject::connect.)
    void connect();
    // Sends one JSON object while connected; dropped otherwise.
    void send(const Json& message);
    QCoro::Task<> onSeated(QList<MicSeat> seats);
    QCoro::Task<> callPeer(QString userId);
    QCoro::Task<MediaStream*> ensureLocalStream(bool withVideo);
    QCoro::Task<> toggleMic(bool on);
    QCoro::Task<> toggleCamera(bool on);
    QCoro::Task<> hangupAll();
    void dispose();

    static QUrl channelUrl(const QString& roomId, const QString& accessToken);
    void _onData(const QString& text);

    bool connected() const { return m_connected; }
    bool microphoneOn() const { return m_micOn; }
    bool cameraOn() const { return m_cameraOn; }
    bool sfuReady() const { return m_sfuReady; }
    bool p2pFallback() const { return m_p2pFallback; }
    bool disposed() const { return m_disposed; }
    const QList<MicSeat>& seatList() const { return m_seats; }
    MediaStream* localStream() const { return m_localStream; }
    MediasoupClient* sfuClient() const;
    SignalWaiter* waiter() const { return m_waiter; }
    QList<QString> peerIds() const { return m_peers.keys(); }
    RtcPeerConnection* peer(const QString& userId) const { return m_peers.value(userId); }
    const QSet<QString>& consumed() const { return m_consumed; }
    // Resolves when the SFU set-up started by connect() has ended either way.
    QCoro::Task<> sfuSettled();

    // How long the SFU transports may take to connect after onSeated before
    // the SFU path counts as failed (a transport that signals but never
    // carries media would otherwise pass for success).
    void setSfuConnectTimeout(std::chrono::milliseconds timeout) { m_sfuConnectTimeout = timeout; }
    // The pause between two attempts to consume a speaker over the SFU.
    void setConsumeRetryDelay(std::chrono::milliseconds delay) { m_consumeRetryDelay = delay; }

signals:
    void seats(const QList<MicSeat>& seats);
    void remoteStreams(const RemoteStream& stream);
    void errors(const QString& text);
    void sfuSetupEnded();
    void localCaptureSettled();

private:
    QCoro::Task<> _initSfu();
    QCoro::Task<Json> _fetchIceServers();
    RtcPeerConnection* _pcFor(const QString& userId);
    // Of two users calling each other at once, whether this one gives way.
    bool yieldsTo(const QString& userId) const;
    // Closes and forgets the connection to the user (in the background).
    void _dropPeer(const QString& userId);
    QCoro::Task<> _addLocalTracks(QPointer<RtcPeerConnection> pc);
    QCoro::Task<> _handleSignal(Json message);
    QCoro::Task<> _consumeNewSpeakers();
    QCoro::Task<> _doConsume(QString userId);
    QCoro::Task<> _awaitSfuConnected();
    void _onSfuStreams(const RemoteMediaMap& media);
    void _publishError(const QString& text);
    void _onSocketError();
    void _onSocketEnded();
    WebRtcEngine* engine() const;

    QString m_roomId;
    QString m_ownId;
    QString m_accessToken;
    QPointer<WebRtcEngine> m_engine;
    QPointer<QWebSocket> m_connection;
    QStringList m_pendingFrames; // sent while the connection was still opening
    bool m_connected = false;
    bool m_capturing = false;
    QList<MicSeat> m_seats;
    bool m_micOn = true;
    bool m_cameraOn = true;
    QPointer<MediaStream> m_localStream;
    QHash<QString, QPointer<MediaStream>> m_remoteMedia;
    QHash<QString, QPointer<RtcPeerConnection>> m_peers;
    QSet<QString> m_offering; // users this side sent an offer to, not yet answered
    SignalWaiter* m_waiter;
    QPointer<MediasoupClient> m_sfu;
    bool m_sfuReady = false;
    bool m_sfuSettled = false;
    bool m_p2pFallback = false;
    QSet<QString> m_consumed;
    bool m_disposed = false;
    bool m_ended = false;
    std::chrono::milliseconds m_sfuConnectTimeout {10000};
    std::chrono::milliseconds m_consumeRetryDelay {400};
};
