#pragma once
// The host's console: the upgrade to host for a viewer; for a host the one
// room of the account (create, edit), the picture source, going live (the
// service marks the room live, then the broadcaster starts ffmpeg with the
// room's push address and key), the broadcast's state and statistics, and
// ending it. A broadcast goes on after the console closes.
#include "load_state.h"
#include "models.h"
#include "screen_base.h"
#include "streamer_service.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class StreamSetupScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    // From the session.
    Q_PROPERTY(bool isStreamer READ isStreamer NOTIFY sessionChanged)
    Q_PROPERTY(bool realNameVerified READ realNameVerified NOTIFY sessionChanged)

    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasRoom READ hasRoom NOTIFY roomChanged)
    // The room: a spinner until the account's room is known, so a host's room
    // never shows as one to create.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    // The push address and key: a spinner while they are fetched for going live.
    Q_PROPERTY(LoadState* keyLoad READ keyLoad CONSTANT)
    Q_PROPERTY(bool loadingKey READ loadingKey NOTIFY busyChanged)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
    // "创建直播间" or "保存修改".
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY roomChanged)

    Q_PROPERTY(StreamEnums::StreamSource source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(StreamEnums::StreamState streamState READ streamState NOTIFY streamStateChanged)
    Q_PROPERTY(bool pushing READ pushing NOTIFY streamStateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY streamStateChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY streamStateChanged)
    // The tiles, from the last sample.
    Q_PROPERTY(QString durationText READ durationText NOTIFY statsChanged)
    Q_PROPERTY(QString fpsText READ fpsText NOTIFY statsChanged)
    Q_PROPERTY(QString bitrateText READ bitrateText NOTIFY statsChanged)

    Q_PROPERTY(QString pushAddressText READ pushAddressText NOTIFY keyChanged)
    Q_PROPERTY(QString streamKeyText READ streamKeyText NOTIFY keyChanged)

    // What the action button does now, and its label.
    Q_PROPERTY(Action action READ action NOTIFY actionChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY actionChanged)

public:
    enum class Action { Preparing, RealName, Stop, GoLive };
    Q_ENUM(Action)

    explicit StreamSetupScreen(QObject* parent = nullptr);
    ~StreamSetupScreen() override;

    QCoro::Task<> _loadMyRoom();
    QCoro::Task<> _createOrUpdate();
    QCoro::Task<> _loadStreamKey();
    QCoro::Task<> _startLive();
    QCoro::Task<> _stopLive();
    QCoro::Task<> _openRealName();
    QCoro::Task<> _upgrade();

    Q_INVOKABLE void save() { _createOrUpdate(); }
    // The action button.
    Q_INVOKABLE void act();
    Q_INVOKABLE void openRealName() { _openRealName(); }
    Q_INVOKABLE void upgrade() { _upgrade(); }
    void start(const QVariant&) override { _loadMyRoom(); }
    void close() override;

    bool isStreamer() const;
    bool realNameVerified() const;
    QString title() const { return m_title; }
    void setTitle(const QString& text);
    QString category() const { return m_category; }
    void setCategory(const QString& text);
    bool hasRoom() const { return m_room.has_value(); }
    const std::optional<Room>& room() const { return m_room; }
    LoadState* load() const { return m_load; }
    bool saving() const { return m_saving; }
    LoadState* keyLoad() const { return m_keyLoad; }
    bool loadingKey() const { return m_keyLoad->loading(); }
    bool live() const { return m_live; }
    QString saveLabel() const;

    StreamSource source() const { return m_source; }
    void setSource(StreamSource source);
    StreamState streamState() const { return m_streamState; }
    bool pushing() const { return m_streamState == StreamState::pushing; }
    QString statusText() const;
    QColor statusColor() const;
    const StreamStats& stats() const { return m_stats; }
    QString durationText() const { return formatDuration(m_stats.elapsed); }
    QString fpsText() const { return QString::number(m_stats.fps) + QStringLiteral(" fps"); }
    QString bitrateText() const { return QString::number(m_stats.bitrateKbps) + QStringLiteral(" kbps"); }
    QString pushAddressText() const;
    QString streamKeyText() const;
    Action action() const;
    QString actionLabel() const;

    StreamerService* broadcaster() const { return m_broadcaster; }

    // hh:mm:ss, hours as many digits as they need (at least two).
    static QString formatDuration(std::chrono::microseconds elapsed);

signals:
    void sessionChanged();
    void fieldsChanged();
    void roomChanged();
    void busyChanged();
    void liveChanged();
    void sourceChanged();
    void streamStateChanged();
    void statsChanged();
    void keyChanged();
    void actionChanged();

private:
    void setRoom(Room room);
    void setSaving(bool on);
    void setLive(bool on);

    QString m_title;
    QString m_category = QStringLiteral("综合");
    std::optional<Room> m_room;
    bool m_saving = false;
    bool m_live = false;
    LoadState* m_load;
    LoadState* m_keyLoad;
    StreamerService* m_broadcaster;
    StreamState m_streamState = StreamState::idle;
    StreamStats m_stats;
    StreamSource m_source = StreamSource::testPattern;
    std::optional<QString> m_pushUrl;
    std::optional<QString> m_streamKey;
    bool m_closed = false;
};
