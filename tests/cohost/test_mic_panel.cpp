// The "直播连麦" sheet: loads, actions, tiles, and its view.
#include "app_fixture.h"
#include "fake_webrtc.h"
#include "mic_panel.h"
#include "mic_service.h"
#include "qml_harness.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString seatsPath = QStringLiteral("/api/v1/mic/seats/1001");
const QString requestsPath = QStringLiteral("/api/v1/mic/1001/requests");

// Builds one seat as the service lists it. The status follows from whether a user is given, so the
// two cannot disagree in a test.
Json seatJson(int no, std::optional<std::string> user, std::optional<std::string> nick = std::nullopt, bool mic = true,
              bool cam = true)
{
    Json s { { "seatNo", no }, { "status", user ? "occupied" : "empty" }, { "micOn", mic }, { "cameraOn", cam } };
    // An empty seat still carries the userId key, with null. The nickname key is left out
    // altogether when none is given, which is what the fallback labels are tested with.
    s["userId"] = user ? Json(*user) : Json();
    if (nick)
        s["nickname"] = *nick;
    return s;
}

// Shortens the lookup by objectName.
QQuickItem* find(QQuickItem* root, const char* name) { return QmlHarness::findItem(root, QString::fromLatin1(name)); }

} // namespace

// A real MicPanel runs against a fake HTTP service and a fake media engine. Tests set the replies,
// call the panel's methods directly and then check the requests sent, the notices shown and what
// the engine still holds. Much of this happens on later turns of the event loop, hence the waiting
// macros.
class TestMicPanel : public QObject {
    Q_OBJECT

    struct Rig {
        // The order of these members matters: they are destroyed in reverse, so the panel goes
        // first, while the engine and the service it uses still exist.
        AppFixture fx;
        FakeEngine engine;
        MicPanel panel;
        // By default the signed-in user is "2", so a test decides whether the panel is seated by
        // putting "2" in the seat list or leaving it out.
        Rig(const Json& seats, bool host, const QString& own = QStringLiteral("2"), const Json& requests = Json::array())
        {
            // The replies must be in place before open(), which starts the first load.
            fx.service.setJson("GET", seatsPath, seats);
            fx.service.setJson("GET", requestsPath, requests);
            panel.open(QStringLiteral("1001"), host, QStringLiteral("tok"), own, &engine);
            // Only the loading is waited for. Media starts after it, so tests that need a
            // connection wait for the peer themselves.
            QTRY_VERIFY(!panel.loading());
        }
    };

private slots:
    void noSession();
    void hostSeesRequestsAndEndButton();
    void seatLabels();
    void actions_data();
    void actions();
    void failedActionOnlyTells();
    void seatListFailure();
    void toggleSendsBothWays();
    void seatedLoadStartsMedia();
    void tilesAndLabels();
    void endClosesThePanel();
    void closeReleasesEverything();
    void viewShowsSeatsRequestsAndControls();
};

void TestMicPanel::noSession()
{
    // Host and viewer are both tried with an empty seat list, which means no session. Neither the
    // end button nor the request button is offered then.
    for (bool host : { true, false }) {
        Rig rig(Json::array(), host);
        QVERIFY(rig.panel.seats().isEmpty());
        QVERIFY(!rig.panel.showEndButton());
        QVERIFY(!rig.panel.showRequestButton());
        // The seat list goes without the token; the request list only for the host.
        const auto seatCalls = rig.fx.service.requestsTo("GET", seatsPath);
        QCOMPARE(seatCalls.size(), 1);
        QVERIFY(!seatCalls[0].hasHeader("Authorization"));
        // A viewer's panel must not even ask for the request list.
        QCOMPARE(rig.fx.service.countOf("GET", requestsPath), host ? 1 : 0);
    }
}

