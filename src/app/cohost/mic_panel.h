#pragma once
// The "直播连麦" sheet of a live room: the host opens and ends the co-host
// session and answers requests; a viewer asks for a seat; whoever is seated
// switches microphone and camera and leaves. Shows the seats and the live
// video of the other co-hosts; the media is the MicService's.
#include "api.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MicService;
class VideoRenderer;
class WebRtcEngine;
struct RemoteStream;

class MicPanel : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId READ roomId NOTIFY changed)
    Q_PROPERTY(bool isHost READ isHost NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool seated READ seated NOTIFY changed)
    // The seats, in list order (MicSeat values).
    Q_PROPERTY(QVariantList seats READ seatValues NOTIFY changed)
    // Pending requests (host only): {id, nickname, message} with the texts shown.
    Q_PROPERTY(QVariantList requests READ requestValues NOTIFY changed)
    // Video tiles in the order their keys first arrived: {key, label}.
    Q_PROPERTY(QVariantList tiles READ tileValues NOTIFY changed)
    Q_PROPERTY(bool micOn READ micOn NOTIFY changed)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY changed)
    // An action's call is under way: the action buttons are inert meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool showEndButton READ showEndButton NOTIFY changed)
    Q_PROPERTY(bool showRequestButton READ showRequestButton NOTIFY changed)

public:
    explicit MicPanel(QObject* parent = nullptr);
    ~MicPanel() override;

    // Takes the sheet's arguments {roomId, isHost, accessToken, userId}.
    Q_INVOKABLE void open(const QVariantMap& args);
    // `engine` null: the platform's.
    void open(const QString& roomId, bool isHost, const QString& accessToken, const QString& ownId,
              WebRtcEngine* engine = nullptr);
    // The sheet goes: renderers released, the service disposed.
    void close() override;

    Q_INVOKABLE void _load();
    Q_INVOKABLE void _openMic();
    Q_INVOKABLE void _end();
    Q_INVOKABLE void _requestMic();
    Q_INVOKABLE void _approve(const QString& requestId);
    Q_INVOKABLE void _reject(const QString& requestId);
    Q_INVOKABLE void _leave();
    Q_INVOKABLE void _toggle(const QString& kind, bool on);
    // A tile's view hands over its video output (a VideoOutput item).
    Q_INVOKABLE void attachVideo(const QString& key, QObject* output);

    QString roomId() const { return m_roomId; }
    bool isHost() const { return m_isHost; }
    bool loading() const { return m_loading; }
    bool seated() const { return m_seated; }
    bool busy() const { return m_busy > 0; }
    bool micOn() const;
    bool cameraOn() const;
    bool showEndButton() const { return m_isHost && !m_seats.isEmpty(); }
    bool showRequestButton() const { return !m_seated && !m_isHost && !m_seats.isEmpty(); }
    const QList<MicSeat>& seats() const { return m_seats; }
    const QList<Json>& requests() const { return m_requests; }
    QStringList tileKeys() const { return m_tileKeys; }
    VideoRenderer* renderer(const QString& key) const;
    MicService* service() const;
    bool isOpen() const { return m_guard.isOpen(); }

    QVariantList seatValues() const;
    QVariantList requestValues() const;
    QVariantList tileValues() const;
    // The seat label: "主播" for seat 0, else the nickname ("麦友") or "空位".
    static QString seatLabel(const MicSeat& seat);
    QString tileLabel(const QString& key) const;

signals:
    void changed();

private:
    QCoro::Task<> _loadTask();
    QCoro::Task<> _action(QString kind, QString path, std::optional<Json> body);
    QCoro::Task<> _toggleTask(QString kind, bool on);
    void applySeats(QList<MicSeat> seats);
    void onRemoteStream(const RemoteStream& stream);
    bool seatedIn(const QList<MicSeat>& seats) const;

    QString m_roomId;
    QString m_ownId;
    QString m_token;
    bool m_isHost = false;
    ApiClient m_api;
    QPointer<MicService> m_service;
    QPointer<WebRtcEngine> m_engine;
    QList<MicSeat> m_seats;
    QList<Json> m_requests;
    bool m_loading = true;
    bool m_seated = false;
    int m_busy = 0;
    bool m_opened = false;
    QStringList m_tileKeys;
    QHash<QString, QPointer<VideoRenderer>> m_tiles;
};
