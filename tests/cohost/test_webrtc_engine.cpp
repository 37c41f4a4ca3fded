// The WebRTC engine plug-in on this machine: two peer connections in one
// process talking over loopback with generated picture and tone, plus the
// failure paths (bad descriptions and candidates, a missing camera).
#include "config.h"
#include "webrtc_engine_plugin.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>

namespace {

// One end of a call, with a record of what its signals reported. It deletes nothing itself. The
// lambdas from trickle hold references to it, so a Peer must not move and must outlive its
// connection.
struct Peer {
    RtcPeerConnection* pc = nullptr;
    MediaStream* local = nullptr;
    QList<RtpSender*> senders;
    QList<MediaTrack*> remoteTracks;
    // Entry i holds the streams announced together with remoteTracks[i].
    QList<QList<MediaStream*>> remoteTrackStreams;
    // Keeps each candidate whether it was sent on at once or queued, so the cases can inspect them
    // later.
    QList<RtcIceCandidate> gathered;
    QList<RtcIceCandidate> waiting; // until the far side has our description
    // Once true, new candidates skip the waiting list. It may be set only after the far side has
    // taken this side's description.
    bool farSideReady = false;
    QList<RtcIceConnectionState> states;

    MediaTrack* localTrack(const QString& kind) const
    {
        // Any kind other than "audio" is treated as video. The result is null when the stream has
        // no such track, since value(0) does not assert on an empty list.
        const auto tracks = kind == QLatin1String("audio") ? local->audioTracks() : local->videoTracks();
        return tracks.value(0);
    }
    // Null until a track of that kind has arrived, so callers wait for the call to be up first.
    MediaTrack* remoteTrack(const QString& kind) const
    {
        for (MediaTrack* t : remoteTracks)
            if (t->kind() == kind)
                return t;
        return nullptr;
    }
};

// Turns a thrown RtcError into a string the caller can test. An empty message becomes "(empty)",
// because an unset string stands for success.
template <typename T> QCoro::Task<> catchRtcError(QCoro::Task<T> task, QString* failure)
{
    try {
        co_await task;
    } catch (const RtcError& e) {
        *failure = e.message().isEmpty() ? QStringLiteral("(empty)") : e.message();
    }
}

// Runs a task that must fail; returns the error's message, or a null string
// when it did not fail with RtcError. (QCoro::waitFor never returns from a
// task that throws.)
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    QString failure;
    QCoro::waitFor(catchRtcError(std::move(task), &failure));
    return failure;
}

// Waits (running the event loop) until `count` has grown by `by`.
bool grows(const std::function<quint64()>& count, quint64 by, int timeoutMs = 8000)
{
    // The count is read at the time of the call, so earlier growth does not help: starting from 40
    // with by = 10, it waits for 50.
    const quint64 from = count();
    return QTest::qWaitFor([&] { return count() >= from + by; }, corvane_test::scaled(timeoutMs));
}

// Waits until `count` stays still while `clock` advances by `ticks`;
// false when it keeps growing through five such windows.
bool stopsGrowing(const std::function<quint64()>& count, const std::function<quint64()>& clock, quint64 ticks)
{
    for (int window = 0; window < 5; ++window) {
        const quint64 before = count();
        // If the clock itself stands still, the quiet count proves nothing, so the answer is
        // false.
        if (!grows(clock, ticks))
            return false;
        // The count must be the same at both ends of the window. Media still in the buffers fails
        // the first window or so, and the next one starts afresh from the new count.
        if (count() == before)
            return true;
    }
    return false;
}

} // namespace

// The cases share one call between a and b, set up in initTestCase. Qt Test runs the slots in the
// order they are declared, so the case that closes the call must stay last. Cases that need
// further connections close their own, because the open connections are counted against
// connectionsBefore.
class TestWebRtcEngine : public QObject {
    Q_OBJECT

