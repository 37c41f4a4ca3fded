#pragma once
// The real local service (corvane-local) as a child process on a free port
// with a fresh data folder, for the end-to-end tests. Stopped on destruction.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class LocalServiceProcess {
public:
    LocalServiceProcess() = default;
    ~LocalServiceProcess() { stop(); }
    LocalServiceProcess(const LocalServiceProcess&) = delete;
    LocalServiceProcess& operator=(const LocalServiceProcess&) = delete;

    // Starts `binary` (with any further options) and waits (up to 20 s) until
    // it says where it listens.
    bool start(const QString& binary, const QStringList& extraArguments = {});
    void stop();
    // "http://127.0.0.1:<port>" once started.
    const QString& base() const { return m_base; }
    // What it printed, for a failure report.
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_base;
};
