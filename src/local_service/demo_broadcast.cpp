/*
 * Keeps an ffmpeg child process pushing a generated picture and tone to the demo room's ingest
 * address. start() goes to launch(), which reads the room's stream key from the database and
 * starts the process; when that ends or cannot start, onFinished() arms a single-shot timer that
 * calls launch() again.
 */
#include "demo_broadcast.h"

#include "store.h"

#include <cstdio>

namespace localsvc {

DemoBroadcast::DemoBroadcast(const ServiceConfig& config, Store& store, QObject* parent)
    : QObject(parent), m_config(config), m_store(store)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::finished, this, &DemoBroadcast::onFinished);
    // A process that fails to start emits no finished(), so it is sent to the retry from here.
    // Other errors, such as a crash, emit finished() as well and would be counted twice.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFinished();
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &DemoBroadcast::launch);
}

DemoBroadcast::~DemoBroadcast()
{
    // Set first, because waitForFinished() below can emit finished(), and onFinished() would then
    // arm the timer again.
    m_stopping = true;
    m_retry.stop();
    if (m_process.state() != QProcess::NotRunning) {
        // "q" on stdin lets ffmpeg close the stream cleanly; a signal follows
        // if it does not.
        m_process.write("q");
        if (!m_process.waitForFinished(1500)) {
            m_process.terminate();
            if (!m_process.waitForFinished(1500))
                m_process.kill();
        }
    }
}

// The keyframe interval follows from two values that must change together: -g 30 frames at 15
// frames per second is 2 s.
QStringList DemoBroadcast::arguments(const QString& pushUrl)
{
    // Small, paced (-re) and with a keyframe every 2 s so that HLS segments
    // stay short and the first picture comes quickly.
    return { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostats"), QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360:rate=15"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=330:sample_rate=44100"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-tune"), QStringLiteral("zerolatency"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-b:v"), QStringLiteral("500k"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
        QStringLiteral("-f"), QStringLiteral("flv"), pushUrl };
}

void DemoBroadcast::start()
{
    launch();
}

void DemoBroadcast::launch()
{
    if (m_stopping || m_process.state() != QProcess::NotRunning)
        return;
    const QString roomId = m_store.db().meta(QStringLiteral("demo_room_id"));
    const QString key
        = m_store.db()
              .scalar(QStringLiteral("SELECT stream_key FROM rooms WHERE id = ?"), { roomId.toLongLong() })
              .toString();
    // Without a room or key no process starts and no timer is armed, so the retries end here.
    if (key.isEmpty())
        return;
    m_process.start(m_config.ffmpegPath, arguments(m_config.rtmpBase + QLatin1Char('/') + key));
}

void DemoBroadcast::onFinished()
{
    if (m_stopping)
        return;
    // The ingest may still be starting; try again, less and less often.
    ++m_failures;
    if (m_failures == 1 || m_failures % 10 == 0)
        std::fprintf(stderr, "corvane-local: demo broadcast stopped; retrying\n");
    // The wait grows by a second per failure: 1 s after the first, 5 s after the fifth, 30 s from
    // the thirtieth on.
    m_retry.start(std::min(30000, 1000 * m_failures));
}

} // namespace localsvc