    GstWebRtcEngine* engine = nullptr;
    // a makes the offer and b answers it.
    Peer a, b;
    // The count before this test opened any connection; the checks are relative to it.
    int connectionsBefore = 0;
    QElapsedTimer sinceOffer;

    // The caller closes and deletes the connection when it is done with it.
    RtcPeerConnection* newConnection()
    {
        RtcConfiguration config;
        // STUN on loopback where nothing answers: host candidates still pair,
        // and nothing leaves the machine.
        config.iceServers.append(
            { { QStringLiteral("turn:127.0.0.1:3478"), QStringLiteral("stun:127.0.0.1:3478") }, QString(), QString() });
        return engine->createPeerConnection(config, this);
    }

    // Trickles `from`'s candidates to `to` once `to` holds from's description.
    void trickle(Peer& from, Peer& to)
    {
        // Candidates may be gathered before the other side knows this side's description, and it
        // could not place them yet. They are queued until farSideReady delivers them.
        connect(from.pc, &RtcPeerConnection::iceCandidate, this, [&from, &to](const RtcIceCandidate& c) {
            from.gathered.append(c);
            if (from.farSideReady)
                QCoro::waitFor(to.pc->addIceCandidate(c));
            else
                from.waiting.append(c);
        });
        connect(from.pc, &RtcPeerConnection::track, this, [&from](MediaTrack* t, const QList<MediaStream*>& s) {
            from.remoteTracks.append(t);
            from.remoteTrackStreams.append(s);
        });
        connect(from.pc, &RtcPeerConnection::iceConnectionStateChanged, this,
            [&from](RtcIceConnectionState s) { from.states.append(s); });
    }

    static void farSideReady(Peer& from, Peer& to)
    {
        // Set before the queue is emptied: waitFor can run the event loop, and a candidate that
        // comes in meanwhile must go straight through instead of into a list that is not read
        // again.
        from.farSideReady = true;
        // The exchange empties the member and loops over the old list, so the handler cannot
        // change the list while it is being walked.
        for (const RtcIceCandidate& c : std::exchange(from.waiting, {}))
            QCoro::waitFor(to.pc->addIceCandidate(c));
    }

    // The call is up: connected, and every track has arrived on both sides
    // (so each case can also run alone).
    bool callUp() const
    {
        // Returns false after the limit, and the calling case then fails at its own QVERIFY
        // instead of working with missing tracks.
        return QTest::qWaitFor(
            [this] {
                return a.pc->iceConnected() && b.pc->iceConnected() && a.remoteTracks.size() == 2
                    && b.remoteTracks.size() == 2;
            },
            corvane_test::scaled(10000));
    }

private slots:
    void initTestCase()
    {
        // Set before the settings are loaded; the QVERIFY below confirms that the config picked it
        // up.
        qputenv("CORVANE_RTC_TEST_SOURCES", "1");
        // A value left in the environment could replace the generated picture with a real device.
        qunsetenv("CORVANE_CAMERA_DEVICE");
        AppConfig::loadFromSettings({}); // as the app does at start
        QVERIFY(AppConfig::rtcTestSources());
        engine = new GstWebRtcEngine(this);
        connectionsBefore = engine->openConnections();

        // Audio is not mentioned because it is on by default, hence the two tracks expected below.
        RtcMediaConstraints both;
        both.testSources = true;
        both.video = true;
        a.local = QCoro::waitFor(engine->getUserMedia(both, this));
        b.local = QCoro::waitFor(engine->getUserMedia(both, this));
        QCOMPARE(a.local->tracks().size(), 2);
        QVERIFY(a.local->captureNotice().isEmpty());

        a.pc = newConnection();
        b.pc = newConnection();
        QCOMPARE(engine->openConnections(), connectionsBefore + 2);
        // The handlers are connected before any description is set, so no early candidate, track
        // or state change is missed.
        trickle(a, b);
        trickle(b, a);
        // Both sides send before the offer, the way the co-host link does.
        for (Peer* p : { &a, &b })
            for (MediaTrack* t : p->local->tracks()) {
                // Naming the local stream here is what lets the far side group both tracks under
                // the same stream id.
                RtpSender* sender = p->pc->addTrack(t, p->local);
                QVERIFY(sender);
                QCOMPARE(sender->track(), t);
                p->senders.append(sender);
            }

        sinceOffer.start();
        const RtcSessionDescription offer = QCoro::waitFor(a.pc->createOffer());
        QCOMPARE(offer.type, QStringLiteral("offer"));
        // The order matters: each side's queued candidates are released only after the other side
        // has set that side's description, first for the offer and then in mirror image for the
        // answer.
        QCoro::waitFor(a.pc->setLocalDescription(offer));
        QCoro::waitFor(b.pc->setRemoteDescription(offer));
        farSideReady(a, b);
        const RtcSessionDescription answer = QCoro::waitFor(b.pc->createAnswer());
        QCOMPARE(answer.type, QStringLiteral("answer"));
        QCoro::waitFor(b.pc->setLocalDescription(answer));
        QCoro::waitFor(a.pc->setRemoteDescription(answer));
        farSideReady(b, a);
        QCOMPARE(a.pc->localDescription()->type, QStringLiteral("offer"));
        QCOMPARE(b.pc->localDescription()->type, QStringLiteral("answer"));
    }

