#pragma once
// Scripted child processes for tests that drive the broadcaster without
// running anything.
//
//   FakeProcessLauncher launcher;
//   launcher.existingPaths << "/usr/bin/ffmpeg";      // what fileExists sees
//   StreamerService streamer(nullptr, &launcher);      // or publish it in a registry
//   auto task = streamer.start(...);                   // spawns, then waits for "started"
//   FakeChildProcess* ffmpeg = launcher.lastChild();   // program(), arguments()
//   ffmpeg->emitStarted();                             // start completes: pushing
//   ffmpeg->emitOutput("fps=25\nbitrate=1500.0kbits/s\n");
//   ffmpeg->emitFinished(1);                           // non-zero exit: error
//
// Nothing is reported by itself: the test emits every event. `spawned` says
// when a child was made; `terminateCount` and `released` record what the
// owner did with it. A child stays alive until its launcher goes.
#include "facilities.h"

#include <QList>
#include <QPointer>
#include <QSet>

class FakeChildProcess : public ChildProcess {
    Q_OBJECT
public:
    FakeChildProcess(QString program, QStringList arguments, QObject* parent)
        : ChildProcess(parent), m_program(std::move(program)), m_arguments(std::move(arguments))
    {
    }

    const QString& program() const { return m_program; }
    const QStringList& arguments() const { return m_arguments; }

    bool running() const override { return m_running; }
    void terminate() override { ++terminateCount; }
    QStringList lastErrorLines() const override { return errorLines; }

    // The events of a real child, in the order a real one gives them.
    void emitStarted()
    {
        m_running = true;
        emit started();
    }
    void emitFailedToStart(const QString& message = QStringLiteral("无法启动"))
    {
        m_running = false;
        emit failedToStart(message);
    }
    void emitOutput(const QByteArray& bytes) { emit standardOutput(bytes); }
    void emitFinished(int exitCode, bool crashed = false)
    {
        m_running = false;
        emit finished(exitCode, crashed);
    }

    int terminateCount = 0;
    bool released = false;
    QStringList errorLines; // answered by lastErrorLines

private:
    QString m_program;
    QStringList m_arguments;
    bool m_running = false;
};

class FakeProcessLauncher : public ProcessLauncher {
    Q_OBJECT
public:
    using ProcessLauncher::ProcessLauncher;

    bool fileExists(const QString& path) const override { return existingPaths.contains(path); }
    QString currentDirectory() const override { return workingDirectory; }
    ChildProcess* spawn(const QString& program, const QStringList& arguments) override
    {
        auto* child = new FakeChildProcess(program, arguments, this);
        children.append(child);
        emit spawned(child);
        return child;
    }
    void release(ChildProcess* child) override
    {
        if (auto* fake = qobject_cast<FakeChildProcess*>(child))
            fake->released = true;
    }

    FakeChildProcess* lastChild() const { return children.isEmpty() ? nullptr : children.last().data(); }

    QSet<QString> existingPaths;
    QString workingDirectory = QStringLiteral("/home/user/corvane");
    QList<QPointer<FakeChildProcess>> children; // every spawn, in order

signals:
    void spawned(FakeChildProcess* child);
};
