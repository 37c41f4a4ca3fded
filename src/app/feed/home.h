#pragma once
// The home shell of a signed-in user: five tab slots, the unread badge of
// "消息" refreshed every 30 seconds, the go-live button, and the session's one
// direct-message channel. It lives from sign-in to sign-out.
#include "dm_service.h"
#include "screen_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class HomeScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(qint64 unreadTotal READ unreadTotal NOTIFY unreadTotalChanged)
    Q_PROPERTY(DirectMessageService* dm READ dm CONSTANT)

public:
    static constexpr int refreshIntervalMs = 30000;

    // Opening the shell: the channel connects and the badge refreshes at once,
    // then every 30 seconds.
    explicit HomeScreen(QObject* parent = nullptr);
    // Closing the shell: the timer stops and the channel is disposed.
    ~HomeScreen() override;

    int currentIndex() const { return m_currentIndex; }
    qint64 unreadTotal() const { return m_unreadTotal; }
    DirectMessageService* dm() const { return _dm; }
    const QTimer& refreshTimer() const { return m_refreshTimer; }
    // A refresh is waiting for its answers (another one is not started then).
    bool refreshInFlight() const { return m_refreshing; }

    // Both unread counts at once; applied only when both arrive well formed.
    QCoro::Task<> _refreshUnread();
    // The go-live page; the badge is refreshed once it has closed.
    QCoro::Task<> _openStream();

    // From the view and from the tab screens' callbacks.
    Q_INVOKABLE void refreshUnread();
    Q_INVOKABLE void _switchTab(int index);
    Q_INVOKABLE void openStream();

signals:
    void currentIndexChanged();
    void unreadTotalChanged();

private:
    int m_currentIndex = 0;
    qint64 m_unreadTotal = 0;
    bool m_refreshing = false;
    // Asked for while one was waiting: one more refresh once it has answered.
    bool m_refreshAgain = false;
    ScreenGuard m_guard;
    DirectMessageService* _dm = nullptr;
    QTimer m_refreshTimer;
};
