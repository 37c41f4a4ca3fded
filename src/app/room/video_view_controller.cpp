#include "video_view_controller.h"

#include "app_context.h"
#include "plugin_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

VideoViewController::VideoViewController(QObject* parent) : QObject(parent)
{
    m_mixer = mixer();
    if (m_mixer) {
        QObject::connect(m_mixer, &SystemVolume::changed, this, &VideoViewController::volumeChanged);
        m_mixer->refresh();
    }
}

VideoViewController::~VideoViewController()
{
    if (m_holding)
        if (KeepAwake* k = keepAwake())
            k->hold(this, false);
}

SystemVolume* VideoViewController::mixer() const
{
    AppContext* ctx = AppContext::instance();
    return ctx && ctx->plugins() ? ctx->plugins()->find<SystemVolume>() : nullptr;
}

KeepAwake* VideoViewController::keepAwake() const
{
    AppContext* ctx = AppContext::instance();
    return ctx && ctx->plugins() ? ctx->plugins()->find<KeepAwake>() : nullptr;
}

void VideoViewController::setPlayer(MediaPlayer* player)
{
    if (m_player == player)
        return;
    for (const auto& c : std::as_const(m_playerConnections))
        QObject::disconnect(c);
    m_playerConnections.clear();
    m_player = player;
    if (player) {
        m_playerConnections << QObject::connect(player, &MediaPlayer::playingChanged, this, [this] {
            emit stateChanged();
            updateAwake();
        });
        m_playerConnections << QObject::connect(player, &MediaPlayer::hasVideoFrameChanged, this,
                                                &VideoViewController::stateChanged);
        m_playerConnections << QObject::connect(player, &MediaPlayer::volumeChanged, this,
                                                &VideoViewController::volumeChanged);
        m_playerConnections << QObject::connect(player, &MediaPlayer::mutedChanged, this,
                                                &VideoViewController::volumeChanged);
        m_playerConnections << QObject::connect(player, &QObject::destroyed, this, [this] {
            emit stateChanged();
            updateAwake();
        });
    }
    emit playerChanged();
    emit stateChanged();
    emit volumeChanged();
    updateAwake();
}

void VideoViewController::updateAwake()
{
    const bool wanted = playing();
    if (wanted == m_holding)
        return;
    m_holding = wanted;
    if (KeepAwake* k = keepAwake())
        k->hold(this, wanted);
}

bool VideoViewController::systemVolume() const { return m_mixer && m_mixer->available(); }

double VideoViewController::volume() const
{
    if (systemVolume())
        return m_mixer->volume();
    return m_player ? m_player->volume() : 1.0;
}

bool VideoViewController::muted() const
{
    if (systemVolume())
        return m_mixer->muted();
    return m_player && m_player->muted();
}

void VideoViewController::togglePlay()
{
    if (!m_player)
        return;
    if (m_player->playing())
        m_player->pause();
    else
        m_player->play();
}

void VideoViewController::setVolume(double volume)
{
    const double v = qBound(0.0, volume, 1.0);
    if (systemVolume()) {
        m_mixer->setVolume(v);
        if (v > 0 && m_mixer->muted())
            m_mixer->setMuted(false);
    } else if (m_player) {
        m_player->setVolume(v);
        if (v > 0 && m_player->muted())
            m_player->setMuted(false);
    }
}

void VideoViewController::toggleMute()
{
    if (systemVolume())
        m_mixer->setMuted(!m_mixer->muted());
    else if (m_player)
        m_player->setMuted(!m_player->muted());
}

void VideoViewController::setFullScreen(QQuickItem* item, bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    emit fullScreenChanged();
    QWindow* window = item ? item->window() : nullptr;
    // The engine view may be embedded in the host's window: the top-level
    // window is the one that goes full screen.
    while (window && window->parent())
        window = window->parent();
    if (!window)
        return;
    if (on) {
        m_windowStatesBefore = int(window->windowStates());
        window->setWindowStates(window->windowStates() | Qt::WindowFullScreen);
    } else {
        window->setWindowStates(Qt::WindowStates(m_windowStatesBefore) & ~Qt::WindowFullScreen);
    }
}
