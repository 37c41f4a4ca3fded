/*
 * Runs the service binary as a child process and learns its address from what it prints. start()
 * returns true only once that address is known; stop() asks the process to end before forcing it.
 */
#include "local_service_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

bool LocalServiceProcess::start(const QString& binary, const QStringList& extraArguments)
{
    // Merged, so the address is found whether it is printed to stdout or stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Few key-derivation rounds: sign-ins are many here and their strength is not under test.
    QStringList arguments { "--port", "0", "--data", m_data.path(), "--reset", "--kdf-iterations", "1000" };
    m_process.start(binary, arguments + extraArguments);
    if (!m_process.waitForStarted())
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
    QByteArray seen;
    const QDeadlineTimer deadline(corvane_test::scaled(20000));
    while (!deadline.hasExpired()) {
        // Matches all output so far, since the line may arrive in pieces.
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_base = match.captured(1);
            return true;
        }
        if (m_process.state() != QProcess::Running)
            return false;
        // At least 1 ms, as the deadline may pass after the loop test.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        seen += m_process.readAll();
    }
    return false;
}

void LocalServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(1000);
}