void TestMicPanel::hostSeesRequestsAndEndButton()
{
    // The first request has only a numeric id, the second is complete, and the bare 3 is not an
    // object and is skipped, which leaves 2. The own id "1" matches seat 0, so this host is
    // seated.
    Rig rig(Json::array({ seatJson(0, "1", "主播A"), seatJson(1, std::nullopt) }), true, QStringLiteral("1"),
            Json::array({ Json { { "id", 5 } }, Json { { "id", "6" }, { "nickname", "<b>小鹿</b>" }, { "message", "来了" } }, 3 }));
    QVERIFY(rig.panel.showEndButton());
    QVERIFY(rig.panel.seated());
    QVERIFY(!rig.panel.showRequestButton());
    const QVariantList requests = rig.panel.requestValues();
    QCOMPARE(requests.size(), 2);
    // The id reaches the view as text, whether the service sent 5 or "6"; approving puts it into
    // the request's path.
    QCOMPARE(requests[0].toMap().value("id").toString(), QStringLiteral("5"));
    QCOMPARE(requests[0].toMap().value("nickname").toString(), QStringLiteral("用户"));
    QCOMPARE(requests[0].toMap().value("message").toString(), QStringLiteral("申请连麦"));
    // The nickname is handed on with its markup unchanged.
    QCOMPARE(requests[1].toMap().value("nickname").toString(), QStringLiteral("<b>小鹿</b>"));
    // Unlike the seat list, the request list is asked for with the user's token.
    QCOMPARE(rig.fx.service.requestsTo("GET", requestsPath).value(0).header("Authorization"), QByteArray("Bearer tok"));
}

void TestMicPanel::seatLabels()
{
    // The four seats cover the label rules: an empty seat 0 is named for the host, other empty
    // seats are vacant, and an occupied seat shows the nickname or, without one, a general word.
    // User "2" is on none of them, so the viewer may ask for a seat.
    Rig rig(Json::array({ seatJson(0, std::nullopt), seatJson(1, std::nullopt), seatJson(2, "7"), seatJson(3, "8", "阿杰") }),
            false);
    QStringList labels;
    for (const QVariant& v : rig.panel.seatValues())
        labels << v.toMap().value("label").toString();
    QCOMPARE(labels, QStringList({ "主播", "空位", "麦友", "阿杰" }));
    QVERIFY(rig.panel.showRequestButton());
    QVERIFY(!rig.panel.seated());
}

void TestMicPanel::actions_data()
{
    // An empty body means the POST carries none, and an empty notice means nothing may be shown.
    // The body is compared as text, so the order of its keys counts.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("open") << "openMic" << "/api/v1/mic/session" << R"({"roomId":"1001","maxSeats":4})" << "连麦已开启" << true;
    QTest::newRow("request") << "requestMic" << "/api/v1/mic/1001/request" << R"({"message":"想和你连麦"})"
                             << "已申请上麦，等待主播同意" << true;
    // The 5 in the path is the request id that the test passes to _approve and _reject.
    QTest::newRow("approve") << "approve" << "/api/v1/mic/1001/requests/5/approve" << "" << "已同意上麦" << true;
    QTest::newRow("reject") << "reject" << "/api/v1/mic/1001/requests/5/reject" << "" << "" << true;
    QTest::newRow("leave") << "leave" << "/api/v1/mic/1001/leave" << "" << "已下麦" << true;
}

void TestMicPanel::actions()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, notice);
    QFETCH(bool, reloads);
    // One rig serves all rows: a host who is also seated as "2". The methods are called directly,
    // so it does not matter which buttons such a user would see.
    Rig rig(Json::array({ seatJson(0, "1"), seatJson(1, "2") }), true);
    rig.fx.service.setJson("POST", path, Json::object());
    // Opening the panel has already loaded the seats, so the reload is counted from here and not
    // from zero.
    const int loadsBefore = rig.fx.service.countOf("GET", seatsPath);
    if (action == QLatin1String("openMic"))
        rig.panel._openMic();
    else if (action == QLatin1String("requestMic"))
        rig.panel._requestMic();
    else if (action == QLatin1String("approve"))
        rig.panel._approve(QStringLiteral("5"));
    else if (action == QLatin1String("reject"))
        rig.panel._reject(QStringLiteral("5"));
    else
        rig.panel._leave();
    // Checked without waiting: the panel has to be busy as soon as the call returns, before any
    // reply can arrive.
    QVERIFY(rig.panel.busy());
    QVERIFY(rig.fx.service.waitForRequests("POST", path));
    const FakeRequest sent = rig.fx.service.requestsTo("POST", path).first();
    QCOMPARE(QString::fromUtf8(sent.body), body);
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
    if (reloads)
        QVERIFY(rig.fx.service.waitForRequests("GET", seatsPath, loadsBefore + 1));
    QTRY_VERIFY(!rig.panel.busy());
    // A silent action can only be checked once it is over, so this comes after busy has cleared.
    // For the others the notices are joined, so a second one would fail the comparison too.
    if (notice.isEmpty())
        QVERIFY(rig.fx.noticeTexts.isEmpty());
    else
        QTRY_COMPARE(rig.fx.noticeTexts.join(QLatin1Char('|')), notice);
}

