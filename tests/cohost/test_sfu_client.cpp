// The SFU signalling client: request/reply pairing, the timeout, the
// parameters and SDP it builds, and its transports on a scripted engine.
#include "app_fixture.h"
#include "fake_webrtc.h"
#include "mediasoup_client.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A sender that answers each request through the waiter, as the co-host
// connection would, on the next turn of the event loop.
struct ScriptedReplies {
    // Must point at a live waiter before the first request that gets an answer: the queued call
    // uses it as its context object.
    SignalWaiter* waiter = nullptr;
    // Holds what the client sent in order, including requests that get no reply, so a test can
    // check that nothing was sent at all.
    QList<Json> sent;
    // Called for each request at the moment it is sent, so a test may change its answers between
    // calls. Returning nullopt leaves that request pending.
    std::function<std::optional<Json>(const Json&)> answer;

    // The returned lambda captures this, so the struct must outlive the client that holds it. The
    // tests ensure that by declaring the replies before the client.
    MediasoupClient::Sender sender()
    {
        return [this](const Json& m) {
            sent.append(m);
            if (!answer)
                return;
            if (auto reply = answer(m)) {
                Json r = *reply;
                // The waiter pairs by _reqId, so the script need not know the id. The type is
                // filled in only where the script gave none.
                r["_reqId"] = m["_reqId"];
                if (!r.contains("type"))
                    r["type"] = m["type"];
                // Queued, so the reply is delivered from the event loop and not from inside the
                // client's own send call. The reply is captured by value because the local copy is
                // gone by then.
                QMetaObject::invokeMethod(
                    waiter, [w = QPointer<SignalWaiter>(waiter), r] { if (w) w->resolve(r); }, Qt::QueuedConnection);
            }
        };
    }
};

// The two ids differ so that a later request shows which transport it names. The fingerprint value
// 11:22 differs from the fake engine's own, so a mix-up of the two would show in fullRound.
Json transportsReply()
{
    // Json::array is spelled out for the single fingerprint because bare braces around one value
    // can be read as that value itself.
    auto info = [](const char* id) {
        return Json { { "id", id },
                      { "iceParameters", Json { { "usernameFragment", "uf" }, { "password", "pw" } } },
                      { "dtlsParameters",
                        Json { { "fingerprints", Json::array({ Json { { "algorithm", "sha-256" }, { "value", "11:22" } } }) } } } };
    };
    return Json { { "send", info("t-send") }, { "recv", info("t-recv") } };
}

// Captures live in the lambda object, not the coroutine frame: a free
// coroutine keeps what it needs as parameters.
QCoro::Task<> failsClosed(QCoro::Task<bool> task, bool* closed)
{
    // The flag is written only in the handler, so a task that ends normally leaves the caller's
    // false in place. The pointer must stay valid until the task has ended.
    try {
        co_await std::move(task);
    } catch (const SfuError& e) {
        *closed = e.message() == QLatin1String("closed");
    }
}

} // namespace

// The class has no data members, so the cases share no state and may run in any order. They go
// from the waiter alone, through the static builders on fixed input, to whole exchanges against
// the scripted engine.
class TestSfuClient : public QObject {
    Q_OBJECT
private slots:
    void waiterPairsRepliesInAnyOrder();
    void waiterTimesOutAndDropsLateReply();
    void waiterCancelAllFailsPending();
    void fingerprintAndDtls_data();
    void fingerprintAndDtls();
    void rtpParameters();
    void consumeOfferSdp_data();
    void consumeOfferSdp();
    void requestIdsAreUniqueAndOrdered();
    void fullRound();
    void consumeEdgeCases();
    void initFailsWithoutCapabilities();
    void closeCancelsAndClosesTransports();
};

void TestSfuClient::waiterPairsRepliesInAnyOrder()
{
    SignalWaiter waiter;
    QString a = QStringLiteral("sfu_1_0"), b = QStringLiteral("sfu_1_1");
    // Both ids are registered before either is awaited. The reply to b comes in while only a is
    // being waited for, and it must be kept until wait(b) asks for it.
    waiter.expect(a);
    waiter.expect(b);
    QTimer::singleShot(0, &waiter, [&] {
        waiter.resolve(Json { { "type", "sfu_x" }, { "_reqId", ss(b) }, { "n", 2 } });
        waiter.resolve(Json { { "type", "sfu_x" }, { "_reqId", ss(a) }, { "n", 1 } });
        // No id, an unknown id: dropped without harm.
        waiter.resolve(Json { { "type", "sfu_x" } });
        waiter.resolve(Json { { "type", "sfu_x" }, { "_reqId", "nobody" } });
    });
    // This await runs the event loop, which fires the timer, so all four resolve calls are done
    // before the second wait starts.
    const Json ra = await(waiter.wait(a));
    const Json rb = await(waiter.wait(b));
    QCOMPARE(ra["n"].get<int>(), 1);
    QCOMPARE(rb["n"].get<int>(), 2);
    QCOMPARE(waiter.pendingCount(), 0);
}

