#pragma once
// The live room's chat lines as a list model, and the texts the chat panel
// draws for each kind of line.
#include "live_chat.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class ChatLines : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the live room")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TypeRole = Qt::UserRole + 1, // the line's type as sent
        KindRole,                    // how it is drawn: "gift", "system" or "chat"
        NicknameRole,
        ContentRole,
        GiftNameRole,
        GiftCountRole,
        SenderRole,     // the nickname, or "游客"
        GiftTextRole,   // sender + " 送出 " + gift name + " ×" + count
        SenderLabelRole, // sender followed by two spaces (chat lines)
        RichTextRole     // a chat line as styled text, the sender bold in the accent colour
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_lines.size()); }
    const ChatMessage& at(int row) const { return m_lines.at(row); }
    const QList<ChatMessage>& lines() const { return m_lines; }

    void append(const ChatMessage& line);
    void append(const QList<ChatMessage>& lines);
    void removeFirst();
    void clear();
    // Ends one change of the list: the panel re-renders once per change, so a
    // line added and the oldest removed in the same change count as one.
    void render() { emit rendered(); }

    static QString kindOf(const ChatMessage& line);
    static QString senderOf(const ChatMessage& line);
    static QString giftTextOf(const ChatMessage& line);
    // Everything the users wrote is escaped: only our own styling is markup.
    static QString richTextOf(const ChatMessage& line);

signals:
    void countChanged();
    void rendered();

private:
    QList<ChatMessage> m_lines;
};
