// The child-process facility over QProcess, driven with the ffmpeg stand-in.
#include "plugin_registry.h"
#include "process_plugin.h"
#include "process_probe.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
// STAND_IN has to be a string literal supplied by the build, because QStringLiteral works on
// literals at compile time.
const QString standIn = QStringLiteral(STAND_IN);

// Sets the stand-in's instructions for the children spawned while it lives.

QStringList capturedWarnings;
// Qt takes a plain function as message handler, so there is no object to carry results and they go
// to the list above. Only warnings of the one category are kept; anything else logged while the
// handler is installed is dropped, so unrelated messages cannot upset the counts.
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && QByteArray(context.category) == "corvane.streamer")
        capturedWarnings.append(message);
}
} // namespace

class TestProcessLauncher : public QObject {
    Q_OBJECT

private slots:
    void registration()
    {
        // The owner is declared before the registry and so is destroyed after it. The launcher, a
        // child of the owner, therefore still exists while the registry goes away.
        QObject owner;
        PluginRegistry registry;
        registerProcessPlugin(registry.registrarForPlugin(PluginNames::processes), &owner);
        auto* launcher = registry.find<ProcessLauncher>();
        QVERIFY(launcher);
        QCOMPARE(launcher->parent(), &owner);
    }

    void fileExists_data()
    {
        // Each row names one of the entries that fileExists creates in a fresh directory. Links
        // are judged by what they lead to: only a regular file at the end counts.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "file" << true;
        QTest::newRow("link to a file") << "link" << true;
        QTest::newRow("directory") << "dir" << false;
        QTest::newRow("link to a directory") << "dirlink" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    void fileExists()
    {
        QFETCH(QString, entry);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        // Opening for writing is what creates the file; it stays empty, so existence does not
        // depend on content.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("dir")), dir.filePath(QStringLiteral("dirlink"))));
        // The target "gone" is not created, which leaves the link dangling.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));
        SystemProcessLauncher launcher;
        QCOMPARE(launcher.fileExists(dir.filePath(entry)), exists);
    }

    // Arguments reach the program one by one, untouched by any shell, and
    // standard output arrives as bytes in order.
    void spawnPassesArgumentsAndOutput()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("argv"));
        StandInScript script { { "STANDIN_RECORD", record.toUtf8() }, { "STANDIN_STDOUT", "fps=25\nbitrate=N/A\n" },
            { "STANDIN_EXIT", "0" } };
        SystemProcessLauncher launcher;
        // A shell would split the first argument, expand the second and cut the third in two. The
        // last one checks that non-ASCII text survives the trip. None may hold a line break,
        // because the record is split by lines.
        const QStringList arguments { QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("x;y"),
            QStringLiteral("画面") };
        ChildProcess* child = launcher.spawn(standIn, arguments);
        // The spies attach after spawn has returned, so the start must be reported later than
        // that; the count of 1 below relies on it.
        QSignalSpy started(child, &ChildProcess::started);
        QSignalSpy finished(child, &ChildProcess::finished);
        QByteArray output;
        // Output may come in several pieces, so they are joined before being compared.
        connect(child, &ChildProcess::standardOutput, this, [&](const QByteArray& bytes) { output += bytes; });
        QVERIFY(finished.wait(corvane_test::scaled(10000)));
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.first(), (QList<QVariant> { 0, false }));
        QCOMPARE(output, QByteArray("fps=25\nbitrate=N/A\n"));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeFirst(); // the pid
        QCOMPARE(lines, arguments);
    }

    void failedToStartNamesTheProgram()
    {
        SystemProcessLauncher launcher;
        const QString program = QStringLiteral("/nonexistent/bin/ffmpeg");
        ChildProcess* child = launcher.spawn(program, {});
        QSignalSpy failed(child, &ChildProcess::failedToStart);
        QSignalSpy finished(child, &ChildProcess::finished);
        QVERIFY(failed.wait(corvane_test::scaled(5000)));
        QVERIFY2(failed.first().first().toString().contains(program), qPrintable(failed.first().first().toString()));
        QVERIFY(!child->running());
        // A program that never ran reports failedToStart and no finish, so an owner must handle
        // both signals to learn of every ending.
        QCOMPARE(finished.size(), 0);
    }

    // A child that writes megabytes to standard error never blocks on it;
    // only the last lines are kept, and a failing exit logs them with the
    // stream key masked.
    void standardErrorIsDrainedAndLogged()
    {
        const QByteArray last = "rtmp://127.0.0.1:1935/live/SECRET-KEY-42: Connection refused\nError opening output\n";
        // Eight million bytes are far more than a pipe holds. If the launcher did not keep
        // reading, the child would block while writing and the wait for its end would time out.
        StandInScript script { { "STANDIN_STDERR_BYTES", "8000000" }, { "STANDIN_STDERR_LAST", last },
            { "STANDIN_EXIT", "3" } };
        // The list is shared by all tests in the process, so leftovers from earlier ones are
        // removed first.
        capturedWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        SystemProcessLauncher launcher;
        auto* child = launcher.spawn(standIn, {});
        QSignalSpy finished(child, &ChildProcess::finished);
        // The result is kept in a variable and the handler restored before it is checked: a
        // failing QVERIFY returns at once and would leave the capturing handler installed for the
        // following tests.
        const bool ended = finished.wait(corvane_test::scaled(20000));
        qInstallMessageHandler(previous);
        QVERIFY(ended);
        QCOMPARE(finished.first(), (QList<QVariant> { 3, false }));

        // The kept lines are bounded both in number and in total size, so heavy output cannot grow
        // them without limit.
        const QStringList lines = child->lastErrorLines();
        QVERIFY(lines.size() <= SystemChildProcess::maxErrorLines);
        QVERIFY(lines.join(QString()).size() <= SystemChildProcess::maxErrorBytes);
        // The child's own lines still hold the key in full. Masking happens only in the log, so
        // code that shows these lines elsewhere has to hide the key itself.
        QCOMPARE(lines.mid(lines.size() - 2),
            (QStringList { QStringLiteral("rtmp://127.0.0.1:1935/live/SECRET-KEY-42: Connection refused"),
                QStringLiteral("Error opening output") }));

        // The failing exit gives a single warning, not one for each line kept.
        QCOMPARE(capturedWarnings.size(), 1);
        QVERIFY2(capturedWarnings.first().contains(QStringLiteral("rtmp://127.0.0.1:1935/live/***")),
            qPrintable(capturedWarnings.first()));
        QVERIFY(!capturedWarnings.first().contains(QStringLiteral("SECRET-KEY-42")));
    }

    void terminateEndsTheChild()
    {
        StandInScript script { { "STANDIN_WAIT", "term" }, { "STANDIN_STDOUT", "ready\n" } };
        SystemProcessLauncher launcher;
        auto* child = launcher.spawn(standIn, {});
        QSignalSpy ready(child, &ChildProcess::standardOutput);
        QSignalSpy finished(child, &ChildProcess::finished);
        QVERIFY(ready.wait(corvane_test::scaled(5000))); // its SIGTERM handler is in place
        capturedWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        child->terminate();
        const bool ended = finished.wait(corvane_test::scaled(5000));
        qInstallMessageHandler(previous);
        QVERIFY(ended);
        QCOMPARE(finished.first(), (QList<QVariant> { 255, false }));
        // An exit that was asked for is not a failure worth logging.
        QCOMPARE(capturedWarnings, QStringList());
    }

    // The client killed outright (no teardown runs): the kernel asks its
    // children to end, so no ffmpeg is left pushing.
    void childEndsWhenTheClientIsKilled()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record"));
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LAUNCHER_CLIENT"), QStringLiteral("1"));
        env.insert(QStringLiteral("STANDIN_WAIT"), QStringLiteral("term"));
        env.insert(QStringLiteral("STANDIN_STDOUT"), QStringLiteral("ready\n"));
        env.insert(QStringLiteral("STANDIN_RECORD"), record);
        client.setProcessEnvironment(env);
        // The test starts its own executable; LAUNCHER_CLIENT makes main run runClient in place of
        // the tests.
        client.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(client.waitForStarted());
        // The client says once its child runs.
        QByteArray said;
        // Each read empties the channel, so the pieces are added up until the whole phrase has
        // arrived.
        QTRY_VERIFY2_WITH_TIMEOUT((said += client.readAllStandardOutput()).contains("child running"),
            qPrintable(QString::fromUtf8(said + client.readAllStandardError())), 10000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The record's first line is the process id. It has been written by now, because the
        // client speaks only after its child's first output.
        const qint64 pid = file.readLine().trimmed().toLongLong();
        QVERIFY(processExists(pid));
        client.kill();
        QVERIFY(client.waitForFinished());
        const auto askedToEnd = [&record] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) && f.readAll().endsWith("SIGTERM\n");
        };
        QTRY_VERIFY_WITH_TIMEOUT(askedToEnd(), 5000);
    }

    // The client quits with children running, whether they end on SIGTERM or
    // ignore it, and whether their owner still holds them: none is left, and
    // one that listens is asked to end (ffmpeg then closes its push properly)
    // before it is killed.
    void noChildOutlivesTheLauncher_data()
    {
        QTest::addColumn<QByteArray>("wait");
        QTest::addColumn<bool>("released");
        QTest::addColumn<bool>("askedToEnd");
        QTest::newRow("ends on SIGTERM") << QByteArray("term") << false << true;
        QTest::newRow("ends on SIGTERM, released") << QByteArray("term") << true << true;
        QTest::newRow("ignores SIGTERM") << QByteArray("ignore") << false << false;
    }
    void noChildOutlivesTheLauncher()
    {
        QFETCH(QByteArray, wait);
        QFETCH(bool, released);
        QFETCH(bool, askedToEnd);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record"));
        StandInScript script { { "STANDIN_WAIT", wait }, { "STANDIN_STDOUT", "ready\n" },
            { "STANDIN_RECORD", record.toUtf8() } };
        // The launcher is on the heap so that its destruction can be triggered and timed at a
        // chosen point.
        auto* launcher = new SystemProcessLauncher;
        auto* child = qobject_cast<SystemChildProcess*>(launcher->spawn(standIn, {}));
        QSignalSpy ready(child, &ChildProcess::standardOutput);
        QVERIFY(ready.wait(corvane_test::scaled(5000))); // its signal disposition is in place
        // The id is saved now, since the child object must not be used once the launcher is
        // deleted.
        const qint64 pid = child->processId();
        QVERIFY(processExists(pid));
        if (released)
            launcher->release(child);

        QElapsedTimer clock;
        clock.start();
        delete launcher;
        const qint64 teardownMs = clock.elapsed();
        // Ended and reaped by the time the launcher is gone.
        QVERIFY(!processExists(pid));
        // The limit holds for the row that ignores SIGTERM too, so the wait before killing has to
        // stay well below three seconds.
        QVERIFY2(teardownMs < 3000, qPrintable(QString::number(teardownMs)));
        qInfo("teardown took %lld ms", teardownMs);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().endsWith("SIGTERM\n"), askedToEnd);
    }
};

// Run as a client of its own by childEndsWhenTheClientIsKilled: spawns the
// stand-in, says so, and waits to be killed.
int runClient(int argc, char** argv)
{
    // The client creates its own application object; main branches off before making one, as a
    // process may have only one at a time.
    QCoreApplication app(argc, argv);
    SystemProcessLauncher launcher;
    ChildProcess* child = launcher.spawn(standIn, {});
    QObject::connect(child, &ChildProcess::standardOutput, &app, [] {
        std::fputs("child running\n", stdout);
        // Standard output to a pipe is buffered in blocks. Without the flush the line would stay
        // in the client and the waiting test would time out.
        std::fflush(stdout);
    });
    return app.exec();
}

int main(int argc, char** argv)
{
    // This check has to come before the tests run. Otherwise the started client would run the
    // whole suite and start further clients in turn.
    if (qEnvironmentVariableIsSet("LAUNCHER_CLIENT"))
        return runClient(argc, argv);
    QCoreApplication app(argc, argv);
    TestProcessLauncher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_process_launcher.moc"
