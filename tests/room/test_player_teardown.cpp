// Closing rooms over and over on a live HLS stream with the real player: the
// UI thread never waits for the stream's teardown, and nothing crashes on
// GStreamer's threads meanwhile. CORVANE_TEARDOWN_CYCLES sets the number of
// rooms (a measurement run uses 1000).
#include "app_fixture.h"
#include "live_room.h"
#include "media_player_plugin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

class TestPlayerTeardown : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void closingNeverWaitsForTheStream()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        QProcess make;
        make.setWorkingDirectory(dir.path());
        make.start(ffmpeg,
            { "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                "sine=frequency=440", "-t", "8", "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "index.m3u8" });
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);

        AppFixture f;
        registerMediaPlayerLibsPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &f.owner);
        registerMediaPlayerVideoPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerVideo), &f.owner);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray body = file.readAll();
            const bool playlist = name.endsWith(".m3u8");
            if (playlist) // a playlist without an end is a live one
                body.replace("#EXT-X-ENDLIST\n", "");
            f.service.on("GET", "/hls/" + name,
                FakeReply::raw(200, body, playlist ? "application/vnd.apple.mpegurl" : "video/mp2t"));
        }
        const Room room = Room::fromJson(
            Json { { "id", "r1" }, { "title", "t" }, { "playUrlHls", ss(f.service.baseUrl() + "/hls/index.m3u8") } });

        const int cycles = qEnvironmentVariableIsSet("CORVANE_TEARDOWN_CYCLES")
            ? qEnvironmentVariableIntValue("CORVANE_TEARDOWN_CYCLES")
            : 60;
        QList<double> closeMs;
        QList<double> openMs;
        for (int i = 0; i < cycles; ++i) {
            auto screen = std::make_unique<LiveRoomScreen>();
            QElapsedTimer clock;
            clock.start();
            screen->open(room);
            openMs << double(clock.nsecsElapsed()) / 1e6;
            MediaPlayer* player = screen->player();
            QVERIFY(player);
            // Two closes in three come while pictures flow, one while the
            // stream is still connecting.
            if (i % 3 != 2)
                QTRY_VERIFY_WITH_TIMEOUT(player->hasVideoFrame(), 15000);
            clock.restart();
            screen->close();
            closeMs << double(clock.nsecsElapsed()) / 1e6;
            screen.reset();
        }
        std::sort(closeMs.begin(), closeMs.end());
        std::sort(openMs.begin(), openMs.end());
        auto at = [](const QList<double>& sorted, double q) {
            return sorted[std::min<qsizetype>(sorted.size() - 1, qsizetype(q * double(sorted.size())))];
        };
        qInfo("%d rooms: close() on the UI thread median %.2f ms, p99 %.2f ms, worst %.2f ms; open() median %.2f "
              "ms, p99 %.2f ms, worst %.2f ms",
            cycles, at(closeMs, 0.5), at(closeMs, 0.99), closeMs.last(), at(openMs, 0.5), at(openMs, 0.99),
            openMs.last());
        // A slow build (the sanitizer's) stretches every step, a blocking
        // teardown (hundreds of milliseconds) stays far above even then.
        const int scale = corvane_test::timeScale();
        QVERIFY2(at(closeMs, 0.99) < 20 * scale, qPrintable(QString::number(at(closeMs, 0.99))));
        // Room for a scheduler hiccup on a busy machine, far below a blocking teardown.
        QVERIFY2(closeMs.last() < 100 * scale, qPrintable(QString::number(closeMs.last())));
        // Every stream is let go of in the end.
        QVERIFY(GstMediaPlayer::waitForTeardowns(corvane_test::scaled(30000)));
    }
};

QTEST_MAIN(TestPlayerTeardown)
#include "test_player_teardown.moc"