void TestMicPanel::failedActionOnlyTells()
{
    // The service refuses with a 400 and its message becomes the notice. The load count is
    // compared after busy has cleared, to show that a failed action does not fetch the seats
    // again.
    Rig rig(Json::array({ seatJson(0, "1") }), false);
    rig.fx.service.setJson("POST", "/api/v1/mic/1001/request", Json { { "message", "主播尚未开启连麦" } }, 400);
    const int loads = rig.fx.service.countOf("GET", seatsPath);
    rig.panel._requestMic();
    QVERIFY(rig.fx.waitForNotice(QStringLiteral("主播尚未开启连麦")));
    QTRY_VERIFY(!rig.panel.busy());
    QCOMPARE(rig.fx.service.countOf("GET", seatsPath), loads);
}

void TestMicPanel::seatListFailure()
{
    // Set up by hand because the Rig's seat reply is a success, and here the very first load has
    // to fail.
    AppFixture fx;
    FakeEngine engine;
    fx.service.setJson("GET", seatsPath, Json { { "message", "房间不存在" } }, 404);
    MicPanel panel;
    panel.open(QStringLiteral("1001"), false, QString(), QString(), &engine);
    QVERIFY(fx.waitForNotice(QStringLiteral("房间不存在")));
    // There is no wait here, so the loading state must already have ended when the notice is seen.
    QVERIFY(!panel.loading());
    // A reply of the wrong shape: silent, the spinner goes.
    fx.service.setJson("GET", seatsPath, Json { { "seats", 1 } });
    panel._load();
    // The count of 2 includes the failed first load.
    QVERIFY(fx.service.waitForRequests("GET", seatsPath, 2));
    QTRY_VERIFY(!panel.loading());
    // The one notice is the earlier 404's; the malformed reply added none.
    QCOMPARE(fx.noticeTexts.size(), 1);
}

void TestMicPanel::toggleSendsBothWays()
{
    // User "2" is on seat 1, so the panel is seated. One toggle must go out twice, as a POST to
    // the service and as a message on the WebSocket.
    Rig rig(Json::array({ seatJson(0, "1"), seatJson(1, "2") }), false);
    rig.fx.service.setJson("POST", "/api/v1/mic/1001/toggle", Json::object());
    QVERIFY(rig.panel.micOn());
    rig.panel._toggle(QStringLiteral("mic"), false);
    QVERIFY(rig.fx.service.waitForRequests("POST", "/api/v1/mic/1001/toggle"));
    QCOMPARE(QString::fromUtf8(rig.fx.service.requestsTo("POST", "/api/v1/mic/1001/toggle").first().body),
             QStringLiteral(R"({"kind":"mic","on":false})"));
    QTRY_VERIFY(!rig.panel.micOn());
    // value(0) gives null instead of failing on an empty list, so a session that was never opened
    // is caught by the next check.
    FakeWsSession* ws = rig.fx.service.sessions().value(0);
    QVERIFY(ws);
    // Other messages may come before the toggle, so everything received is joined and searched for
    // the fragment.
    QTRY_VERIFY(ws->received().join(QLatin1Char('\n')).contains(QStringLiteral(R"("type":"mic_toggle","roomId":"1001","kind":"mic","on":false)")));
}

void TestMicPanel::seatedLoadStartsMedia()
{
    // Seated: the reload's end starts the media (no SFU answers here, so P2P
    // to the other seated user).
    Rig rig(Json::array({ seatJson(0, "1"), seatJson(1, "2") }), false);
    // Peers are kept by user id: this is the connection to user "1" on seat 0.
    QTRY_VERIFY(rig.panel.service()->peer(QStringLiteral("1")));
    QCOMPARE(rig.engine.captures, 1);
    // Not seated: nothing is captured.
    Rig viewer(Json::array({ seatJson(0, "1") }), false, QStringLiteral("9"));
    // User "9" is not in the seat list, so only watching must not open the camera or microphone.
    QCOMPARE(viewer.engine.captures, 0);
    // A refused capture is told.
    AppFixture fx;
    // The refusal has to be set before the panel opens, and a Rig opens it in its constructor, so
    // the parts are made separately.
    FakeEngine engine;
    engine.refuseCapture = true;
    fx.service.setJson("GET", seatsPath, Json::array({ seatJson(0, "1"), seatJson(1, "2") }));
    MicPanel panel;
    panel.open(QStringLiteral("1001"), false, QStringLiteral("t"), QStringLiteral("2"), &engine);
    // The notice puts the panel's own words before the reason for the refusal.
    QVERIFY(fx.waitForNotice(QStringLiteral("连麦音视频未能启动: 无法打开麦克风: 设备不存在")));
}

