// The co-host signalling service against the fake service (its own
// WebSocket, a scripted SFU) and a scripted WebRTC engine.
#include "app_fixture.h"
#include "config.h"
#include "fake_webrtc.h"
#include "mic_service.h"
#include "mediasoup_client.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The service's SFU as the co-host connection sees it. Each request type can
// be answered, left unanswered, or answered with a list of consumers in turn.
class ScriptedSfu : public QObject {
public:
    ScriptedSfu(FakeWsSession* session, QObject* parent) : QObject(parent), m_session(session)
    {
        // Using this script as the context object ends the connection when either side is
        // destroyed.
        connect(session, &FakeWsSession::frameReceived, this, [this](const QString& text) { onFrame(text); });
    }

    // When false, the reply carries an error field and no rtpCapabilities, so the request ends at
    // once with a bad answer instead of timing out.
    bool available = true;     // answers rtpCapabilities
    bool silent = false;       // answers nothing at all
    // While the list is empty, each consume request is answered with an empty consumers array.
    QList<Json> consumeReplies; // taken in turn; the last one stays
    // Holds sfu_ requests in arrival order, so tests can check both how many were made and in what
    // sequence.
    QList<Json> requests;

private:
    void onFrame(const QString& text)
    {
        // Parsing with exceptions off turns bad text into a discarded value, which fails the
        // is_object test below, so a broken frame is skipped instead of throwing inside a slot.
        const Json m = Json::parse(text.toStdString(), nullptr, false);
        if (!m.is_object() || !m.contains("type") || !m["type"].is_string())
            return;
        const std::string type = m["type"];
        // rfind with start position 0 can only match at the beginning, which makes this a prefix
        // test. Other channel traffic such as rtc_signal or mic_toggle gets no reply from here.
        if (type.rfind("sfu_", 0) != 0)
            return;
        // Recorded before the silent check, so requests that get no answer are still counted.
        requests.append(m);
        if (silent)
            return;
        // The reply repeats the request's type and _reqId so that it can be matched to the request
        // that is waiting for it.
        Json reply { { "type", type }, { "_reqId", m["_reqId"] } };
        if (type == "sfu_rtpCapabilities") {
            if (available)
                reply["rtpCapabilities"] = Json { { "codecs", Json::array() } };
            else
                reply["error"] = "sfu_unavailable";
        } else if (type == "sfu_createTransports") {
            // The two halves get the ids t-send and t-recv.
            for (const char* side : { "send", "recv" })
                reply[side] = Json { { "id", std::string("t-") + side }, { "iceParameters", Json::object() },
                                     { "dtlsParameters", Json::object() } };
        } else if (type == "sfu_produce") {
            // The request list only grows, so the ids never repeat: a produce that is the third
            // sfu_ request gets p3, the next request would give p4.
            reply["id"] = "p" + std::to_string(requests.size());
        } else if (type == "sfu_consume") {
            reply["consumers"] = Json::array();
            if (!consumeReplies.isEmpty()) {
                // With the list [empty, one], the first consume takes the empty reply and every
                // later one gets the consumer. Keeping the last entry lets a test allow for any
                // number of retries.
                const Json scripted = consumeReplies.size() > 1 ? consumeReplies.takeFirst() : consumeReplies.first();
                reply["consumers"] = scripted["consumers"];
            }
        }
        // An sfu_ type with no branch above still gets a bare reply with its type and id, so its
        // sender is not left waiting.
        m_session->sendJson(reply);
    }
    // Does not own the session and turns null if the session is deleted. onFrame is driven by a
    // signal of this same session.
    QPointer<FakeWsSession> m_session;
};

// Shaped like an entry of consumeReplies: the script copies only the value under consumers into
// its reply.
Json oneConsumer()
{
    return Json { { "consumers", Json::array({ Json { { "kind", "audio" },
                                                    { "rtpParameters", Json { { "codecs", Json::array({ Json { { "payloadType", 111 }, { "mimeType", "audio/opus" } } }) } } } } }) } };
}

// User and status are set independently, so a test can build an occupied seat without a user, or a
// user on a seat marked empty, and check that neither is called.
MicSeat seat(int no, std::optional<QString> user, bool occupied = true)
{
    MicSeat s;
    s.seatNo = no;
    s.userId = std::move(user);
    s.status = occupied ? QStringLiteral("occupied") : QStringLiteral("empty");
    return s;
}

