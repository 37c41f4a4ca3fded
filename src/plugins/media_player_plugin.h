#pragma once
// The media player: Qt Multimedia (GStreamer backend) behind App's
// MediaPlayer facility. Two plug-ins: the native libraries (which only pick
// the backend) and the video output (which publishes the player factory).
#include "facilities.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

class PluginRegistrar;

class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject* parent = nullptr);
    ~QtMediaPlayer() override;

    bool playing() const override;
    bool hasVideoFrame() const override { return m_hasFrame; }
    double volume() const override;
    void setVolume(double volume) override;
    bool muted() const override;
    void setMuted(bool muted) override;
    QString source() const override { return m_source; }

    void open(const QString& url) override;
    void play() override;
    void pause() override;
    void setVideoOutput(QObject* output) override;
    void release() override;

    QMediaPlayer* backend() { return m_player; }

private:
    void onFrame(const QVideoFrame& frame);
    void onError(QMediaPlayer::Error error, const QString& message);
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void maybeStarted();
    void fail(const QString& message);

    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    // Every picture lands here first (the first frame is seen with or
    // without a view); the attached view's sink mirrors it.
    QVideoSink* m_ownSink;
    QPointer<QVideoSink> m_view;
    QMetaObject::Connection m_mirror;
    QString m_source;
    bool m_hasFrame = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_released = false;
};

class QtMediaPlayerFactory : public MediaPlayerFactory {
    Q_OBJECT
public:
    using MediaPlayerFactory::MediaPlayerFactory;
    MediaPlayer* createPlayer(QObject* parent) override { return new QtMediaPlayer(parent); }
};

// Plug-in 2: the media player's native libraries. Only selects the backend
// (GStreamer, unless the environment already chose one); publishes nothing.
void registerMediaPlayerLibsPlugin(PluginRegistrar* registrar, QObject* owner);
// Plug-in 3: the media player's video output; publishes the player factory.
void registerMediaPlayerVideoPlugin(PluginRegistrar* registrar, QObject* owner);