void TestMicPanel::tilesAndLabels()
{
    Rig rig(Json::array({ seatJson(0, "1", "主播A"), seatJson(1, "2") }), false);
    QTRY_VERIFY(rig.panel.service()->peer(QStringLiteral("1")));
    // The cast reaches the fake's deliverStream, which plays the part of the remote side's media
    // arriving; no real connection is made.
    auto* pc = qobject_cast<FakePeerConnection*>(rig.panel.service()->peer(QStringLiteral("1")));
    pc->deliverStream(QStringLiteral("s-1"));
    QCOMPARE(rig.panel.tileKeys(), QStringList({ "1" }));
    // The tile's key is the user id, and its label is looked up in the seat list. A key that
    // matches no seat, like "ms-sfu" below, gets the general label.
    QCOMPARE(rig.panel.tileLabel(QStringLiteral("1")), QStringLiteral("主播A"));
    QCOMPARE(rig.panel.tileLabel(QStringLiteral("ms-sfu")), QStringLiteral("连麦用户"));
    QCOMPARE(rig.engine.renderers.size(), 1); // one renderer per key, not per track
    // Leaving keeps the tiles until the panel closes. The reload after it
    // no longer lists this user on a seat, as the service would answer (a
    // list that still did would start the media again).
    rig.fx.service.setJson("POST", "/api/v1/mic/1001/leave", Json::object());
    rig.fx.service.setJson("GET", seatsPath, Json::array({ seatJson(0, "1", "主播A") }));
    rig.panel._leave();
    QVERIFY(rig.fx.waitForNotice(QStringLiteral("已下麦")));
    // The tile is still there although leaving ends the connection behind it.
    QCOMPARE(rig.panel.tileKeys(), QStringList({ "1" }));
    // Closing a connection takes its own turn of the loop.
    QTRY_COMPARE(rig.engine.openConnections(), 0);
}

void TestMicPanel::endClosesThePanel()
{
    // The own id is "1", so the one who ends the session is the host on seat 0.
    Rig rig(Json::array({ seatJson(0, "1"), seatJson(1, "2") }), true, QStringLiteral("1"));
    rig.fx.service.setJson("POST", "/api/v1/mic/session/1001/end", Json::object());
    // The spy must exist before _end(), or the signal could be missed.
    QSignalSpy closes(rig.fx.navigator(), &Navigator::closeRequested);
    rig.panel._end();
    QTRY_COMPARE(closes.size(), 1);
    // The signal names the sheet to close, and it has to be this panel, not simply whichever is on
    // top.
    QCOMPARE(closes[0][0].value<QObject*>(), &rig.panel);
    // The notice and the closed connections are checked without waiting, so both must be done by
    // the time the close is asked for.
    QCOMPARE(rig.fx.noticeTexts.join(QLatin1Char('|')), QStringLiteral("连麦已结束"));
    QCOMPARE(rig.engine.openConnections(), 0);
}

void TestMicPanel::closeReleasesEverything()
{
    Rig rig(Json::array({ seatJson(0, "1"), seatJson(1, "2") }), false);
    QTRY_VERIFY(rig.panel.service()->peer(QStringLiteral("1")));
    // A delivered stream makes the panel create a renderer; without it there would be nothing to
    // see released.
    qobject_cast<FakePeerConnection*>(rig.panel.service()->peer(QStringLiteral("1")))->deliverStream(QStringLiteral("s"));
    // The QPointers turn null when their objects are deleted, so the checks after close() never
    // touch a dead object.
    QPointer<FakeRenderer> renderer = rig.engine.renderers.value(0);
    QPointer<MicService> service = rig.panel.service();
    rig.panel.close();
    // Either outcome will do: the renderer is already deleted, or it still exists but was
    // released.
    QVERIFY(!renderer || renderer->released);
    // The service may outlive close() for a moment, so its deletion is waited for.
    QTRY_VERIFY(!service);
    QTRY_COMPARE(rig.engine.openConnections(), 0);
    // Closing does not leave the seat.
    QCOMPARE(rig.fx.service.countOf("POST", "/api/v1/mic/1001/leave"), 0);
}

