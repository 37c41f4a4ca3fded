#pragma once
// One private conversation with another user (the peer): its history over
// REST, the peer's new messages live from the home shell's direct-message
// channel, and the user's own messages sent over REST. Opened as a page from
// the inbox and from the live room.
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The conversation's messages, oldest first. Unlike a loaded list it grows
// row by row as messages arrive, so the view keeps its delegates and its
// place; it holds at most `limit` messages and drops the oldest beyond.
class ConversationMessages : public GadgetListModelBase {
public:
    explicit ConversationMessages(int limit, QObject* parent = nullptr);

    int count() const override { return int(m_items.size()); }
    const QList<DirectMessage>& items() const { return m_items; }
    bool contains(const QString& id) const { return m_ids.contains(id); }

    void setItems(QList<DirectMessage> items);
    void append(const DirectMessage& message);

    // The roles of the record, and "timeLabel" (HH:mm of createdAt).
    QHash<int, QByteArray> roleNames() const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The hour and minute of the time as the reader parsed it: a time that
    // carried a zone or an offset gives its UTC clock, one without gives the
    // clock as written. No conversion to the machine's zone.
    static QString timeLabel(const QDateTime& at);

protected:
    QVariant read(int row, const QMetaProperty& property) const override;

private:
    int timeLabelRole() const { return Qt::UserRole + 1 + DirectMessage::staticMetaObject.propertyCount(); }

    const int m_limit;
    QList<DirectMessage> m_items;
    QSet<QString> m_ids;
};

class ChatDetailScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString peerId READ peerId NOTIFY startedChanged)
    Q_PROPERTY(QString peerName READ peerName NOTIFY startedChanged)
    Q_PROPERTY(QString peerAvatarUrl READ peerAvatarUrl NOTIFY startedChanged)
    // The signed-in user's id at open; "" when nobody was signed in, so that
    // every message is drawn as the peer's.
    Q_PROPERTY(QString myId READ myId NOTIFY startedChanged)
    Q_PROPERTY(GadgetListModelBase* messages READ messageModel CONSTANT)
    // The message area: a spinner until the history is in, then the bubbles
    // or the greeting of an empty conversation.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)

public:
    static constexpr int historyLimit = 100;

    explicit ChatDetailScreen(QObject* parent = nullptr);
    ~ChatDetailScreen() override;

    // How its page starts it: args.peerId, args.peerName, args.peerAvatarUrl
    // (null when the opener has none). Opens once.
    void start(const QVariant& args) override;
    // Ends the subscription; later answers are dropped.
    void close() override;

    Q_INVOKABLE void send() { _send(); }
    QCoro::Task<> _send();
    QCoro::Task<> _loadHistory();
    // A message from the direct-message channel.
    void _onMessage(const DirectMessage& message);

    QString peerId() const { return m_peerId; }
    QString peerName() const { return m_peerName; }
    QString peerAvatarUrl() const { return m_peerAvatarUrl.value_or(QString()); }
    QString myId() const { return m_myId.value_or(QString()); }
    bool hasMyId() const { return m_myId.has_value(); }
    const QList<DirectMessage>& messageList() const { return m_messages->items(); }
    GadgetListModelBase* messageModel() const { return m_messages; }
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    bool sending() const { return m_sending; }
    QString input() const { return m_input; }
    void setInput(const QString& text);

signals:
    void startedChanged();
    void loadingChanged();
    void sendingChanged();
    void inputChanged();
    // The list changed in a way that should bring its end into view; the view
    // scrolls there once the next frame has been laid out.
    void scrollToEndRequested();

private:
    enum Load { History };
    void setSending(bool on);
    QCoro::Task<> _markReadQuietly();

    QString m_peerId;
    QString m_peerName;
    std::optional<QString> m_peerAvatarUrl;
    std::optional<QString> m_myId;
    ConversationMessages* m_messages;
    LoadState* m_load;
    bool m_started = false;
    bool m_sending = false;
    QString m_input;
    QMetaObject::Connection m_subscription;
};
