// The media player, system volume and keep-awake plug-ins on this machine:
// real streams made with ffmpeg, a private D-Bus with a stand-in screen
// saver, and a stand-in mixer client.
#include "app_fixture.h"
#include "fake_media.h"
#include "keep_awake_plugin.h"
#include "live_flv_source.h"
#include "live_room.h"
#include "media_player_plugin.h"
#include "system_volume_plugin.h"
#include "video_view_controller.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

// The desktop's screen saver, as far as inhibiting goes.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The calls in order, with their arguments as text. Its size shows how often the client really
    // asked.
    QStringList calls;
    // Raised before it is returned, so the first inhibition gets cookie 42 and the second 43.
    uint next = 41;
public slots:
    // Q_SCRIPTABLE puts the slot on the bus, since the object is registered with
    // ExportScriptableSlots. The client must hand the returned cookie back to UnInhibit.
    Q_SCRIPTABLE uint Inhibit(const QString& app, const QString& reason)
    {
        calls << QStringLiteral("Inhibit %1 %2").arg(app, reason);
        return ++next;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

namespace {

// At file scope because a Qt message handler is a plain function pointer and cannot carry state of
// its own.
QStringList mediaWarnings;

// Keeps warnings and worse that come from the Qt multimedia categories or mention connect. While
// installed it takes the place of the usual output, so other messages are dropped.
void collectMediaWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (type != QtDebugMsg && type != QtInfoMsg
        && (category.startsWith(QLatin1String("qt.multimedia")) || message.contains(QLatin1String("connect"))))
        mediaWarnings << category + QStringLiteral(": ") + message;
}

QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Waits for the first picture; the time it took is printed.
bool reachesFrame(GstMediaPlayer& player, QVideoSink& sink, const QString& what)
{
    QElapsedTimer clock;
    clock.start();
    QVideoFrame seen;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&seen](const QVideoFrame& f) {
        if (f.isValid() && !seen.isValid())
            seen = f;
    });
    // Callers open the player just before this and must not run the event loop in between, or
    // started could be emitted before the spy listens.
    QSignalSpy started(&player, &MediaPlayer::started);
    if (started.isEmpty() && !started.wait(corvane_test::scaled(15000)))
        return false;
    qInfo("%s: first picture after %lld ms, %dx%d", qPrintable(what), clock.elapsed(), seen.width(), seen.height());
    // The picture size must match the 320 by 240 given to ffmpeg in initTestCase. The live source
    // has to send the same size to pass.
    return player.hasVideoFrame() && player.playing() && seen.isValid() && seen.width() == 320 && seen.height() == 240;
}

} // namespace

class TestPlayerPlugins : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Set by initTestCase. If ffmpeg is missing, that function skips and Qt Test runs none of the
    // tests, so they use this without a null check.
    FakeService* hls = nullptr;

