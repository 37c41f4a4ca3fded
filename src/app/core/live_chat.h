#pragma once
// The live room's chat channel: one WebSocket per open room carrying chat,
// likes, gift announcements, system lines and the viewer count.
#include "json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWebSocket;

// One line of room chat, live or from the history. Immutable once made.
struct ChatMessage {
    Q_GADGET
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QString nickname READ nicknameText CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(QString giftName READ giftNameText CONSTANT)
    Q_PROPERTY(qint64 giftCount READ giftCountOrZero CONSTANT)
    Q_PROPERTY(bool isGift READ isGift CONSTANT)
    Q_PROPERTY(bool isSystem READ isSystem CONSTANT)

public:
    QString type = QStringLiteral("chat");
    std::optional<QString> nickname;
    QString content;
    std::optional<QString> giftName;
    std::optional<qint64> giftCount;

    ChatMessage() = default;
    ChatMessage(QString content, QString type, std::optional<QString> nickname = std::nullopt,
                std::optional<QString> giftName = std::nullopt, std::optional<qint64> giftCount = std::nullopt)
        : type(std::move(type)), nickname(std::move(nickname)), content(std::move(content)),
          giftName(std::move(giftName)), giftCount(giftCount)
    {
    }

    bool isGift() const { return type == QLatin1String("gift"); }
    bool isSystem() const { return type == QLatin1String("system") || type == QLatin1String("like"); }
    QString nicknameText() const { return nickname.value_or(QString()); }
    QString giftNameText() const { return giftName.value_or(QString()); }
    qint64 giftCountOrZero() const { return giftCount.value_or(0); }

    // A live frame; throws JsonKindError when a key holds the wrong kind.
    static ChatMessage fromWs(const Json& json);
    // An element of the room's message history (snake-case keys).
    static ChatMessage fromHistory(const Json& json);
};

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
