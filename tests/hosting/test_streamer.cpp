// The broadcaster: its command line, push address checks and progress parser
// against a scripted launcher, and its states and statistics against real
// children (the ffmpeg stand-in).
#include "app_context.h"
#include "app_fixture.h"
#include "fake_process.h"
#include "plugin_registry.h"
#include "process_plugin.h"
#include "process_probe.h"
#include "streamer_service.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
// Lets this nested enum travel inside a QVariant, which is how QTest columns and QFETCH carry
// their values.
Q_DECLARE_METATYPE(CaptureEnvironment::Os)

namespace {
const QString standIn = QStringLiteral(STAND_IN);
const QString base = QStringLiteral("rtmp://127.0.0.1:1935/live");

// Turns the recorded signals into a plain list, so a test compares the whole sequence, including
// order and repeats. The spy has to exist before the call under test, because it records from its
// construction on.
QList<StreamState> states(const QSignalSpy& spy)
{
    QList<StreamState> out;
    for (const auto& args : spy)
        out.append(args.first().value<StreamState>());
    return out;
}

// Runs start to its end: the error text, or "" when it succeeded.
QString startError(QCoro::Task<> task)
{
    try {
        // The task is moved in because a coroutine task has a single owner. Other exception types
        // are not caught here and so surface as a test failure instead of an error text.
        await(std::move(task));
        return {};
    } catch (const StreamerError& e) {
        // An error with an empty text would look like success to the caller, which is why the
        // tests of a refusal check that the text is filled or contains a given word.
        return e.text;
    }
}

// The options expected ahead of the input. "-progress pipe:1" makes ffmpeg write key=value lines
// to its standard output, the format that the parser tests feed in by hand.
QStringList head()
{
    return { "-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1" };
}
// The options expected after the input. Their order matters to ffmpeg: output options apply to the
// output named after them, so the push address has to close the list.
QStringList tail(const QString& pushUrl)
{
    return { "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p", "-b:v", "1500k",
        "-maxrate", "1800k", "-bufsize", "3000k", "-c:a", "aac", "-b:a", "64k", "-f", "flv", pushUrl };
}

// The stand-in's pid once it has recorded itself.
qint64 recordedPid(const QString& record)
{
    QFile file(record);
    // The file is missing until the child has written it. Returning 0 then, as an empty or
    // non-numeric first line also does, lets callers poll with QTRY_VERIFY until the value is
    // above 0.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}
} // namespace

// Each test builds its own streamer. With the fake launcher the test plays the child itself and
// decides when it starts, prints, fails or exits; with SystemProcessLauncher a real process does
// so and the test has to poll. A slot ending in _data supplies the rows for the slot of the same
// name.
class TestStreamer : public QObject {
    Q_OBJECT

private slots:
    void parseProgress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("bitrate");
        // Before each line: fps 7, bitrate 700.
        QTest::newRow("fps rounds") << "fps=24.6" << 25 << 700;
        // A half goes up: 24.5 gives 25, where rounding to the even neighbour would give 24.
        QTest::newRow("fps half rounds up") << "fps=24.5" << 25 << 700;
        QTest::newRow("fps blanks around value") << "fps=  30.0 " << 30 << 700;
        QTest::newRow("fps not a number") << "fps=abc" << 7 << 700;
        QTest::newRow("fps infinite") << "fps=inf" << 7 << 700;
        // 1e300 is a valid double but does not fit an int, so the range has to be checked before
        // the conversion; the earlier 7 stays.
        QTest::newRow("fps beyond int") << "fps=1e300" << 7 << 700;
        QTest::newRow("fps negative") << "fps=-2e05" << 7 << 700;
        // -0.4 rounds to 0, so a sign check on the rounded number would let it through. Expecting
        // 7 means the sign counts before rounding.
        QTest::newRow("fps small negative") << "fps=-0.4" << 7 << 700;
        // Blanks are tolerated around the value but not in the key: " fps" is a different key from
        // "fps".
        QTest::newRow("key with leading blank") << " fps=30" << 7 << 700;
        // The first = ends the key, so this line has an empty key and the value "fps=30"; it must
        // not be read as an fps line.
        QTest::newRow("starts with =") << "=fps=30" << 7 << 700;
        QTest::newRow("no =") << "fps 30" << 7 << 700;
        QTest::newRow("bitrate as ffmpeg writes it") << "bitrate=1595.0kbits/s" << 7 << 1595;
        // The padding goes, the unit goes, and 5.6 rounds to 6.
        QTest::newRow("bitrate padded") << "bitrate=   5.6kbits/s" << 7 << 6;
        QTest::newRow("bitrate plain number") << "bitrate=1500" << 7 << 1500;
        QTest::newRow("bitrate N/A") << "bitrate=N/A" << 7 << 700;
        // Only kbits/s or no unit is accepted here. Reading 1.5 from this line would report 2
        // kbit/s for a stream a thousand times faster.
        QTest::newRow("bitrate other unit") << "bitrate=1.5mbits/s" << 7 << 700;
        QTest::newRow("bitrate unit only") << "bitrate=kbits/s" << 7 << 700;
        // Once the unit is cut off, "nan" is left, which Qt's number parser accepts as a double.
        // The conversion succeeding is therefore not enough; the value has to be finite too.
        QTest::newRow("bitrate nan") << "bitrate=nankbits/s" << 7 << 700;
        QTest::newRow("bitrate negative") << "bitrate=-1595.0kbits/s" << 7 << 700;
        QTest::newRow("other key") << "speed=1.00x" << 7 << 700;
    }
    void parseProgress()
    {
        QFETCH(QString, line);
        QFETCH(int, fps);
        QFETCH(int, bitrate);
        StreamerService streamer;
        // Both values start out different from zero and from each other. A rejected line must
        // leave them alone, and this shows the difference between keeping the old value and
        // resetting it to 0.
        streamer._parseProgressLine(QStringLiteral("fps=7"));
        streamer._parseProgressLine(QStringLiteral("bitrate=700"));
        streamer._parseProgressLine(line);
        QCOMPARE(streamer.fps(), fps);
        QCOMPARE(streamer.bitrateKbps(), bitrate);
    }

