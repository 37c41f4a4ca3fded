// 连麦 end to end on this machine: the real local service, the real WebRTC
// engine with generated test sources, and two panels — the host's and a
// viewer's — in one process. The viewer asks, the host approves, both see
// and hear each other peer to peer; the camera switch stops the pictures;
// leaving and closing leave no connection or capture behind.
#include "app_fixture.h"
#include "config.h"
#include "local_service_process.h"
#include "mic_panel.h"
#include "mic_service.h"
#include "navigator.h"
#include "plugin_registry.h"
#include "webrtc_engine.h"
#include "webrtc_engine_plugin.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

const QString roomId = QStringLiteral("1001"); // 晚风电台's room, hosted by `host`

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Session {
    QString token;
    QString userId;
};

Session signIn(const QString& base, const QString& account)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/v1/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body { { QStringLiteral("account"), account }, { QStringLiteral("password"), QStringLiteral("Velmora@2026") } };
    QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(corvane_test::scaled(10000));
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    const QJsonValue id = answer.value(QStringLiteral("user")).toObject().value(QStringLiteral("id"));
    return { answer.value(QStringLiteral("accessToken")).toString(),
             id.isString() ? id.toString() : QString::number(id.toInteger()) };
}

// The video (or audio) track the panel receives from `key`, or null.
MediaTrack* remoteTrack(const MicPanel& panel, const QString& key, const char* kind)
{
    VideoRenderer* renderer = panel.renderer(key);
    MediaStream* stream = renderer ? renderer->source() : nullptr;
    if (!stream)
        return nullptr;
    const auto tracks = QString::fromLatin1(kind) == QLatin1String("video") ? stream->videoTracks() : stream->audioTracks();
    return tracks.isEmpty() ? nullptr : tracks.first();
}

// Whether the track's count grows by `by` within the time.
bool grows(MediaTrack* track, quint64 by, int timeoutMs = 8000)
{
    if (!track)
        return false;
    const quint64 from = track->mediaCount();
    return QTest::qWaitFor([&] { return track->mediaCount() >= from + by; }, corvane_test::scaled(timeoutMs));
}

// Whether the track's count stops growing (one quiet second) within the
// time: pictures already encoded or on their way may still arrive first.
bool fallsQuiet(MediaTrack* track, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const quint64 before = track->mediaCount();
        QTest::qWait(1000); // no event marks "no frame came"
        if (track->mediaCount() == before)
            return true;
    }
    return false;
}

const MicSeat* seatOf(const MicPanel& panel, const QString& userId)
{
    for (const MicSeat& seat : panel.seats())
        if (seat.occupied() && seat.userId == userId)
            return &seat;
    return nullptr;
}

} // namespace

class TestCohostE2e : public QObject {
    Q_OBJECT

    LocalServiceProcess service;

private slots:
    void initTestCase()
    {
        const int port = freePort();
        QVERIFY2(service.start(QStringLiteral(CORVANE_LOCAL_BIN), { QStringLiteral("--port"), QString::number(port) }),
                 qPrintable(service.output()));
    }

    void cleanupTestCase() { service.stop(); }

