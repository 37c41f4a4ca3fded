// Going live end to end on this machine: a viewer account becomes a host,
// verifies its real name (approved at once by the demo setting), creates its
// room and goes live with the real ffmpeg through the real nginx-rtmp ingest
// and the local service; another account finds the room live in the feed and
// its HLS carries the broadcast's picture; ending the broadcast leaves no
// ffmpeg behind and the room offline.
#include "app_fixture.h"
#include "config.h"
#include "local_service_process.h"
#include "media_player_plugin.h"
#include "plugin_registry.h"
#include "process_plugin.h"
#include "real_name.h"
#include "rtmp_ingest.h"
#include "stream_setup.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The HLS playlist as the viewer's player would fetch it, or "" while none.
QString fetchText(const QString& url)
{
    static QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(corvane_test::scaled(5000));
    const QString text = reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
    reply->deleteLater();
    return text;
}

int segmentsIn(const QString& playlist)
{
    return int(playlist.count(QStringLiteral("#EXTINF")));
}

int mediaSequence(const QString& playlist)
{
    static const QRegularExpression sequence(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:(\\d+)"));
    const auto match = sequence.match(playlist);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Processes whose command line names the text (the stream key).
int processesNaming(const QString& text)
{
    int found = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            ++found;
    }
    return found;
}

} // namespace

class TestGoLiveE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<RtmpIngest> ingest;
    LocalServiceProcess service;

