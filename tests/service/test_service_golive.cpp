// A host's side of going live: the account's one room, its settings, going
// live and stopping, the stream key and the ingest's check of it, and that
// the key stays out of every reply but the owner's key route.
#include "app_fixture.h"
#include "service_harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// A null payload gives an empty body, not the text "null", so a request without a payload carries
// no JSON at all. Anything else is sent as its dumped text.
QByteArray jsonBody(const Json& value)
{
    return value.is_null() ? QByteArray() : QByteArray::fromStdString(value.dump());
}

// The fallback makes a reply without an error text compare as an empty string, so the test fails
// on the comparison and shows both sides. The body has to be a JSON object, since value() does not
// work on other kinds.
std::string message(const ServiceHarness::Raw& reply)
{
    return reply.json().value("message", std::string());
}

// This signs the account in again on each call, so a test that needs the same token twice keeps
// the result in a variable.
QByteArray tokenOf(ServiceHarness& h, const QString& account)
{
    return h.signIn(account).accessTokenOrEmpty().toLatin1();
}

// Tests using the member h take this overload, while the ingest test passes a ServiceHarness of
// its own. It unwraps h to a reference, so h must have been prepared first.
QByteArray tokenOf(const HarnessPerFunction& h, const QString& account)
{
    return tokenOf(*h.operator->(), account);
}

// This plays the media server's callback when a stream arrives: a form body with the key in the
// name field and no access token. The key is put in without percent-encoding, which works because
// keys are made of letters, digits, "_" and "-", as the pattern in the ingest test checks.
ServiceHarness::Raw publish(ServiceHarness& h, const QString& key)
{
    return h.raw("POST", QStringLiteral("/ingest/on-publish"), "call=publish&app=live&name=" + key.toUtf8(), {},
        "application/x-www-form-urlencoded");
}

} // namespace

// Qt Test calls init() before each test function and before each data row, and the tests lean on
// the state being new each time. For example, two tests create a room for viewer and expect
// success, though an account may hold just one; with data carried over the second would get 409.
class TestServiceGoLive : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Leaving out the payload sends an empty body, and an empty token stands for a caller who is
    // not signed in.
    ServiceHarness::Raw call(
        const QByteArray& method, const QString& path, const QByteArray& token, const Json& payload = nullptr)
    {
        return h->raw(method, path, jsonBody(payload), token);
    }
    // This reads the row straight from the database, so tests can compare columns that the replies
    // do not show, such as stream_key. The result is dereferenced unchecked, so the id must belong
    // to an existing room.
    localsvc::Row room(qint64 id)
    {
        return *h->service().store().db().one(QStringLiteral("SELECT * FROM rooms WHERE id = ?"), { id });
    }
    // Signs the user in and takes it to a verified host.
    QByteArray verifiedHost(const QString& account)
    {
        const QByteArray token = tokenOf(h, account);
        call("POST", QStringLiteral("/api/v1/users/me/upgrade-streamer"), token);
        // Verification is written directly into the table, which skips the submission and the
        // administrator's approval. Those steps have their own test in
        // goingLiveNeedsAVerifiedRealName.
        h->service().store().db().exec(
            QStringLiteral("UPDATE users SET real_name_status = 'verified' WHERE username = ?"), { account });
        return token;
    }

