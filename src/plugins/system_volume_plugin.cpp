/*
 * Reads and sets the default sink's volume and mute by running pactl, one process at a time.
 * Public calls append jobs to a queue; when a process ends or fails to start, its result is
 * applied and the next job begins. Setters change the stored state and emit at once, before their
 * command has run, while reads replace that state with what the tool printed. Availability starts
 * out false and is turned on by a successful volume read, so the setters do nothing until then.
 */
#include "system_volume_plugin.h"

#include "plugin_registry.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
const QString defaultSink = QStringLiteral("@DEFAULT_SINK@");
}

// When the lookup finds nothing, m_program stays empty, refresh() queues no job and the object
// remains unavailable.
PulseSystemVolume::PulseSystemVolume(QString program, QObject* parent)
    : SystemVolume(parent), m_program(program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pactl"))
                                                        : std::move(program))
{
    refresh();
}

std::optional<double> PulseSystemVolume::parseVolume(const QString& output)
{
    // The first percentage found stands for all channels: "50%" gives 0.5, and "200%" is cut to
    // 1.5.
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    const auto match = percent.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return qBound(0.0, match.captured(1).toDouble() / 100.0, 1.5);
}

std::optional<bool> PulseSystemVolume::parseMute(const QString& output)
{
    static const QRegularExpression mute(QStringLiteral("Mute:\\s*(yes|no)"), QRegularExpression::CaseInsensitiveOption);
    const auto match = mute.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

void PulseSystemVolume::refresh()
{
    if (m_program.isEmpty())
        return;
    enqueue({{QStringLiteral("get-sink-volume"), defaultSink}, Job::ReadVolume});
    enqueue({{QStringLiteral("get-sink-mute"), defaultSink}, Job::ReadMute});
}

void PulseSystemVolume::setVolume(double volume)
{
    if (!m_available)
        return;
    m_volume = qBound(0.0, volume, 1.0);
    emit changed();
    // A slider drag asks many times: only the latest level still waiting matters.
    m_queue.removeIf([](const Job& j) { return j.arguments.value(0) == QLatin1String("set-sink-volume"); });
    // Sent as a whole percentage: 0.426 becomes "43%".
    enqueue({{QStringLiteral("set-sink-volume"), defaultSink, QString::number(qRound(m_volume * 100)) + QLatin1Char('%')},
             Job::Write});
}

void PulseSystemVolume::setMuted(bool muted)
{
    if (!m_available)
        return;
    m_muted = muted;
    emit changed();
    // Drops mute commands still waiting; one already running has left the queue and finishes
    // first.
    m_queue.removeIf([](const Job& j) { return j.arguments.value(0) == QLatin1String("set-sink-mute"); });
    enqueue({{QStringLiteral("set-sink-mute"), defaultSink, muted ? QStringLiteral("1") : QStringLiteral("0")},
             Job::Write});
}

void PulseSystemVolume::enqueue(Job job)
{
    m_queue.append(std::move(job));
    if (!m_running)
        runNext();
}

void PulseSystemVolume::runNext()
{
    if (m_running || m_queue.isEmpty())
        return;
    const Job job = m_queue.takeFirst();
    auto* process = new QProcess(this);
    // Both enqueue() and runNext() test this marker, so commands never overlap and a read queued
    // after a write sees that write's effect.
    m_running = process;
    // Untranslated output: the answers are parsed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::finished, this, [this, process, job](int code, QProcess::ExitStatus status) {
        const QString output = QString::fromUtf8(process->readAll());
        process->deleteLater();
        m_running = nullptr;
        finished(job, status == QProcess::NormalExit && code == 0, output);
        // A slot on changed() may already have queued and started a job from within finished();
        // this call then returns at its guard.
        runNext();
    });
    QObject::connect(process, &QProcess::errorOccurred, this, [this, process, job](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or time-out still ends in finished()
        process->deleteLater();
        m_running = nullptr;
        finished(job, false, QString());
        runNext();
    });
    process->start(m_program, job.arguments);
}

void PulseSystemVolume::finished(const Job& job, bool ok, const QString& output)
{
    const bool wasAvailable = m_available;
    switch (job.kind) {
    case Job::ReadVolume:
        if (auto v = ok ? parseVolume(output) : std::nullopt) {
            // Amplified levels are held at full: "120%" parses as 1.2 and is stored as 1.0.
            m_volume = qMin(*v, 1.0);
            m_available = true;
        } else {
            m_available = false;
        }
        break;
    case Job::ReadMute:
        // An unreadable answer keeps the previous mute state and leaves availability to the volume
        // read.
        if (auto m = ok ? parseMute(output) : std::nullopt)
            m_muted = *m;
        break;
    case Job::Write:
        if (!ok)
            m_available = false; // the server went away; the player's own level takes over
        break;
    }
    // The setter has already announced a write's new value, so a write emits again only when
    // availability flipped.
    if (job.kind != Job::Write || wasAvailable != m_available)
        emit changed();
}

void registerSystemVolumePlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new PulseSystemVolume(QString(), owner));
}
