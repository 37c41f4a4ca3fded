#pragma once
// Settings of corvane-local, filled from the command line and the environment.
#include <QString>
#include <QStringList>

namespace localsvc {

// The largest single withdrawal, in cents (¥50,000.00).
inline constexpr qint64 kWithdrawMaxCents = 5000000;

struct ServiceConfig {
    // 8787 is the client's default service address; 0 picks a free port.
    quint16 port = 8787;
    // Holds the database and the generated images.
    QString dataDir;
    // Wipe the data folder and seed it again.
    bool reset = false;
    // Password of every seeded demo account. Only applied when seeding.
    QString demoPassword = defaultDemoPassword();
    // PBKDF2 rounds for new password hashes (each hash records its own count).
    int kdfIterations = 120000;

    // Ingest: the RTMP application hosts push to, and the folder where it
    // writes HLS, which this service serves under /live. Empty means no
    // ingest: rooms carry no play addresses.
    QString rtmpBase;
    QString hlsDir;
    // Feed the seeded demo room from an ffmpeg test picture.
    bool demoBroadcast = false;
    QString ffmpegPath = QStringLiteral("ffmpeg");

    // Real-name submissions become verified at once instead of waiting for
    // an administrator (demos and tests of the go-live flow).
    bool realNameAutoApprove = false;
    // The key that seals real-name data; empty means <data>/real-name.key.
    QString realNameKeyFile;
    QString realNameKeyPath() const;

    // The smallest withdrawal, in cents.
    qint64 withdrawMinCents = 1000;

    // The RTMP base handed to hosts when no ingest is configured, so a host
    // still gets an address to put into a streaming program.
    static QString defaultRtmpBase() { return QStringLiteral("rtmp://127.0.0.1:1935/live"); }
    QString pushBase() const { return rtmpBase.isEmpty() ? defaultRtmpBase() : rtmpBase; }

    static QString defaultDemoPassword() { return QStringLiteral("Velmora@2026"); }
    static QString defaultDataDir();

    // Parses the arguments (program name first) on top of the environment.
    // Returns false with `error` set when they are unusable; `help` is set for --help.
    static bool parse(const QStringList& arguments, ServiceConfig& config, QString& error, bool& help);
    static QString usage();
};

} // namespace localsvc
