#pragma once
// The live room's chat channel: one WebSocket per open room carrying chat,
// likes, gift announcements, system lines and the viewer count.
#include "chat_message.h"
#include "json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWebSocket;

// The chat channel of one room. The three streams are the signals
// messages, presence and errors; after dispose() none of them fires again.
class LiveChat : public QObject {
    Q_OBJECT
public:
    LiveChat(QString roomId, QString accessToken, QObject* parent = nullptr);
    ~LiveChat() override;

    const QString& roomId() const { return m_roomId; }
    const QString& accessToken() const { return m_accessToken; }

    // Opens the WebSocket in the background and starts listening. Once only.
    // (Hides QObject::connect inside this class; members use QObject::connect.)
    void connect();
    void sendChat(const QString& content);
    void sendLike();
    // Closes the connection and the streams; nothing is published afterwards.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // wsBase + "/ws?token=" + the token as a URI component + "&roomId=" + the id as it is.
    static QUrl channelUrl(const QString& roomId, const QString& accessToken);
    // Handles one text frame (all-or-nothing: a malformed frame publishes nothing).
    void _handleFrame(const QString& text);

signals:
    void messages(const ChatMessage& message);
    void presence(int viewerCount);
    void errors(const QString& text);

private:
    static constexpr int maxPending = 50;
    void _send(const Json& message);
    void _flushPending();
    void _onSocketError();
    void _onSocketEnded();

    QString m_roomId;
    QString m_accessToken;
    QPointer<QWebSocket> m_channel;
    QStringList m_pending; // sent while the connection was still opening
    bool m_disposed = false;
    bool m_ended = false;
    bool m_endScheduled = false;
};