void TestSfuClient::waiterTimesOutAndDropsLateReply()
{
    SignalWaiter waiter;
    waiter.setTimeout(50ms);
    // No expect call comes first here: wait registers the id by itself.
    try {
        await(waiter.wait(QStringLiteral("sfu_9_0")));
        QFAIL("no timeout");
    } catch (const SfuError& e) {
        // The message carries the request id, which tells which request went unanswered.
        QCOMPARE(e.message(), QStringLiteral("SFU 信令超时: sfu_9_0"));
    }
    QCOMPARE(waiter.pendingCount(), 0);
    // The reply that comes too late changes nothing.
    waiter.resolve(Json { { "type", "sfu_x" }, { "_reqId", "sfu_9_0" } });
    QCOMPARE(waiter.pendingCount(), 0);
}

void TestSfuClient::waiterCancelAllFailsPending()
{
    SignalWaiter waiter;
    // The timer can fire only once await runs the event loop, so the wait is already pending when
    // cancelAll is called.
    QTimer::singleShot(0, &waiter, [&] { waiter.cancelAll(); });
    try {
        await(waiter.wait(QStringLiteral("sfu_1_5")));
        QFAIL("not cancelled");
    } catch (const SfuError& e) {
        // The exact text matters: failsClosed compares against it to tell a cancelled request from
        // a timeout.
        QCOMPARE(e.message(), QStringLiteral("closed"));
    }
}

void TestSfuClient::fingerprintAndDtls_data()
{
    QTest::addColumn<QString>("sdp");
    QTest::addColumn<QString>("expected"); // compact JSON of the fingerprints

    // Must match the service object in fingerprintAndDtls, or the two fallback rows fail.
    const QString service = QStringLiteral(R"([{"algorithm":"sha-512","value":"SV"}])");
    // The double space after the algorithm and the space before the line end must both vanish,
    // leaving "sha-256" and "AA:BB".
    QTest::newRow("local fingerprint, CRLF") << QStringLiteral("v=0\r\na=fingerprint:sha-256  AA:BB \r\n")
                                             << QStringLiteral(R"([{"algorithm":"sha-256","value":"AA:BB"}])");
    // The first word is the algorithm and the rest is the value with each run of blanks made one:
    // "AA  BB" becomes "AA BB".
    QTest::newRow("value with spaces joined once") << QStringLiteral("a=fingerprint:sha-1 AA  BB\n")
                                                   << QStringLiteral(R"([{"algorithm":"sha-1","value":"AA BB"}])");
    // An algorithm without a value counts as no fingerprint, so the result is the same as for SDP
    // with no such line.
    QTest::newRow("single word: the service's") << QStringLiteral("a=fingerprint:sha-256\n") << service;
    QTest::newRow("none: the service's") << QStringLiteral("v=0\n") << service;
    QTest::newRow("first line wins") << QStringLiteral("a=fingerprint:x 1\na=fingerprint:y 2\n")
                                     << QStringLiteral(R"([{"algorithm":"x","value":"1"}])");
}

void TestSfuClient::fingerprintAndDtls()
{
    QFETCH(QString, sdp);
    QFETCH(QString, expected);
    const Json service = Json::parse(R"({"fingerprints":[{"algorithm":"sha-512","value":"SV"}]})");
    const Json dtls = MediasoupClient::_dtlsParams(service, sdp);
    QCOMPARE(dtls["role"].get<std::string>(), std::string("client"));
    // Compared as compact text, so the order of the keys counts as well as their values.
    QCOMPARE(qs(dtls["fingerprints"].dump()), expected);
    // Json keeps insertion order; a sorted object would put "fingerprints" before "role".
    QCOMPARE(dtls.begin().key(), std::string("role"));
}