// Returns a snapshot in arrival order. Frames that arrive later are not in it, so a test that
// waits must call this again inside the QTRY macro.
QList<Json> framesOfType(FakeWsSession* session, const char* type)
{
    QList<Json> out;
    // The is_object check has to come first, because value() throws on arrays and plain values.
    for (const Json& j : session->receivedJson())
        if (j.is_object() && j.value("type", std::string()) == type)
            out.append(j);
    return out;
}

// Captures live in the lambda object, not the coroutine frame: a free
// coroutine keeps what it needs as parameters.
QCoro::Task<> flagWhenDone(QCoro::Task<> task, bool* done)
{
    // If the task throws, the flag stays false. The bool behind the pointer must outlive the task.
    co_await std::move(task);
    *done = true;
}

} // namespace

// Most tests build a Rig, call settle() to let the SFU set-up succeed or fall back, then drive the
// service from both ends: frames through session, connection states through engine. Results are
// read back from sent frames, the fake connections' logs and the collected error texts.
class TestMicService : public QObject {
    Q_OBJECT

    struct Rig {
        // Members are destroyed in reverse order, so the service goes before the engine it was
        // given a pointer to, and both go before the fixture.
        AppFixture fx;
        FakeEngine engine;
        std::unique_ptr<MicService> mic;
        // Set to the first session the service opens, and not owned here.
        FakeWsSession* session = nullptr;
        // Owned by fx.owner, like the signal connections made in the constructor.
        ScriptedSfu* sfu = nullptr;
        // User-facing messages in the order they were emitted. With sfuAvailable false the
        // fallback message is already in here after settle(), which is why several tests clear the
        // list first.
        QStringList errors;

        // A null iceServers leaves the fixture's own handling of that address in place. The own id
        // defaults to 2, which is why the tests seat user 2 as themselves.
        explicit Rig(bool sfuAvailable = true, const Json& iceServers = Json(), QString ownId = QStringLiteral("2"))
        {
            if (!iceServers.is_null())
                fx.service.onJson("GET", "/api/v1/sfu/ice-servers", iceServers);
            mic = std::make_unique<MicService>(QStringLiteral("1001"), ownId, QStringLiteral("tok en/+"), &engine);
            // The short delay keeps all five consume attempts quick, and lets a test prove that no
            // sixth one follows with a wait of only 60 ms.
            mic->setConsumeRetryDelay(5ms);
            // Limits how long seating waits for the SFU transports. A test that never marks them
            // connected waits this long before the fallback.
            mic->setSfuConnectTimeout(300ms);
            QObject::connect(mic.get(), &MicService::errors, &fx.owner, [this](const QString& t) { errors << t; });
            // The SFU script must be in place before the first request arrives.
            QObject::connect(&fx.service, &FakeService::sessionOpened, &fx.owner, [this, sfuAvailable](FakeWsSession* s) {
                // Only the first session is scripted; a later one would leave session and sfu
                // pointing at the first.
                if (!session) {
                    session = s;
                    sfu = new ScriptedSfu(s, &fx.owner);
                    sfu->available = sfuAvailable;
                }
            });
            mic->connect();
            // Spins the event loop until the socket is open, so that tests can use session and sfu
            // straight away.
            QTRY_VERIFY(session);
        }
        // Returns once the set-up has ended either way; check sfuReady() or p2pFallback() to learn
        // which.
        void settle() { await(mic->sfuSettled()); }
    };

private slots:
    // Qt Test runs these slots in declaration order. A slot ending in _data is not a test itself:
    // it runs first and supplies the rows for the slot of the same name.
    void addressPutsEncodedTokenFirst();
    void sfuUnavailableFallsBackToPeerToPeer();
    void sfuTimeoutFallsBackToPeerToPeer();
    void hangupDuringSfuSetupIsNoFailure();
    void sfuPathProducesAndConsumes();
    void sfuTransportsThatNeverConnectFallBack();
    void consumeRetries_data();
    void consumeRetries();
    void signalsFromPeers();
    void malformedSignalFailsOnlyThatPeer();
    void callingEachOtherAtOnce_data();
    void callingEachOtherAtOnce();
    void incomingFrames();
    void togglesAndCapture();
    void missingCameraGivesAudioOnly();
    void hangupClosesEverythingAndNextSeatIsPeerToPeer();
    void droppedConnection();
    void disposeLeavesNothing();
};

