// Rooms, categories, history, ranking, following and pictures, end to end.
#include "app_fixture.h"
#include "demo_broadcast.h"
#include "service_harness.h"

#include <QDir>
#include <QFile>

#include <QImage>
#include <QTest>

namespace {
// Keeps the order of the reply, so comparing with a list of ids checks the sorting as well as the
// selection.
QStringList roomIds(const Json& reply)
{
    QStringList ids;
    for (const Json& room : reply.at("items"))
        ids << qs(room.at("id").get<std::string>());
    return ids;
}
} // namespace

// Most tests ask the service behind h for its seeded rooms and users, so the ids and numbers
// expected here come from that data. The ingest test builds its own service, since it needs other
// settings.
class TestServiceRooms : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    void listsLiveRoomsHottestFirst()
    {
        ApiClient api;
        const Json reply = await(api.get(QStringLiteral("/api/v1/rooms"), Json{{"sort", "hot"}, {"limit", 50}}, false));
        QCOMPARE(roomIds(reply), QStringList({"1002", "1003", "1004", "1006"}));
        // The largest int, so the first room always passes the comparison and only later ones are
        // measured against their predecessor.
        int previous = INT_MAX;
        for (const Json& room : reply.at("items")) {
            QCOMPARE(room.at("status").get<std::string>(), std::string("live"));
            const int viewers = room.at("viewerCount").get<int>();
            // Rooms with equal audiences are allowed to follow each other; only an increase breaks
            // the order.
            QVERIFY(viewers <= previous);
            previous = viewers;
            // The record the client reads: host object, text ids, optional pictures.
            QVERIFY(room.at("host").is_object());
            QCOMPARE_JSON(room.at("hostId"), room.at("host").at("id"));
            QVERIFY(room.at("coverUrl").is_null() || room.at("coverUrl").is_string());
            // Whoever knows the stream key can push to the room, so it must not appear in the
            // public record.
            QVERIFY(!room.contains("streamKey"));
        }
        const Json newest = await(api.get(QStringLiteral("/api/v1/rooms"), Json{{"sort", "new"}, {"limit", 2}}, false));
        // The limit is applied after sorting: the two newest live rooms come back, newest first.
        QCOMPARE(roomIds(newest), QStringList({"1006", "1004"}));
    }

    void filtersByCategoryAndKeyword_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rooms");
        QTest::newRow("category") << "category" << "美食" << QStringList{"1004"};
        // This value stands for no filter, so the result equals the full list of live rooms.
        QTest::newRow("all categories") << "category" << "全部" << QStringList{"1002", "1003", "1004", "1006"};
        QTest::newRow("category without live rooms") << "category" << "户外" << QStringList{};
        // A search finds offline rooms too, live ones first.
        QTest::newRow("keyword in a title") << "keyword" << "武功山" << QStringList{"1005"};
        // Room 1004 is live and 1008 is not, which is why they appear in this order.
        QTest::newRow("keyword in a host name") << "keyword" << "老周" << QStringList{"1004", "1008"};
        // In an SQL LIKE pattern a bare % matches any text. The empty result shows that it is
        // searched for as an ordinary character.
        QTest::newRow("keyword with a wildcard") << "keyword" << "%" << QStringList{};
    }

    void filtersByCategoryAndKeyword()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QStringList, rooms);
        ApiClient api;
        Json query{{"sort", "hot"}, {"limit", 50}};
        // Adds the row's filter to the fixed sort and limit, so one test body serves both category
        // and keyword.
        query[ss(key)] = ss(value);
        QCOMPARE(roomIds(await(api.get(QStringLiteral("/api/v1/rooms"), query, false))), rooms);
    }

    void countsLiveRoomsPerCategory()
    {
        ApiClient api;
        const Json categories = await(api.get(QStringLiteral("/api/v1/rooms/categories"), Json::object(), false));
        QVERIFY(categories.is_array());
        QMap<QString, int> counts;
        for (const Json& c : categories)
            counts.insert(qs(c.at("name").get<std::string>()), c.at("count").get<int>());
        QCOMPARE(counts.value(QStringLiteral("游戏")), 1);
        // QMap::value also gives 0 for a name that is absent, so this states only that no live
        // room is counted there. Whether a category is listed is asked with contains, as below.
        QCOMPARE(counts.value(QStringLiteral("户外")), 0);
        QVERIFY(counts.contains(QStringLiteral("才艺")));
    }

    void roomDetailAndMissingRooms()
    {
        ApiClient api;
        const Json room = await(api.get(QStringLiteral("/api/v1/rooms/1005"), Json::object(), false));
        QCOMPARE(room.at("status").get<std::string>(), std::string("offline"));
        // An offline room reports no audience and, further down, no play address, while its host
        // details remain available.
        QCOMPARE(room.at("viewerCount").get<int>(), 0);
        QCOMPARE(room.at("host").at("nickname").get<std::string>(), std::string("旅行者小满"));
        QVERIFY(room.at("playUrlHls").is_null());
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/rooms/999")).json().value("message", std::string()),
                 std::string("直播间不存在"));
        // Paths below an unknown room are refused as well, rather than giving an empty ranking.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/rooms/999/rank")).status, 404);
    }

    void historyComesOldestFirstInHistoryShape()
    {
        ApiClient api;
        const Json lines = await(api.get(QStringLiteral("/api/v1/rooms/1002/messages"), Json{{"limit", 50}}, false));
        QVERIFY(lines.is_array());
        QVERIFY(lines.size() >= 8);
        QString previous;
        bool sawGift = false;
        for (const Json& line : lines) {
            const QString at = qs(line.at("created_at").get<std::string>());
            // The times are compared as text, which follows the order in time as long as all are
            // written in one fixed-width format with the largest unit first. Equal times are
            // accepted.
            QVERIFY(at >= previous);
            previous = at;
            QVERIFY(line.at("nickname").is_string());
            QVERIFY(line.at("content").is_string());
            // Gift lines and chat lines share one list and are told apart by kind; the count is a
            // whole number for gifts and null for chat.
            if (line.at("kind") == "gift") {
                sawGift = true;
                QVERIFY(line.at("gift_count").is_number_integer());
            } else {
                QCOMPARE(line.at("kind").get<std::string>(), std::string("chat"));
                QVERIFY(line.at("gift_count").is_null());
            }
        }
        // Without a gift among the lines the branch above would pass unchecked, so the test
        // insists on having seen one.
        QVERIFY(sawGift);
        const Json last3 = await(api.get(QStringLiteral("/api/v1/rooms/1002/messages"), Json{{"limit", 3}}, false));
        QCOMPARE(last3.size(), std::size_t(3));
        // The limit keeps the newest lines but the order stays oldest first: of three lines, the
        // last equals the last of the long list.
        QCOMPARE_JSON(last3.back(), lines.back());
    }

    void rankOrdersTheCurrentShowsGivers()
    {
        ApiClient api;
        const Json rank = await(api.get(QStringLiteral("/api/v1/rooms/1002/rank"), Json::object(), false));
        QCOMPARE(rank.size(), std::size_t(4));
        QCOMPARE(rank[0].at("rank").get<int>(), 1);
        QCOMPARE(rank[0].at("nickname").get<std::string>(), std::string("夜猫子"));
        QCOMPARE(rank[0].at("starCoins").get<int>(), 1880);
        // Starts at the second entry because each one is compared with the entry before it. Equal
        // totals are allowed.
        for (std::size_t i = 1; i < rank.size(); ++i)
            QVERIFY(rank[i].at("starCoins").get<int>() <= rank[i - 1].at("starCoins").get<int>());
        // A room that has not been live has no ranking.
        QVERIFY(await(api.get(QStringLiteral("/api/v1/rooms/1001/rank"), Json::object(), false)).empty());
    }

    void followsAndUnfollowsAHost()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        const QString path = QStringLiteral("/api/v1/users/10006/following");
        // The test needs a host the viewer does not follow at the start, otherwise the change to
        // true after the POST would prove nothing.
        QCOMPARE_JSON(await(viewer.get(path)).at("following"), false);
        await(viewer.post(QStringLiteral("/api/v1/users/10006/follow")));
        QCOMPARE_JSON(await(viewer.get(path)).at("following"), true);
        // Following twice is harmless.
        await(viewer.post(QStringLiteral("/api/v1/users/10006/follow")));

        const Json mine = await(viewer.get(QStringLiteral("/api/v1/me/following")));
        QStringList ids;
        // One pass checks the order. Live, live, offline leaves liveFirst true; live, offline,
        // live sets seenOffline at the second entry and clears liveFirst at the third.
        bool liveFirst = true, seenOffline = false;
        for (const Json& f : mine) {
            ids << qs(f.at("id").get<std::string>());
            if (!f.at("isLive").get<bool>())
                seenOffline = true;
            else if (seenOffline)
                liveFirst = false;
        }
        QVERIFY(ids.contains(QStringLiteral("10006")));
        QVERIFY(liveFirst);

        // The host hears about the new follower.
        ApiClient host = h->signIn(QStringLiteral("laozhou"));
        const Json notes = await(host.get(QStringLiteral("/api/v1/notifications")));
        // Notifications come newest first, so the follow just made is at index 0, still unread.
        QCOMPARE(notes[0].at("title").get<std::string>(), std::string("小鹿爱看播 关注了你"));
        QVERIFY(notes[0].at("readAt").is_null());

        await(viewer.del(QStringLiteral("/api/v1/users/10006/follow")));
        QCOMPARE_JSON(await(viewer.get(path)).at("following"), false);

        ApiClient self = h->signIn(QStringLiteral("viewer"));
        // 10001 is the viewer's own id. raw is used here because the test needs the refusal
        // itself, its message and, in the next call, its status.
        QCOMPARE(h->raw("POST", QStringLiteral("/api/v1/users/10001/follow"), {}, self.accessTokenOrEmpty().toLatin1())
                     .json()
                     .value("message", std::string()),
                 std::string("不能关注自己"));
        QCOMPARE(h->raw("POST", QStringLiteral("/api/v1/users/424242/follow"), {}, self.accessTokenOrEmpty().toLatin1())
                     .status,
                 404);
    }

    void servesGeneratedPictures()
    {
        ApiClient api;
        const Json room = await(api.get(QStringLiteral("/api/v1/rooms/1002"), Json::object(), false));
        for (const std::string& path : {room.at("coverUrl").get<std::string>(),
                                        room.at("host").at("avatarUrl").get<std::string>(),
                                        std::string("/static/gifts/g10.png")}) {
            const auto reply = h->raw("GET", qs(path), {}, {}, {});
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.contentType, QByteArray("image/png"));
            QImage image;
            // Naming the format makes Qt decode the bytes as PNG, so the body must be a real
            // picture and not just carry the right content type.
            QVERIFY(image.loadFromData(reply.body, "PNG"));
            QVERIFY(image.width() >= 64);
        }
        // A cover that is not there, an avatar-style name under covers, and two ways of climbing
        // out of the directory, the second with its dots percent-encoded. They must all look like
        // a missing file.
        for (const QString& bad : {QStringLiteral("/static/covers/c99.png"), QStringLiteral("/static/covers/a01.png"),
                                   QStringLiteral("/static/../corvane-local.db"),
                                   QStringLiteral("/static/covers/%2e%2e/x.png")})
            QCOMPARE(h->raw("GET", bad, {}, {}, {}).status, 404);
    }

    void servesTheIngestUnderPublicNames()
    {
        // Declared before the service that reads from it, so the directory is removed only after
        // that service has gone.
        QTemporaryDir hls;
        ServiceHarness ingest([&](localsvc::ServiceConfig& c) {
            c.rtmpBase = QStringLiteral("rtmp://127.0.0.1:1935/live");
            c.hlsDir = hls.path();
        });
        // Read straight from the database, because the public API leaves the key out.
        const QString key = ingest.service()
                                .store()
                                .db()
                                .scalar(QStringLiteral("SELECT stream_key FROM rooms WHERE id = 1002"))
                                .toString();
        // What nginx writes: files named after the stream key.
        QFile playlist(QDir(hls.path()).filePath(key + QStringLiteral(".m3u8")));
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        // The playlist refers to its segment by the stream key, as in <key>-7.ts; the service has
        // to rewrite this line before sending it.
        playlist.write(("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.000,\n" + key + "-7.ts\n").toUtf8());
        // Closing writes out what QFile still buffers, so the service finds the complete playlist
        // when it is asked.
        playlist.close();
        QFile segment(QDir(hls.path()).filePath(key + QStringLiteral("-7.ts")));
        QVERIFY(segment.open(QIODevice::WriteOnly));
        // The size of one MPEG transport stream packet, filled with G, the byte 0x47 that begins
        // each packet.
        segment.write(QByteArray(188, 'G'));
        segment.close();

        ApiClient api;
        const Json room = await(api.get(QStringLiteral("/api/v1/rooms/1002"), Json::object(), false));
        // The address names the room and not the key. The client is given no address of its own,
        // so the test counts on it talking to this service and not to the one behind h.
        QCOMPARE(qs(room.at("playUrlHls").get<std::string>()), ingest.base() + QStringLiteral("/live/room-1002.m3u8"));
        // A live room nobody pushes to has no play address.
        QVERIFY(await(api.get(QStringLiteral("/api/v1/rooms/1003"), Json::object(), false)).at("playUrlHls").is_null());

        const auto list = ingest.raw("GET", QStringLiteral("/live/room-1002.m3u8"), {}, {}, {});
        QCOMPARE(list.status, 200);
        QCOMPARE(list.contentType, QByteArray("application/vnd.apple.mpegurl"));
        // The segment name must have changed together with the playlist name: <key>-7.ts has
        // become room-1002-7.ts, which the next request can fetch.
        QVERIFY(list.body.contains("room-1002-7.ts"));
        QVERIFY(!list.body.contains(key.toUtf8()));
        const auto media = ingest.raw("GET", QStringLiteral("/live/room-1002-7.ts"), {}, {}, {});
        QCOMPARE(media.status, 200);
        QCOMPARE(media.body.size(), 188);
        // Three ways to miss: a segment that was not written, a room without a playlist, and the
        // stream key used as a public name although a file of that name exists.
        QCOMPARE(ingest.raw("GET", QStringLiteral("/live/room-1002-8.ts"), {}, {}, {}).status, 404);
        QCOMPARE(ingest.raw("GET", QStringLiteral("/live/room-1001.m3u8"), {}, {}, {}).status, 404);
        QCOMPARE(ingest.raw("GET", QStringLiteral("/live/") + key + QStringLiteral(".m3u8"), {}, {}, {}).status, 404);

        // nginx asks before it takes a push: only a room's key gets through.
        const QByteArray form = "call=publish&app=live&name=";
        // The form imitates what the nginx RTMP module posts when a push begins. A 2xx answer lets
        // the stream in and an error status turns it away.
        QCOMPARE(ingest.raw("POST", QStringLiteral("/ingest/on-publish"), form + key.toUtf8(), {},
                            "application/x-www-form-urlencoded")
                     .status,
                 200);
        // The public name is known to every viewer, so it must not work as a key.
        QCOMPARE(ingest.raw("POST", QStringLiteral("/ingest/on-publish"), form + "room-1002", {},
                            "application/x-www-form-urlencoded")
                     .status,
                 403);

        // The demo broadcast is paced and keeps segments short.
        const QStringList args = localsvc::DemoBroadcast::arguments(QStringLiteral("rtmp://x/live/k"));
        // With -re ffmpeg reads its input at playing speed, which keeps a prepared source from
        // being pushed faster than a live one.
        QVERIFY(args.contains(QStringLiteral("-re")));
        // The value is the argument right after its flag. If -g were missing, indexOf would give
        // -1 and the first argument would be compared, so the check would fail without leaving the
        // list.
        QCOMPARE(args.at(args.indexOf(QStringLiteral("-g")) + 1), QStringLiteral("30"));
        // ffmpeg takes the output address after the options that apply to it, so the target has to
        // stay last.
        QCOMPARE(args.last(), QStringLiteral("rtmp://x/live/k"));
    }
};

QTEST_MAIN(TestServiceRooms)
#include "test_service_rooms.moc"
