#pragma once
// What the video view's on-screen controls act on: play/pause, the volume
// (the system's when a mixer is reachable, else the player's own), full
// screen, and keeping the display awake while the video plays.
#include "facilities.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

class VideoViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MediaPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool hasVideoFrame READ hasVideoFrame NOTIFY stateChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY volumeChanged)
    Q_PROPERTY(bool systemVolume READ systemVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY fullScreenChanged)

public:
    explicit VideoViewController(QObject* parent = nullptr);
    ~VideoViewController() override;

    MediaPlayer* player() const { return m_player; }
    void setPlayer(MediaPlayer* player);
    bool playing() const { return m_player && m_player->playing(); }
    bool hasVideoFrame() const { return m_player && m_player->hasVideoFrame(); }
    double volume() const;
    bool muted() const;
    bool systemVolume() const;
    bool fullScreen() const { return m_fullScreen; }

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void toggleMute();
    // Full screen: the view covers the window and the window its screen.
    Q_INVOKABLE void setFullScreen(QQuickItem* item, bool on);

    // Whether the display is being kept awake by this view.
    bool holdsAwake() const { return m_holding; }

signals:
    void playerChanged();
    void stateChanged();
    void volumeChanged();
    void fullScreenChanged();

private:
    void updateAwake();
    SystemVolume* mixer() const;
    KeepAwake* keepAwake() const;

    QPointer<MediaPlayer> m_player;
    QList<QMetaObject::Connection> m_playerConnections;
    QPointer<SystemVolume> m_mixer;
    bool m_holding = false;
    bool m_fullScreen = false;
    int m_windowStatesBefore = 0;
};