    void iceConnectsOverLoopbackWithTrickledCandidates()
    {
        QTRY_VERIFY_WITH_TIMEOUT(a.pc->iceConnected() && b.pc->iceConnected(), 10000);
        qInfo("ICE connected %lld ms after the offer", sinceOffer.elapsed());
        for (const Peer* p : { &a, &b }) {
            // Reported as it changed (a passing state may be skipped).
            QCOMPARE(p->states.last(), p->pc->iceConnectionState());
            QVERIFY(!p->gathered.isEmpty());
            bool loopback = false;
            const QString sdp = p->pc->localDescription()->sdp;
            for (const RtcIceCandidate& c : p->gathered) {
                QVERIFY(c.candidate.startsWith(QLatin1String("candidate:")));
                QVERIFY(c.sdpMLineIndex.has_value());
                // The mid is the one of that m-line in the local description.
                QVERIFY(c.sdpMid.has_value());
                const QString mline = sdp.section(QStringLiteral("m="), *c.sdpMLineIndex + 1, *c.sdpMLineIndex + 1);
                QVERIFY2(mline.contains(QStringLiteral("a=mid:%1\r\n").arg(*c.sdpMid)), qPrintable(*c.sdpMid));
                // One loopback candidate is enough, as the machine may offer other addresses too.
                // The blanks around the address make it match a whole field.
                loopback = loopback || c.candidate.contains(QLatin1String(" 127.0.0.1 "));
            }
            QVERIFY(loopback);
        }
    }

    void remoteTracksArriveInTheSendersStream()
    {
        QTRY_COMPARE_WITH_TIMEOUT(a.remoteTracks.size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.remoteTracks.size(), 2, 10000);
        // The same checks run in both directions, each time comparing what one side received with
        // what the other side sent.
        for (auto [receiver, sender] : { std::pair { &a, &b }, std::pair { &b, &a } }) {
            QVERIFY(receiver->remoteTrack(QStringLiteral("audio")));
            QVERIFY(receiver->remoteTrack(QStringLiteral("video")));
            const QList<MediaStream*> streams = receiver->pc->remoteStreams();
            QCOMPARE(streams.size(), 1);
            MediaStream* stream = streams.first();
            QVERIFY(stream->remote());
            QCOMPARE(stream->id(), sender->local->id()); // the msid the sender named
            for (const auto& trackStreams : receiver->remoteTrackStreams)
                QCOMPARE(trackStreams, QList<MediaStream*>({ stream }));
            QCOMPARE(stream->tracks().size(), 2);
            QCOMPARE(stream->tracks().at(0)->kind(), QStringLiteral("audio"));
            QCOMPARE(stream->tracks().at(1)->kind(), QStringLiteral("video"));
            for (MediaTrack* t : stream->tracks())
                QVERIFY(t->remote());
        }
    }

