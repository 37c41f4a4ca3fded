/*
 * Stands in for the player, its factory and the keep-awake service without decoding anything. Code
 * under test gets players from the factory found in the registry, and the test reaches the same
 * objects through last() or players. Opening a player starts playback at once, while frames and
 * failures come only when the test calls deliverFrame() or fail().
 */
#pragma once
// A scripted media player for screen tests: records what was opened and lets
// the test report a failure or the first frame.
#include "facilities.h"
#include "plugin_registry.h"

#include <QList>
#include <QSet>
#include <QPointer>

class FakeMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    using MediaPlayer::MediaPlayer;
    bool playing() const override { return m_playing; }
    bool hasVideoFrame() const override { return m_frame; }
    double volume() const override { return m_volume; }
    void setVolume(double v) override
    {
        m_volume = v;
        emit volumeChanged();
    }
    bool muted() const override { return m_muted; }
    void setMuted(bool m) override
    {
        m_muted = m;
        emit mutedChanged();
    }
    QString source() const override { return m_source; }
    void open(const QString& url) override
    {
        // Every call is recorded, also for a URL opened before. The source is stored before the
        // signal, so a slot reading source() sees the new one.
        opened << url;
        m_source = url;
        emit sourceChanged();
        setPlaying(true);
    }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void setVideoOutput(QObject* output) override { videoOutput = output; }
    void release() override
    {
        // Only marks the player and stops it. The object stays, so a test can still inspect it.
        released = true;
        setPlaying(false);
    }

    // Test controls.
    void fail(const QString& message = QStringLiteral("not found")) { emit openFailed(message); }
    // The flag is set before the signals go out and stays set, also when another URL is opened
    // later.
    void deliverFrame()
    {
        m_frame = true;
        emit hasVideoFrameChanged();
        emit started();
    }
    void setPlaying(bool on)
    {
        // Signals only real changes: a second play() while playing emits nothing.
        if (m_playing == on)
            return;
        m_playing = on;
        emit playingChanged();
    }

    QStringList opened;
    bool released = false;
    QPointer<QObject> videoOutput;

private:
    bool m_playing = false;
    bool m_frame = false;
    bool m_muted = false;
    double m_volume = 1.0;
    QString m_source;
};

class FakeMediaPlayerFactory : public MediaPlayerFactory {
    Q_OBJECT
public:
    using MediaPlayerFactory::MediaPlayerFactory;
    MediaPlayer* createPlayer(QObject* parent) override
    {
        auto* p = new FakeMediaPlayer(parent);
        // The parent owns the player. The list keeps a QPointer, which turns null once the player
        // is deleted, so last() can return null even when the list has entries.
        players << p;
        return p;
    }
    FakeMediaPlayer* last() const { return players.isEmpty() ? nullptr : players.last().data(); }
    QList<QPointer<FakeMediaPlayer>> players;
};

class FakeKeepAwake : public KeepAwake {
    Q_OBJECT
public:
    using KeepAwake::KeepAwake;
    void hold(QObject* holder, bool awake) override
    {
        // A holder counts once however often it asks, so a single call with false ends its hold.
        if (awake)
            holders.insert(holder);
        else
            holders.remove(holder);
    }
    bool isHeld() const override { return !holders.isEmpty(); }
    QSet<QObject*> holders;
};

// Publishes the fakes in the registry under the player's plug-in names.
inline FakeMediaPlayerFactory* installFakeMedia(PluginRegistry& registry, QObject* owner)
{
    auto* factory = new FakeMediaPlayerFactory(owner);
    registry.registrarForPlugin(PluginNames::mediaPlayerVideo)->publish(factory);
    return factory;
}