void TestSfuClient::rtpParameters()
{
    // A bare name gets its kind in front (opus to audio/opus), a name that has a slash stays as it
    // is, and PCMU without a kind is taken as audio. Two channels are carried over as "channels",
    // while a count of 1 is left out. An encoding without "active" gets true, and an explicit
    // false is kept.
    const Json in = Json::parse(R"({
      "codecs":[{"name":"opus","kind":"audio","payloadType":111,"clockRate":48000,"numChannels":2,"parameters":{"minptime":10}},
                {"name":"video/VP8","kind":"video","payloadType":96,"clockRate":90000,"numChannels":1},
                {"name":"PCMU"}],
      "encodings":[{"ssrc":1234},{"active":false}],
      "headerExtensions":[{"uri":"urn:x","id":3}]})");
    const Json out = MediasoupClient::_toMediasoupRtpParams(in);
    const Json expected = Json::parse(R"({
      "codecs":[{"mimeType":"audio/opus","payloadType":111,"clockRate":48000,"channels":2,"parameters":{"minptime":10}},
                {"mimeType":"video/VP8","payloadType":96,"clockRate":90000},
                {"mimeType":"audio/PCMU"}],
      "encodings":[{"active":true,"ssrc":1234},{"active":false}],
      "headerExtensions":[{"uri":"urn:x","id":3}],
      "rtcp":{"reducedSize":true}})");
    // The dumps are compared, so "active" must also come before "ssrc" in the first encoding.
    QCOMPARE(qs(out.dump()), qs(expected.dump()));
    // Absent lists read as empty.
    QCOMPARE(qs(MediasoupClient::_toMediasoupRtpParams(Json::object()).dump()),
             QStringLiteral(R"({"codecs":[],"encodings":[],"headerExtensions":[],"rtcp":{"reducedSize":true}})"));
}

void TestSfuClient::consumeOfferSdp_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("expectedTail"); // m-line and everything after a=recvonly

    // A complete transport, shared by the first three rows; the last row passes an empty object to
    // reach the placeholders.
    const QString full = QStringLiteral(
        R"({"iceParameters":{"usernameFragment":"uf","password":"pw"},"dtlsParameters":{"fingerprints":[{"algorithm":"sha-256","value":"AA"}]}})");
    // Without a clockRate, video gets 90000. The parameters stay in the order given, b before a,
    // and the extension that has no id is dropped.
    QTest::newRow("video default clock, fmtp in order, extension")
        << QStringLiteral(R"({"codecs":[{"payloadType":96,"mimeType":"video/VP8","parameters":{"b":1,"a":"x"}}],
                             "headerExtensions":[{"id":4,"uri":"urn:t"},{"uri":"urn:no-id"}]})")
        << QStringLiteral("video") << full
        << QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96|uf|pw|a=fingerprint:sha-256 AA|a=extmap:4 urn:t|a=rtpmap:96 VP8/90000|a=fmtp:96 b=1;a=x");
    // Audio defaults to 48000, and two channels add "/2". An empty parameters object gives no fmtp
    // line, and the codec without a payload type shows up neither in the m-line nor as an rtpmap.
    QTest::newRow("audio default clock, channels, empty fmtp, no payload type skipped")
        << QStringLiteral(R"({"codecs":[{"payloadType":111,"mimeType":"audio/opus","channels":2,"parameters":{}},
                             {"mimeType":"audio/PCMU"}]})")
        << QStringLiteral("audio") << full
        << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111|uf|pw|a=fingerprint:sha-256 AA|a=rtpmap:111 opus/48000/2");
    // The codec name is what follows the last slash, so a/b/c gives c, and a type without a slash
    // is used whole. A given clockRate of 8000 wins over the default.
    QTest::newRow("two slashes, no slash")
        << QStringLiteral(R"({"codecs":[{"payloadType":1,"mimeType":"a/b/c","clockRate":8000},{"payloadType":2,"mimeType":"raw"}]})")
        << QStringLiteral("audio") << full
        << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 1 2|uf|pw|a=fingerprint:sha-256 AA|a=rtpmap:1 c/8000|a=rtpmap:2 raw/48000");
    // Payload type 0 is a real value and must not be treated as absent. The missing ufrag and
    // password become "x", and the missing fingerprint leaves an empty line, seen here as two bars
    // in a row, so the later lines keep their positions.
    QTest::newRow("no ICE, no fingerprint") << QStringLiteral(R"({"codecs":[{"payloadType":0,"mimeType":"audio/PCMU"}]})")
                                            << QStringLiteral("audio") << QStringLiteral("{}")
                                            << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 0|x|x||a=rtpmap:0 PCMU/48000");
}