private slots:
    void initTestCase()
    {
        PluginRegistry registry;
        QObject owner;
        // Qt reads QT_MEDIA_BACKEND when it loads its multimedia backend, so this has to run
        // before a test makes a player or a video sink.
        registerMediaPlayerLibsPlugin(registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &owner);
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
        QVERIFY(registry.registrarForPlugin(PluginNames::mediaPlayerLibs)->facilities().isEmpty());
        if (ffmpeg().isEmpty())
            QSKIP("ffmpeg is not installed");

        // A short HLS stream served over HTTP.
        QProcess make;
        make.setWorkingDirectory(dir.path());
        // Four seconds at 25 frames a second, with a key frame every 25 frames. HLS segments are
        // cut at key frames, so this spacing is what allows pieces of one second. List size 0
        // keeps every segment in the playlist instead of the last few.
        make.start(ffmpeg(),
            { "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "4", "-c:v", "libx264",
                "-g", "25", "-pix_fmt", "yuv420p", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                "index.m3u8" });
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        hls = new FakeService(this);
        // The playlist names its segments relative to itself, so all files are served under /hls/
        // with their names unchanged.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            hls->on("GET", "/hls/" + name,
                FakeReply::raw(
                    200, file.readAll(), name.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t"));
        }
    }

    // Registering the plug-ins brings GStreamer up no more (the first frame
    // of the window does not wait for it); a player opened before it is up
    // waits without blocking, then plays.
    void aPlayerOpenedBeforeGStreamerIsUpPlaysOnceItIs()
    {
        // Qt Test runs slots in the order they are declared. This one needs a process in which
        // GStreamer is not up yet, so it has to stay ahead of the tests that play.
        GstMediaPlayerFactory factory;
        QVERIFY(!factory.isReady());
        GstMediaPlayer player;
        QVideoSink sink;
        player.setVideoOutput(&sink);
        player.open(hls->baseUrl() + "/hls/index.m3u8");
        QVERIFY(!player.hasPipeline());
        // Playing reports what was asked for, so it is true before there is a pipeline.
        QVERIFY(player.playing());
        QSignalSpy ready(&factory, &MediaPlayerFactory::ready);
        // The player was not made by this factory, yet preparing the factory sets it going, so
        // readiness is shared beyond the factory object.
        factory.prepare();
        QVERIFY(reachesFrame(player, sink, QStringLiteral("HLS opened before GStreamer was up")));
        QTRY_COMPARE(ready.size(), 1);
        QVERIFY(factory.isReady());
        player.release();
    }

    void hlsReachesAPicture()
    {
        GstMediaPlayer player;
        QVideoSink sink;
        player.setVideoOutput(&sink);
        QSignalSpy failed(&player, &MediaPlayer::openFailed);
        player.open(hls->baseUrl() + "/hls/index.m3u8");
        QVERIFY(reachesFrame(player, sink, QStringLiteral("HLS")));
        QVERIFY(failed.isEmpty());
        player.pause();
        QTRY_VERIFY(!player.playing());
        player.release();
        QVERIFY(!player.playing());
    }

    void liveFlvReachesAPicture()
    {
        LiveFlvSource source;
        QVERIFY(source.available());
        GstMediaPlayer player;
        QVideoSink sink;
        player.setVideoOutput(&sink);
        player.open(source.url());
        QVERIFY(reachesFrame(player, sink, QStringLiteral("live HTTP-FLV")));
        // One viewer means the player holds a single connection to the source.
        QCOMPARE(source.viewers(), 1);
        // Released: the connection to the source ends.
        player.release();
        QTRY_COMPARE(source.viewers(), 0);
    }

    // The room opens the stream before its view exists: a view attached
    // mid-play must keep getting moving pictures, not one frozen frame.
    void viewAttachedDuringPlaybackKeepsMoving()
    {
        LiveFlvSource source;
        QVERIFY(source.available());
        GstMediaPlayer player;
        // No output is set yet, so started has to come without a view.
        QSignalSpy started(&player, &MediaPlayer::started);
        player.open(source.url());
        QVERIFY(started.wait(corvane_test::scaled(15000)));

        QVideoSink view;
        int frames = 0;
        QObject::connect(&view, &QVideoSink::videoFrameChanged, &view, [&frames](const QVideoFrame& f) {
            if (f.isValid())
                ++frames;
        });
        player.setVideoOutput(&view);
        QVERIFY(view.videoFrame().isValid()); // the picture so far, at once
        QTRY_VERIFY_WITH_TIMEOUT(frames >= 10, 10000);

        player.setVideoOutput(nullptr);
        const int atDetach = frames;
        // The player counts its pictures with or without a view. Ten more show that it still
        // plays, and give the old view time to receive one if it were still attached.
        const qint64 delivered = player.framesDelivered();
        QTRY_VERIFY(player.framesDelivered() >= delivered + 10); // still playing
        QCOMPARE(frames, atDetach);
        player.release();
    }

    void failedOpenIsReported()
    {
        GstMediaPlayer player;
        QSignalSpy failed(&player, &MediaPlayer::openFailed);
        QSignalSpy started(&player, &MediaPlayer::started);
        // The service has no answer scripted for this path, so the open fails. It must be reported
        // once, not once for every error inside the media stack.
        player.open(hls->baseUrl() + "/hls/missing.flv");
        QVERIFY(failed.wait(corvane_test::scaled(15000)));
        QCOMPARE(failed.size(), 1);
        QVERIFY(started.isEmpty());
        player.release();
    }

    // A room without a play address gets its player, but nothing of the
    // media stack may even try to connect anywhere.
    void roomWithoutStreamConnectsNowhere()
    {
        AppFixture f;
        // The real plug-ins are registered here instead of the scripted player, so the screen gets
        // a GstMediaPlayer, as the cast below checks.
        registerMediaPlayerLibsPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &f.owner);
        registerMediaPlayerVideoPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerVideo), &f.owner);
        f.service.setJson("GET", "/api/v1/rooms/r2/rank", Json::array({ { { "rank", 1 }, { "userId", "u1" } } }));
        mediaWarnings.clear();
        // The previous handler is put back after the inner block, so messages from closing and
        // destroying the screen are collected too.
        const QtMessageHandler previous = qInstallMessageHandler(collectMediaWarnings);
        {
            LiveRoomScreen screen;
            screen.open(Room::fromJson(Json { { "id", "r2" }, { "title", "t" } }));
            QVERIFY(screen.player());
            QTRY_COMPARE(screen.rankCount(), 1);
            QTest::qWait(300); // a backend reports its failed connection a moment later
            auto* player = qobject_cast<GstMediaPlayer*>(screen.player());
            QVERIFY(player && !player->hasPipeline());
            QVERIFY(!player->playing());
            screen.close();
        }
        qInstallMessageHandler(previous);
        QVERIFY2(mediaWarnings.isEmpty(), qPrintable(mediaWarnings.join('\n')));
    }

    void releaseBeforeAnythingIsHarmless()
    {
        auto player = std::make_unique<GstMediaPlayer>();
        QSignalSpy failed(player.get(), &MediaPlayer::openFailed);
        player->open(hls->baseUrl() + "/hls/index.m3u8");
        // Released before the event loop has run, so the first open is cut off while starting.
        // Release is final, and neither open may lead to openFailed.
        player->release();
        player->open(hls->baseUrl() + "/hls/index.m3u8"); // ignored once released
        QTest::qWait(200);
        QVERIFY(failed.isEmpty());
        player.reset();
    }

    void keepAwakeThroughTheScreenSaver()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QProcess bus;
        // With --nofork the daemon stays this child process, so kill ends it. With
        // --print-address=1 it writes its address to standard output, where the first line is
        // read.
        bus.start(daemon, { "--session", "--nofork", "--print-address=1" });
        QVERIFY(bus.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        {
            QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
            // Two named connections stand for two programs on one bus. This thread serves both, so
            // a call that blocked for its answer would keep the saver from giving it. The client
            // has to call asynchronously.
            QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("client"));
            QVERIFY(desktop.isConnected() && client.isConnected());

            // No screen saver on the bus: holding does nothing, and nothing breaks.
            {
                ScreenSaverKeepAwake keep(client);
                QObject holder;
                keep.hold(&holder, true);
                // isHeld says that a holder wants the display on, isInhibited that the desktop has
                // agreed. With nobody to answer, the first is true and the second stays false.
                QVERIFY(keep.isHeld());
                QTest::qWait(200);
                QVERIFY(!keep.isInhibited());
            }

            FakeScreenSaver saver;
            // The object is registered before the service name, so a client that sees the name
            // also finds the object.
            QVERIFY(desktop.registerObject(
                QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportScriptableSlots));
            QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

            ScreenSaverKeepAwake keep(client);
            QSignalSpy changed(&keep, &ScreenSaverKeepAwake::inhibitionChanged);
            auto first = std::make_unique<QObject>();
            QObject second;
            keep.hold(first.get(), true);
            keep.hold(&second, true);
            QTRY_VERIFY(keep.isInhibited());
            QCOMPARE(saver.calls.size(), 1); // one inhibition for any number of holders
            QVERIFY(saver.calls[0].startsWith("Inhibit "));
            // The first holder remains, so this ends nothing yet. The inhibition ends with the
            // last holder, here by its destruction.
            keep.hold(&second, false);
            first.reset(); // a holder that goes away lets go
            QTRY_VERIFY(!keep.isInhibited());
            QTRY_COMPARE(saver.calls.size(), 2);
            QCOMPARE(saver.calls[1], QStringLiteral("UnInhibit 42"));

            // A hold that ends while the desktop is still answering.
            QObject quick;
            // Both calls come before the answer, so the cookie is not known at the time of the
            // release. The client has to wait for 43 and then give it back, or the display would
            // stay awake with no holder.
            keep.hold(&quick, true);
            keep.hold(&quick, false);
            QTRY_COMPARE(saver.calls.size(), 4);
            QCOMPARE(saver.calls[3], QStringLiteral("UnInhibit 43"));
            QVERIFY(!keep.isInhibited());
        }
        // Qt keeps a named connection until it is disconnected by name. The block above ends
        // first, so its own handles to them are gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        bus.kill();
        bus.waitForFinished();
    }

    void systemVolumeThroughTheMixerClient()
    {
        // A stand-in of pactl: logs its arguments, answers like the real one.
        const QString log = dir.filePath("pactl.log");
        const QString script = dir.filePath("pactl");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each call is logged as one line of arguments. The answers, 50% and muted, are the state
        // the mixer must read at the start. Set commands match no case, so they are just logged.
        f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n"
                               "case \"$1\" in\n"
                               "get-sink-volume) echo 'Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: "
                               "32768 /  50% / -18.06 dB';;\n"
                               "get-sink-mute) echo 'Mute: yes';;\n"
                               "esac\n")
                    .arg(log)
                    .toUtf8());
        // Closed before it is run, because Linux does not execute a file that is still open for
        // writing.
        f.close();
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        PulseSystemVolume mixer(script);
        QTRY_VERIFY(mixer.available());
        QTRY_VERIFY(mixer.muted());
        QCOMPARE(mixer.volume(), 0.5);
        // A drag: only the last of the waiting levels is sent.
        mixer.setVolume(0.6);
        // The client is still busy with 60% when these arrive. 70% waits, then 80% takes its
        // place, so the log gets 80% but not 70%.
        mixer.setVolume(0.7);
        mixer.setVolume(0.8);
        mixer.setMuted(false);
        // The new level is reported at once, without waiting for the client.
        QCOMPARE(mixer.volume(), 0.8);
        // Unmuting was asked for last, so once it is in the log the volume calls are there too.
        QTRY_VERIFY([&] {
            QFile l(log);
            return l.open(QIODevice::ReadOnly) && l.readAll().contains("set-sink-mute @DEFAULT_SINK@ 0");
        }());
        QFile l(log);
        QVERIFY(l.open(QIODevice::ReadOnly));
        const QStringList calls = QString::fromUtf8(l.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(calls.contains("set-sink-volume @DEFAULT_SINK@ 80%"));
        QVERIFY(!calls.contains("set-sink-volume @DEFAULT_SINK@ 70%"));

        PulseSystemVolume none(dir.filePath("no-such-pactl"));
        QTest::qWait(200);
        QVERIFY(!none.available());

        QCOMPARE(PulseSystemVolume::parseVolume("Volume: mono: 65536 / 100% / 0.00 dB"), std::optional<double>(1.0));
        // Text without a level gives no value, not 0, which could be taken for silence.
        QCOMPARE(PulseSystemVolume::parseVolume("Connection failure"), std::nullopt);
        QCOMPARE(PulseSystemVolume::parseMute("Mute: no"), std::optional<bool>(false));
    }

    void videoControlsRouteVolumeAndHoldTheDisplay()
    {
        AppFixture f;
        auto* keep = new FakeKeepAwake(&f.owner);
        f.registry.registrarForPlugin(PluginNames::keepAwake)->publish(keep);
        FakeMediaPlayer player;
        {
            // In an inner block, so that the controller is destroyed while the player is still
            // playing.
            VideoViewController controls;
            controls.setPlayer(&player);
            QVERIFY(!controls.systemVolume());
            // No system volume is published in this fixture, so the controls change the player's
            // own volume and mute.
            controls.setVolume(0.3);
            QCOMPARE(player.volume(), 0.3);
            controls.toggleMute();
            QVERIFY(player.muted());
            // Having a player is not enough: the display is held while it plays, so opening starts
            // the hold, pausing ends it and resuming starts it again.
            QVERIFY(!keep->isHeld());
            player.open(QStringLiteral("http://x/live.flv"));
            QVERIFY(keep->isHeld());
            controls.togglePlay();
            QVERIFY(!player.playing());
            QVERIFY(!keep->isHeld());
            controls.togglePlay();
            QVERIFY(keep->isHeld());
        }
        // A view that goes away lets the display sleep again.
        QVERIFY(!keep->isHeld());
    }
};

QTEST_MAIN(TestPlayerPlugins)
#include "test_player_plugins.moc"