void TestMicService::addressPutsEncodedTokenFirst()
{
    AppConfig::setApiBase(QStringLiteral("http://h:1"));
    // Each special character must be escaped: a raw & would end the token parameter early and a
    // raw + may be read as a space. The http base also becomes ws with the path /ws.
    QCOMPARE(MicService::channelUrl(QStringLiteral("77"), QStringLiteral("a b/+&")).toString(QUrl::FullyEncoded),
             QStringLiteral("ws://h:1/ws?token=a%20b%2F%2B%26&roomId=77"));
}

void TestMicService::sfuUnavailableFallsBackToPeerToPeer()
{
    Rig rig(false);
    rig.settle();
    QVERIFY(rig.mic->p2pFallback());
    QVERIFY(!rig.mic->sfuReady());
    QCOMPARE(rig.errors.value(0), QStringLiteral("SFU 初始化失败，回退 P2P: SFU 回复缺少 rtpCapabilities"));

    // Every other occupied seat with a user is called, in order.
    await(rig.mic->onSeated({ seat(0, QStringLiteral("1")), seat(1, QStringLiteral("2")), seat(2, std::nullopt),
                              seat(3, QStringLiteral("4"), false), seat(4, QStringLiteral("5")) }));
    // Of five seats, seat 1 is the user's own, seat 2 has no user and seat 3 is marked empty,
    // which leaves users 1 and 5.
    QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 2);
    const auto offers = framesOfType(rig.session, "rtc_signal");
    QCOMPARE(offers[0]["toUserId"].get<std::string>(), std::string("1"));
    QCOMPARE(offers[1]["toUserId"].get<std::string>(), std::string("5"));
    QCOMPARE(offers[0]["sdp"]["type"].get<std::string>(), std::string("offer"));
    // Comparing the raw text also pins the key order, which comparing the parsed fields would not.
    QVERIFY(qs(offers[0].dump()).startsWith(QStringLiteral("{\"type\":\"rtc_signal\",\"roomId\":\"1001\",\"toUserId\":\"1\",\"sdp\"")));
    // P2P connections use the default ICE servers; the local tracks went in with the stream.
    FakePeerConnection* pc = qobject_cast<FakePeerConnection*>(rig.mic->peer(QStringLiteral("1")));
    QVERIFY(pc);
    QCOMPARE(pc->config.iceServers.value(0).urls, AppConfig::defaultIceServerUrls());
    // The tracks are the first two log entries, so they were added before the offer was made;
    // tracks added later would be missing from it.
    QCOMPARE(pc->log.mid(0, 2), QStringList({ "addTrack audio local1", "addTrack video local1" }));

    // A local candidate goes to that user with its mid and index.
    emit pc->iceCandidate(RtcIceCandidate { QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0 });
    // The third signal is the candidate, following the two offers.
    QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 3);
    QCOMPARE(qs(framesOfType(rig.session, "rtc_signal").last()["candidate"].dump()),
             QStringLiteral(R"({"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0})"));
}

// Two users who call each other at the same moment: one connection cannot
// hold both offers, so exactly one side gives way, whatever the id's form.
void TestMicService::callingEachOtherAtOnce_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("yields");
    QTest::newRow("larger id yields") << "2" << "1" << true;
    // As text, 10 sorts before 2 and this side would yield. As numbers 2 is smaller than 10, so it
    // keeps its offer. Both sides must use the same order, or both or neither would give way.
    QTest::newRow("ids compared as numbers") << "2" << "10" << false;
    QTest::newRow("text ids") << "bob" << "alice" << true;
}