void TestSfuClient::consumeOfferSdp()
{
    QFETCH(QString, params);
    QFETCH(QString, kind);
    QFETCH(QString, transport);
    QFETCH(QString, expectedTail);
    const Json t = Json::parse(transport.toStdString());
    SfuTransport tr;
    // Only what the row provides is copied, so an empty object leaves the transport's fields at
    // their defaults.
    if (t.contains("iceParameters"))
        tr.iceParameters = t["iceParameters"];
    if (t.contains("dtlsParameters"))
        tr.dtlsParameters = t["dtlsParameters"];
    const QString sdp = MediasoupClient::_consumeOfferSdp(Json::parse(params.toStdString()), kind, tr);
    QVERIFY(!sdp.contains(QLatin1Char('\r')));
    QVERIFY(sdp.endsWith(QLatin1Char('\n')));
    // The text ends in a newline, so the split yields an empty last item, which has to go before
    // the lines are compared by index.
    QStringList lines = sdp.split(QLatin1Char('\n'));
    lines.removeLast();
    QCOMPARE(lines.mid(0, 7).join(QLatin1Char('|')),
             QStringLiteral("v=0|o=- 0 0 IN IP4 0.0.0.0|s=-|c=IN IP4 0.0.0.0|t=0 0|a=group:BUNDLE 0|a=ice-options:trickle"));
    QCOMPARE(lines[8], QStringLiteral("c=IN IP4 0.0.0.0"));
    QCOMPARE(lines[11], QStringLiteral("a=ice-options:trickle"));
    QCOMPARE(lines.mid(13, 3).join(QLatin1Char('|')), QStringLiteral("a=setup:active|a=mid:0|a=recvonly"));
    // The m-line, ufrag, pwd, fingerprint, then the extensions and codecs.
    QStringList tail { lines[7], lines[9].mid(12), lines[10].mid(10), lines[12] };
    tail += lines.mid(16);
    QCOMPARE(tail.join(QLatin1Char('|')), expectedTail);
}

void TestSfuClient::requestIdsAreUniqueAndOrdered()
{
    SignalWaiter waiter;
    // A null engine and a sender that does nothing are enough, since making an id creates no
    // transport and sends no request.
    MediasoupClient client(Json::array(), [](const Json&) {}, &waiter, nullptr);
    const QString first = client._nextReqId();
    const QString second = client._nextReqId();
    QVERIFY(first.startsWith(QLatin1String("sfu_")));
    // The last part counts the requests of this client from 0, so two ids from one client differ
    // even where the rest is the same.
    QVERIFY(first.endsWith(QLatin1String("_0")));
    QVERIFY(second.endsWith(QLatin1String("_1")));
    QVERIFY(first != second);
}

