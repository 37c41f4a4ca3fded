#pragma once
// Child processes over QProcess: argument vector, no shell, inherited
// environment. Standard error is always read (a child blocked on a full pipe
// would stall its pushing) and only its last lines are kept. Every child still
// running when the launcher goes is ended: SIGTERM, a short wait, SIGKILL.
#include "facilities.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <chrono>

class PluginRegistrar;

class SystemChildProcess : public ChildProcess {
    Q_OBJECT
public:
    // Kept standard error: at most this many lines and bytes.
    static constexpr int maxErrorLines = 20;
    static constexpr int maxErrorBytes = 4096;

    SystemChildProcess(const QString& program, const QStringList& arguments, QObject* parent);
    ~SystemChildProcess() override;

    bool running() const override;
    void terminate() override;
    QStringList lastErrorLines() const override;
    // The operating system's id of the child, 0 before it runs.
    qint64 processId() const { return m_process.processId(); }

    // Launcher side.
    void begin();
    // SIGTERM (unless sent already), up to `grace` for the exit, then SIGKILL.
    void end(std::chrono::milliseconds grace);
    bool released = false;

private:
    void readError();
    void keepErrorLine(const QString& line);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void logFailure(int exitCode, bool crashed) const;

    QProcess m_process;
    QString m_program;
    bool m_startPending = true;
    bool m_terminateSent = false;
    QByteArray m_errorPartial; // an unfinished standard-error line
    QStringList m_errorLines;
    int m_errorBytes = 0;
};

class SystemProcessLauncher : public ProcessLauncher {
    Q_OBJECT
public:
    // How long children get after SIGTERM when the launcher goes (ffmpeg
    // needs about 20 ms).
    static constexpr std::chrono::milliseconds terminateGrace { 500 };

    using ProcessLauncher::ProcessLauncher;
    ~SystemProcessLauncher() override;

    bool fileExists(const QString& path) const override;
    QString currentDirectory() const override;
    ChildProcess* spawn(const QString& program, const QStringList& arguments) override;
    void release(ChildProcess* child) override;

private:
    QList<QPointer<SystemChildProcess>> m_children;
};

// Masks the stream key (the last path segment) of every rtmp:// or rtmps://
// address in a text that goes to the log.
QString maskPushAddresses(const QString& text);

// Child processes and files, registered last.
void registerProcessPlugin(PluginRegistrar* registrar, QObject* owner);