    void viewerAndHostTalkPeerToPeer()
    {
        AppFixture f;
        AppConfig::setApiBase(service.base());
        AppConfig::setRtcTestSources(true);
        registerWebRtcEnginePlugin(f.registry.registrarForPlugin(PluginNames::webrtcEngine), &f.owner);
        WebRtcEngine* engine = f.registry.find<WebRtcEngine>();
        QVERIFY(engine);

        const Session host = signIn(service.base(), QStringLiteral("host"));
        const Session viewer = signIn(service.base(), QStringLiteral("viewer"));
        QVERIFY(!host.token.isEmpty() && !viewer.token.isEmpty());

        // The host opens the session and sits on seat 0.
        auto* hostPanel = new MicPanel;
        hostPanel->open(roomId, true, host.token, host.userId, engine);
        QTRY_VERIFY(!hostPanel->loading());
        QVERIFY(hostPanel->seats().isEmpty());
        hostPanel->_openMic();
        QTRY_VERIFY_WITH_TIMEOUT(hostPanel->seated(), 10000);
        QVERIFY(hostPanel->showEndButton());

        // The viewer asks for a seat.
        auto* viewerPanel = new MicPanel;
        viewerPanel->open(roomId, false, viewer.token, viewer.userId, engine);
        QTRY_VERIFY(!viewerPanel->loading());
        QVERIFY(viewerPanel->showRequestButton());
        viewerPanel->_requestMic();
        QVERIFY(f.waitForNotice(QStringLiteral("已申请上麦，等待主播同意")));

        // The host sees the request and approves it; the viewer's panel
        // learns its seat from the pushed seat list.
        hostPanel->_load();
        QTRY_COMPARE_WITH_TIMEOUT(hostPanel->requests().size(), 1, 10000);
        const QString requestId = hostPanel->requestValues().first().toMap().value(QStringLiteral("id")).toString();
        hostPanel->_approve(requestId);
        QVERIFY(f.waitForNotice(QStringLiteral("已同意上麦")));
        QTRY_VERIFY_WITH_TIMEOUT(viewerPanel->seated(), 10000);

        // The viewer's next reload starts its media; pictures and sound flow
        // both ways.
        viewerPanel->_load();
        QTRY_VERIFY2_WITH_TIMEOUT(hostPanel->tileKeys().contains(viewer.userId),
                                  qPrintable(f.noticeTexts.join(QLatin1Char('\n'))), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(viewerPanel->tileKeys().contains(host.userId),
                                  qPrintable(f.noticeTexts.join(QLatin1Char('\n'))), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(remoteTrack(*hostPanel, viewer.userId, "video"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(remoteTrack(*viewerPanel, host.userId, "video"), 10000);
        QVERIFY(grows(remoteTrack(*hostPanel, viewer.userId, "video"), 10));
        QVERIFY(grows(remoteTrack(*viewerPanel, host.userId, "video"), 10));
        QVERIFY(grows(remoteTrack(*hostPanel, viewer.userId, "audio"), 10));
        QVERIFY(grows(remoteTrack(*viewerPanel, host.userId, "audio"), 10));
        QCOMPARE(hostPanel->tileLabel(viewer.userId), QStringLiteral("小鹿爱看播"));
        QVERIFY(hostPanel->service()->p2pFallback()); // this service has no SFU

        // The viewer turns the camera off: the host's pictures stop, the
        // seat shows it, and sound goes on.
        viewerPanel->_toggle(QStringLiteral("camera"), false);
        QTRY_VERIFY(!viewerPanel->cameraOn());
        QTRY_VERIFY_WITH_TIMEOUT(seatOf(*hostPanel, viewer.userId) && !seatOf(*hostPanel, viewer.userId)->cameraOn, 10000);
        MediaTrack* hostSeesVideo = remoteTrack(*hostPanel, viewer.userId, "video");
        QVERIFY2(fallsQuiet(hostSeesVideo), qPrintable(QString::number(hostSeesVideo->mediaCount())));
        QVERIFY(grows(remoteTrack(*hostPanel, viewer.userId, "audio"), 10));
        viewerPanel->_toggle(QStringLiteral("camera"), true);
        QVERIFY(grows(hostSeesVideo, 10));

        // The viewer leaves: its connections and capture end; the host's
        // seat list frees the seat; the tiles stay until the panel closes.
        viewerPanel->_leave();
        QVERIFY(f.waitForNotice(QStringLiteral("已下麦")));
        QTRY_VERIFY(viewerPanel->service()->peerIds().isEmpty());
        QVERIFY(!viewerPanel->service()->localStream());
        QTRY_VERIFY_WITH_TIMEOUT(!seatOf(*hostPanel, viewer.userId), 10000);
        QVERIFY(viewerPanel->tileKeys().contains(host.userId));

        // Closing both sheets leaves nothing open.
        viewerPanel->close();
        delete viewerPanel;
        QSignalSpy closes(f.navigator(), &Navigator::closeRequested);
        hostPanel->_end();
        QVERIFY(f.waitForNotice(QStringLiteral("连麦已结束")));
        QTRY_COMPARE(closes.size(), 1); // the sheet is asked to go
        hostPanel->close();
        delete hostPanel;
        QTRY_COMPARE_WITH_TIMEOUT(engine->openConnections(), 0, 10000);
    }
};

QTEST_MAIN(TestCohostE2e)
#include "test_cohost_e2e.moc"