void TestSfuClient::fullRound()
{
    // Engine, waiter and replies are declared before the client, which works through pointers to
    // them, so they are destroyed after it.
    FakeEngine engine;
    SignalWaiter waiter;
    ScriptedReplies replies;
    replies.waiter = &waiter;
    replies.answer = [](const Json& m) -> std::optional<Json> {
        const std::string type = m["type"];
        if (type == "sfu_rtpCapabilities")
            return Json { { "rtpCapabilities", Json { { "codecs", Json::array() } } } };
        if (type == "sfu_createTransports")
            return transportsReply();
        // This reply brings its own type, which differs from the request's; the shared _reqId is
        // what pairs them.
        if (type == "sfu_connectTransport")
            return Json { { "type", "sfu_connected" } };
        // A number on purpose: produce has to hand it back as the string "77".
        if (type == "sfu_produce")
            return Json { { "id", 77 } };
        if (type == "sfu_consume")
            return Json { { "consumers", Json::array({ Json { { "kind", "video" },
                                                             { "rtpParameters", Json { { "codecs", Json::array({ Json { { "payloadType", 96 }, { "mimeType", "video/VP8" } } }) } } } } }) } };
        return std::nullopt;
    };
    // Two of the four entries are usable: one with a single address as a string, one with a list
    // and credentials. The 7 is no object and the 5 is no address, so the config must end up with
    // 2 servers.
    const Json ice = Json::parse(R"([{"urls":"stun:127.0.0.1:1"},{"urls":["turn:a","turn:b"],"username":"u","credential":"c"},7,{"urls":5}])");
    MediasoupClient client(ice, replies.sender(), &waiter, &engine);
    int streamEvents = 0;
    RemoteMediaMap lastMap;
    connect(&client, &MediasoupClient::remoteStreams, this, [&](const RemoteMediaMap& m) {
        ++streamEvents;
        lastMap = m;
    });

    // produce before transports: none, nothing sent.
    FakeStream local(QStringLiteral("L"), false, true, nullptr);
    QCOMPARE(await(client.produce(local.audioTracks().first(), QStringLiteral("audio"))), std::nullopt);
    QVERIFY(!await(client.consume(QStringLiteral("5"))));
    QVERIFY(replies.sent.isEmpty());

    // Has to precede the transports and consume: the capabilities fetched here are sent back in
    // the consume request checked below.
    await(client.init());
    await(client.createTransports());
    // The send connection is created first and the receive connection second; the indexes 0 and 1
    // below rely on that.
    QCOMPARE(engine.connections.size(), 2);
    // Both connections use the service's list (entries of the wrong shape skipped).
    QCOMPARE(engine.connections[0]->config.iceServers.size(), 2);
    QCOMPARE(engine.connections[0]->config.iceServers[1].urls, QStringList({ "turn:a", "turn:b" }));
    QCOMPARE(engine.connections[0]->log.first(), QStringLiteral("transceiver audio %1").arg(int(RtcDirection::sendOnly)));
    QCOMPARE(engine.connections[1]->log.first(), QStringLiteral("transceiver audio %1").arg(int(RtcDirection::recvOnly)));

    // The connect requests: transport id, our own fingerprint, _reqId last.
    QList<Json> connects;
    for (const Json& m : replies.sent)
        if (m["type"] == "sfu_connectTransport")
            connects.append(m);
    QCOMPARE(connects.size(), 2);
    QCOMPARE(connects[0]["transportId"].get<std::string>(), std::string("t-send"));
    // AB:CD:EF comes from the fake engine's local description. The service's 11:22 here would mean
    // the client had echoed the wrong side's fingerprint.
    QCOMPARE(qs(connects[0]["dtlsParameters"].dump()),
             QStringLiteral(R"({"role":"client","fingerprints":[{"algorithm":"sha-256","value":"AB:CD:EF"}]})"));
    QCOMPARE(std::prev(connects[0].end()).key(), std::string("_reqId"));
    QCOMPARE(replies.sent.first().begin().key(), std::string("type"));
    QCOMPARE(std::next(replies.sent.first().begin()).key(), std::string("_reqId"));

    const auto producerId = await(client.produce(local.videoTracks().first(), QStringLiteral("video")));
    QCOMPARE(producerId, std::optional<QString>(QStringLiteral("77")));
    const Json produceMsg = replies.sent.last();
    QCOMPARE(produceMsg["rtpParameters"]["codecs"][0]["mimeType"].get<std::string>(), std::string("video/VP8"));
    QCOMPARE(qs(produceMsg["appData"].dump()), QStringLiteral(R"({"kind":"video"})"));

    QVERIFY(await(client.consume(QStringLiteral("5"))));
    // Being the last message also shows that the answer made for the receive connection is not
    // sent to the service.
    const Json consumeMsg = replies.sent.last();
    QCOMPARE(consumeMsg["producerUserId"].get<std::string>(), std::string("5"));
    QCOMPARE(qs(consumeMsg["rtpCapabilities"].dump()), QStringLiteral(R"({"codecs":[]})"));
    FakePeerConnection* recv = engine.connections[1];
    QVERIFY(recv->log.contains(QStringLiteral("setRemote offer")));
    QVERIFY(recv->remoteSdps.last().contains(QStringLiteral("a=ice-ufrag:uf\n")));
    QCOMPARE(recv->log.last(), QStringLiteral("setLocal answer"));

    // A stream arriving on the receive transport is published with the map.
    recv->deliverStream(QStringLiteral("s1"));
    QCOMPARE(streamEvents, 2); // once per track of the stream
    QCOMPARE(lastMap.size(), 1);
    QCOMPARE(lastMap.first().first, QStringLiteral("s1"));

    // A second round replaces the transports and closes the first ones.
    QPointer<FakePeerConnection> oldSend = engine.connections[0];
    await(client.createTransports());
    QTRY_VERIFY(!oldSend || oldSend->closed);
    await(client.close());
    QTRY_COMPARE(engine.openConnections(), 0);
}