void TestMicPanel::viewShowsSeatsRequestsAndControls()
{
    AppFixture fx;
    FakeEngine engine;
    // The view is given no engine in its arguments, so the fake one is published in the registry
    // instead.
    auto* registrar = fx.registry.registrarForPlugin(PluginNames::webrtcEngine);
    registrar->publish(&engine);
    // Seat 1 is the user's own, with the microphone off and the camera on; seat 2 is empty.
    fx.service.setJson("GET", seatsPath, Json::array({ seatJson(0, "1", "主播A"), seatJson(1, "2", "小鹿", false, true), seatJson(2, std::nullopt) }));
    fx.service.setJson("GET", requestsPath, Json::array({ Json { { "id", "5" }, { "nickname", "阿杰" } } }));
    fx.service.setJson("POST", "/api/v1/mic/1001/toggle", Json::object());
    // The guard is created before the view so that warnings raised while the QML loads are caught
    // as well.
    QmlWarningGuard guard;
    QmlHarness h(QSize(480, 700));
    // The user is host and seated at once, so the end button, the request list and the seat
    // controls show together, while the button to ask for a seat stays hidden.
    QQuickItem* view = h.create(QStringLiteral("MicPanelView"),
                                { { "args", QVariantMap { { "roomId", "1001" }, { "isHost", true }, { "accessToken", "tok" }, { "userId", "2" } } } });
    QVERIFY2(view, qPrintable(h.lastError()));
    view->setSize(QSizeF(480, 600));
    QVERIFY(h.show());
    // The item may not exist yet, so it is looked up anew on each try and tested for null before
    // its visibility is read.
    QTRY_VERIFY(find(view, "seatedControls") && find(view, "seatedControls")->isVisible());
    QVERIFY(find(view, "endSession")->isVisible());
    QVERIFY(find(view, "requestSection")->isVisible());
    QVERIFY(!find(view, "requestMic")->isVisible());
    // The button names what a press will do: 闭麦 mutes, so the microphone counts as on. It follows
    // the panel's own switch, not the seat list, where this seat's microphone is off.
    QCOMPARE(find(view, "micToggle")->property("label").toString(), QStringLiteral("闭麦"));
    QCOMPARE(view->property("maxHeightRatio").toDouble(), 0.78);
    // The own seat is framed; the muted microphone is red.
    QList<QQuickItem*> seats;
    // A QML Repeater is itself a child item of its parent, so the seats are picked by name rather
    // than by counting all children.
    for (QQuickItem* child : find(view, "seatGrid")->childItems())
        if (child->objectName() == QLatin1String("seatTile"))
            seats << child;
    QCOMPARE(seats.size(), 3);
    // The seats come in list order, so index 1 is the user's own and has the frame of width 2.
    QCOMPARE(seats[1]->property("border").value<QObject*>()->property("width").toInt(), 2);
    QCOMPARE(find(seats[1], "seatMic")->property("name").toString(), QStringLiteral("mic_off"));
    QCOMPARE(find(seats[2], "seatLabel")->property("text").toString(), QStringLiteral("空位"));

    // Keyboard: the microphone button takes Enter.
    QQuickItem* mic = find(view, "micToggle");
    // Key events go to the item with active focus, so the button needs it before the key is sent.
    mic->forceActiveFocus();
    QTest::keyClick(&h.view(), Qt::Key_Return);
    QVERIFY(fx.service.waitForRequests("POST", "/api/v1/mic/1001/toggle"));
    // After muting, the same button offers the opposite action.
    QTRY_COMPARE(mic->property("label").toString(), QStringLiteral("开麦"));

    // A remote picture gets a tile with its output attached.
    auto* panel = qobject_cast<MicPanel*>(view->property("screen").value<QObject*>());
    QTRY_VERIFY(panel->service()->peer(QStringLiteral("1")));
    qobject_cast<FakePeerConnection*>(panel->service()->peer(QStringLiteral("1")))->deliverStream(QStringLiteral("s"));
    QTRY_VERIFY(find(view, "videoStrip")->isVisible());
    // The renderer appears only once the stream has been handled, and the view attaches its output
    // after that, so both are waited for.
    QTRY_VERIFY(engine.renderers.value(0) && engine.renderers.value(0)->output());
    QCOMPARE(find(view, "tileLabel")->property("text").toString(), QStringLiteral("主播A"));
    // Read before the view is deleted, so it covers the time the view was in use.
    QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    // Deleted here and not left to the harness, so that the check after it can show that
    // destroying the view also closes the panel's connections.
    delete view;
    QTRY_COMPARE(engine.openConnections(), 0);
}

// The view test creates real QML items in a window, so the full application object is needed here.
QTEST_MAIN(TestMicPanel)
#include "test_mic_panel.moc"