void TestMicService::callingEachOtherAtOnce()
{
    QFETCH(QString, own);
    QFETCH(QString, peer);
    QFETCH(bool, yields);
    Rig rig(false, Json(), own);
    rig.settle();
    await(rig.mic->callPeer(peer));
    // A QPointer, because the service may delete this connection when it yields.
    QPointer<FakePeerConnection> first = qobject_cast<FakePeerConnection*>(rig.mic->peer(peer));
    QVERIFY(first);

    // This offer arrives while the service's own offer is still unanswered, which creates the
    // collision.
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", ss(peer) },
                                 { "sdp", Json { { "type", "offer" }, { "sdp", "v=0\r\ntheirs\r\n" } } } });
    if (yields) {
        // Its own offer is dropped with its connection; a fresh one answers.
        QTRY_VERIFY(rig.mic->peer(peer) && rig.mic->peer(peer) != first.data());
        // Either a closed or an already deleted connection counts as dropped.
        QTRY_VERIFY(!first || first->closed);
        // The own offer sent earlier plus the answer makes two.
        QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 2);
        QCOMPARE(framesOfType(rig.session, "rtc_signal").last()["sdp"]["type"].get<std::string>(), std::string("answer"));
    } else {
        // The other side will answer this side's offer; theirs is ignored
        // (frames are handled in order, so once the answer is in, so is that).
        rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", ss(peer) },
                                     { "sdp", Json { { "type", "answer" }, { "sdp", "v=0\r\nanswer\r\n" } } } });
        QTRY_VERIFY(first->log.contains(QStringLiteral("setRemote answer")));
        QCOMPARE(rig.mic->peer(peer), first.data());
        QVERIFY(!first->log.contains(QStringLiteral("setRemote offer")));
        // Still only the own offer: an answer to the ignored offer would make it two.
        QCOMPARE(framesOfType(rig.session, "rtc_signal").size(), 1);
    }
    // The list still holds the SFU fallback message, so only signalling failures are filtered out
    // and checked.
    QVERIFY(rig.errors.filter(QStringLiteral("信令")).isEmpty());
}

// Leaving while the SFU still has not answered closes and frees its client;
// that is not an SFU failure and the user is told nothing.
void TestMicService::hangupDuringSfuSetupIsNoFailure()
{
    // Built without a Rig, so no ScriptedSfu is attached and the set-up request stays pending.
    AppFixture fx;
    FakeEngine engine;
    MicService mic(QStringLiteral("1001"), QStringLiteral("2"), QStringLiteral("t"), &engine);
    QStringList errors;
    connect(&mic, &MicService::errors, this, [&](const QString& t) { errors << t; });
    mic.connect();
    FakeWsSession* session = fx.service.waitForSession();
    QVERIFY(session);
    // Waits until the request has reached the service, so the set-up is certain to be suspended on
    // its reply when the client is deleted.
    QTRY_VERIFY(mic.sfuClient() && !framesOfType(session, "sfu_rtpCapabilities").isEmpty());
    // The closed client may be freed before the set-up hears of the closing
    // (the order depends on timing): free it first, then let the set-up's
    // request end.
    delete mic.sfuClient();
    mic.waiter()->cancelAll();
    await(mic.sfuSettled());
    QVERIFY(!mic.p2pFallback());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('|'))));
}

void TestMicService::sfuTimeoutFallsBackToPeerToPeer()
{
    AppFixture fx;
    FakeEngine engine;
    MicService mic(QStringLiteral("1001"), QStringLiteral("2"), QStringLiteral("t"), &engine);
    // Must be set before connect(), so that the first request already runs under the short limit.
    // With no script attached, nothing answers it.
    mic.waiter()->setTimeout(100ms);
    QStringList errors;
    connect(&mic, &MicService::errors, this, [&](const QString& t) { errors << t; });
    mic.connect();
    await(mic.sfuSettled());
    QVERIFY(mic.p2pFallback());
    // The prefix stops at sfu_ so the check does not depend on which request timed out.
    QVERIFY2(errors.value(0).startsWith(QStringLiteral("SFU 初始化失败，回退 P2P: SFU 信令超时: sfu_")), qPrintable(errors.join(QLatin1Char('|'))));
}

