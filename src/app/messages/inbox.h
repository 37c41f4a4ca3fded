#pragma once
// The "消息" tab: the user's notifications (with a kind filter) and private
// conversations, the unread total, marking read, and the ways out to a room
// and to a conversation. It keeps itself current by a 20-second poll and by
// reloading whenever the direct-message channel delivers a message.
#include "gadget_list_model.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class DirectMessageService;

class InboxScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    // 0 notifications ("通知"), 1 conversations ("私聊").
    Q_PROPERTY(int segment READ segment NOTIFY segmentChanged)
    // "all", "follow", "gift" or "live".
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
    // The notifications the filter lets through; roles are AppNotification's.
    Q_PROPERTY(GadgetListModelBase* notifications READ notificationModel CONSTANT)
    // Roles are Conversation's.
    Q_PROPERTY(GadgetListModelBase* conversations READ conversationModel CONSTANT)
    // The spinner of the first load, then the list or the empty state.
    Q_PROPERTY(LoadState* notificationLoad READ notificationLoad CONSTANT)
    Q_PROPERTY(LoadState* conversationLoad READ conversationLoad CONSTANT)
    // The first load runs.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(qint64 unreadTotal READ unreadTotal NOTIFY unreadTotalChanged)

public:
    static constexpr int pollIntervalMs = 20000;
    static QString allReadText() { return QStringLiteral("已全部标为已读"); }

    // Opening: a load at once, the poll, and a reload on every direct message
    // of the shell's channel (or `dm` when given).
    explicit InboxScreen(QObject* parent = nullptr);
    ~InboxScreen() override;

    // The channel to follow; the shell's is taken at construction.
    void setDm(DirectMessageService* dm);

    int segment() const { return m_segment; }
    QString filter() const { return m_filter; }
    const QList<AppNotification>& allNotifications() const { return m_notifications; }
    GadgetListModel<AppNotification>* visibleNotifications() const { return m_visible; }
    GadgetListModelBase* notificationModel() const { return m_visible; }
    GadgetListModel<Conversation>* conversationList() const { return m_conversations; }
    GadgetListModelBase* conversationModel() const { return m_conversations; }
    LoadState* notificationLoad() const { return m_notificationLoad; }
    LoadState* conversationLoad() const { return m_conversationLoad; }
    bool loading() const { return m_notificationLoad->loading() || m_conversationLoad->loading(); }
    qint64 unreadTotal() const;
    const QTimer& pollTimer() const { return m_pollTimer; }

    // The visible subset of `all` for a filter, in order.
    static QList<AppNotification> visibleFor(const QList<AppNotification>& all, const QString& filter);

    // The flows, awaitable for tests.
    QCoro::Task<> _load();
    QCoro::Task<> _markAllRead();
    QCoro::Task<> _openNotification(AppNotification notification);
    QCoro::Task<> _openConversation(Conversation conversation);

    // From the view.
    Q_INVOKABLE void setSegment(int segment);
    Q_INVOKABLE void setFilter(const QString& filter);
    Q_INVOKABLE void reload() { _load(); }
    Q_INVOKABLE void markAllRead() { _markAllRead(); }
    // A card of the visible notifications / of the conversations, by row.
    Q_INVOKABLE void openNotification(int row);
    Q_INVOKABLE void openConversation(int row);

signals:
    // The shell's onRefreshUnread: re-count the tab badge.
    void refreshUnread();

    void segmentChanged();
    void filterChanged();
    void loadingChanged();
    void unreadTotalChanged();

protected:
    QCoro::Task<> refreshLoad() override { return _load(); }

private:
    enum Load { Everything };
    void applyFilter();

    int m_segment = 0;
    QString m_filter = QStringLiteral("all");
    QList<AppNotification> m_notifications;
    GadgetListModel<AppNotification>* m_visible;
    GadgetListModel<Conversation>* m_conversations;
    LoadState* m_notificationLoad;
    LoadState* m_conversationLoad;
    QMetaObject::Connection m_dmConnection;
    QTimer m_pollTimer;
};
