// End to end with the local service (corvane-local): a viewer opens a live
// room and sees a real picture, two clients chat with each other, a gift
// reaches the other client's chat and the floating announcement, and the
// contribution sheet lists the sender. The picture comes from a local live
// HTTP-FLV source (the local service's own HLS needs its ingest running).
#include "app_fixture.h"
#include "local_service_process.h"
#include "config.h"
#include "live_chat.h"
#include "live_flv_source.h"
#include "live_room.h"
#include "media_player_plugin.h"
#include "qml_harness.h"
#include "room_rank_sheet.h"

#include <QImage>
#include <QSet>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

class TestRoomE2e : public QObject {
    Q_OBJECT

    LocalServiceProcess service;
    QString base;

private slots:
    void initTestCase()
    {
        QVERIFY2(service.start(QStringLiteral(CORVANE_LOCAL_BIN)), qPrintable(service.output()));
        base = service.base();
    }

    void cleanupTestCase() { service.stop(); }

    void twoViewersInOneRoom()
    {
        LiveFlvSource source;
        if (!source.available())
            QSKIP("ffmpeg is not installed");
        AppFixture f;
        AppConfig::setApiBase(base);
        registerMediaPlayerLibsPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &f.owner);
        registerMediaPlayerVideoPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerVideo), &f.owner);

        // Viewer A signs in through the session; viewer B is a second client.
        AuthState* auth = f.auth();
        QTRY_VERIFY(!auth->loading());
        QVERIFY(await(auth->login(QStringLiteral("viewer"), QStringLiteral("Velmora@2026"))));
        ApiClient b;
        await(auth::login(b, QStringLiteral("yemaozi"), QStringLiteral("Velmora@2026")));
        QVERIFY(b.accessToken());

        // A live room from the feed, its picture on the local source.
        const Json rooms = await(f.api().get(QStringLiteral("/api/v1/rooms"), Json{{"sort", "hot"}, {"limit", 50}}, false));
        Json roomJson;
        for (const auto& r : rooms.value("items", Json::array()))
            if (r.value("status", "") == "live") {
                roomJson = r;
                break;
            }
        QVERIFY(roomJson.is_object());
        roomJson["playUrlFlv"] = ss(source.url());
        const Room room = Room::fromJson(roomJson);

        QmlHarness h(QSize(1200, 760));
        QVERIFY(h.show());
        QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
                                    {{"args", QVariantMap{{"room", QVariant::fromValue(room)}}}});
        QVERIFY2(page, qPrintable(h.lastError()));
        page->setSize(QSizeF(1200, 760));
        auto* screen = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
        QVERIFY(screen);

        // A real picture reaches the player and the window.
        QTRY_VERIFY_WITH_TIMEOUT(screen->player() && screen->player()->hasVideoFrame(), 20000);
        // The picture the view shows: the video output's own sink holds a
        // decoded frame with the test pattern in it (the software renderer
        // used by tests does not draw video, so the window cannot be grabbed).
        QObject* output = QmlHarness::findItem(page, QStringLiteral("videoOutput"));
        QVERIFY(output);
        auto* sink = output->property("videoSink").value<QVideoSink*>();
        QVERIFY(sink);
        QTRY_VERIFY_WITH_TIMEOUT(sink->videoFrame().isValid(), 10000);
        const QImage picture = sink->videoFrame().toImage();
        QCOMPARE(picture.size(), QSize(320, 240));
        QSet<QRgb> colours;
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4; y += 5)
            for (int x = 0; x < picture.width(); x += 5)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

        // B joins the room's chat.
        LiveChat other(room.id, *b.accessToken());
        QList<ChatMessage> seenByB;
        connect(&other, &LiveChat::messages, &other, [&](const ChatMessage& m) { seenByB << m; });
        other.connect();

        // The service greets every newcomer: B is in.
        QTRY_VERIFY_WITH_TIMEOUT(!seenByB.isEmpty(), 10000);

        // A writes, B reads.
        screen->setChatInput(QStringLiteral("大家好，我是 A"));
        screen->_sendChat();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(seenByB.begin(), seenByB.end(),
                                             [](const ChatMessage& m) {
                                                 return m.content == QStringLiteral("大家好，我是 A") &&
                                                        m.nickname == QStringLiteral("小鹿爱看播");
                                             }),
                                 10000);
        // B writes, A reads.
        other.sendChat(QStringLiteral("欢迎欢迎"));
        const auto aHas = [screen](const std::function<bool(const ChatMessage&)>& test) {
            const auto& lines = screen->messages()->lines();
            return std::any_of(lines.begin(), lines.end(), test);
        };
        QTRY_VERIFY_WITH_TIMEOUT(aHas([](const ChatMessage& m) {
                                     return m.content == QStringLiteral("欢迎欢迎") && m.nickname == QStringLiteral("夜猫子");
                                 }),
                                 10000);

        // B sends a gift: it reaches A's chat and the floating announcement.
        const Json gifts = await(b.get(QStringLiteral("/api/v1/gifts"), Json::object(), false));
        QVERIFY(gifts.is_array() && !gifts.empty());
        const Gift gift = Gift::fromJson(gifts[0]);
        Json precheck;
        precheck["amountCents"] = gift.priceCents * 2;
        await(b.post(QStringLiteral("/api/v1/gifts/precheck"), precheck));
        Json send;
        send["roomId"] = ss(room.id);
        send["giftId"] = ss(gift.id);
        send["count"] = 2;
        send["remindAck"] = true;
        await(b.post(QStringLiteral("/api/v1/gifts/send"), send));
        const QString announcement = QStringLiteral("夜猫子 送出 ") + gift.name + QStringLiteral(" x2");
        QTRY_VERIFY_WITH_TIMEOUT(screen->floatingGiftText() == announcement, 10000);
        QVERIFY(aHas([&](const ChatMessage& m) { return m.isGift() && m.giftName == gift.name && m.giftCount == 2; }));

        // The contribution sheet lists the sender.
        RoomRankSheet sheet;
        sheet.open(room.id);
        QTRY_VERIFY(!sheet.loading());
        QStringList names;
        for (const RankItem& item : sheet.items())
            names << RoomRankSheet::displayName(item, sheet.isOwn(item));
        QVERIFY2(names.contains(QStringLiteral("夜猫子")), qPrintable(names.join(',')));

        other.dispose();
        delete page;
    }
};

QTEST_MAIN(TestRoomE2e)
#include "test_room_e2e.moc"