void TestMicService::sfuPathProducesAndConsumes()
{
    Rig rig(true, Json { { "iceServers", Json::array({ Json { { "urls", "turn:x" } } }) } });
    // Can be set after the Rig is built, since consuming starts only once the user is seated.
    rig.sfu->consumeReplies = { oneConsumer() };
    rig.settle();
    QVERIFY(rig.mic->sfuReady());
    QVERIFY(rig.errors.isEmpty());

    bool done = false;
    // Not awaited here: seating finishes only after the test itself marks the transports
    // connected, so awaiting it first would end in the connect timeout.
    auto seated = flagWhenDone(rig.mic->onSeated({ seat(0, QStringLiteral("1")), seat(1, QStringLiteral("2")) }), &done);
    // One connection for each SFU transport: index 0 sends and index 1 receives.
    QTRY_COMPARE(rig.engine.connections.size(), 2);
    QTRY_VERIFY(rig.mic->consumed().contains(QStringLiteral("1")));
    QVERIFY(!done); // waits for the transports to connect
    rig.engine.connections[0]->setIceState(RtcIceConnectionState::connected);
    rig.engine.connections[1]->setIceState(RtcIceConnectionState::connected);
    QTRY_VERIFY(done);
    QVERIFY(!rig.mic->p2pFallback());

    QStringList kinds;
    for (const Json& r : rig.sfu->requests)
        if (r["type"] == "sfu_produce")
            kinds << qs(r["kind"].get<std::string>());
    QCOMPARE(kinds, QStringList({ "audio", "video" }));
    const auto available = framesOfType(rig.session, "producer_available");
    // Two producers, audio and video, but a single announcement to the room.
    QCOMPARE(available.size(), 1);
    QCOMPARE(qs(available[0].dump()), QStringLiteral(R"({"type":"producer_available","roomId":"1001","userId":"2"})"));
    QVERIFY(framesOfType(rig.session, "rtc_signal").isEmpty());
    // The SFU transports use the service's list.
    QCOMPARE(rig.engine.connections[0]->config.iceServers.value(0).urls, QStringList({ "turn:x" }));

    // Streams from the receive transport are published under their stream id.
    QList<RemoteStream> published;
    connect(rig.mic.get(), &MicService::remoteStreams, this, [&](const RemoteStream& s) { published << s; });
    rig.engine.connections[1]->deliverStream(QStringLiteral("ms-9"), false);
    // No waiting is needed, because the signal is emitted within the deliverStream call.
    QCOMPARE(published.size(), 1);
    QCOMPARE(published[0].key, QStringLiteral("ms-9"));
}

void TestMicService::sfuTransportsThatNeverConnectFallBack()
{
    Rig rig;
    rig.settle();
    // Neither transport is ever marked connected, so this lasts until the 300 ms connect limit and
    // then completes through the fallback instead of throwing.
    await(rig.mic->onSeated({ seat(0, QStringLiteral("1")), seat(1, QStringLiteral("2")) }));
    // The SFU signalled fine but no media path came up: P2P instead.
    QVERIFY(rig.mic->p2pFallback());
    QCOMPARE(rig.errors.value(0), QStringLiteral("SFU 上麦失败，回退 P2P: SFU 媒体通道未能连通"));
    QVERIFY(rig.mic->peer(QStringLiteral("1")));
    // Seat 1 is the user's own, so a single offer goes out, to user 1.
    QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 1);
}

void TestMicService::consumeRetries_data()
{
    // How many consume requests find no consumer before the first useful reply.
    QTest::addColumn<int>("emptyReplies");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("first try") << 0 << true;
    QTest::newRow("fifth try") << 4 << true;
    QTest::newRow("gives up after five") << 5 << false;
}