private slots:
    void init() { h.prepare(); }
    void cleanupTestCase() { h.reset(); }

    // The same account sends the same create request before and after the upgrade, so the change
    // from 403 to 201 can come from its role alone.
    void aViewerBecomesAHostWithOneRoom()
    {
        const QByteArray viewer = tokenOf(h, QStringLiteral("viewer"));
        // The padding is deliberate. The title must come back as "第一次开播" without its blanks, and
        // the blank category must turn into the default "综合".
        const Json create { { "title", "  第一次开播  " }, { "category", "  " } };
        const auto refused = call("POST", QStringLiteral("/api/v1/rooms"), viewer, create);
        QCOMPARE(refused.status, 403);
        QCOMPARE(message(refused), std::string("请先升级为主播"));

        const Json user = call("POST", QStringLiteral("/api/v1/users/me/upgrade-streamer"), viewer).json();
        QCOMPARE(user.at("role").get<std::string>(), std::string("streamer"));
        // Ids travel as JSON strings; get<std::string>() would throw if the service sent a number.
        QCOMPARE(user.at("id").get<std::string>(), std::string("10001"));
        // Upgrading again changes nothing and still answers the user.
        QCOMPARE_JSON(
            call("POST", QStringLiteral("/api/v1/users/me/upgrade-streamer"), viewer).json().at("role"), "streamer");

        const auto created = call("POST", QStringLiteral("/api/v1/rooms"), viewer, create);
        QCOMPARE(created.status, 201);
        const Json mine = created.json();
        QCOMPARE(mine.at("title").get<std::string>(), std::string("第一次开播"));
        QCOMPARE(mine.at("category").get<std::string>(), std::string("综合"));
        QCOMPARE(mine.at("status").get<std::string>(), std::string("offline"));
        QCOMPARE(mine.at("hostId").get<std::string>(), std::string("10001"));
        // at() throws when a member is missing, so this checks that playUrlHls is present and null
        // for an offline room, not merely absent.
        QVERIFY(mine.at("playUrlHls").is_null());

        // The request is valid and the role is right, so the 409 comes from the room that the
        // account already has.
        const auto second = call("POST", QStringLiteral("/api/v1/rooms"), viewer, create);
        QCOMPARE(second.status, 409);
        QCOMPARE(message(second), std::string("每个账号只能创建一个直播间"));

        // The public list of a host's rooms, oldest first.
        const Json list = h->raw("GET", QStringLiteral("/api/v1/users/10001/rooms")).json();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE_JSON(list[0].at("id"), mine.at("id"));
        QStringList seeded;
        // A list with one entry cannot show its order. User 10006 has two seeded rooms, more than
        // the route would let an account create, and that makes the order visible.
        for (const Json& r : h->raw("GET", QStringLiteral("/api/v1/users/10006/rooms")).json())
            seeded << qs(r.at("id").get<std::string>());
        QCOMPARE(seeded, QStringList({ "1004", "1008" }));
        // An unknown user is an error, not a host with an empty list.
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/users/424242/rooms")).status, 404);
        // An administrator counts as a host.
        QCOMPARE(
            call("POST", QStringLiteral("/api/v1/rooms"), tokenOf(h, QStringLiteral("admin")), create).status, 201);
    }

    void checksTitleAndCategory_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result"); // the stored value, or the error message
        QTest::newRow("title trimmed") << "title"
                                       << "  新标题  " << 200 << "新标题";
        // Forty times U+4E00 is 40 characters but 120 bytes in UTF-8, so a limit counted in bytes
        // would refuse this row. The row with 41 characters sits just past the limit.
        QTest::newRow("title of 40") << "title" << QString(40, QChar(0x4E00)) << 200 << QString(40, QChar(0x4E00));
        QTest::newRow("empty title") << "title"
                                     << "" << 400 << "请填写直播标题";
        QTest::newRow("blank title") << "title"
                                     << "   " << 400 << "请填写直播标题";
        QTest::newRow("title of 41") << "title" << QString(41, QChar(0x4E00)) << 400 << "直播标题最长 40 个字符";
        // The break stands between two letters, where trimming cannot remove it, so the value
        // reaches the check for control characters.
        QTest::newRow("title with a line break") << "title"
                                                 << "a\nb" << 400 << "直播标题不能包含换行或控制字符";
        QTest::newRow("category of 12") << "category" << QString(12, QChar(0x4E00)) << 200
                                        << QString(12, QChar(0x4E00));
        // Unlike a blank title, a blank category is no error: it is replaced by the default, so
        // the expected status is 200.
        QTest::newRow("blank category") << "category"
                                        << "  " << 200 << "综合";
        QTest::newRow("category of 13") << "category" << QString(13, QChar(0x4E00)) << 400 << "分类最长 12 个字符";
    }

    // Each row patches one field of room 1001. A refusal must leave the whole row as it was; a
    // success must change the named field and keep the other.
    void checksTitleAndCategory()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, result);
        const QByteArray host = tokenOf(h, QStringLiteral("host"));
        const localsvc::Row before = room(1001);
        // The inner braces hold a name and a value, so Json builds an object with one member, such
        // as {"title": "新标题"}. The other field is absent from the request, not sent empty.
        const auto reply = call("PATCH", QStringLiteral("/api/v1/rooms/1001"), host, Json { { ss(field), ss(value) } });
        QCOMPARE(reply.status, status);
        if (status != 200) {
            QCOMPARE(qs(message(reply)), result);
            QCOMPARE(room(1001), before);
            return;
        }
        QCOMPARE(qs(reply.json().at(ss(field)).get<std::string>()), result);
        // The other field stays as it was.
        const QString other = field == QLatin1String("title") ? QStringLiteral("category") : QStringLiteral("title");
        QCOMPARE(room(1001).value(other), before.value(other));
        QCOMPARE(room(1001).value(field).toString(), result);
    }

    // Five routes with four callers each give 20 rows, and the unknown room makes 21. A caller
    // with a token who is not the owner gets 403; without a token the answer is 401, before
    // ownership matters.
    void onlyTheOwnerManagesARoom_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caller"); // account name; empty: no token
        QTest::addColumn<int>("status");
        const QList<QPair<QByteArray, QString>> routes { { "PATCH", "/api/v1/rooms/1001" },
            { "POST", "/api/v1/rooms/1001/start" }, { "POST", "/api/v1/rooms/1002/stop" },
            { "GET", "/api/v1/rooms/1001/stream-key" }, { "POST", "/api/v1/rooms/1001/stream-key/regenerate" } };
        for (const auto& route : routes) {
            const QByteArray name = route.first + ' ' + route.second.toLatin1();
            // ajie hosts room 1002; host hosts 1001.
            const QString other
                = route.second.contains(QLatin1String("1002")) ? QStringLiteral("host") : QStringLiteral("ajie");
            QTest::newRow(name + " by another host") << route.first << route.second << other << 403;
            // An administrator may create a room of its own, as an earlier test shows, but that
            // role gives no rights over someone else's room.
            QTest::newRow(name + " by an admin") << route.first << route.second << "admin" << 403;
            QTest::newRow(name + " by a viewer") << route.first << route.second << "viewer" << 403;
            QTest::newRow(name + " without a token") << route.first << route.second << "" << 401;
        }
        // The caller here is a real host with a valid token, so the 404 is about the room and not
        // about the caller.
        QTest::newRow("unknown room") << QByteArray("POST") << "/api/v1/rooms/999/start"
                                      << "host" << 404;
    }

    void onlyTheOwnerManagesARoom()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, caller);
        QFETCH(int, status);
        const QByteArray token = caller.isEmpty() ? QByteArray() : tokenOf(h, caller);
        // Both rooms are recorded because the stop route aims at 1002 and the others at 1001. The
        // rows include stream_key, so a refused regenerate that still stored a new key would fail
        // the comparison below.
        const localsvc::Row before1001 = room(1001);
        const localsvc::Row before1002 = room(1002);
        // All routes get the same body. It matters for PATCH, where a title that slipped through
        // would show in the row.
        const auto reply = call(method, path, token, Json { { "title", "抢来的直播间" } });
        QCOMPARE(reply.status, status);
        if (status == 403)
            QCOMPARE(message(reply), std::string("只有房主可以操作该直播间"));
        if (status == 404)
            QCOMPARE(message(reply), std::string("直播间不存在"));
        QVERIFY(!reply.body.contains("sk_"));
        QCOMPARE(room(1001), before1001);
        QCOMPARE(room(1002), before1002);
    }

    // The room is tried at three stages: host without a submission, submission waiting, submission
    // approved. Only the last may start.
    void goingLiveNeedsAVerifiedRealName()
    {
        const QByteArray viewer = tokenOf(h, QStringLiteral("viewer"));
        call("POST", QStringLiteral("/api/v1/users/me/upgrade-streamer"), viewer);
        const QString id = qs(call("POST", QStringLiteral("/api/v1/rooms"), viewer, Json { { "title", "试播" } })
                                  .json()
                                  .at("id")
                                  .get<std::string>());
        const QString base = QStringLiteral("/api/v1/rooms/") + id;
        const auto refused = call("POST", base + QStringLiteral("/start"), viewer);
        QCOMPARE(refused.status, 403);
        QCOMPARE(message(refused), std::string("请先完成实名认证后再开播"));
        // The status is read from the database, so a start that answered 403 but had already
        // changed the room would be caught.
        QCOMPARE(room(id.toLongLong()).value(QStringLiteral("status")).toString(), QStringLiteral("offline"));
        // A submission waiting for review is not enough either.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/me/real-name"), viewer,
                     Json { { "realName", "张小凡" }, { "idNumber", "11010519491231002X" } })
                     .status,
            200);
        QCOMPARE(call("POST", base + QStringLiteral("/start"), viewer).status, 403);

        QCOMPARE(
            call("POST", QStringLiteral("/api/v1/admin/real-name/10001/approve"), tokenOf(h, QStringLiteral("admin")))
                .status,
            200);
        // The token was issued before the upgrade and the approval and is still the one in use.
        // This works only if the service looks up role and verification at request time instead of
        // fixing them at sign-in.
        const Json live = call("POST", base + QStringLiteral("/start"), viewer).json();
        QCOMPARE(live.at("status").get<std::string>(), std::string("live"));
        QVERIFY(live.at("startedAt").is_string());
        // Starting again keeps the show's start.
        QCOMPARE_JSON(
            call("POST", base + QStringLiteral("/start"), viewer).json().at("startedAt"), live.at("startedAt"));

        // The home feed lists it, and its room channel works like any other.
        const auto feedIds = [&] {
            QStringList ids;
            // The feed is fetched anew on each call, so the same lambda serves before and after
            // the stop. The high limit keeps the room from being missed because of a short page.
            const Json feed = h->raw("GET", QStringLiteral("/api/v1/rooms?limit=100")).json();
            for (const Json& r : feed.at("items"))
                ids << qs(r.at("id").get<std::string>());
            return ids;
        };
        QVERIFY(feedIds().contains(id));
        WsPeer peer;
        QVERIFY(peer.open(h->wsUrl(QString::fromLatin1(viewer), id)));
        // Taking the presence frame first shows that the join has gone through before the chat
        // message is sent.
        QVERIFY(!peer.takeType(QStringLiteral("presence")).is_null());
        peer.sendJson(Json { { "type", "chat" }, { "content", "开播啦" } });
        const Json chat = peer.takeType(QStringLiteral("chat"));
        QCOMPARE(chat.value("content", std::string()), std::string("开播啦"));

        QCOMPARE_JSON(call("POST", base + QStringLiteral("/stop"), viewer).json().at("status"), "offline");
        // Stopping a room that is already offline succeeds again, so a client may repeat the
        // request.
        QCOMPARE(call("POST", base + QStringLiteral("/stop"), viewer).status, 200);
        QVERIFY(!feedIds().contains(id));
    }

    void theStreamKeyFeedsOnlyALiveRoom()
    {
        // The directory is declared before the harness because locals are destroyed in reverse
        // order: the service is gone before its HLS folder is removed.
        QTemporaryDir hls;
        // This test needs an ingest address and an HLS folder in the configuration, so it starts a
        // service of its own instead of using h.
        ServiceHarness ingest([&](localsvc::ServiceConfig& c) {
            c.rtmpBase = QStringLiteral("rtmp://127.0.0.1:19350/live");
            c.hlsDir = hls.path();
        });
        const QByteArray host = tokenOf(ingest, QStringLiteral("host"));
        // get returns parsed JSON because its callers look at members; post returns the raw reply
        // because its callers mostly check the status.
        const auto get = [&](const QString& path) { return ingest.raw("GET", path, {}, host).json(); };
        const auto post = [&](const QString& path) { return ingest.raw("POST", path, {}, host); };

        const Json push = get(QStringLiteral("/api/v1/rooms/1001/stream-key"));
        QCOMPARE(push.at("pushUrl").get<std::string>(), std::string("rtmp://127.0.0.1:19350/live"));
        const QString key = qs(push.at("streamKey").get<std::string>());
        // One leading character plus at least 21 more makes 22 or more. The first may not be "-",
        // and the permitted characters need no escaping in a form body or a file name, the two
        // places where this test uses the key.
        static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]{21,}$"));
        QVERIFY2(safe.match(key).hasMatch(), qPrintable(key));

        // Room 1001 is offline: its key does not feed it yet.
        QCOMPARE(publish(ingest, key).status, 403);
        QCOMPARE(post(QStringLiteral("/api/v1/rooms/1001/start")).status, 200);
        // The key is the same one refused a moment ago; what changed is that the room is now live.
        QCOMPARE(publish(ingest, key).status, 200);
        const Json live = get(QStringLiteral("/api/v1/rooms/1001"));
        QCOMPARE(qs(live.at("playUrlHls").get<std::string>()), ingest.base() + QStringLiteral("/live/room-1001.m3u8"));
        // The test stands in for the media server, which names its playlist after the stream key.
        // The file must be closed before the request so that its content is on disk.
        QFile playlist(QDir(hls.path()).filePath(key + QStringLiteral(".m3u8")));
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write(("#EXTM3U\n#EXTINF:2.000,\n" + key + "-0.ts\n").toUtf8());
        playlist.close();
        const auto served = ingest.raw("GET", QStringLiteral("/live/room-1001.m3u8"), {}, {}, {});
        QCOMPARE(served.status, 200);
        // The file on disk lists "<key>-0.ts", while the served playlist must say
        // "room-1001-0.ts". The service therefore rewrites the names inside the playlist as well
        // as the playlist's own address, and viewers never see the key there.
        QVERIFY(served.body.contains("room-1001-0.ts"));

        // The key stays fixed during a show. Regenerating has to wait until the room is stopped,
        // which is why the successful attempt comes after the stop.
        const auto busy = post(QStringLiteral("/api/v1/rooms/1001/stream-key/regenerate"));
        QCOMPARE(busy.status, 409);
        QCOMPARE(message(busy), std::string("直播中无法更换推流密钥"));
        QCOMPARE(post(QStringLiteral("/api/v1/rooms/1001/stop")).status, 200);
        QCOMPARE(publish(ingest, key).status, 403);
        // The playlist file is still in the folder, so this 404 comes from the room being offline,
        // not from a missing file.
        QCOMPARE(ingest.raw("GET", QStringLiteral("/live/room-1001.m3u8"), {}, {}, {}).status, 404);

        const Json fresh = post(QStringLiteral("/api/v1/rooms/1001/stream-key/regenerate")).json();
        const QString newKey = qs(fresh.at("streamKey").get<std::string>());
        QVERIFY(safe.match(newKey).hasMatch());
        QVERIFY(newKey != key);
        QCOMPARE_JSON(fresh.at("pushUrl"), push.at("pushUrl"));
        // Reading the key back shows that the new one was stored and not just returned.
        QCOMPARE(qs(get(QStringLiteral("/api/v1/rooms/1001/stream-key")).at("streamKey").get<std::string>()), newKey);
        QCOMPARE(post(QStringLiteral("/api/v1/rooms/1001/start")).status, 200);
        // The room is live again here. Unlike the earlier refusals, this 403 can come only from
        // the old key no longer being valid.
        QCOMPARE(publish(ingest, key).status, 403);
        QCOMPARE(publish(ingest, newKey).status, 200);
    }

    void aServiceWithoutIngestStillGivesAnAddress()
    {
        // Nothing in this test sets rtmpBase, so the expected address is the service's fallback,
        // on 1935, the standard RTMP port.
        const Json push
            = call("GET", QStringLiteral("/api/v1/rooms/1001/stream-key"), tokenOf(h, QStringLiteral("host"))).json();
        QCOMPARE(push.at("pushUrl").get<std::string>(), std::string("rtmp://127.0.0.1:1935/live"));
    }

    // The test first gathers the replies of many routes and the frames of a room connection, then
    // searches each text for each secret. A route that gains a reply worth checking is covered by
    // adding one keep() call.
    void noReplyButTheKeyRouteCarriesSecrets()
    {
        const QString realName = QStringLiteral("欧阳明月");
        const QString idNumber = QStringLiteral("44030519880808123X");
        const QByteArray host = verifiedHost(QStringLiteral("host"));
        const QByteArray viewer = tokenOf(h, QStringLiteral("viewer"));
        const QByteArray boss = tokenOf(h, QStringLiteral("admin"));
        // The connection opens before the room is patched and started, so frames sent because of
        // those steps are among the ones searched later.
        WsPeer peer;
        QVERIFY(peer.open(h->wsUrl(QString::fromLatin1(viewer), QStringLiteral("1001"))));

        QList<QPair<QString, QByteArray>> replies;
        // An error reply would contain no secret and prove nothing, so a status of 300 or more
        // fails the test. QVERIFY2 returns from the lambda only: the remaining requests still run,
        // but the test is marked as failed.
        const auto keep = [&](const QString& what, const ServiceHarness::Raw& reply) {
            QVERIFY2(reply.status < 300, qPrintable(what + QStringLiteral(": ") + QString::fromUtf8(reply.body)));
            replies.append({ what, reply.body });
        };
        keep("real-name submit",
            call("POST", QStringLiteral("/api/v1/me/real-name"), viewer,
                Json { { "realName", ss(realName) }, { "idNumber", ss(idNumber) } }));
        keep("upgrade", call("POST", QStringLiteral("/api/v1/users/me/upgrade-streamer"), viewer));
        keep("create", call("POST", QStringLiteral("/api/v1/rooms"), viewer, Json { { "title", "新房间" } }));
        keep("patch", call("PATCH", QStringLiteral("/api/v1/rooms/1001"), host, Json { { "title", "深夜电台" } }));
        keep("start", call("POST", QStringLiteral("/api/v1/rooms/1001/start"), host));
        peer.sendJson(Json { { "type", "chat" }, { "content", "晚上好" } });
        // Waiting for the chat frame means the room has handled the message before the message and
        // rank routes are read.
        QVERIFY(!peer.takeType(QStringLiteral("chat")).is_null());
        // These routes are read without a token. The keyword %E6%B7%B1 is "深" in UTF-8, the first
        // character of the title "深夜电台" patched above, so the search has a room to find.
        for (const QString& path : { QStringLiteral("/api/v1/rooms?limit=100"),
                 QStringLiteral("/api/v1/rooms?sort=new&limit=100"), QStringLiteral("/api/v1/rooms?keyword=%E6%B7%B1"),
                 QStringLiteral("/api/v1/rooms/categories"), QStringLiteral("/api/v1/rooms/1001"),
                 QStringLiteral("/api/v1/rooms/1001/messages"), QStringLiteral("/api/v1/rooms/1001/rank"),
                 QStringLiteral("/api/v1/users/10002/rooms"), QStringLiteral("/api/v1/users/10001/rooms"),
                 QStringLiteral("/api/v1/users/10002"), QStringLiteral("/api/v1/users/10001") })
            keep(path, h->raw("GET", path));
        for (const QString& path : { QStringLiteral("/api/v1/users/me"), QStringLiteral("/api/v1/me/real-name"),
                 QStringLiteral("/api/v1/me/following"), QStringLiteral("/api/v1/notifications") })
            keep(path, h->raw("GET", path, {}, viewer));
        keep("host user", h->raw("GET", QStringLiteral("/api/v1/users/me"), {}, host));
        // Even the administrator's review list must not show the full name or number, so it is
        // searched like the others.
        keep("review list", h->raw("GET", QStringLiteral("/api/v1/admin/real-name"), {}, boss));
        keep("stop", call("POST", QStringLiteral("/api/v1/rooms/1001/stop"), host));
        for (const Json& frame : peer.pending())
            replies.append({ QStringLiteral("frame"), QByteArray::fromStdString(frame.dump()) });
        // This guards against a search over too little. The keep() calls give 5 + 11 + 4 + 3 = 23
        // replies, and frames come on top, so a run that lost several of them fails here.
        QVERIFY(replies.size() > 20);

        // The first 12 characters, "440305198808", catch a number masked only at its end. The two
        // field names catch a reply that carries the key's member even with an empty or masked
        // value.
        QList<QByteArray> secrets { realName.toUtf8(), idNumber.toUtf8(), idNumber.left(12).toUtf8(), "streamKey",
            "stream_key" };
        // The keys are read after the viewer's room was created, so that room's key is searched
        // for too. An empty key would be found in any text, so the search also relies on rooms
        // having one.
        for (const localsvc::Row& r : h->service().store().db().all(QStringLiteral("SELECT stream_key FROM rooms")))
            secrets << r.value(QStringLiteral("stream_key")).toString().toUtf8();
        for (const auto& [what, text] : replies)
            for (const QByteArray& secret : secrets)
                QVERIFY2(
                    !text.contains(secret), qPrintable(what + QStringLiteral(" shows ") + QString::fromUtf8(secret)));

        // The owner's key route is the one place the key is given out.
        const QByteArray key = h->service()
                                   .store()
                                   .db()
                                   .scalar(QStringLiteral("SELECT stream_key FROM rooms WHERE id = 1001"))
                                   .toString()
                                   .toUtf8();
        // This also confirms that the value searched for above is the real key in the form in
        // which the service sends it.
        QVERIFY(call("GET", QStringLiteral("/api/v1/rooms/1001/stream-key"), host).body.contains(key));
    }
};

// QTEST_MAIN supplies main(), which runs the private slots. The .moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestServiceGoLive)
#include "test_service_golive.moc"
