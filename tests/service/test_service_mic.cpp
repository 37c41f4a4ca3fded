// Co-host (连麦): the host's session of seats, viewers' requests, the seat
// pushes on the room channel, who may do what, the signalling relayed between
// seated users and the quick answer to SFU requests.
#include "app_fixture.h"
#include "config.h"
#include "service_harness.h"

#include <QTest>

namespace {

// Room 1001 belongs to "host" (10002); "viewer" is 10001, "feng" 10012.
const QString kRoom = QStringLiteral("1001");
// Ids travel as JSON strings in the service's answers, hence text here and not numbers.
const std::string kHostId = "10002";
const std::string kViewerId = "10001";
const std::string kFengId = "10012";

// A null value means no body at all. Dumping it would send the four letters "null" instead, which
// is a different request.
QByteArray jsonBody(const Json& value)
{
    return value.is_null() ? QByteArray() : QByteArray::fromStdString(value.dump());
}

// Gives an empty string for anything but an object, because value() throws on other JSON types.
// Callers can pass the result of a missing frame or an empty answer straight in.
std::string messageOf(const Json& reply)
{
    return reply.is_object() ? reply.value("message", std::string()) : std::string();
}

// "occupied:10002 mic cam | empty" — a seat list in one comparable line.
QString seatLine(const Json& seats)
{
    // An empty list gives an empty string. A key missing from a seat makes at() throw, so this
    // also insists that free seats carry `userId`, `micOn` and `cameraOn`.
    QStringList parts;
    for (const Json& seat : seats) {
        QString part = QString::fromStdString(seat.at("status").get<std::string>());
        // A free seat has a null `userId` and both switches off, so it comes out as the bare word
        // "empty".
        if (!seat.at("userId").is_null())
            part += QLatin1Char(':') + QString::fromStdString(seat.at("userId").get<std::string>());
        if (seat.at("micOn").get<bool>())
            part += QStringLiteral(" mic");
        if (seat.at("cameraOn").get<bool>())
            part += QStringLiteral(" cam");
        parts << part;
    }
    return parts.join(QStringLiteral(" | "));
}

// Picks seat pushes out of a connection's frames. The object check comes first because value()
// throws on other JSON types.
bool isSeats(const Json& frame)
{
    return frame.is_object() && frame.value("type", std::string()) == "mic_seats";
}

} // namespace

// Tests of co-hosting over both of its ways in, REST through call() and the room channel through
// WsPeer. Most build their scene with openSession(), fileRequest() and seat(), then compare seat
// lists as text through seatLine(). Rows of one data-driven test share a service, so such a test
// must either reset the session or be able to reuse it.
class TestServiceMic : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    QByteArray token(const QString& account) { return h->signIn(account).accessTokenOrEmpty().toLatin1(); }

    // Leaving out `payload` sends an empty body, and an empty `bearer` makes the call as a guest.
    ServiceHarness::Raw call(
        const QByteArray& method, const QString& path, const QByteArray& bearer, const Json& payload = nullptr)
    {
        return h->raw(method, path, jsonBody(payload), bearer);
    }

    // Reads the seats without a token. A failed read gives null, which differs from the empty
    // array of a room with no session, so comparing with an empty array also proves that the read
    // succeeded.
    Json seats()
    {
        const auto reply = call("GET", QStringLiteral("/api/v1/mic/seats/") + kRoom, {});
        return reply.status == 200 ? reply.json() : Json(nullptr);
    }

    // Opens the session on room 1001; the host takes the first of `maxSeats`. A session that is
    // already open keeps its old size, so this sets the size only when none is open. A failed
    // check leaves this helper and marks the test failed, but the caller goes on.
    void openSession(const QByteArray& host, int maxSeats = 4)
    {
        const auto opened = call("POST", QStringLiteral("/api/v1/mic/session"), host,
            Json { { "roomId", kRoom.toStdString() }, { "maxSeats", maxSeats } });
        QCOMPARE(opened.status, 200);
    }

    // Files a request as `user`; yields its id.
    QString fileRequest(const QByteArray& user)
    {
        const auto filed = call(
            "POST", QStringLiteral("/api/v1/mic/%1/request").arg(kRoom), user, Json { { "message", "想和你连麦" } });
        // The check macros return without a value and cannot be used in a function that returns a
        // string, so a refusal is reported as an empty id for the caller to test.
        if (filed.status != 200)
            return {};
        return QString::fromStdString(filed.json().at("id").get<std::string>());
    }

    // Takes `user` onto a seat through a request the host approves.
    void seat(const QByteArray& host, const QByteArray& user)
    {
        // Needs an open session with a free seat, as the host can only approve a request that was
        // accepted first.
        const QString id = fileRequest(user);
        QVERIFY(!id.isEmpty());
        QCOMPARE(call("POST", QStringLiteral("/api/v1/mic/%1/requests/%2/approve").arg(kRoom, id), host).status, 200);
    }

    // Opens a connection as the co-host panel does: its first message is an
    // SFU request, which makes it a co-host connection.
    bool openCoHost(WsPeer& peer, const QString& url)
    {
        if (!peer.open(url))
            return false;
        // Waiting for the answer matters as much as sending: once it is here, the service has
        // handled the first message and knows the connection's kind, so pushes caused by the
        // test's next step will reach it.
        peer.sendJson(Json { { "type", "sfu_rtpCapabilities" }, { "_reqId", "hello" } });
        return peer.takeType(QStringLiteral("sfu_unavailable")).is_object();
    }

    // Nothing of the co-host kind reached a plain (chat) connection.
    static void heardNoCoHost(WsPeer& chat)
    {
        // The ping marks a point in the stream. Frames on one connection arrive in order, so when
        // the pong is here, whatever the service had sent before it has arrived too and pending()
        // can be searched without a delay.
        chat.sendJson(Json { { "type", "ping" } });
        QVERIFY(chat.takeType(QStringLiteral("pong")).is_object());
        for (const Json& frame : chat.pending()) {
            const std::string type = frame.value("type", std::string());
            // rfind() with position 0 asks whether the type begins with "mic_"; a result other
            // than 0 means it does not. The last argument puts the offending type into the failure
            // message.
            QVERIFY2(type.rfind("mic_", 0) != 0 && type != "rtc_signal" && type != "producer_available", type.c_str());
        }
    }