void TestMicService::consumeRetries()
{
    QFETCH(int, emptyReplies);
    QFETCH(bool, consumed);
    Rig rig;
    for (int i = 0; i < emptyReplies; ++i)
        rig.sfu->consumeReplies << Json { { "consumers", Json::array() } };
    rig.sfu->consumeReplies << oneConsumer();
    // In the give-up case the list ends in an empty reply too, so the result does not depend on a
    // stray later attempt finding a consumer.
    if (!consumed)
        rig.sfu->consumeReplies.last() = Json { { "consumers", Json::array() } };
    rig.settle();
    // Transports exist once seated; the speaker is announced afterwards.
    auto seated = rig.mic->onSeated({ seat(1, QStringLiteral("2")) });
    QTRY_COMPARE(rig.engine.connections.size(), 2);
    rig.engine.connections[0]->setIceState(RtcIceConnectionState::connected);
    await(std::move(seated));
    // Own id: ignored.
    rig.session->sendJson(Json { { "type", "producer_available" }, { "userId", "2" } });
    // A numeric id is accepted as well and is stored as the text 7, as the check on consumed()
    // below shows.
    rig.session->sendJson(Json { { "type", "producer_available" }, { "userId", 7 } });
    // Recounts on every call and adds each comparison as 0 or 1, so the QTRY macro sees new
    // requests.
    auto consumes = [&] {
        int n = 0;
        for (const Json& r : rig.sfu->requests)
            n += r["type"] == "sfu_consume";
        return n;
    };
    // Four empty replies mean success on attempt 5, none means attempt 1. With five empty replies
    // the service stops at 5. An attempt for the own id would push the count above this.
    const int expectedAttempts = consumed ? emptyReplies + 1 : 5;
    QTRY_COMPARE(consumes(), expectedAttempts);
    QTRY_COMPARE(rig.mic->consumed().contains(QStringLiteral("7")), consumed);
    // Nothing more is tried after giving up.
    QTest::qWait(60);
    // 60 ms is twelve times the 5 ms retry delay, so another attempt would have shown up by now.
    QCOMPARE(consumes(), expectedAttempts);
}

void TestMicService::signalsFromPeers()
{
    Rig rig(false);
    rig.settle();
    // An offer is answered to its sender, over a new connection with our tracks.
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", 1 },
                                 { "sdp", Json { { "type", "offer" }, { "sdp", "v=0\r\nremote\r\n" } } } });
    QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 1);
    const Json answer = framesOfType(rig.session, "rtc_signal")[0];
    // The offer came with the number 1 as sender and the answer is addressed to the text 1, so
    // both forms name the same peer.
    QCOMPARE(answer["toUserId"].get<std::string>(), std::string("1"));
    QCOMPARE(answer["sdp"]["type"].get<std::string>(), std::string("answer"));
    auto* pc = qobject_cast<FakePeerConnection*>(rig.mic->peer(QStringLiteral("1")));
    QVERIFY(pc);
    // The remote offer is applied before the local tracks are added, the reverse of the calling
    // side, where the tracks come first.
    QCOMPARE(pc->log.first(), QStringLiteral("setRemote offer"));
    QVERIFY(pc->log.contains(QStringLiteral("addTrack audio local1")));

    // Candidates and answers for a known peer are applied; for a stranger, or
    // without a sender, or claiming to be us, they are dropped.
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", "1" },
                                 { "candidate", Json { { "candidate", "candidate:9" }, { "sdpMid", "0" }, { "sdpMLineIndex", 0 } } } });
    for (const char* from : { "9", "", "2" })
        rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", from },
                                     { "candidate", Json { { "candidate", "candidate:x" } } } });
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", "9" },
                                 { "sdp", Json { { "type", "answer" }, { "sdp", "v=0\r\n" } } } });
    rig.session->sendJson(Json { { "type", "rtc_signal" },
                                 { "sdp", Json { { "type", "offer" }, { "sdp", "v=0\r\n" } } } });
    QTRY_COMPARE(pc->candidates, QStringList({ "candidate:9" }));
    QTest::qWait(50); // nothing must happen: no event to wait for
    // Peer 9 was never created: only an offer from a valid sender opens a connection, not a
    // candidate or an answer.
    QCOMPARE(rig.mic->peerIds(), QList<QString>({ "1" }));
    QCOMPARE(rig.engine.connections.size(), 1);

    // The remote track is published under the user id.
    QList<RemoteStream> published;
    connect(rig.mic.get(), &MicService::remoteStreams, this, [&](const RemoteStream& s) { published << s; });
    pc->deliverStream(QStringLiteral("whatever"));
    // This delivery gives two events, both from one call. The key is the sender's id and not the
    // stream id passed in.
    QCOMPARE(published.size(), 2);
    QCOMPARE(published[0].key, QStringLiteral("1"));
}