    // Output arrives in arbitrary pieces, with any line ending.
    void outputSplitAcrossChunks()
    {
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        StreamerService streamer(nullptr, &launcher);
        // start runs up to its first wait before it returns the task, so the child already exists
        // on the next line although nothing has been awaited.
        auto task = streamer.start(base, StreamSource::testPattern, QStringLiteral("k"));
        FakeChildProcess* child = launcher.lastChild();
        QVERIFY(child);
        // The start has to be announced before the task is awaited, since the await would
        // otherwise wait for an event that nobody sends.
        child->emitStarted();
        QCOMPARE(startError(std::move(task)), QString());
        child->emitOutput("fp");
        // Completes "fps=30" from the piece before. \r\n closes that line, and "bitrate=12" is
        // held back until more arrives.
        child->emitOutput("s=30\r\nbitrate=12");
        // Joined to the held piece this reads "bitrate=1200.0kbits/s". The lone \r must end the
        // line by itself, as the checks follow with no further output.
        child->emitOutput("00.0kbits/s\r");
        QCOMPARE(streamer.fps(), 30);
        QCOMPARE(streamer.bitrateKbps(), 1200);
        // An endless line is dropped whole, not read from its middle.
        child->emitOutput(QByteArray(10000, 'x') + "fps=99");
        // The newline closes the 10,006-byte line, and the line after it must be read as usual:
        // fps moves from 30 to 31.
        child->emitOutput("\nfps=31\n");
        QCOMPARE(streamer.fps(), 31);
    }

