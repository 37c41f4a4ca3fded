#pragma once
// System output volume through the sound server's command-line client
// (pactl, which PulseAudio and PipeWire desktops both answer). Without it, or
// when no server answers, the facility reports itself unavailable.
#include "facilities.h"

#include <QProcess>
#include <QStringList>
#include <optional>

class PluginRegistrar;

class PulseSystemVolume : public SystemVolume {
    Q_OBJECT
public:
    // `program`: the pactl executable; empty means "look it up on PATH".
    explicit PulseSystemVolume(QString program = {}, QObject* parent = nullptr);

    bool available() const override { return m_available; }
    double volume() const override { return m_volume; }
    bool muted() const override { return m_muted; }
    void setVolume(double volume) override;
    void setMuted(bool muted) override;
    void refresh() override;

    // "Volume: front-left: 32768 /  50% / ..." -> 0.5; none when unreadable.
    static std::optional<double> parseVolume(const QString& output);
    // "Mute: yes" -> true.
    static std::optional<bool> parseMute(const QString& output);

private:
    struct Job {
        QStringList arguments;
        enum Kind { ReadVolume, ReadMute, Write } kind;
    };
    void enqueue(Job job);
    void runNext();
    void finished(const Job& job, bool ok, const QString& output);

    QString m_program;
    bool m_available = false;
    double m_volume = 1.0;
    bool m_muted = false;
    QList<Job> m_queue;
    QProcess* m_running = nullptr;
};

// Plug-in 7.
void registerSystemVolumePlugin(PluginRegistrar* registrar, QObject* owner);