void TestMicService::malformedSignalFailsOnlyThatPeer()
{
    Rig rig(false);
    rig.settle();
    // Removes the fallback message so that the indexes below count signalling errors only.
    rig.errors.clear();
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", "3" },
                                 { "sdp", Json { { "type", "offer" }, { "sdp", "garbage" } } } });
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", "4" },
                                 { "sdp", Json { { "type", "offer" }, { "sdp", "v=0\r\n" } } } });
    // Peer 4 already has a connection, so this bad candidate reaches the parsing step instead of
    // being dropped as a stranger's.
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", "4" }, { "candidate", "not an object" } });
    rig.session->sendJson(Json { { "type", "rtc_signal" }, { "fromUserId", "4" },
                                 { "candidate", Json { { "candidate", "x" }, { "sdpMLineIndex", "zero" } } } });
    // One error from peer 3's offer and two from peer 4's candidates.
    QTRY_COMPARE(rig.errors.size(), 3);
    QCOMPARE(rig.errors[0], QStringLiteral("WebRTC 信令处理失败: 无效的会话描述"));
    QVERIFY(rig.errors[1].startsWith(QStringLiteral("WebRTC 信令处理失败: ")));
    // The good peer got its answer.
    QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 1);
    QCOMPARE(framesOfType(rig.session, "rtc_signal")[0]["toUserId"].get<std::string>(), std::string("4"));
}

void TestMicService::incomingFrames()
{
    Rig rig(false);
    rig.settle();
    rig.errors.clear();
    QList<QList<MicSeat>> seatEvents;
    connect(rig.mic.get(), &MicService::seats, this, [&](const QList<MicSeat>& s) { seatEvents << s; });
    rig.session->send(QStringLiteral("[1,2]"));
    rig.session->send(QStringLiteral("not json"));
    rig.session->sendJson(Json { { "type", "mic_seats" }, { "seats", "wrong" } });
    rig.session->sendJson(Json { { "type", "mic_seats" } });
    rig.session->sendJson(Json { { "type", "mic_seats" },
                                 { "seats", Json::array({ Json { { "seatNo", 0 }, { "userId", 1 }, { "status", "occupied" } } }) } });
    rig.session->sendJson(Json { { "type", "mic_approved" } });
    rig.session->sendJson(Json { { "type", "error" } });
    rig.session->sendJson(Json { { "type", "error" }, { "message", "麦位已满" } });
    // Only the two error frames add messages: the one without text gets the default wording. The
    // array, the non-JSON text and mic_approved add none.
    QTRY_COMPARE(rig.errors.size(), 2);
    QCOMPARE(rig.errors, QStringList({ "连麦错误", "麦位已满" }));
    // Three mic_seats frames give two events. The last one carries the real seat, so just one of
    // the two faulty ones is passed on, as an empty list.
    QCOMPARE(seatEvents.size(), 2);
    QVERIFY(seatEvents[0].isEmpty());
    QCOMPARE(seatEvents[1].value(0).userIdText(), QStringLiteral("1"));
    // seatList() keeps the latest list, which replaced the empty one.
    QCOMPARE(rig.mic->seatList().size(), 1);
}

void TestMicService::togglesAndCapture()
{
    Rig rig(false);
    rig.settle();
    // Captured first without video, later calls get the same audio-only stream.
    MediaStream* first = await(rig.mic->ensureLocalStream(false));
    // The stream already captured is returned even though video is now asked for, so the caller
    // must not assume a video track.
    QCOMPARE(await(rig.mic->ensureLocalStream(true)), first);
    QCOMPARE(first->videoTracks().size(), 0);
    QCOMPARE(rig.engine.captures, 1);
    QCOMPARE(rig.engine.lastConstraints.idealWidth, 640);

    await(rig.mic->toggleMic(false));
    // Muting disables the track and keeps it in the stream, so the stream need not be captured
    // again to unmute.
    QVERIFY(!first->audioTracks().first()->enabled());
    QVERIFY(!rig.mic->microphoneOn());
    await(rig.mic->toggleCamera(false));
    // The camera toggle is announced as well, although this stream has no video track.
    QTRY_COMPARE(framesOfType(rig.session, "mic_toggle").size(), 2);
    QCOMPARE(qs(framesOfType(rig.session, "mic_toggle")[0].dump()),
             QStringLiteral(R"({"type":"mic_toggle","roomId":"1001","kind":"mic","on":false})"));
    QCOMPARE(framesOfType(rig.session, "mic_toggle")[1]["kind"].get<std::string>(), std::string("camera"));

    // A refused capture fails the call that needed it.
    Rig refused(false);
    // Has to be set before the first capture, since a stream once captured is reused and the
    // engine would not be asked again.
    refused.engine.refuseCapture = true;
    QVERIFY_THROWS_EXCEPTION(RtcError, await(refused.mic->onSeated({ seat(0, QStringLiteral("1")) })));
}