private slots:
    // Runs before each data row as well as before each plain test.
    void init() { h.prepare(); }
    // Lets go of the last service while the application object still exists.
    void cleanupTestCase() { h.reset(); }

    // Follows one session from opening to end and checks each step three ways: the REST answer,
    // the push to host, viewer and guest, and a fresh read of the seats. The connections are
    // opened before the session so that they receive its first push. A fourth, plain chat
    // connection of the same viewer is there to show that it stays out of all this.
    void hostAndViewerGoThroughASession()
    {
        const QByteArray host = token(QStringLiteral("host"));
        const QByteArray viewer = token(QStringLiteral("viewer"));
        WsPeer hostWs, viewerWs, guestWs, viewerChat;
        QVERIFY(openCoHost(hostWs, h->wsUrl(QString::fromLatin1(host), kRoom)));
        QVERIFY(openCoHost(viewerWs, h->wsUrl(QString::fromLatin1(viewer), kRoom)));
        QVERIFY(openCoHost(guestWs, h->wsUrl(QString(), kRoom)));
        QVERIFY(viewerChat.open(h->wsUrl(QString::fromLatin1(viewer), kRoom)));

        // A room without a session answers with an empty list, not with an error.
        QCOMPARE_JSON(seats(), Json::array());
        const auto opened = call(
            "POST", QStringLiteral("/api/v1/mic/session"), host, Json { { "roomId", "1001" }, { "maxSeats", 4 } });
        QCOMPARE(opened.status, 200);
        // The host is counted in `maxSeats` and is seated at once with both devices on: 4 seats
        // leave 3 for guests.
        QCOMPARE(seatLine(opened.json()), QStringLiteral("occupied:10002 mic cam | empty | empty | empty"));
        const Json hostSeat = opened.json().at(0);
        // Seat numbers start at 0 with the host, which is why the first guest later gets seat 1.
        QCOMPARE(hostSeat.at("seatNo").get<int>(), 0);
        QCOMPARE(hostSeat.at("nickname").get<std::string>(), std::string("晚风电台·林溪"));
        QVERIFY(hostSeat.at("avatarUrl").is_string());
        QVERIFY(opened.json().at(1).at("nickname").is_null());
        // The push must match the REST answer on all three connections, the guest's included.
        // Taking it here also clears the way for the next seat push in the later checks.
        for (WsPeer* peer : { &hostWs, &viewerWs, &guestWs })
            QCOMPARE(seatLine(peer->take(isSeats).at("seats")), seatLine(opened.json()));

        // Opening again is the same session, and pushes nothing.
        const auto again
            = call("POST", QStringLiteral("/api/v1/mic/session"), host, Json { { "roomId", 1001 }, { "maxSeats", 2 } });
        QCOMPARE(again.status, 200);
        // The second call asks for 2 seats and gives the room id as a number. It succeeds, but the
        // session keeps its 4 seats.
        QCOMPARE(again.json().size(), size_t(4));

        // The viewer asks; the host hears of it and lists it.
        const auto filed
            = call("POST", QStringLiteral("/api/v1/mic/1001/request"), viewer, Json { { "message", "  " } });
        QCOMPARE(filed.status, 200);
        const Json request = filed.json();
        QCOMPARE(request.at("userId").get<std::string>(), kViewerId);
        // The message sent was two spaces; a blank one is replaced by the default text.
        QCOMPARE(request.at("message").get<std::string>(), std::string("申请连麦"));
        QCOMPARE(request.at("nickname").get<std::string>(), std::string("小鹿爱看播"));
        QVERIFY(request.at("createdAt").is_string());
        const Json note = hostWs.takeType(QStringLiteral("mic_request"));
        // The push and the REST answer name the same request, so the host can act on the push
        // alone.
        QCOMPARE_JSON(note.at("id"), request.at("id"));
        // Asking again updates the one pending request.
        const auto refiled
            = call("POST", QStringLiteral("/api/v1/mic/1001/request"), viewer, Json { { "message", "想和你连麦" } });
        QCOMPARE_JSON(refiled.json().at("id"), request.at("id"));
        const Json listed = call("GET", QStringLiteral("/api/v1/mic/1001/requests"), host).json();
        // One entry with the newer text: the second call replaced the message and did not add a
        // request.
        QCOMPARE(listed.size(), size_t(1));
        QCOMPARE(listed[0].at("message").get<std::string>(), std::string("想和你连麦"));
        QCOMPARE(listed[0].at("userId").get<std::string>(), kViewerId);
        // A wait of 0 looks only at what has already arrived. Requests are for the host, and the
        // guest on the same room must not hear of them.
        QVERIFY(guestWs.takeType(QStringLiteral("mic_request"), 0).is_null());

        const QString requestId = QString::fromStdString(request.at("id").get<std::string>());
        const auto approved = call("POST", QStringLiteral("/api/v1/mic/1001/requests/%1/approve").arg(requestId), host);
        QCOMPARE(approved.status, 200);
        // The approved viewer gets the first free seat and starts with microphone and camera on.
        QCOMPARE(seatLine(approved.json()),
            QStringLiteral("occupied:10002 mic cam | occupied:10001 mic cam | empty | empty"));
        // The requester is told the seat number directly, apart from the seat list that goes to
        // everyone in the next check.
        QCOMPARE(viewerWs.takeType(QStringLiteral("mic_approved")).at("seatNo").get<int>(), 1);
        for (WsPeer* peer : { &hostWs, &viewerWs, &guestWs })
            QCOMPARE(seatLine(peer->take(isSeats).at("seats")), seatLine(approved.json()));
        // Approval uses the request up, so the host's list is empty again.
        QCOMPARE_JSON(call("GET", QStringLiteral("/api/v1/mic/1001/requests"), host).json(), Json::array());
        // Anyone sees the seats without signing in.
        QCOMPARE(seats().at(1).at("nickname").get<std::string>(), std::string("小鹿爱看播"));

        // The viewer switches the microphone off by REST, the camera by the channel.
        const auto toggled = call(
            "POST", QStringLiteral("/api/v1/mic/1001/toggle"), viewer, Json { { "kind", "mic" }, { "on", false } });
        QCOMPARE(toggled.status, 200);
        // Only the microphone of seat 1 changes; the camera and the host's seat stay as they were.
        QCOMPARE(seatLine(guestWs.take(isSeats).at("seats")),
            QStringLiteral("occupied:10002 mic cam | occupied:10001 cam | empty | empty"));
        // The channel message has to lead to the same push as the REST call did, seen here from
        // the guest's connection.
        viewerWs.sendJson(
            Json { { "type", "mic_toggle" }, { "roomId", "1001" }, { "kind", "camera" }, { "on", false } });
        QCOMPARE(seatLine(guestWs.take(isSeats).at("seats")),
            QStringLiteral("occupied:10002 mic cam | occupied:10001 | empty | empty"));
        // Reading the seats again shows that the change made over the channel was kept by the
        // service and not merely passed on.
        QCOMPARE(seatLine(seats()), QStringLiteral("occupied:10002 mic cam | occupied:10001 | empty | empty"));

        QCOMPARE(call("POST", QStringLiteral("/api/v1/mic/1001/leave"), viewer).status, 200);
        // Leaving frees the seat but does not remove it: the list still has four entries.
        QCOMPARE(seatLine(guestWs.take(isSeats).at("seats")),
            QStringLiteral("occupied:10002 mic cam | empty | empty | empty"));

        // A request left pending goes with the session.
        QVERIFY(!fileRequest(viewer).isEmpty());
        QCOMPARE(call("POST", QStringLiteral("/api/v1/mic/session/1001/end"), host).status, 200);
        // The end is announced twice over, by a message of its own and by a seat push with an
        // empty list, so a client that follows only the seats is also brought up to date.
        QVERIFY(guestWs.takeType(QStringLiteral("mic_session_ended")).is_object());
        QCOMPARE_JSON(guestWs.take(isSeats).at("seats"), Json::array());
        QCOMPARE_JSON(seats(), Json::array());
        QCOMPARE_JSON(call("GET", QStringLiteral("/api/v1/mic/1001/requests"), host).json(), Json::array());
        // Asks the table itself, because an empty list over REST could also mean that leftover
        // requests are merely not shown once the session is gone.
        QCOMPARE(h->service().store().db().scalar(QStringLiteral("SELECT COUNT(*) FROM mic_requests")).toInt(), 0);
        // The viewer's chat connection, on the same address, saw none of it.
        heardNoCoHost(viewerChat);
    }

    // A rejection reaches the requester with the id of the request, removes it from the host's
    // list and leaves the seats alone.
    void rejectingTellsTheRequester()
    {
        const QByteArray host = token(QStringLiteral("host"));
        const QByteArray viewer = token(QStringLiteral("viewer"));
        WsPeer viewerWs;
        // Connected before the host decides, since the test waits for the push on this connection.
        QVERIFY(openCoHost(viewerWs, h->wsUrl(QString::fromLatin1(viewer), kRoom)));
        openSession(host);
        const QString id = fileRequest(viewer);
        QCOMPARE(call("POST", QStringLiteral("/api/v1/mic/1001/requests/%1/reject").arg(id), host).status, 200);
        QCOMPARE(
            viewerWs.takeType(QStringLiteral("mic_rejected")).at("requestId").get<std::string>(), id.toStdString());
        QCOMPARE_JSON(call("GET", QStringLiteral("/api/v1/mic/1001/requests"), host).json(), Json::array());
        QCOMPARE(seatLine(seats()), QStringLiteral("occupied:10002 mic cam | empty | empty | empty"));
    }

    // Seats live in the data folder and not only in memory, and ending the show ends the co-host
    // session with it.
    void stoppingTheShowEndsTheSessionAndARestartKeepsIt()
    {
        const QByteArray host = token(QStringLiteral("host"));
        openSession(host);
        // With a guest seated the line compared after the restart holds more than the host's own
        // seat.
        seat(host, token(QStringLiteral("viewer")));
        const QString line = seatLine(seats());

        // A second service over the same data folder sees the seats.
        {
            // Started while the first service is still running, with its data folder in place of a
            // new one. The block ends this second service before the test goes on.
            ServiceHarness restarted([this](localsvc::ServiceConfig& config) { config.dataDir = h->dataDir(); });
            const auto reply = restarted.raw("GET", QStringLiteral("/api/v1/mic/seats/1001"));
            QCOMPARE(seatLine(reply.json()), line);
        }
        // Points the app back to the first service, which the rest of the test talks to.
        AppConfig::setApiBase(h->base());

        WsPeer guestWs;
        QVERIFY(openCoHost(guestWs, h->wsUrl(QString(), kRoom)));
        // This is the route for stopping the show and not the one for ending co-hosting, yet it
        // must lead to the same two pushes.
        QCOMPARE(call("POST", QStringLiteral("/api/v1/rooms/1001/stop"), host).status, 200);
        QVERIFY(guestWs.takeType(QStringLiteral("mic_session_ended")).is_object());
        QCOMPARE_JSON(guestWs.take(isSeats).at("seats"), Json::array());
        QCOMPARE_JSON(seats(), Json::array());
    }

    // Each row names the scene to build, who calls, the request and the refusal expected. The
    // scene matters as much as the call: for example approving is tried by the viewer with a
    // request really pending, so that the answer is about the caller's rights and not about a
    // missing request.
    void refusals_data()
    {
        QTest::addColumn<QString>("state"); // none, open, asked (viewer asked), full (one seat, viewer asked)
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path"); // {req}: the viewer's pending request
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: any

        const QString open = QStringLiteral("/api/v1/mic/session");
        const QString req = QStringLiteral("/api/v1/mic/1001/request");
        QTest::newRow("viewer opens") << "none"
                                      << "viewer"
                                      << "POST" << open << R"({"roomId":"1001","maxSeats":4})" << 403
                                      << "只有房主可以操作连麦";
        // With the next row this covers both sides of the permitted range: 0 and 10 are refused,
        // while 1 and 4 are used successfully in this class.
        QTest::newRow("no seats") << "none"
                                  << "host"
                                  << "POST" << open << R"({"roomId":"1001","maxSeats":0})" << 400 << "";
        QTest::newRow("ten seats") << "none"
                                   << "host"
                                   << "POST" << open << R"({"roomId":"1001","maxSeats":10})" << 400 << "";
        // Text is accepted for the room id but not for the number of seats.
        QTest::newRow("seats as text") << "none"
                                       << "host"
                                       << "POST" << open << R"({"roomId":"1001","maxSeats":"4"})" << 400 << "";
        QTest::newRow("unknown room") << "none"
                                      << "host"
                                      << "POST" << open << R"({"roomId":"9999","maxSeats":4})" << 404 << "直播间不存在";
        // An id that is not a plain number is treated as a room that does not exist, so the answer
        // is 404 and not 400.
        QTest::newRow("room id not a number") << "none"
                                              << "host"
                                              << "POST" << open << R"({"roomId":"1001; --","maxSeats":4})" << 404 << "";
        // An empty account sends no token. The session is open, so signing in is the only thing
        // lacking.
        QTest::newRow("no token") << "open"
                                  << ""
                                  << "POST" << req << "{}" << 401 << "请先登录";
        QTest::newRow("viewer lists") << "asked"
                                      << "viewer"
                                      << "GET"
                                      << "/api/v1/mic/1001/requests"
                                      << "" << 403 << "";
        QTest::newRow("viewer approves") << "asked"
                                         << "viewer"
                                         << "POST"
                                         << "/api/v1/mic/1001/requests/{req}/approve"
                                         << "" << 403 << "";
        QTest::newRow("viewer rejects") << "asked"
                                        << "viewer"
                                        << "POST"
                                        << "/api/v1/mic/1001/requests/{req}/reject"
                                        << "" << 403 << "";
        QTest::newRow("viewer ends") << "open"
                                     << "viewer"
                                     << "POST"
                                     << "/api/v1/mic/session/1001/end"
                                     << "" << 403 << "";
        // Being a different account with a host's name is not enough; the session belongs to the
        // host of room 1001.
        QTest::newRow("other host ends") << "open"
                                         << "susu"
                                         << "POST"
                                         << "/api/v1/mic/session/1001/end"
                                         << "" << 403 << "";
        QTest::newRow("request without session") << "none"
                                                 << "viewer"
                                                 << "POST" << req << "{}" << 409 << "连麦未开启";
        // The host already holds seat 0 and so has nothing to ask for.
        QTest::newRow("host asks") << "open"
                                   << "host"
                                   << "POST" << req << "{}" << 409 << "";
        // 101 copies of one Chinese character, which is 303 bytes in UTF-8.
        QTest::newRow("long message") << "open"
                                      << "viewer"
                                      << "POST" << req
                                      << QStringLiteral(R"({"message":"%1"})").arg(QString(101, QChar(0x9EA6))) << 400
                                      << "";
        // The session has one seat and the host sits on it, so even a valid approval by the right
        // person finds no room.
        QTest::newRow("full seats") << "full"
                                    << "host"
                                    << "POST"
                                    << "/api/v1/mic/1001/requests/{req}/approve"
                                    << "" << 409 << "麦位已满";
        // A request is pending in this scene, but under another id.
        QTest::newRow("unknown request") << "asked"
                                         << "host"
                                         << "POST"
                                         << "/api/v1/mic/1001/requests/999/approve"
                                         << "" << 404 << "";
        QTest::newRow("request id not a number") << "asked"
                                                 << "host"
                                                 << "POST"
                                                 << "/api/v1/mic/1001/requests/x1/reject"
                                                 << "" << 404 << "";
        // The request is real but was filed in room 1001. Expecting 404 and not 403 means that the
        // lookup is tied to the room in the path, so an id from one room cannot be approved
        // through another.
        QTest::newRow("request of another room") << "asked"
                                                 << "susu"
                                                 << "POST"
                                                 << "/api/v1/mic/1003/requests/{req}/approve"
                                                 << "" << 404 << "";
        QTest::newRow("non-seated toggles") << "open"
                                            << "viewer"
                                            << "POST"
                                            << "/api/v1/mic/1001/toggle"
                                            << R"({"kind":"mic","on":false})" << 409 << "你不在麦上";
        // The viewer has asked but was not approved: a pending request does not count as a seat.
        QTest::newRow("non-seated leaves") << "asked"
                                           << "viewer"
                                           << "POST"
                                           << "/api/v1/mic/1001/leave"
                                           << "" << 409 << "你不在麦上";
        // The host cannot step down and leave the session without an owner; ending it goes through
        // the route for that.
        QTest::newRow("host leaves") << "open"
                                     << "host"
                                     << "POST"
                                     << "/api/v1/mic/1001/leave"
                                     << "" << 409 << "";
        QTest::newRow("bad kind") << "open"
                                  << "host"
                                  << "POST"
                                  << "/api/v1/mic/1001/toggle"
                                  << R"({"kind":"screen","on":false})" << 400 << "";
        // The text "false" is refused and not read as a switch position.
        QTest::newRow("on as text") << "open"
                                    << "host"
                                    << "POST"
                                    << "/api/v1/mic/1001/toggle"
                                    << R"({"kind":"mic","on":"false"})" << 400 << "";
        // Anyone may read the seats, so a guest gets 404 here and not a demand to sign in.
        QTest::newRow("seats of unknown room") << "none"
                                               << ""
                                               << "GET"
                                               << "/api/v1/mic/seats/9999"
                                               << "" << 404 << "直播间不存在";
        QTest::newRow("seats of room abc") << "none"
                                           << ""
                                           << "GET"
                                           << "/api/v1/mic/seats/abc"
                                           << "" << 404 << "";
    }

    // Builds the scene named by the row, records seats and requests, makes the one call and checks
    // both the refusal and that the record still holds.
    void refusals()
    {
        QFETCH(QString, state);
        QFETCH(QString, account);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);

        // The rows share one service: each starts from no session.
        h->service().store().db().exec(QStringLiteral("DELETE FROM mic_sessions"));
        const QByteArray host = token(QStringLiteral("host"));
        QString requestId;
        // An open session keeps its size, so the one-seat scene works only because the previous
        // row's session was removed above. With one seat the host alone fills it.
        if (state != QLatin1String("none"))
            openSession(host, state == QLatin1String("full") ? 1 : 4);
        if (state == QLatin1String("asked") || state == QLatin1String("full"))
            requestId = fileRequest(token(QStringLiteral("viewer")));
        // Taken after the scene is built and just before the call, so any later difference is the
        // work of the refused request.
        const Json seatsBefore = seats();
        // Read as the host, who is allowed to list requests whatever account the row uses.
        const Json requestsBefore = call("GET", QStringLiteral("/api/v1/mic/1001/requests"), host).json();

        // Puts the pending request's id into the path; a path without the placeholder stays as it
        // is. The rows that use it are all "asked" or "full", the two scenes that file a request.
        const auto reply = h->raw(method.toLatin1(), QString(path).replace(QStringLiteral("{req}"), requestId),
            body.toUtf8(), account.isEmpty() ? QByteArray() : token(account));
        QCOMPARE(reply.status, status);
        // Every refusal has to explain itself, including in the rows that leave the wording open.
        QVERIFY(!messageOf(reply.json()).empty());
        if (!message.isEmpty())
            QCOMPARE(QString::fromStdString(messageOf(reply.json())), message);
        // A refusal changes nothing.
        QCOMPARE_JSON(seats(), seatsBefore);
        QCOMPARE_JSON(call("GET", QStringLiteral("/api/v1/mic/1001/requests"), host).json(), requestsBefore);
    }

    // Signalling is relayed only from one seated user to another, under the sender's true id and
    // with only the known keys. Announcements of producers go to the room's co-host connections,
    // seated or not, but only a seated user may send them.
    void signalsGoBetweenSeatedUsersOnly()
    {
        const QByteArray host = token(QStringLiteral("host"));
        const QByteArray viewer = token(QStringLiteral("viewer"));
        openSession(host);
        seat(host, viewer);
        // The viewer has two connections at the same address, and only the one opened as co-host
        // should get signals. "feng" is connected as co-host without a seat, the bystander of this
        // test.
        WsPeer hostWs, viewerChat, viewerMic, fengWs;
        QVERIFY(openCoHost(hostWs, h->wsUrl(QString::fromLatin1(host), kRoom)));
        QVERIFY(viewerChat.open(h->wsUrl(QString::fromLatin1(viewer), kRoom)));
        QVERIFY(openCoHost(viewerMic, h->wsUrl(QString::fromLatin1(viewer), kRoom)));
        QVERIFY(openCoHost(fengWs, h->wsUrl(QString::fromLatin1(token(QStringLiteral("feng"))), kRoom)));

        // An offer with a forged sender and a stray key reaches the viewer's
        // co-host connection from the host as the service knows it; the
        // viewer's chat, on the same address, hears nothing of it.
        hostWs.sendJson(
            Json { { "type", "rtc_signal" }, { "roomId", "1001" }, { "toUserId", kViewerId }, { "fromUserId", kFengId },
                { "evil", "x" }, { "sdp", Json { { "type", "offer" }, { "sdp", "v=0\r\n" }, { "extra", 1 } } } });
        // The comparison covers the whole frame, so anything extra would fail it: `toUserId`,
        // `evil` and the inner `extra` are gone, and the claimed sender 10012 has become 10002.
        const Json expected { { "type", "rtc_signal" }, { "roomId", "1001" }, { "fromUserId", kHostId },
            { "sdp", Json { { "type", "offer" }, { "sdp", "v=0\r\n" } } } };
        QCOMPARE_JSON(viewerMic.takeType(QStringLiteral("rtc_signal")), expected);
        heardNoCoHost(viewerChat);

        // A candidate back, addressed by number.
        viewerMic.sendJson(Json { { "type", "rtc_signal" }, { "roomId", "1001" }, { "toUserId", 10002 },
            { "candidate",
                Json { { "candidate", "candidate:1 1 UDP 2122252543 127.0.0.1 40000 typ host" }, { "sdpMid", "0" },
                    { "sdpMLineIndex", 0 } } } });
        const Json candidate = hostWs.takeType(QStringLiteral("rtc_signal"));
        // The viewer named no sender this time; the service adds the id itself.
        QCOMPARE(candidate.at("fromUserId").get<std::string>(), kViewerId);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE_JSON(candidate.at("candidate"),
            (Json { { "candidate", "candidate:1 1 UDP 2122252543 127.0.0.1 40000 typ host" }, { "sdpMid", "0" },
                { "sdpMLineIndex", 0 } }));
        // A frame with only a candidate must not gain an `sdp` key on the way, not even an empty
        // one.
        QVERIFY(!candidate.contains("sdp"));

        // Producers are announced under the sender's own id.
        viewerMic.sendJson(Json { { "type", "producer_available" }, { "roomId", "1001" }, { "userId", kHostId } });
        // The viewer claimed the host's id 10002, but what arrives carries the viewer's own 10001.
        // It is read on the connection of "feng", who has no seat.
        QCOMPARE(fengWs.takeType(QStringLiteral("producer_available")).at("userId").get<std::string>(), kViewerId);
        fengWs.sendJson(Json { { "type", "producer_available" }, { "roomId", "1001" }, { "userId", kFengId } });
        // The same message from an unseated user comes back as an error, even with the right id in
        // it.
        QCOMPARE(fengWs.takeType(QStringLiteral("error")).at("message").get<std::string>(), std::string("你不在麦上"));

        // Nothing of it reached the bystander.
        fengWs.sendJson(Json { { "type", "ping" } });
        QVERIFY(fengWs.takeType(QStringLiteral("pong")).is_object());
        QVERIFY(fengWs.takeType(QStringLiteral("rtc_signal"), 0).is_null());
    }

    // In all rows the host (10002) and the viewer (10001) are seated in room 1001 and "feng"
    // (10012) is not. Each frame has one thing wrong with it, so that the message expected belongs
    // to that fault alone.
    void signalsRefused_data()
    {
        QTest::addColumn<QString>("sender"); // empty: a guest
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("message");
        // Only a member of an object, without outer braces; the rows insert it into their frames
        // at %1.
        const QString offer = QStringLiteral(R"("sdp":{"type":"offer","sdp":"v=0"})");
        QTest::newRow("guest") << "" << QStringLiteral(R"({"type":"rtc_signal","toUserId":"10002",%1})").arg(offer)
                               << "请先登录";
        QTest::newRow("sender not seated")
            << "feng" << QStringLiteral(R"({"type":"rtc_signal","toUserId":"10002",%1})").arg(offer) << "你不在麦上";
        QTest::newRow("target not seated")
            << "host" << QStringLiteral(R"({"type":"rtc_signal","toUserId":"10012",%1})").arg(offer) << "对方不在麦上";
        // A missing target gets the same answer as one who is not seated.
        QTest::newRow("no target") << "host" << QStringLiteral(R"({"type":"rtc_signal",%1})").arg(offer)
                                   << "对方不在麦上";
        // 10002 is the sender's own id. The host is seated, yet does not count as a partner.
        QTest::newRow("to oneself") << "host"
                                    << QStringLiteral(R"({"type":"rtc_signal","toUserId":"10002",%1})").arg(offer)
                                    << "对方不在麦上";
        // The connection is for room 1001 and the frame says 1003. The other rows leave `roomId`
        // out and still get as far as the later checks, so it is optional but must agree when
        // given.
        QTest::newRow("other room")
            << "host" << QStringLiteral(R"({"type":"rtc_signal","roomId":"1003","toUserId":"10001",%1})").arg(offer)
            << "消息的直播间与连接不一致";
        // From here on sender and target are both seated, so the refusal can only be about the
        // content.
        QTest::newRow("nothing to relay") << "host"
                                          << R"({"type":"rtc_signal","toUserId":"10001"})"
                                          << "信令内容不正确";
        QTest::newRow("sdp of unknown type")
            << "host"
            << R"({"type":"rtc_signal","toUserId":"10001","sdp":{"type":"bye","sdp":"v=0"}})"
            << "信令内容不正确";
        QTest::newRow("sdp as text") << "host"
                                     << R"({"type":"rtc_signal","toUserId":"10001","sdp":"v=0"})"
                                     << "信令内容不正确";
        // 1025 characters, one more than 1024.
        QTest::newRow("candidate over 1 KB")
            << "host"
            << QStringLiteral(R"({"type":"rtc_signal","toUserId":"10001","candidate":{"candidate":"%1"}})")
                   .arg(QString(1025, QLatin1Char('a')))
            << "信令内容不正确";
        // The candidate text itself is short and of the right type; only the index is out of
        // range.
        QTest::newRow("negative line index")
            << "host"
            << R"({"type":"rtc_signal","toUserId":"10001","candidate":{"candidate":"c","sdpMLineIndex":-1}})"
            << "信令内容不正确";
    }

    // Sends one bad frame and expects the error on the sending connection, and no signal on those
    // of the two seated users.
    void signalsRefused()
    {
        QFETCH(QString, sender);
        QFETCH(QString, frame);
        QFETCH(QString, message);
        const QByteArray host = token(QStringLiteral("host"));
        const QByteArray viewer = token(QStringLiteral("viewer"));
        // The rows share one service, so the first row builds the scene and the later ones find
        // it. This works because a refused signal does not alter the seats.
        if (seats().empty()) {
            openSession(host);
            seat(host, viewer);
        }
        // `from` is a connection of its own even when the sender is the host, so the error is
        // looked for there and the silence on the other two.
        WsPeer from, hostWs, viewerWs;
        QVERIFY(openCoHost(hostWs, h->wsUrl(QString::fromLatin1(host), kRoom)));
        QVERIFY(openCoHost(viewerWs, h->wsUrl(QString::fromLatin1(viewer), kRoom)));
        // An empty sender connects without a token, as a guest. The connection is opened plainly,
        // which makes the row's frame its first message.
        QVERIFY(from.open(h->wsUrl(sender.isEmpty() ? QString() : QString::fromLatin1(token(sender)), kRoom)));
        from.sendText(frame);
        QCOMPARE(QString::fromStdString(messageOf(from.takeType(QStringLiteral("error")))), message);
        for (WsPeer* peer : { &hostWs, &viewerWs }) {
            peer->sendJson(Json { { "type", "ping" } });
            QVERIFY(peer->takeType(QStringLiteral("pong")).is_object());
            // After the pong nothing sent earlier can still be on its way, so looking without
            // waiting is enough.
            QVERIFY(peer->takeType(QStringLiteral("rtc_signal"), 0).is_null());
        }
    }

    // The rows vary the kind of SFU request and the `_reqId` that the answer has to repeat.
    void sfuRequestsAreAnsweredAtOnce_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("echoed"); // empty: no _reqId in the answer
        QTest::newRow("request id") << R"({"type":"sfu_createTransports","_reqId":"sfu_1700000000000000_3"})"
                                    << "sfu_1700000000000000_3";
        // Together with the next row this fixes the limit: an id of 100 characters is repeated in
        // full, one of 101 is left out and not cut short.
        QTest::newRow("id of 100")
            << QStringLiteral(R"({"type":"sfu_produce","_reqId":"%1"})").arg(QString(100, QLatin1Char('r')))
            << QString(100, QLatin1Char('r'));
        QTest::newRow("id too long")
            << QStringLiteral(R"({"type":"sfu_produce","_reqId":"%1"})").arg(QString(101, QLatin1Char('r'))) << "";
        // An id that is not text is dropped as well, but the request is still answered.
        QTest::newRow("id as object") << R"({"type":"sfu_consume","_reqId":{"x":1}})"
                                      << "";
    }

    // A client waiting on an SFU request gets a definite no at once and need not run into a
    // timeout; `_reqId` lets it match the answer to its question.
    void sfuRequestsAreAnsweredAtOnce()
    {
        QFETCH(QString, frame);
        QFETCH(QString, echoed);
        WsPeer peer;
        // Opened plainly and not with openCoHost(), whose greeting is itself an SFU request and
        // would bring an answer of the same type.
        QVERIFY(peer.open(h->wsUrl(QString::fromLatin1(token(QStringLiteral("viewer"))), kRoom)));
        peer.sendText(frame);
        const Json reply = peer.takeType(QStringLiteral("sfu_unavailable"));
        QCOMPARE(reply.value("message", std::string()), std::string("本地服务未配置 SFU"));
        // With no usable id the key must be absent, not present with an empty value.
        if (echoed.isEmpty())
            QVERIFY(!reply.contains("_reqId"));
        else
            QCOMPARE(reply.at("_reqId").get<std::string>(), echoed.toStdString());
    }

    // A guest gets a normal answer with an empty list, so a client can read `iceServers` without
    // treating this service as a special case.
    void iceServersNeedNoToken()
    {
        const auto reply = call("GET", QStringLiteral("/api/v1/sfu/ice-servers"), {});
        QCOMPARE(reply.status, 200);
        QCOMPARE_JSON(reply.json(), (Json { { "iceServers", Json::array() } }));
    }
};

// The test class is declared in this source file, so the moc output for it has to be included
// after it.
QTEST_MAIN(TestServiceMic)
#include "test_service_mic.moc"