    void mediaFlowsBothWays_data()
    {
        QTest::addColumn<bool>("toB");
        QTest::addColumn<QString>("kind");
        // A number of items, not a rate: 10 pictures at 15 a second take about 0.7 s and 25 sound
        // buffers at 50 a second take half a second, well within the default limit of grows.
        QTest::addColumn<int>("growth");
        // 15 pictures a second, 50 sound buffers a second.
        QTest::newRow("a to b, video") << true << "video" << 10;
        QTest::newRow("a to b, audio") << true << "audio" << 25;
        QTest::newRow("b to a, video") << false << "video" << 10;
        QTest::newRow("b to a, audio") << false << "audio" << 25;
    }
    void mediaFlowsBothWays()
    {
        QVERIFY(callUp());
        QFETCH(bool, toB);
        QFETCH(QString, kind);
        QFETCH(int, growth);
        const Peer& receiver = toB ? b : a;
        const Peer& sender = toB ? a : b;
        MediaTrack* remote = receiver.remoteTrack(kind);
        QVERIFY(remote);
        // Waits for the first item separately, so the start-up of the decoder does not use up the
        // time allowed for the growth check.
        QVERIFY(QTest::qWaitFor([&] { return remote->mediaCount() > 0; }, corvane_test::scaled(10000)));
        if (kind == QLatin1String("video"))
            qInfo("first decoded picture %lld ms after the offer (or earlier)", sinceOffer.elapsed());
        QVERIFY(grows([remote] { return remote->mediaCount(); }, quint64(growth)));
        QVERIFY(sender.localTrack(kind)->mediaCount() > 0);
    }

