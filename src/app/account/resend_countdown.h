#pragma once
// The SMS resend countdown of a code sender: 60 whole seconds, one tick a
// second, owned by its sender (so it dies with the screen that owns that).
#include <QObject>
#include <QString>
#include <QTimer>

class ResendCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int startSeconds = 60;

    explicit ResendCountdown(QObject* parent = nullptr);

    int seconds() const { return m_seconds; }
    bool running() const { return m_timer.isActive(); }
    // Starts, or restarts from the top.
    void start();
    // Tests shorten the tick instead of waiting a real minute.
    void setTickInterval(int ms) { m_timer.setInterval(ms); }

    // The code button's label: while sending, when free, while counting.
    static QString buttonText(bool sending, int seconds);

signals:
    void secondsChanged(int seconds);

private:
    void tick();
    QTimer m_timer;
    int m_seconds = 0;
};
