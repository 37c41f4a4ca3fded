#pragma once
// The platform facilities App calls, as published by the native plug-ins.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// Persistent key-value store of texts and lists of texts.
class PreferencesStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Secrets (the access token) in the OS credential store.
class SecretStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Application name and version.
class AppInfo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString appName() const = 0;
    virtual QString version() const = 0;
};

// One network-stream player (FLV or HLS over HTTP). open() starts playback at
// once; a failure before the first picture is reported by openFailed. The
// owner calls release() when done, which stops playback and frees the media
// pipeline; the object itself is owned by its QObject parent.
class MediaPlayer : public QObject {
    Q_OBJECT
    // Playback has been asked for and is running (live streams may still be
    // buffering; see hasVideoFrame).
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    // At least one picture has reached the video output since the last open.
    Q_PROPERTY(bool hasVideoFrame READ hasVideoFrame NOTIFY hasVideoFrameChanged)
    // The player's own output level, 0..1.
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    using QObject::QObject;
    virtual bool playing() const = 0;
    virtual bool hasVideoFrame() const = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    virtual bool muted() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual QString source() const = 0;

    // Opens the address and plays at once.
    virtual void open(const QString& url) = 0;
    Q_INVOKABLE virtual void play() = 0;
    Q_INVOKABLE virtual void pause() = 0;
    // Where pictures go: a QtMultimedia VideoOutput item or a QVideoSink;
    // nullptr detaches.
    Q_INVOKABLE virtual void setVideoOutput(QObject* output) = 0;
    // Stops and frees the pipeline; nothing is reported afterwards.
    virtual void release() = 0;

signals:
    void playingChanged();
    void hasVideoFrameChanged();
    void volumeChanged();
    void mutedChanged();
    void sourceChanged();
    // Playback runs and the first picture has arrived.
    void started();
    // The address could not be opened or played before the first picture.
    void openFailed(const QString& message);
};

// Makes media players (published by the media player's video plug-in).
class MediaPlayerFactory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MediaPlayer* createPlayer(QObject* parent) = 0;
    // Starts bringing the media subsystem up without holding the caller;
    // `ready` follows once it is up. Players opened before then wait for it.
    virtual void prepare() { markReady(); }
    bool isReady() const { return m_ready; }

signals:
    void ready();

protected:
    void markReady()
    {
        if (!m_ready) {
            m_ready = true;
            emit ready();
        }
    }

private:
    bool m_ready = false;
};

// The machine's output volume. When no mixer is reachable, `available` stays
// false and callers fall back to the player's own level.
class SystemVolume : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)

public:
    using QObject::QObject;
    virtual bool available() const = 0;
    virtual double volume() const = 0; // 0..1
    virtual bool muted() const = 0;
    Q_INVOKABLE virtual void setVolume(double volume) = 0;
    Q_INVOKABLE virtual void setMuted(bool muted) = 0;
    // Re-reads the mixer (the level may have been changed elsewhere).
    Q_INVOKABLE virtual void refresh() = 0;

signals:
    void changed();
};

// Keeps the display from sleeping while any holder asks for it.
class KeepAwake : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A holder that is destroyed lets go by itself.
    virtual void hold(QObject* holder, bool awake) = 0;
    virtual bool isHeld() const = 0;
};

// One child process started by ProcessLauncher. Standard error is drained by
// the launcher (the child never blocks writing to it); its last lines are kept
// for `lastErrorLines`.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool running() const = 0;
    // Sends SIGTERM once; nothing happens when the child has already ended.
    virtual void terminate() = 0;
    // The last lines the child wrote to standard error (a few KB at most).
    virtual QStringList lastErrorLines() const = 0;

signals:
    // The program runs: spawned.
    void started();
    // It could not be started (not found, not executable ...).
    void failedToStart(const QString& message);
    // Bytes from its standard output, in order.
    void standardOutput(const QByteArray& bytes);
    // It ended; crashed when a signal ended it.
    void finished(int exitCode, bool crashed);
};

// Child processes and files. Every child still running when the launcher
// goes (the client quits) is sent SIGTERM, so none outlives the client.
class ProcessLauncher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // An entry that is not a directory exists at the path (links followed).
    virtual bool fileExists(const QString& path) const = 0;
    virtual QString currentDirectory() const = 0;
    // Starts the program with exactly these arguments, no shell, in the
    // current directory with the inherited environment. The launcher owns
    // the handle; it stays valid until the owner releases it with
    // `release` or the launcher goes. Start is reported by signals.
    virtual ChildProcess* spawn(const QString& program, const QStringList& arguments) = 0;
    // The owner no longer needs the handle; a child still running goes on
    // (and is still ended with the launcher).
    virtual void release(ChildProcess* child) = 0;
};

// One open SQLite database of DatabaseDriver. Statements run one after the
// other on the database's own thread, never on the caller's; values go in as
// bound parameters only, never spliced into the statement's text.
class SqlDatabase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The rows a statement yields (column name to value; none for a statement
    // that yields no rows). Fails with std::runtime_error carrying the
    // driver's message.
    virtual QCoro::Task<QList<QVariantMap>> query(QString sql, QVariantList parameters = {}) = 0;
    // Closes the file once every statement already queued has run; later
    // queries fail. Idempotent.
    virtual QCoro::Task<> close() = 0;
};

// The database driver: SQLite files. The client's own code keeps its data
// elsewhere; packages that need a local database find it here.
class DatabaseDriver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The SQLite driver is present.
    virtual bool available() const = 0;
    // Opens the file at `path`, creating it when missing. Fails with
    // std::runtime_error when it cannot be opened.
    virtual QCoro::Task<SqlDatabase*> open(QString path, QObject* parent) = 0;
};
