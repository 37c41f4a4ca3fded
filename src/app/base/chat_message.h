#pragma once
// A line of room chat as the room channel and the message history give it.
#include "json.h"

#include <QObject>
#include <QString>
#include <optional>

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