void TestSfuClient::consumeEdgeCases()
{
    FakeEngine engine;
    SignalWaiter waiter;
    ScriptedReplies replies;
    replies.waiter = &waiter;
    // Captured by reference, so each assignment below changes what the next consume call receives.
    Json consumeReply = Json::object();
    replies.answer = [&](const Json& m) -> std::optional<Json> {
        const std::string type = m["type"];
        if (type == "sfu_rtpCapabilities")
            return Json { { "rtpCapabilities", Json::object() } };
        if (type == "sfu_createTransports")
            return transportsReply();
        if (type == "sfu_consume")
            return consumeReply;
        return Json::object();
    };
    MediasoupClient client(Json::array(), replies.sender(), &waiter, &engine);
    await(client.init());
    await(client.createTransports());
    FakePeerConnection* recv = engine.connections[1];
    // Setting up the transport has already logged some steps, so the check is that the log does
    // not grow, not that it is empty.
    const int before = recv->log.size();
    // No consumers, or an empty list: false and nothing applied.
    QVERIFY(!await(client.consume(QStringLiteral("3"))));
    consumeReply = Json { { "consumers", Json::array() } };
    QVERIFY(!await(client.consume(QStringLiteral("3"))));
    QCOMPARE(recv->log.size(), before);
    // A consumers value of the wrong kind fails the call.
    consumeReply = Json { { "consumers", "many" } };
    QVERIFY_THROWS_EXCEPTION(SfuError, await(client.consume(QStringLiteral("3"))));
    await(client.close());
}

void TestSfuClient::initFailsWithoutCapabilities()
{
    SignalWaiter waiter;
    ScriptedReplies replies;
    replies.waiter = &waiter;
    // The local service's answer: no router here.
    replies.answer = [](const Json&) -> std::optional<Json> {
        return Json { { "error", "sfu_unavailable" }, { "message", "本地服务未提供 SFU" } };
    };
    // No engine is needed, as init fails before any connection is made.
    MediasoupClient client(Json::array(), replies.sender(), &waiter, nullptr);
    QVERIFY_THROWS_EXCEPTION(SfuError, await(client.init()));
    QVERIFY(!client.device().rtpCapabilities());
    // A reply with the right id but another type prefix is no reply.
    replies.answer = [](const Json&) -> std::optional<Json> { return Json { { "type", "chat" }, { "rtpCapabilities", Json::object() } }; };
    // Short because the second client's reply is filtered out before it reaches the waiter, so the
    // wait can end only by timing out.
    waiter.setTimeout(100ms);
    MediasoupClient other(Json::array(), [&](const Json& m) {
        QMetaObject::invokeMethod(&waiter, [&waiter, m] {
            // Routed as the co-host connection routes: only "sfu_" types.
            Json r { { "type", "chat" }, { "_reqId", m["_reqId"] }, { "rtpCapabilities", Json::object() } };
            if (qs(r["type"].get<std::string>()).startsWith(QLatin1String("sfu_")))
                waiter.resolve(r);
        }, Qt::QueuedConnection);
    }, &waiter, nullptr);
    try {
        await(other.init());
        QFAIL("a non-sfu reply was taken");
    } catch (const SfuError& e) {
        // Only the start is compared, since the rest of the id depends on the client.
        QVERIFY(e.message().startsWith(QStringLiteral("SFU 信令超时: sfu_")));
    }
}

void TestSfuClient::closeCancelsAndClosesTransports()
{
    FakeEngine engine;
    SignalWaiter waiter;
    ScriptedReplies replies;
    replies.waiter = &waiter;
    bool silent = false;
    replies.answer = [&](const Json& m) -> std::optional<Json> {
        if (silent)
            return std::nullopt;
        if (m["type"] == "sfu_createTransports")
            return transportsReply();
        // One answer serves both the capabilities request and the connect requests, which need
        // only a reply that carries their id.
        return Json { { "rtpCapabilities", Json::object() } };
    };
    MediasoupClient client(Json::array(), replies.sender(), &waiter, &engine);
    await(client.init());
    await(client.createTransports());
    // From here on requests go out but get no reply, which keeps the next consume pending.
    silent = true;
    // A request in flight fails with "closed" when the client closes.
    bool failedClosed = false;
    // Kept in a variable and not awaited: awaiting it here would block before close could be
    // called.
    auto pending = failsClosed(client.consume(QStringLiteral("1")), &failedClosed);
    QCoreApplication::processEvents();
    await(client.close());
    // The failure reaches the coroutine through the event loop, so the flag may be set only after
    // close has returned.
    QTRY_VERIFY(failedClosed);
    QTRY_COMPARE(engine.openConnections(), 0);
    QVERIFY(!client.sendTransport() && !client.receiveTransport());
}

QTEST_MAIN(TestSfuClient)
#include "test_sfu_client.moc"
