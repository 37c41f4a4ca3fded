#pragma once
// The /ws endpoint: room channels (chat, likes, gifts, presence) and the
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

    // Revoked sessions lose their connections too.
    void closeSessionsOfToken(const QString& tokenDigest);
    void closeSessionsOfUser(qint64 userId);
    // Closes the user's connections except those opened with `keepDigest`,
    // which carry on under `newDigest`.
    void keepOnlySession(qint64 userId, const QString& keepDigest, const QString& newDigest);

    int connectionCount() const { return int(m_sessions.size()); }

private:
    struct Session {
        QWebSocket* socket = nullptr;
        std::optional<qint64> userId;
        std::optional<qint64> roomId;
        QString tokenDigest;
        std::deque<qint64> recentChat; // msecs of the last lines, for the rate limit
    };

    void onText(QWebSocket* socket, const QString& text);
    void onGone(QWebSocket* socket);
    void handleRoomMessage(Session& session, const QString& type, const Json& message);
    void sendPresence(qint64 roomId);
    static void send(QWebSocket* socket, const Json& message);
    static void sendError(QWebSocket* socket, const QString& message);
    void closeWhere(const std::function<bool(const Session&)>& match);

    Store& m_store;
    QHash<QWebSocket*, Session> m_sessions;
    qint64 m_likeSerial = 0;
};

} // namespace localsvc
