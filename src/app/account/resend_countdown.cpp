/*
 * Counts down whole seconds for a resend button, signalling each value; start() restarts a running
 * count from the top.
 */
#include "resend_countdown.h"

ResendCountdown::ResendCountdown(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ResendCountdown::tick);
}

void ResendCountdown::start()
{
    m_timer.stop();
    m_seconds = startSeconds;
    emit secondsChanged(m_seconds);
    m_timer.start();
}

void ResendCountdown::tick()
{
    // At 2 this goes to 1; at 1 the timer stops before 0 is signalled, so zero comes once per run.
    if (m_seconds > 1) {
        --m_seconds;
    } else {
        m_timer.stop();
        m_seconds = 0;
    }
    emit secondsChanged(m_seconds);
}

QString ResendCountdown::buttonText(bool sending, int seconds)
{
    if (sending)
        return QStringLiteral("发送中");
    if (seconds <= 0)
        return QStringLiteral("获取验证码");
    return QString::number(seconds) + QStringLiteral("s 后重试");
}