void TestMicService::missingCameraGivesAudioOnly()
{
    Rig rig(false);
    rig.engine.hasCamera = false;
    rig.settle();
    rig.errors.clear();
    MediaStream* s = await(rig.mic->ensureLocalStream(true));
    QCOMPARE(s->videoTracks().size(), 0);
    QCOMPARE(s->audioTracks().size(), 1);
    // A missing camera is reported to the user but does not fail the call, unlike a refused
    // capture.
    QCOMPARE(rig.errors, QStringList({ "未检测到摄像头，仅以语音连麦" }));
}

void TestMicService::hangupClosesEverythingAndNextSeatIsPeerToPeer()
{
    Rig rig;
    rig.settle();
    auto seated = rig.mic->onSeated({ seat(0, QStringLiteral("1")), seat(1, QStringLiteral("2")) });
    QTRY_COMPARE(rig.engine.connections.size(), 2);
    for (auto& pc : rig.engine.connections)
        pc->setIceState(RtcIceConnectionState::connected);
    await(std::move(seated));
    QVERIFY(!rig.mic->p2pFallback());
    // Hanging up may delete the stream or merely release it, so the check below accepts both.
    QPointer<FakeStream> local = rig.engine.localStreams.first();

    await(rig.mic->hangupAll());
    QCOMPARE(rig.engine.openConnections(), 0);
    QVERIFY(!local || local->released);
    QVERIFY(!rig.mic->sfuClient());
    QVERIFY(!rig.mic->localStream());

    // The SFU client is gone after the hang-up, so this seating calls user 1 directly and needs no
    // transport to connect.
    await(rig.mic->onSeated({ seat(0, QStringLiteral("1")), seat(1, QStringLiteral("2")) }));
    QVERIFY(rig.mic->peer(QStringLiteral("1")));
    QTRY_COMPARE(framesOfType(rig.session, "rtc_signal").size(), 1);
    // The hang-up gave up the first stream, so the second seating had to capture again.
    QCOMPARE(rig.engine.captures, 2);
}

void TestMicService::droppedConnection()
{
    Rig rig(false);
    rig.settle();
    rig.errors.clear();
    rig.session->close();
    QTRY_VERIFY(rig.errors.contains(QStringLiteral("连麦连接已断开")));
    QVERIFY(!rig.mic->connected());
    // Taken after the drop was noticed, so frames sent earlier do not disturb the comparison.
    const int before = rig.session->received().size();
    rig.mic->send(Json { { "type", "mic_toggle" } }); // dropped, no error
    QCOMPARE(rig.session->received().size(), before);
}

void TestMicService::disposeLeavesNothing()
{
    Rig rig(false);
    rig.settle();
    await(rig.mic->onSeated({ seat(0, QStringLiteral("1")), seat(1, QStringLiteral("2")) }));
    QCOMPARE(rig.engine.openConnections(), 1);
    rig.errors.clear();
    rig.mic->dispose();
    // Connections and socket are given time to close, because dispose() cannot be awaited.
    QTRY_COMPARE(rig.engine.openConnections(), 0);
    QTRY_VERIFY(!rig.session || !rig.session->isOpen());
    QTRY_VERIFY(rig.engine.localStreams.first().isNull() || rig.engine.localStreams.first()->released);
    // Closing the socket through dispose() must not produce the message that a connection dropped
    // by the service does.
    QVERIFY(rig.errors.isEmpty());
    // Destroys the service explicitly while engine and fixture still exist, which checks that
    // destruction after dispose() works.
    rig.mic.reset();
}

// Supplies main(). The moc include below it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestMicService)
#include "test_mic_service.moc"
