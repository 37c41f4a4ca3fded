#include "media_player_plugin.h"

#include "plugin_registry.h"

#include <QUrl>

QtMediaPlayer::QtMediaPlayer(QObject* parent)
    : MediaPlayer(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)),
      m_ownSink(new QVideoSink(this))
{
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_ownSink);
    QObject::connect(m_ownSink, &QVideoSink::videoFrameChanged, this, &QtMediaPlayer::onFrame);
    QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        emit playingChanged();
        maybeStarted();
    });
    QObject::connect(m_player, &QMediaPlayer::errorOccurred, this, &QtMediaPlayer::onError);
    QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaPlayer::onMediaStatus);
    QObject::connect(m_audio, &QAudioOutput::volumeChanged, this, &MediaPlayer::volumeChanged);
    QObject::connect(m_audio, &QAudioOutput::mutedChanged, this, &MediaPlayer::mutedChanged);
}

QtMediaPlayer::~QtMediaPlayer() { release(); }

bool QtMediaPlayer::playing() const { return m_player->playbackState() == QMediaPlayer::PlayingState; }

double QtMediaPlayer::volume() const { return m_audio->volume(); }

void QtMediaPlayer::setVolume(double volume) { m_audio->setVolume(float(qBound(0.0, volume, 1.0))); }

bool QtMediaPlayer::muted() const { return m_audio->isMuted(); }

void QtMediaPlayer::setMuted(bool muted) { m_audio->setMuted(muted); }

void QtMediaPlayer::open(const QString& url)
{
    if (m_released)
        return;
    m_source = url;
    m_started = false;
    m_failed = false;
    if (m_hasFrame) {
        m_hasFrame = false;
        emit hasVideoFrameChanged();
    }
    emit sourceChanged();
    m_player->setSource(QUrl(url));
    m_player->play();
}

void QtMediaPlayer::play()
{
    if (!m_released && !m_source.isEmpty())
        m_player->play();
}

void QtMediaPlayer::pause()
{
    if (!m_released)
        m_player->pause();
}

// The pipeline always renders into our own sink: the GStreamer backend
// freezes on the first picture when its sink is swapped during playback, so a
// view attached later is fed by mirroring the frames (shared, not copied).
void QtMediaPlayer::setVideoOutput(QObject* output)
{
    if (m_released)
        return;
    QObject::disconnect(m_mirror);
    m_view = nullptr;
    if (!output)
        return;
    QVideoSink* sink = qobject_cast<QVideoSink*>(output);
    if (!sink) // a VideoOutput item brings its own sink
        sink = output->property("videoSink").value<QVideoSink*>();
    if (!sink)
        return;
    m_view = sink;
    m_mirror = QObject::connect(m_ownSink, &QVideoSink::videoFrameChanged, sink, &QVideoSink::setVideoFrame);
    // The picture so far, so a paused or slow stream does not show black.
    if (m_hasFrame)
        sink->setVideoFrame(m_ownSink->videoFrame());
}

void QtMediaPlayer::onFrame(const QVideoFrame& frame)
{
    if (m_hasFrame || m_released || !frame.isValid())
        return;
    m_hasFrame = true;
    emit hasVideoFrameChanged();
    maybeStarted();
}

// Live FLV stays "buffering" while pictures flow, so the media status is no
// sign of playback: the playback state and the first picture are.
void QtMediaPlayer::maybeStarted()
{
    if (m_started || m_failed || m_released || !m_hasFrame || !playing())
        return;
    m_started = true;
    emit started();
}

void QtMediaPlayer::onError(QMediaPlayer::Error error, const QString& message)
{
    if (error == QMediaPlayer::NoError)
        return;
    fail(message);
}

void QtMediaPlayer::onMediaStatus(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia)
        fail(m_player->errorString());
}

void QtMediaPlayer::fail(const QString& message)
{
    // Only an open that never showed a picture counts as a failed open; a
    // stream that ends later simply stops.
    if (m_started || m_failed || m_released || m_source.isEmpty())
        return;
    m_failed = true;
    emit openFailed(message);
}

void QtMediaPlayer::release()
{
    if (m_released)
        return;
    m_released = true;
    QObject::disconnect(m_mirror);
    m_ownSink->disconnect(this);
    m_player->disconnect(this);
    m_audio->disconnect(this);
    m_player->stop();
    m_player->setSource(QUrl());
    if (m_view)
        m_view->setVideoFrame(QVideoFrame());
    m_view = nullptr;
    const bool wasPlaying = m_hasFrame;
    m_hasFrame = false;
    if (wasPlaying)
        emit hasVideoFrameChanged();
    emit playingChanged();
}

void registerMediaPlayerLibsPlugin(PluginRegistrar* registrar, QObject* owner)
{
    Q_UNUSED(registrar);
    Q_UNUSED(owner);
    // GStreamer reaches the first picture of a live FLV stream several times
    // sooner than the ffmpeg backend; a choice made in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void registerMediaPlayerVideoPlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new QtMediaPlayerFactory(owner));
}
