// corvane-bench-webrtc: what a co-host call costs this machine. Two peer
// connections of the WebRTC engine in one process call each other over
// loopback with generated 640x480 picture and tone, both ways, for N seconds.
//   corvane-bench-webrtc [--seconds N]
// Prints the time to ICE connected and to the first decoded picture, the
// pictures and sound buffers received per second each way, the CPU time the
// process used per second of call (both peers: capture, encoding, decoding),
// and the peak resident memory.
#include "config.h"
#include "webrtc_engine_plugin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

namespace {

// User plus system time of all threads since the process started, so only the difference between
// two calls is useful. With 2.7 s user and 1.5 s system the sum is 3 + 1.2 = 4.2.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A high-water mark that never falls, so it covers setup as well as the call. Linux reports it in
// KiB.
long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One end of the call. The remote tracks stay null until the track signal brings them; waiting
// holds this side's own candidates until the far side can take them.
struct Side {
    RtcPeerConnection* pc = nullptr;
    MediaStream* local = nullptr;
    MediaTrack* remoteAudio = nullptr;
    MediaTrack* remoteVideo = nullptr;
    QList<RtcIceCandidate> waiting;
    bool farSideReady = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Length of the call."), QStringLiteral("N"), QStringLiteral("10"));
    parser.addOption(secondsOption);
    parser.process(app);
    const int seconds = qMax(1, parser.value(secondsOption).toInt());

    AppConfig::setRtcTestSources(true);
    GstWebRtcEngine engine;
    RtcMediaConstraints both;
    both.testSources = true;
    both.video = true;
    Side a, b;
    // Tracks are added before any offer or answer is made, because a description covers only what
    // the connection has by then.
    for (Side* s : { &a, &b }) {
        s->local = QCoro::waitFor(engine.getUserMedia(both, &app));
        s->pc = engine.createPeerConnection({}, &app);
        for (MediaTrack* t : s->local->tracks())
            s->pc->addTrack(t, s->local);
    }
    // The handlers keep references to both sides, which live in main until it returns. A candidate
    // cannot be added before the receiver has its remote description, so early ones are queued.
    auto wire = [](Side& from, Side& to) {
        QObject::connect(from.pc, &RtcPeerConnection::iceCandidate, from.pc, [&from, &to](const RtcIceCandidate& c) {
            if (from.farSideReady)
                QCoro::waitFor(to.pc->addIceCandidate(c));
            else
                from.waiting.append(c);
        });
        QObject::connect(from.pc, &RtcPeerConnection::track, from.pc, [&from](MediaTrack* t) {
            (t->kind() == QLatin1String("video") ? from.remoteVideo : from.remoteAudio) = t;
        });
    };
    // The flag goes up before the queue is emptied: waitFor runs the event loop, and a candidate
    // found meanwhile is then sent directly. The exchange also keeps the loop off a list that
    // could still grow.
    auto ready = [](Side& from, Side& to) {
        from.farSideReady = true;
        for (const RtcIceCandidate& c : std::exchange(from.waiting, {}))
            QCoro::waitFor(to.pc->addIceCandidate(c));
    };
    // Both directions are wired before negotiation, as setting a local description starts the
    // gathering of candidates.
    wire(a, b);
    wire(b, a);

    QElapsedTimer clock;
    // Media and tracks already exist here, so the two printed times cover negotiation and
    // connection but not the start of the sources.
    clock.start();
    const RtcSessionDescription offer = QCoro::waitFor(a.pc->createOffer());
    QCoro::waitFor(a.pc->setLocalDescription(offer));
    QCoro::waitFor(b.pc->setRemoteDescription(offer));
    // The far side has just received its remote description, so the caller's queued candidates can
    // go out; the answering side's follow after the answer is set.
    ready(a, b);
    const RtcSessionDescription answer = QCoro::waitFor(b.pc->createAnswer());
    QCoro::waitFor(b.pc->setLocalDescription(answer));
    QCoro::waitFor(a.pc->setRemoteDescription(answer));
    ready(b, a);

    if (!QTest::qWaitFor([&] { return a.pc->iceConnected() && b.pc->iceConnected(); }, 15000)) {
        std::fprintf(stderr, "ICE did not connect\n");
        return 1;
    }
    const qint64 iceMs = clock.elapsed();
    // The first wait is for a decoded picture at b. The second makes sure the other three tracks
    // exist, since their counters are read next.
    if (!QTest::qWaitFor([&] { return b.remoteVideo && b.remoteVideo->mediaCount() > 0; }, 15000)
        || !QTest::qWaitFor([&] { return a.remoteVideo && a.remoteAudio && b.remoteAudio; }, 15000)) {
        std::fprintf(stderr, "no picture arrived\n");
        return 1;
    }
    // Counted from the same start as the ICE time, and so includes it.
    const qint64 firstPictureMs = clock.elapsed();

    // The counters are running totals; subtracting these leaves what arrived during the call. The
    // order must match the indexes used when printing.
    const quint64 startCounts[4] = { b.remoteVideo->mediaCount(), b.remoteAudio->mediaCount(),
        a.remoteVideo->mediaCount(), a.remoteAudio->mediaCount() };
    const double cpuStart = cpuSeconds();
    QElapsedTimer call;
    call.start();
    // The call runs in the event loop; nothing is measured inside it.
    QTest::qWait(seconds * 1000);
    // The measured length is the divisor, since the wait can overrun the seconds asked for.
    const double wall = double(call.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuStart;

    std::printf("ice_connected_ms %lld\n", static_cast<long long>(iceMs));
    std::printf("first_picture_ms %lld\n", static_cast<long long>(firstPictureMs));
    std::printf("a_to_b_pictures_per_s %.1f\n", double(b.remoteVideo->mediaCount() - startCounts[0]) / wall);
    std::printf("a_to_b_audio_buffers_per_s %.1f\n", double(b.remoteAudio->mediaCount() - startCounts[1]) / wall);
    std::printf("b_to_a_pictures_per_s %.1f\n", double(a.remoteVideo->mediaCount() - startCounts[2]) / wall);
    std::printf("b_to_a_audio_buffers_per_s %.1f\n", double(a.remoteAudio->mediaCount() - startCounts[3]) / wall);
    // Can exceed 1 when several cores are busy: 15 CPU seconds over a 10 second call print as
    // 1.50.
    std::printf("cpu_seconds_per_second %.2f\n", cpu / wall);
    std::printf("peak_rss_mib %.1f\n", double(peakRssKiB()) / 1024.0);

    // Each connection is closed before the media it sends is released, while the engine and the
    // application still exist.
    for (Side* s : { &a, &b }) {
        QCoro::waitFor(s->pc->close());
        QCoro::waitFor(s->local->release());
    }
    return 0;
}
