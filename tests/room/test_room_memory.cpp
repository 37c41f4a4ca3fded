// Opening and closing the live room many times, with the real player on a
// live stream, leaves nothing behind: players, connections and memory.
#include "app_fixture.h"
#include "live_flv_source.h"
#include "live_room.h"
#include "media_player_plugin.h"
#include "qml_harness.h"

#include <QFile>
#include <QTest>
#include <malloc.h>

namespace {

// Resident memory in KiB.
qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident set in pages. With pages of 4096 bytes the factor
    // is 4, so 25000 pages give 100000 KiB.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Makes the real players but remembers each one, so the test can tell when they are gone without
// owning them or keeping them alive.
class CountingFactory : public GstMediaPlayerFactory {
public:
    using GstMediaPlayerFactory::GstMediaPlayerFactory;
    MediaPlayer* createPlayer(QObject* parent) override
    {
        MediaPlayer* p = GstMediaPlayerFactory::createPlayer(parent);
        made << p;
        return p;
    }
    int alive() const
    {
        int n = 0;
        // A QPointer turns null when its object is destroyed, so counting the non-null entries
        // gives the players that still exist. The list itself keeps one entry for every player
        // made.
        for (const auto& p : made)
            n += p ? 1 : 0;
        return n;
    }
    QList<QPointer<MediaPlayer>> made;
};

} // namespace

class TestRoomMemory : public QObject {
    Q_OBJECT
private slots:
    void openAndClose50Times()
    {
        LiveFlvSource source;
        if (!source.available())
            QSKIP("ffmpeg is not installed");
        AppFixture f;
        registerMediaPlayerLibsPlugin(f.registry.registrarForPlugin(PluginNames::mediaPlayerLibs), &f.owner);
        // Published in place of the usual video plugin registration, so that the players the rooms
        // create pass through the counter.
        auto* factory = new CountingFactory(&f.owner);
        f.registry.registrarForPlugin(PluginNames::mediaPlayerVideo)->publish(factory);
        f.signIn(Json { { "id", "u1" } });
        Json history = Json::array();
        for (int i = 0; i < 50; ++i)
            history.push_back(
                Json { { "kind", "chat" }, { "nickname", "观众" }, { "content", "历史消息 " + std::to_string(i) } });
        f.service.setJson("GET", "/api/v1/rooms/r1/messages", history);
        f.service.setJson("GET", "/api/v1/rooms/r1", Json { { "hostId", "h1" } });
        f.service.setJson("GET", "/api/v1/users/h1/following", Json { { "following", true } });
        f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array({ { { "rank", 1 }, { "userId", "u1" } } }));
        const Room room = Room::fromJson(
            Json { { "id", "r1" }, { "title", "t" }, { "hostId", "h1" }, { "playUrlFlv", ss(source.url()) } });

        QmlHarness h(QSize(1000, 700));
        QVERIFY(h.show());
        qint64 baseline = 0;
        const int rounds = 50;
        for (int i = 0; i < rounds; ++i) {
            QQuickItem* page = h.create(QStringLiteral("LiveRoomScreenView"),
                { { "args", QVariantMap { { "room", QVariant::fromValue(room) } } } });
            QVERIFY2(page, qPrintable(h.lastError()));
            page->setSize(QSizeF(1000, 700));
            auto* screen = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
            QVERIFY(screen);
            // Each round opens a new chat connection, and the sessions are counted from one: round
            // 0 waits for the first, round 49 for the fiftieth.
            FakeWsSession* ws = f.service.waitForSession(i + 1);
            QVERIFY(ws);
            QTRY_VERIFY(ws->isOpen());
            for (int k = 0; k < 20; ++k)
                ws->sendJson(Json {
                    { "type", "gift" }, { "nickname", "甲" }, { "gift", { { "name", "花" }, { "count", k } } } });
            QTRY_VERIFY_WITH_TIMEOUT(screen->player() && screen->player()->hasVideoFrame(), 15000);
            // 50 history lines plus the 20 gifts just sent make 70. Waiting for all of them means
            // each round closes a room that is fully loaded.
            QTRY_COMPARE(screen->messages()->count(), 70);
            QVERIFY(h.waitForFrame());

            // Deleting the page is the only thing done to close the room. The waits below keep the
            // event loop running while the channel, the player, the stream connection and the
            // pipeline go away.
            delete page;
            QTRY_VERIFY(!ws->isOpen()); // the chat channel was closed
            QTRY_COMPARE(factory->alive(), 0);
            QTRY_COMPARE(source.viewers(), 0); // and the stream's connection
            QTRY_COMPARE(GstMediaPlayer::pipelinesAlive(), 0); // and the whole pipeline
            // Objects handed to deleteLater() may still be queued at this point. Flushing them
            // here keeps one round's leftovers out of the memory reading and out of the next
            // round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The baseline is taken after the fifth round, when one-time costs such as loaded
            // plugins and filled caches are already paid. Trimming hands free heap pages back to
            // the system, so the reading is closer to what is really in use.
            if (i == 4) {
                malloc_trim(0);
                baseline = residentKiB();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The same flush and trim as before the baseline, so that the two readings are comparable.
        // The limit below comes to 13500 KiB in total.
        malloc_trim(0);
        const qint64 after = residentKiB();
        qInfo("resident memory after 5 rounds: %lld KiB, after %d: %lld KiB (%+lld KiB)", baseline, rounds, after,
            after - baseline);
        // 45 further rounds may not grow the process by more than ~0.3 MiB each.
        QVERIFY2(after - baseline < 45 * 300, qPrintable(QString::number(after - baseline)));
    }
};

QTEST_MAIN(TestRoomMemory)
#include "test_room_memory.moc"