private slots:
    void initTestCase()
    {
        if (const QString why = RtmpIngest::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no local ingest: ") + why));
        if (!QFile::exists(QStringLiteral("/usr/bin/ffmpeg")))
            QSKIP("ffmpeg is not installed at /usr/bin/ffmpeg");
        // The ingest asks the service about every push, so the service's
        // port is chosen first.
        const int port = freePort();
        ingest = std::make_unique<RtmpIngest>(
            RtmpIngest::Options { QStringLiteral("http://127.0.0.1:%1/ingest/on-publish").arg(port), /*hls=*/true });
        QVERIFY2(ingest->isRunning(), qPrintable(ingest->errorString()));
        QVERIFY2(
            service.start(QStringLiteral(CORVANE_LOCAL_BIN),
                { QStringLiteral("--port"), QString::number(port), QStringLiteral("--rtmp-base"), ingest->rtmpBase(),
                    QStringLiteral("--hls-dir"), ingest->hlsDir(), QStringLiteral("--real-name-auto-approve") }),
            qPrintable(service.output()));
        QCOMPARE(service.base(), QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

    void cleanupTestCase()
    {
        service.stop();
        ingest.reset();
    }

    void aNewHostGoesLiveAndAViewerSeesIt()
    {
        AppFixture f;
        AppConfig::setApiBase(service.base());
        registerProcessPlugin(f.registry.registrarForPlugin(PluginNames::processes), &f.owner);
        AuthState* auth = f.auth();
        QTRY_VERIFY(!auth->loading());
        QVERIFY(await(auth->login(QStringLiteral("naicha"), QStringLiteral("Velmora@2026"))));

        // 成为主播.
        StreamSetupScreen console;
        await(console._loadMyRoom());
        QVERIFY(!console.isStreamer());
        await(console._upgrade());
        QVERIFY2(console.isStreamer(), qPrintable(f.noticeTexts.join(QLatin1Char('\n'))));
        QCOMPARE(console.actionLabel(), QStringLiteral("先完成实名认证"));

        // 实名认证: approved at once in this setting; only masks come back.
        {
            RealNameScreen realName;
            await(realName._load());
            QCOMPARE(realName.statusKey(), QStringLiteral("unverified"));
            QVERIFY(realName.autoApprove());
            realName.setRealName(QStringLiteral("周晓雨"));
            realName.setIdNumber(QStringLiteral("11010519900307123x"));
            await(realName._submit());
            QCOMPARE(f.noticeTexts.last(), QStringLiteral("实名认证已通过，现在可以开播"));
            QCOMPARE(realName.statusKey(), QStringLiteral("verified"));
            QVERIFY(!realName.maskLine().contains(QStringLiteral("晓雨")));
            QVERIFY(!realName.maskLine().contains(QStringLiteral("19900307")));
        }
        QTRY_VERIFY(console.realNameVerified());

        // Its room, then 一键开播 with the generated picture.
        console.setTitle(QStringLiteral("奶茶的第一次直播"));
        console.setCategory(QStringLiteral("聊天"));
        await(console._createOrUpdate());
        QVERIFY2(console.hasRoom(), qPrintable(f.noticeTexts.join(QLatin1Char('\n'))));
        const QString roomId = console.room()->id;
        QCOMPARE(console.source(), StreamSource::testPattern);
        QSignalSpy stats(&console, &StreamSetupScreen::statsChanged);
        await(console._startLive());
        QCOMPARE(f.noticeTexts.last(), QStringLiteral("推流已启动，去首页看看你的直播间吧"));
        QVERIFY(console.pushing());
        QVERIFY(console.live());
        const QString key = console.streamKeyText();
        QVERIFY(console.pushAddressText().startsWith(ingest->rtmpBase()));
        QCOMPARE(processesNaming(key), 1);

        // The tiles: about 25 fps and a real bitrate, after the first sample.
        QTRY_VERIFY_WITH_TIMEOUT(console.stats().fps >= 20 && console.stats().bitrateKbps > 0, 15000);
        QVERIFY2(console.stats().fps <= 30, qPrintable(console.fpsText()));
        QVERIFY(console.stats().elapsed >= std::chrono::seconds(1));

        // Another account finds it live in the feed, with a play address.
        ApiClient viewer;
        await(auth::login(viewer, QStringLiteral("viewer"), QStringLiteral("Velmora@2026")));
        const Json feed = await(viewer.get(QStringLiteral("/api/v1/rooms"), Json { { "limit", 50 } }, false));
        Json listed;
        for (const Json& room : feed.value("items", Json::array()))
            if (jsonTextForm(room.value("id", Json())) == roomId)
                listed = room;
        QVERIFY2(listed.is_object(), "the new room is not in the feed");
        QCOMPARE(QString::fromStdString(listed.value("status", "")), QStringLiteral("live"));
        QVERIFY(!listed.contains("streamKey"));
        const QString hls = QString::fromStdString(listed.value("playUrlHls", ""));
        QVERIFY2(hls.endsWith(QStringLiteral(".m3u8")), qPrintable(hls));
        QVERIFY(!hls.contains(key));

        // The playlist appears and grows while the broadcast runs.
        QString playlist;
        QTRY_VERIFY2_WITH_TIMEOUT(segmentsIn(playlist = fetchText(hls)) >= 1,
            qPrintable(QStringLiteral("no HLS at %1 (%2); the ingest wrote: %3")
                           .arg(hls, playlist, QDir(ingest->hlsDir()).entryList(QDir::Files).join(QLatin1Char(' ')))),
            40000);
        const int firstSequence = mediaSequence(playlist);
        const int firstSegments = segmentsIn(playlist);
        QTRY_VERIFY_WITH_TIMEOUT((playlist = fetchText(hls),
                                     segmentsIn(playlist) > firstSegments || mediaSequence(playlist) > firstSequence),
            40000);

        // The viewer's player decodes the broadcast's own picture.
        {
            GstMediaPlayer player;
            QVideoSink sink;
            QImage picture;
            QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&picture](const QVideoFrame& frame) {
                if (frame.isValid() && picture.isNull())
                    picture = frame.toImage();
            });
            player.setVideoOutput(&sink);
            player.open(hls);
            QTRY_VERIFY_WITH_TIMEOUT(!picture.isNull(), 30000);
            QCOMPARE(picture.size(), QSize(1280, 720));
            // The test picture is colourful, not a flat frame.
            QSet<QRgb> colours;
            for (int x = 20; x < picture.width(); x += 97)
                colours.insert(picture.pixel(x, picture.height() / 3) & 0xF0F0F0);
            QVERIFY2(colours.size() >= 4, "the decoded picture is flat");
            player.release();
        }

        // 结束直播并停止推流: no ffmpeg left, the room is offline.
        console.act();
        QVERIFY(f.waitForNotice(QStringLiteral("已结束直播")));
        QCOMPARE(console.statusText(), QStringLiteral("已停止"));
        QVERIFY(!console.live());
        QTRY_COMPARE_WITH_TIMEOUT(processesNaming(key), 0, 5000);
        const Json after = await(viewer.get(QStringLiteral("/api/v1/rooms/") + roomId, Json::object(), false));
        QCOMPARE(QString::fromStdString(after.value("status", "")), QStringLiteral("offline"));
    }
};

QTEST_MAIN(TestGoLiveE2e)
#include "test_golive_e2e.moc"
