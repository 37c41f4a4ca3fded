// The broadcaster with the real ffmpeg: the test picture pushed to a local
// nginx-rtmp ingest, and a push to a port where nobody listens.
#include "app_fixture.h"
#include "process_plugin.h"
#include "process_probe.h"
#include "rtmp_ingest.h"
#include "streamer_service.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// The same constant feeds the skip check and the candidate list, so the binary that was checked is
// the binary that runs.
const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");

// Falls back to default stats before the first emission, so a polling condition can call it at any
// moment; last() on an empty spy would be an invalid access.
StreamStats lastStats(const QSignalSpy& spy)
{
    return spy.isEmpty() ? StreamStats {} : spy.last().first().value<StreamStats>();
}
} // namespace

class TestStreamerFfmpeg : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // QSKIP in init() skips the test function about to run, so a machine without ffmpeg
        // reports skips rather than failures.
        if (!QFileInfo::exists(ffmpeg))
            QSKIP("ffmpeg is not installed at /usr/bin/ffmpeg");
    }

    void pushesTheTestPicture()
    {
        if (const QString why = RtmpIngest::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Declared before the streamer, so it is destroyed after it and the push has a receiver
        // for the streamer's whole life.
        RtmpIngest ingest;
        QVERIFY2(ingest.isRunning(), qPrintable(ingest.errorString()));

        SystemProcessLauncher launcher;
        StreamerService streamer(nullptr, &launcher);
        streamer.setFfmpegCandidates({ ffmpeg });
        streamer.setStatsInterval(1s);
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        QSignalSpy statsSpy(&streamer, &StreamerService::statsStream);
        await(streamer.start(ingest.rtmpBase(), StreamSource::testPattern, QStringLiteral("test-key")));
        QCOMPARE(streamer.state(), StreamState::pushing);
        QCOMPARE(childProcesses("ffmpeg").size(), 1);

        // Real time (about 25 fps, not ten times that) at a real bitrate.
        QTRY_VERIFY_WITH_TIMEOUT(lastStats(statsSpy).fps > 0 && lastStats(statsSpy).bitrateKbps > 0, 10000);
        // One copied sample serves the log line and the range check, so both speak of the same
        // moment.
        const StreamStats sample = lastStats(statsSpy);
        // The count is divided by 1000 to print milliseconds, which fits an elapsed value counted
        // in microseconds.
        qInfo("sample: %d fps, %d kbps after %lld ms", sample.fps, sample.bitrateKbps,
            qint64(sample.elapsed.count() / 1000));
        QVERIFY2(sample.fps >= 20 && sample.fps <= 30, qPrintable(QString::number(sample.fps)));
        QCOMPARE(streamer.state(), StreamState::pushing);

        // Started before stop(), so the logged figure covers the awaited stop plus the wait until
        // the child process is gone.
        QElapsedTimer clock;
        clock.start();
        await(streamer.stop());
        QTRY_VERIFY(childProcesses("ffmpeg").isEmpty());
        qInfo("ffmpeg gone %lld ms after stop", clock.elapsed());
        QCOMPARE(streamer.state(), StreamState::stopped);
        // The getter and the last emitted signal must agree, since a listener to the stream sees
        // only the signal.
        QCOMPARE(stateSpy.last().first().value<StreamState>(), StreamState::stopped);
    }

    void closedPortIsAnError()
    {
        int port = 0;
        {
            // Port 0 lets the system choose a free port. The inner scope closes the probe before
            // the push starts, so the number is known but nothing of the test listens on it any
            // more.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        SystemProcessLauncher launcher;
        StreamerService streamer(nullptr, &launcher);
        streamer.setFfmpegCandidates({ ffmpeg });
        QSignalSpy stateSpy(&streamer, &StreamerService::stateStream);
        await(streamer.start(
            QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port), StreamSource::testPattern, QStringLiteral("k")));
        // Polled for up to 10 s, because ffmpeg must first start and then fail to connect before
        // the service can report the error.
        QTRY_COMPARE_WITH_TIMEOUT(streamer.state(), StreamState::error, 10000);
        QTRY_VERIFY(childProcesses("ffmpeg").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStreamerFfmpeg)
#include "test_streamer_ffmpeg.moc"