    // The display and camera columns describe the machine: the display name that the capture
    // environment reports, and whether /dev/video0 exists for the launcher. The input column holds
    // just the part of the command line that depends on source and system.
    void commandLine_data()
    {
        QTest::addColumn<StreamSource>("source");
        QTest::addColumn<CaptureEnvironment::Os>("os");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("error"); // part of the error text; "" when it starts
        using Os = CaptureEnvironment::Os;
        // -re reads the generated picture at its own 25 frames a second; without it ffmpeg would
        // produce and push frames as fast as it can encode them.
        const QStringList lavfi { "-re", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25" };
        QTest::newRow("test picture, Linux") << StreamSource::testPattern << Os::Linux << "" << false << lavfi << "";
        QTest::newRow("test picture, macOS") << StreamSource::testPattern << Os::MacOS << "" << false << lavfi << "";
        // avfoundation names its input as video:audio, so "1:none" is video device 1 without
        // sound. The camera row below uses device 0.
        QTest::newRow("screen, macOS") << StreamSource::screen << Os::MacOS << "" << false
                                       << QStringList { "-f", "avfoundation", "-framerate", "25", "-i", "1:none" }
                                       << "";
        QTest::newRow("camera, macOS") << StreamSource::camera << Os::MacOS << "" << false
                                       << QStringList { "-f", "avfoundation", "-framerate", "25", "-i", "0:none" }
                                       << "";
        // On Linux the display name itself is the input to x11grab, so ":99" has to reach the last
        // place of the input options unchanged.
        QTest::newRow("screen, Linux") << StreamSource::screen << Os::Linux << ":99" << false
                                       << QStringList { "-f", "x11grab", "-framerate", "25", "-i", ":99" } << "";
        QTest::newRow("screen, Linux, no display")
            << StreamSource::screen << Os::Linux << "" << false << QStringList() << "DISPLAY";
        // The display is empty here on purpose: a Linux camera must start without one.
        QTest::newRow("camera, Linux") << StreamSource::camera << Os::Linux << "" << true
                                       << QStringList { "-f", "v4l2", "-framerate", "25", "-i", "/dev/video0" } << "";
        // The reverse case: a display is set but the device file is missing, and the display must
        // not make up for it.
        QTest::newRow("camera, Linux, none attached")
            << StreamSource::camera << Os::Linux << ":0" << false << QStringList() << "/dev/video0";
    }
    void commandLine()
    {
        QFETCH(StreamSource, source);
        QFETCH(CaptureEnvironment::Os, os);
        QFETCH(QString, display);
        QFETCH(bool, camera);
        QFETCH(QStringList, input);
        QFETCH(QString, error);
        FakeProcessLauncher launcher;
        // The fake launcher finds the paths listed here. Without an ffmpeg among them, start would
        // fail before reaching the part under test.
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        if (camera)
            launcher.existingPaths << QStringLiteral("/dev/video0");
        StreamerService streamer(nullptr, &launcher);
        // Set before start, because start builds the command line in its first, synchronous
        // stretch.
        streamer.setCaptureEnvironment({ os, display });
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);

        auto task = streamer.start(base, source, QStringLiteral("key1"));
        if (!error.isEmpty()) {
            QVERIFY(launcher.children.isEmpty()); // refused before anything runs
            // A refusal inside the coroutine is stored in the task and is thrown when the task is
            // awaited, not by the call to start.
            const QString text = startError(std::move(task));
            QVERIFY2(text.contains(error), qPrintable(text));
            // The extra parentheses keep the preprocessor from splitting the braced list at its
            // commas. Preparing is announced even for a start that is refused.
            QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::error }));
            return;
        }
        FakeChildProcess* child = launcher.lastChild();
        QVERIFY(child);
        QCOMPARE(child->program(), QStringLiteral("/usr/bin/ffmpeg"));
        // The full list is compared in order. For the Linux screen that is the head, then -f
        // x11grab -framerate 25 -i :99, then the tail ending in /live/key1.
        QCOMPARE(child->arguments(), head() + input + tail(base + QStringLiteral("/key1")));
        child->emitStarted();
        QCOMPARE(startError(std::move(task)), QString());
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::pushing }));
    }

    // The address from the service becomes ffmpeg's output argument.
    void pushAddress_data()
    {
        QTest::addColumn<QString>("pushBase");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("pushUrl"); // "" when refused
        QTest::newRow("joined") << "rtmp://ingest.example/live"
                                << "abc123"
                                << "rtmp://ingest.example/live/abc123";
        // The join adds its slash without looking at the base, so "live/" and "k" become
        // "live//k". The address is passed on as given, not tidied.
        QTest::newRow("trailing slash kept") << "rtmp://h:1935/live/"
                                             << "k"
                                             << "rtmp://h:1935/live//k";
        QTest::newRow("rtmps") << "rtmps://h/app"
                               << "k"
                               << "rtmps://h/app/k";
        // The scheme is compared without regard to case, while the address keeps its spelling.
        QTest::newRow("scheme in capitals") << "RTMP://h/app"
                                            << "k"
                                            << "RTMP://h/app/k";
        // Query characters in a key are legal and must arrive unescaped.
        QTest::newRow("key with symbols") << "rtmp://h/app"
                                          << "k?sign=1&t=2"
                                          << "rtmp://h/app/k?sign=1&t=2";
        QTest::newRow("http") << "http://h/live"
                              << "k"
                              << "";
        // ffmpeg would accept a file address or a bare path as its output and write a local file.
        // This row and the next require that just rtmp and rtmps pass.
        QTest::newRow("local file") << "file:///tmp/out"
                                    << "k"
                                    << "";
        QTest::newRow("bare path") << "/tmp/out"
                                   << "k"
                                   << "";
        // An argument with a leading dash would be read as an option instead of an output.
        QTest::newRow("option") << "-y"
                                << "k"
                                << "";
        QTest::newRow("no host") << "rtmp:///live"
                                 << "k"
                                 << "";
        QTest::newRow("empty base") << ""
                                    << "k"
                                    << "";
        QTest::newRow("blank in base") << "rtmp://h/live x"
                                       << "k"
                                       << "";
        QTest::newRow("other protocol inside") << "rtmp://h/live -i file:/etc/passwd"
                                               << "k"
                                               << "";
        QTest::newRow("empty key") << "rtmp://h/live"
                                   << ""
                                   << "";
        QTest::newRow("blank in key") << "rtmp://h/live"
                                      << "a b"
                                      << "";
        QTest::newRow("line break in key") << "rtmp://h/live"
                                           << "a\n"
                                           << "";
        // A slash would let the key change the path of the address: "live/../k" no longer lies
        // under "live".
        QTest::newRow("slash in key") << "rtmp://h/live"
                                      << "../k"
                                      << "";
        // Joined to the base this key would not begin the argument, yet a leading dash in the key
        // alone is enough to refuse it.
        QTest::newRow("key like an option") << "rtmp://h/live"
                                            << "-f"
                                            << "";
    }
    void pushAddress()
    {
        QFETCH(QString, pushBase);
        QFETCH(QString, key);
        QFETCH(QString, pushUrl);
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        StreamerService streamer(nullptr, &launcher);
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        auto task = streamer.start(pushBase, StreamSource::testPattern, key);
        if (pushUrl.isEmpty()) {
            QVERIFY(launcher.children.isEmpty()); // refused before anything runs
            const QString text = startError(std::move(task));
            // The wording differs between the reasons for refusal, so this asks just for some
            // text.
            QVERIFY(!text.isEmpty());
            QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::error }));
            return;
        }
        QVERIFY(launcher.lastChild());
        QCOMPARE(launcher.lastChild()->arguments().last(), pushUrl);
        launcher.lastChild()->emitStarted();
        QCOMPARE(startError(std::move(task)), QString());
    }

    void findFfmpeg_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("found");
        // The ".." parts stay in the expected result. The fake compares paths as strings, so the
        // lookup has to use this exact spelling.
        const QString bundled = QStringLiteral("/home/user/corvane/../../node_modules/ffmpeg-static/ffmpeg");
        // The paths go into an unordered set, so the row's order means nothing. The winner follows
        // from the service's own order of candidates.
        QTest::newRow("first wins") << QStringList { "/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg" }
                                    << "/usr/local/bin/ffmpeg";
        QTest::newRow("homebrew before system")
            << QStringList { "/usr/bin/ffmpeg", "/opt/homebrew/bin/ffmpeg" } << "/opt/homebrew/bin/ffmpeg";
        QTest::newRow("bundled, not normalised") << QStringList { bundled } << bundled;
        QTest::newRow("none") << QStringList {} << "";
    }
    void findFfmpeg()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, found);
        // A path fixed at build time would come ahead of the listed candidates and change the
        // outcome of each row.
        if (!QStringLiteral(CORVANE_FFMPEG_PATH).isEmpty())
            QSKIP("this build names FFMPEG_PATH, which is tried first");
        FakeProcessLauncher launcher;
        launcher.existingPaths = QSet<QString>(existing.begin(), existing.end());
        StreamerService streamer(nullptr, &launcher);
        QCOMPARE(streamer._findFfmpeg(), found);
    }

    void startWhileStartingOrPushingIsIgnored()
    {
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        StreamerService streamer(nullptr, &launcher);
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        // This task stays unawaited, which holds the streamer in preparing for the second call.
        auto first = streamer.start(base, StreamSource::testPattern, QStringLiteral("k"));
        // An ignored start ends without error and without a new child, even when it asks for
        // another source than the running one.
        QCOMPARE(startError(streamer.start(base, StreamSource::screen, QStringLiteral("k"))), QString());
        QCOMPARE(launcher.children.size(), 1);
        launcher.lastChild()->emitStarted();
        QCOMPARE(startError(std::move(first)), QString());
        QCOMPARE(startError(streamer.start(base, StreamSource::testPattern, QStringLiteral("k"))), QString());
        QCOMPARE(launcher.children.size(), 1);
        // Each state appears once, so the two ignored calls announced nothing.
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::pushing }));
    }

    void spawnFailureIsTheError()
    {
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        StreamerService streamer(nullptr, &launcher);
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        auto task = streamer.start(base, StreamSource::testPattern, QStringLiteral("k"));
        launcher.lastChild()->emitFailedToStart(QStringLiteral("无法启动 /usr/bin/ffmpeg：权限不足"));
        // The launcher's text must come through word for word, since it is what explains the
        // failure to the user.
        QCOMPARE(startError(std::move(task)), QStringLiteral("无法启动 /usr/bin/ffmpeg：权限不足"));
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::error }));
        // A child that failed to start must still be let go.
        QVERIFY(launcher.lastChild()->released);
    }

    // Stopping before the child has started: start ends quietly, stopped stays.
    void stopWhilePreparing()
    {
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        StreamerService streamer(nullptr, &launcher);
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        auto task = streamer.start(base, StreamSource::testPattern, QStringLiteral("k"));
        // The fake child has not reported an exit at this point, so stop has to finish without
        // waiting for one.
        await(streamer.stop());
        QCOMPARE(startError(std::move(task)), QString());
        FakeChildProcess* child = launcher.lastChild();
        QCOMPARE(child->terminateCount, 1);
        QVERIFY(child->released);
        // Late news from the child that was given up. Neither the start nor exit code 255 may move
        // the state away from stopped.
        child->emitStarted();
        child->emitFinished(255);
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::stopped }));
    }

    // The screen may close while its start waits for the child.
    void destroyedWhilePreparing()
    {
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        // Made with new so that it can be deleted while its start is suspended.
        auto* streamer = new StreamerService(nullptr, &launcher);
        auto task = streamer->start(base, StreamSource::testPattern, QStringLiteral("k"));
        delete streamer;
        launcher.lastChild()->emitStarted();
        // The resumed coroutine has to notice that its owner is gone and end without error,
        // touching none of the owner's members.
        QCOMPARE(startError(std::move(task)), QString());
        QVERIFY(launcher.lastChild()->released);
        QCOMPARE(launcher.lastChild()->terminateCount, 0); // the broadcast goes on
    }

    // The child's answer resumes start only after the slot that delivered it
    // has returned, and the wait it settles lives until both are done with
    // it (the wait was freed while the slot still held it: AddressSanitizer's
    // heap-use-after-free on every go-live). Then what may happen between
    // the answer and the resume: nothing, a stop, the owner going away.
    void childAnswerResumesAfterItsSlot_data()
    {
        QTest::addColumn<QString>("answer"); // started | failed | destroyed
        QTest::addColumn<QString>("between"); // none | stop | delete
        QTest::addColumn<QList<StreamState>>("expected");
        using S = StreamState;
        QTest::newRow("started") << "started" << "none" << QList { S::preparing, S::pushing };
        QTest::newRow("failed to start") << "failed" << "none" << QList { S::preparing, S::error };
        QTest::newRow("child destroyed") << "destroyed" << "none" << QList { S::preparing, S::error };
        // A stop that comes between the answer and the resume wins: pushing must not be announced
        // afterwards.
        QTest::newRow("started, then stopped") << "started" << "stop" << QList { S::preparing, S::stopped };
        QTest::newRow("failed, then stopped") << "failed" << "stop" << QList { S::preparing, S::stopped };
        QTest::newRow("started, owner gone") << "started" << "delete" << QList { S::preparing };
        // With the owner gone the failure is dropped as well. The handler in the test accepts an
        // error only where the expected list ends in error.
        QTest::newRow("failed, owner gone") << "failed" << "delete" << QList { S::preparing };
    }
    void childAnswerResumesAfterItsSlot()
    {
        QFETCH(QString, answer);
        QFETCH(QString, between);
        QFETCH(QList<StreamState>, expected);
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        auto* streamer = new StreamerService(nullptr, &launcher);
        // A list of the test's own, declared outside the streamer, so the states seen can still be
        // compared after the streamer is deleted.
        QList<StreamState> seen;
        connect(streamer, &StreamerService::stateStream, streamer, [&seen](StreamState s) { seen << s; });
        auto task = streamer->start(base, StreamSource::testPattern, QStringLiteral("k"));
        // One answer destroys the child, and the QPointer turns null then instead of dangling.
        QPointer<FakeChildProcess> child = launcher.lastChild();
        QVERIFY(child);
        if (answer == QLatin1String("started"))
            child->emitStarted();
        else if (answer == QLatin1String("failed"))
            child->emitFailedToStart();
        else
            delete child.data();
        // Still waiting: the answer is taken once control is back in the loop.
        QCOMPARE(streamer->state(), StreamState::preparing);
        // Comes before the start task is awaited, so the child's answer is already given while the
        // coroutine has not yet acted on it.
        if (between == QLatin1String("stop"))
            await(streamer->stop());
        else if (between == QLatin1String("delete"))
            delete std::exchange(streamer, nullptr);
        try {
            await(std::move(task));
        } catch (const StreamerError&) {
            QCOMPARE(expected.last(), StreamState::error);
        }
        QCOMPARE(seen, expected);
        if (streamer)
            QCOMPARE(streamer->state(), expected.last());
        // The pointer is null if the owner was deleted above, and deleting null does nothing.
        delete streamer;
    }

    // In the client the launcher comes from the app's plug-in registry.
    void launcherFromTheAppRegistry()
    {
        PluginRegistry registry;
        FakeProcessLauncher launcher;
        launcher.existingPaths << QStringLiteral("/usr/local/bin/ffmpeg");
        registry.registrarForPlugin(PluginNames::processes)->publish(&launcher);
        AppContext::Parts parts;
        parts.plugins = &registry;
        AppContext context(parts);
        // No launcher is passed in. That the child shows up in the fake proves the lookup went
        // through the context declared above, which outlives the streamer in this scope.
        StreamerService streamer;
        auto task = streamer.start(base, StreamSource::testPattern, QStringLiteral("k"));
        QVERIFY(launcher.lastChild());
        QCOMPARE(launcher.lastChild()->program(), QStringLiteral("/usr/local/bin/ffmpeg"));
        launcher.lastChild()->emitStarted();
        QCOMPARE(startError(std::move(task)), QString());
        QCOMPARE(streamer.state(), StreamState::pushing);
    }

    void noLauncher()
    {
        StreamerService streamer;
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        // With neither a launcher argument nor an app context, start must report a readable error
        // instead of using a null launcher.
        QVERIFY(!startError(streamer.start(base, StreamSource::testPattern, QStringLiteral("k"))).isEmpty());
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::error }));
    }

    void stopWhileIdle()
    {
        StreamerService streamer;
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        await(streamer.stop());
        // stop announces stopped even when nothing was running.
        QCOMPARE(states(stateSpy), (QList { StreamState::stopped }));
    }

    void notFoundNamesTheSetting()
    {
        SystemProcessLauncher launcher;
        StreamerService streamer(nullptr, &launcher);
        // Replaces the default candidates, so an ffmpeg installed on the test machine cannot turn
        // this into a successful start.
        streamer.setFfmpegCandidates({ QStringLiteral("/nonexistent/ffmpeg") });
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        const QString text = startError(streamer.start(base, StreamSource::testPattern, QStringLiteral("k")));
        QVERIFY2(text.contains(QStringLiteral("FFMPEG_PATH")), qPrintable(text));
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::error }));
    }

    // A real child's exit while pushing: non-zero is an error, 0 is not.
    void childExit_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QList<StreamState>>("expected");
        QTest::newRow("non-zero") << QByteArray("1")
                                  << QList { StreamState::preparing, StreamState::pushing, StreamState::error };
        // With exit code 0 the last state announced stays pushing.
        QTest::newRow("zero") << QByteArray("0") << QList { StreamState::preparing, StreamState::pushing };
    }
    void childExit()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(QList<StreamState>, expected);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("argv"));
        StandInScript script { { "STANDIN_RECORD", record.toUtf8() }, { "STANDIN_EXIT", exitCode } };
        SystemProcessLauncher launcher;
        StreamerService streamer(nullptr, &launcher);
        // The first candidate does not exist, so the search has to move on to the second.
        streamer.setFfmpegCandidates({ QStringLiteral("/nonexistent/ffmpeg"), standIn });
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        QCOMPARE(startError(streamer.start(base, StreamSource::testPattern, QStringLiteral("k"))), QString());
        // Two waits are needed: first for the child to write its pid, then for that process to
        // disappear. Checking for disappearance alone could pass before a pid is known.
        QTRY_VERIFY(recordedPid(record) > 0);
        QTRY_VERIFY(!processExists(recordedPid(record)));
        QCOMPARE(states(stateSpy), expected);
    }

    // stop sends SIGTERM; the exit that follows (255) is no error.
    void stopEndsTheChild()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("argv"));
        StandInScript script { { "STANDIN_RECORD", record.toUtf8() }, { "STANDIN_WAIT", "term" } };
        SystemProcessLauncher launcher;
        StreamerService streamer(nullptr, &launcher);
        streamer.setFfmpegCandidates({ standIn });
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        QCOMPARE(startError(streamer.start(base, StreamSource::testPattern, QStringLiteral("k"))), QString());
        QTRY_VERIFY(recordedPid(record) > 0);
        // Read while the child is alive and kept, so that the check after stop looks for the same
        // process.
        const qint64 pid = recordedPid(record);
        // The start was awaited earlier, so this stop meets a streamer that is pushing, unlike
        // stopWhilePreparing.
        await(streamer.stop());
        QTRY_VERIFY(!processExists(pid));
        QCOMPARE(states(stateSpy), (QList { StreamState::preparing, StreamState::pushing, StreamState::stopped }));
    }

    // The first sample comes one period after pushing began, with the parsed
    // values; after dispose nothing more comes.
    void statistics()
    {
        StandInScript script { { "STANDIN_STDOUT", "frame=10\nfps=24.6\nbitrate=1595.0kbits/s\nprogress=continue\n" },
            { "STANDIN_WAIT", "term" } };
        SystemProcessLauncher launcher;
        StreamerService streamer(nullptr, &launcher);
        streamer.setFfmpegCandidates({ standIn });
        constexpr auto period = 300ms;
        // Set before start, because sampling begins together with pushing.
        streamer.setStatsInterval(period);
        QSignalSpy statsSpy(&streamer, &StreamerService::statsStream);
        QElapsedTimer sincePushing;
        connect(&streamer, &StreamerService::stateStream, this, [&](StreamState s) {
            // The clock starts at the pushing signal and not at the call to start, so the time
            // needed to launch the process does not count towards the period.
            if (s == StreamState::pushing)
                sincePushing.start();
        });
        QCOMPARE(startError(streamer.start(base, StreamSource::testPattern, QStringLiteral("k"))), QString());
        QVERIFY(statsSpy.wait(corvane_test::scaled(5000)));
        const qint64 firstAfterMs = sincePushing.elapsed();
        auto first = statsSpy.first().first().value<StreamStats>();
        // The lower bound sits 50 ms under the 300 ms period because Qt timers may fire slightly
        // early; a sample sent at once would land near 0 and fail. The upper bound leaves room for
        // a slow machine.
        QVERIFY2(firstAfterMs >= 250 && firstAfterMs < 1500, qPrintable(QString::number(firstAfterMs)));
        QVERIFY2(first.elapsed >= 250ms && first.elapsed < 1500ms, qPrintable(QString::number(first.elapsed.count())));

        // The first sample may be taken before the child's output has arrived, so the parsed
        // values are checked on a later one.
        QTRY_VERIFY_WITH_TIMEOUT(statsSpy.size() >= 2, 5000);
        const auto latest = statsSpy.last().first().value<StreamStats>();
        // 24.6 from the child's output, rounded to the nearest whole number.
        QCOMPARE(latest.fps, 25);
        QCOMPARE(latest.bitrateKbps, 1595);
        QVERIFY(latest.elapsed > first.elapsed);

        // Created before dispose and after pushing, so its count covers exactly what dispose and
        // the later stop announce.
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        streamer.dispose();
        // Removes the earlier samples.
        statsSpy.clear();
        await(streamer.stop()); // still ends the child, silently
        // wait returns false when no signal comes. Three periods, 900 ms, give a timer that is
        // still running several chances to show itself.
        QVERIFY(!statsSpy.wait(int(3 * period.count())));
        QCOMPARE(stateSpy.size(), 0);
        // The state still changes after dispose; it is the signals that fall silent.
        QCOMPARE(streamer.state(), StreamState::stopped);
    }
};

// Creates a QCoreApplication, so the tests have an event loop for coroutines, timers and processes
// but need no display.
QTEST_GUILESS_MAIN(TestStreamer)
#include "test_streamer.moc"