    void rendererShowsPictures_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("remote stream") << true;
        QTest::newRow("local capture") << false;
    }
    void rendererShowsPictures()
    {
        QVERIFY(callUp());
        QFETCH(bool, remote);
        // The local capture goes through the same renderer calls as a remote stream, so one test
        // body covers both.
        MediaStream* source = remote ? b.pc->remoteStreams().value(0) : a.local;
        QVERIFY(source);
        MediaTrack* video = source->videoTracks().value(0);
        QVERIFY(video);
        // Declared before the renderer is created and still alive when the renderer is deleted at
        // the end, so the renderer's output stays valid.
        QVideoSink sink;
        QSignalSpy shown(&sink, &QVideoSink::videoFrameChanged);
        VideoRenderer* renderer = engine->createRenderer(this);
        renderer->setVideoOutput(&sink);
        renderer->setSource(source);
        QCOMPARE(renderer->source(), source);
        QVERIFY(shown.wait(corvane_test::scaled(5000)));
        // The generated picture's size, which must also come through encoding and decoding
        // unchanged in the remote row.
        QCOMPARE(sink.videoFrame().size(), QSize(640, 480));
        QTRY_VERIFY_WITH_TIMEOUT(renderer->framesRendered() >= 5, 5000);

        renderer->release();
        QVERIFY(!sink.videoFrame().isValid());
        // Read after release, so it is the final count that must hold still.
        const quint64 rendered = renderer->framesRendered();
        // Release cleared the sink's frame, which may itself have been signalled; only changes
        // from here on count.
        shown.clear();
        // Ten more pictures on the track show that the source kept running, so the silence of the
        // sink is due to the release.
        QVERIFY(grows([video] { return video->mediaCount(); }, 10));
        QCOMPARE(renderer->framesRendered(), rendered);
        QCOMPARE(shown.size(), 0);
        delete renderer;
    }

    void disabledTrackStopsTheFarSide_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("video") << "video";
        QTest::newRow("audio") << "audio";
    }
    void disabledTrackStopsTheFarSide()
    {
        QVERIFY(callUp());
        QFETCH(QString, kind);
        MediaTrack* local = a.localTrack(kind);
        MediaTrack* remote = b.remoteTrack(kind);
        // Capture goes on counting while the track is disabled, which is why it can serve as the
        // clock for stopsGrowing.
        auto captured = [local] { return local->mediaCount(); };
        auto received = [remote] { return remote->mediaCount(); };
        QSignalSpy toggled(local, &MediaTrack::enabledChanged);

        local->setEnabled(false);
        // The call is shared, so the track must be enabled again even if a check below returns
        // early.
        auto restore = qScopeGuard([local] { local->setEnabled(true); });
        QCOMPARE(toggled.size(), 1);
        QVERIFY(!local->enabled());
        // What was already on its way still arrives; then the far side gets
        // nothing through a whole second of capture.
        const quint64 second = kind == QLatin1String("video") ? 15 : 50;
        QVERIFY(stopsGrowing(received, captured, second));

        local->setEnabled(true);
        QCOMPARE(toggled.size(), 2);
        // A third of a second's worth is enough to show that media is back: 5 pictures, or 16
        // sound buffers after integer division.
        QVERIFY(grows(received, second / 3));
    }

    void senderParametersNameCodecsAndSsrc_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("payloadType");
        QTest::addColumn<int>("clockRate");
        QTest::addColumn<int>("channels"); // 0: not given
        QTest::newRow("audio") << "audio"
                               << "audio/opus" << 111 << 48000 << 2;
        QTest::newRow("video") << "video"
                               << "video/VP8" << 96 << 90000 << 0;
    }
    void senderParametersNameCodecsAndSsrc()
    {
        QVERIFY(callUp());
        QFETCH(QString, kind);
        QFETCH(QString, codec);
        QFETCH(int, payloadType);
        QFETCH(int, clockRate);
        QFETCH(int, channels);
        for (const Peer* p : { &a, &b }) {
            RtpSender* sender = nullptr;
            for (RtpSender* s : p->senders)
                if (s->track()->kind() == kind)
                    sender = s;
            QVERIFY(sender);
            const Json params = sender->parameters();
            // Points into params, which therefore has to stay alive and unchanged for the checks
            // below.
            const Json* found = nullptr;
            for (const Json& c : params.at("codecs"))
                if (c.at("name") == codec.toStdString())
                    found = &c;
            QVERIFY2(found, params.dump().c_str());
            QCOMPARE(found->at("kind").get<std::string>(), kind.toStdString());
            QCOMPARE(found->at("payloadType").get<int>(), payloadType);
            QCOMPARE(found->at("clockRate").get<int>(), clockRate);
            // An absent numChannels reads as 0, which is what the video row expects.
            QCOMPARE(found->value("numChannels", 0), channels);
            QVERIFY(!params.at("encodings").empty());
            const Json& encoding = params.at("encodings").at(0);
            // Read as 64 bits because an SSRC is an unsigned 32-bit number and may not fit an int.
            QVERIFY2(encoding.value("ssrc", qint64(0)) > 0, params.dump().c_str());
            QCOMPARE(encoding.at("active").get<bool>(), true);
            QVERIFY(params.at("headerExtensions").is_array());
            // The SSRC is the one the local description announces.
            QVERIFY(p->pc->localDescription()->sdp.contains(
                QStringLiteral("a=ssrc:%1 ").arg(encoding.at("ssrc").get<qint64>())));
        }
    }

    void badRemoteDescriptionFails_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sdp");
        // Only the session lines, with no m-line. The "unknown type" row adds an m-line so that
        // its type is what makes it fail.
        const QString head = QStringLiteral("v=0\r\no=- 1 0 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
        QTest::newRow("not SDP") << "offer"
                                 << "this is not a session description";
        QTest::newRow("empty") << "offer"
                               << "";
        QTest::newRow("no media") << "offer" << head;
        QTest::newRow("unknown type") << "bogus" << head + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n";
        // Well formed, but an answer to an offer this side never made.
        QTest::newRow("answer out of turn") << "answer" << QString(); // filled from the call's offer
    }
    void badRemoteDescriptionFails()
    {
        QFETCH(QString, type);
        QFETCH(QString, sdp);
        // Taken from the running call because this row needs a real description; offered as an
        // answer, it is wrong only in its turn.
        if (QTest::currentDataTag() == QByteArray("answer out of turn"))
            sdp = a.pc->localDescription()->sdp;
        // A fresh connection keeps these failures away from the shared call.
        RtcPeerConnection* pc = newConnection();
        const QString failure = failureOf(pc->setRemoteDescription({ type, sdp }));
        // The check is for null and not for empty, since null is how failureOf reports that there
        // was no error.
        QVERIFY2(!failure.isNull(), "no RtcError");
        QVERIFY(!pc->localDescription());
        QCoro::waitFor(pc->close());
        delete pc;
    }

    void badCandidateFails_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("mline"); // -1: none given
        QTest::addColumn<QString>("mid"); // empty: none given
        const QString good = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host");
        QTest::newRow("garbage") << "hello" << 0 << "";
        QTest::newRow("no port") << "candidate:1 1 UDP 2015363327 127.0.0.1 typ host" << 0 << "";
        QTest::newRow("no m-line") << good << -1 << "";
        QTest::newRow("unknown mid") << good << -1 << "no-such-mid";
    }
    void badCandidateFails()
    {
        QVERIFY(callUp());
        QFETCH(QString, candidate);
        QFETCH(int, mline);
        QFETCH(QString, mid);
        // Both position fields start out unset, and the row's -1 or empty string leaves them so.
        RtcIceCandidate c { candidate, std::nullopt, std::nullopt };
        if (mline >= 0)
            c.sdpMLineIndex = mline;
        if (!mid.isEmpty())
            c.sdpMid = mid;
        QVERIFY2(!failureOf(a.pc->addIceCandidate(c)).isNull(), "no RtcError");
        QVERIFY(a.pc->iceConnected()); // a bad candidate harms nothing
    }

    void transceiversOfferTheirDirectionAndCodecs()
    {
        RtcPeerConnection* pc = newConnection();
        pc->addTransceiver(QStringLiteral("audio"), RtcDirection::recvOnly);
        pc->addTransceiver(QStringLiteral("video"), RtcDirection::sendOnly);
        const QString sdp = QCoro::waitFor(pc->createOffer()).sdp;
        // Part 0 is the session header, and the media sections follow in the order in which the
        // transceivers were added.
        const QString audio = sdp.section(QStringLiteral("m="), 1, 1);
        const QString video = sdp.section(QStringLiteral("m="), 2, 2);
        QVERIFY2(
            audio.startsWith(QLatin1String("audio")) && audio.contains(QLatin1String("a=recvonly")), qPrintable(sdp));
        // The SDP writes the codec name in capitals, while the sender parameters give audio/opus
        // for the same payload type 111.
        QVERIFY(audio.contains(QLatin1String("a=rtpmap:111 OPUS/48000/2")));
        QVERIFY2(
            video.startsWith(QLatin1String("video")) && video.contains(QLatin1String("a=sendonly")), qPrintable(sdp));
        QVERIFY(video.contains(QLatin1String("a=rtpmap:96 VP8/90000")));
        QCoro::waitFor(pc->close());
        delete pc;
    }

    void missingCameraGivesAudioOnlyWithNotice()
    {
        // The device path wins over the test sources for video, so a path that does not exist
        // makes the camera fail while the generated tone still works.
        qputenv("CORVANE_CAMERA_DEVICE", "/nonexistent/video9");
        RtcMediaConstraints both;
        both.testSources = true;
        both.video = true;
        MediaStream* stream = QCoro::waitFor(engine->getUserMedia(both, this));
        // Unset before the first check, since a failing check leaves the function and the later
        // cases would inherit the value.
        qunsetenv("CORVANE_CAMERA_DEVICE");
        QCOMPARE(stream->tracks().size(), 1);
        QCOMPARE(stream->tracks().first()->kind(), QStringLiteral("audio"));
        QVERIFY(stream->captureNotice().contains(QStringLiteral("摄像头")));
        MediaTrack* audio = stream->audioTracks().first();
        QVERIFY(grows([audio] { return audio->mediaCount(); }, 5));

        // Video alone cannot do without the camera.
        RtcMediaConstraints videoOnly;
        // Switched off explicitly because audio is on by default, and with it the engine would
        // fall back to audio alone instead of failing.
        videoOnly.audio = false;
        videoOnly.video = true;
        qputenv("CORVANE_CAMERA_DEVICE", "/nonexistent/video9");
        const QString failure = failureOf(engine->getUserMedia(videoOnly, this));
        qunsetenv("CORVANE_CAMERA_DEVICE");
        QVERIFY(!failure.isNull());
        QCoro::waitFor(stream->release());
        delete stream;
    }

    void releaseEndsTheCapture()
    {
        RtcMediaConstraints both;
        both.testSources = true;
        both.video = true;
        MediaStream* stream = QCoro::waitFor(engine->getUserMedia(both, this));
        QCOMPARE(stream->tracks().size(), 2);
        MediaTrack* video = stream->videoTracks().first();
        MediaTrack* audio = stream->audioTracks().first();
        // Shows that the capture was running, so the still counters below mean something.
        QVERIFY(grows([video] { return video->mediaCount(); }, 3));
        QCoro::waitFor(stream->release());
        // Read once release has finished; buffers still on their way before that are allowed.
        const quint64 pictures = video->mediaCount();
        const quint64 sound = audio->mediaCount();
        // Another capture keeps going meanwhile: time passes, this one stays still.
        MediaTrack* other = a.localTrack(QStringLiteral("video"));
        QVERIFY(grows([other] { return other->mediaCount(); }, 10));
        QCOMPARE(video->mediaCount(), pictures);
        QCOMPARE(audio->mediaCount(), sound);
        QCOMPARE(stream->tracks().size(), 2); // the objects stay valid
        QCoro::waitFor(stream->release()); // twice is fine
        delete stream;
    }

    // One capture feeds every connection it was added to; a far side that
    // names no stream gets one stream for the whole connection.
    void secondConnectionWithoutStreamIds()
    {
        QVERIFY(callUp());
        Peer sender, viewer;
        sender.pc = newConnection();
        viewer.pc = newConnection();
        // Runs on early exits too, so that the connection counts in the last case still hold. It
        // comes after the peers, so the connections are gone before the records their handlers
        // write to.
        auto cleanup = qScopeGuard([&] {
            for (Peer* p : { &sender, &viewer }) {
                QCoro::waitFor(p->pc->close());
                delete p->pc;
            }
        });
        trickle(sender, viewer);
        trickle(viewer, sender);
        // These tracks already feed the first call; a null stream means the sender names no stream
        // of its own.
        for (MediaTrack* t : a.local->tracks())
            QVERIFY(sender.pc->addTrack(t, nullptr));
        // The viewer sends nothing, so it states before the offer arrives that it wants to receive
        // one track of each kind.
        viewer.pc->addTransceiver(QStringLiteral("audio"), RtcDirection::recvOnly);
        viewer.pc->addTransceiver(QStringLiteral("video"), RtcDirection::recvOnly);

        const RtcSessionDescription offer = QCoro::waitFor(sender.pc->createOffer());
        QCoro::waitFor(sender.pc->setLocalDescription(offer));
        QString anonymous = offer.sdp;
        // The optional group covers both places where a stream id can stand: a plain "a=msid:"
        // line and an "a=ssrc:1234 msid:" line. Only the viewer sees the stripped text; the sender
        // keeps its own offer as local description.
        anonymous.remove(QRegularExpression(QStringLiteral("a=(ssrc:\\d+ )?msid:[^\r\n]*\r\n")));
        QVERIFY(!anonymous.contains(QLatin1String("msid")));
        QCoro::waitFor(viewer.pc->setRemoteDescription({ offer.type, anonymous }));
        farSideReady(sender, viewer);
        const RtcSessionDescription answer = QCoro::waitFor(viewer.pc->createAnswer());
        QCoro::waitFor(viewer.pc->setLocalDescription(answer));
        QCoro::waitFor(sender.pc->setRemoteDescription(answer));
        farSideReady(viewer, sender);

        QTRY_COMPARE_WITH_TIMEOUT(viewer.remoteTracks.size(), 2, 10000);
        QCOMPARE(viewer.pc->remoteStreams().size(), 1);
        QCOMPARE(viewer.pc->remoteStreams().first()->tracks().size(), 2);
        MediaTrack* video = viewer.remoteTrack(QStringLiteral("video"));
        MediaTrack* firstCall = b.remoteTrack(QStringLiteral("video"));
        QVERIFY(grows([video] { return video->mediaCount(); }, 10));
        QVERIFY(grows([firstCall] { return firstCall->mediaCount(); }, 10)); // still fed too
        // Two connections of the shared call plus the two made here.
        QCOMPARE(engine->openConnections(), connectionsBefore + 4);
    }

    // Last: ends the call.
    void closeIsIdempotentAndSilent()
    {
        QVERIFY(callUp());
        QCOMPARE(engine->openConnections(), connectionsBefore + 2);
        // The spies are attached before close, so a signal sent during the closing itself would be
        // counted too.
        QSignalSpy candidates(a.pc, &RtcPeerConnection::iceCandidate);
        QSignalSpy states(a.pc, &RtcPeerConnection::iceConnectionStateChanged);
        QSignalSpy tracks(a.pc, &RtcPeerConnection::track);
        QCoro::waitFor(a.pc->close());
        QCOMPARE(engine->openConnections(), connectionsBefore + 1);
        QCoro::waitFor(a.pc->close());
        // The second close must not lower the count again.
        QCOMPARE(engine->openConnections(), connectionsBefore + 1);
        QVERIFY(!a.pc->iceConnected());
        QVERIFY(!failureOf(a.pc->createOffer()).isNull());

        // The far side stops receiving; the closed side says nothing more.
        MediaTrack* fromA = b.remoteTrack(QStringLiteral("video"));
        MediaTrack* capture = b.localTrack(QStringLiteral("video"));
        // The side that is still open serves as the clock: its own capture runs on at 15 pictures
        // a second, so each window is about one second long.
        QVERIFY(stopsGrowing([fromA] { return fromA->mediaCount(); }, [capture] { return capture->mediaCount(); }, 15));
        QCOMPARE(candidates.size() + states.size() + tracks.size(), 0);

        QCoro::waitFor(b.pc->close());
        QCoro::waitFor(b.pc->close());
        QCOMPARE(engine->openConnections(), connectionsBefore);
        delete a.pc;
        delete b.pc;
        // cleanupTestCase tests these pointers, so they must not be left pointing at deleted
        // connections.
        a.pc = b.pc = nullptr;
    }

    void cleanupTestCase()
    {
        for (Peer* p : { &a, &b }) {
            // Null after closeIsIdempotentAndSilent has run. When cases run singly or that one
            // stops early, the connections are still open and are closed here.
            if (p->pc)
                QCoro::waitFor(p->pc->close());
            // Null if initTestCase failed before the capture started. The release comes after the
            // connection that uses the tracks is closed.
            if (p->local)
                QCoro::waitFor(p->local->release());
        }
    }
};

QTEST_MAIN(TestWebRtcEngine)
#include "test_webrtc_engine.moc"
