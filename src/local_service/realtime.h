#pragma once
// The /ws endpoint: room channels (chat, likes, gifts, presence, co-host
// seats and the peer-to-peer signalling between seated users) and the
// signed-in user's direct-message channel.
#include "http_call.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <memory>

namespace localsvc {

class Store;

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    explicit RealtimeHub(Store& store, QObject* parent = nullptr);
    ~RealtimeHub() override;

    // Whether a connection to this address may open. Checked before the
    // upgrade (to answer with an HTTP error) and again when the socket arrives.
    struct Admission {
        int status = 200; // 200: admitted
        QString message;
        std::optional<qint64> userId;
        std::optional<qint64> roomId;
        QString tokenDigest;
    };
    Admission admit(const QUrl& url);

    // Takes over a socket that finished the upgrade.
    void accept(std::unique_ptr<QWebSocket> socket);

    // Signed-in users counted once however many connections they hold, plus
    // every guest connection.
    int audience(qint64 roomId) const;
    void broadcastToRoom(qint64 roomId, const Json& message);
    // Sends to the user's direct-message channels.
    void pushToUser(qint64 userId, const Json& message);
    // Sends to the user's co-host connections to the room.
    void pushToUserInRoom(qint64 roomId, qint64 userId, const Json& message);

    // Co-host announcements: the room's seat list after any change of it,
    // and the end of its session (an empty seat list follows).
    void pushSeats(qint64 roomId);
    void announceCoHostEnded(qint64 roomId);
    // Sends to every co-host connection to the room.
    void broadcastCoHost(qint64 roomId, const Json& message);

    // Revoked sessions lose their connections too.
    void closeSessionsOfToken(const QString& tokenDigest);
    void closeSessionsOfUser(qint64 userId);
    // Closes the user's connections except those opened with `keepDigest`,
    // which carry on under `newDigest`.
    void keepOnlySession(qint64 userId, const QString& keepDigest, const QString& newDigest);

    int connectionCount() const { return int(m_sessions.size()); }

    // A relayed signal's description and candidate, rebuilt from the keys a
    // peer connection reads; none when malformed or too large. Public for the tests.
    static std::optional<Json> cleanSdp(const Json& sdp);
    static std::optional<Json> cleanCandidate(const Json& candidate);

private:
    struct Session {
        QWebSocket* socket = nullptr;
        std::optional<qint64> userId;
        std::optional<qint64> roomId;
        QString tokenDigest;
        std::deque<qint64> recentChat; // msecs of the last lines, for the rate limit
        // The connection spoke the co-host protocol (an SFU request, a signal,
        // a toggle). Only such connections get co-host messages: a room's
        // chat shows every message type it does not know as a line, and a
        // client's chat and co-host connections share one address.
        bool coHost = false;
    };

    void onText(QWebSocket* socket, const QString& text);
    void onGone(QWebSocket* socket);
    void handleRoomMessage(Session& session, const QString& type, const Json& message);
    // The co-host messages; false when `type` is none of them.
    bool handleCoHostMessage(Session& session, const QString& type, const Json& message);
    void relaySignal(Session& session, const Json& message);
    void answerSfuRequest(QWebSocket* socket, const Json& message);
    void sendPresence(qint64 roomId);
    static void send(QWebSocket* socket, const Json& message);
    static void sendError(QWebSocket* socket, const QString& message);
    void closeWhere(const std::function<bool(const Session&)>& match);

    Store& m_store;
    QHash<QWebSocket*, Session> m_sessions;
    qint64 m_likeSerial = 0;
};

} // namespace localsvc
