/*
 * Turns environment variables and command-line arguments into the service's settings, and builds
 * the default paths and the help text. parse() works in layers: the values already in the config,
 * then two environment variables, then the arguments from left to right, so a later source
 * replaces an earlier one. Numbers are checked as they are read, while the data folder and the
 * demo password are checked at the end, when their final values are known. A failed parse may
 * leave the config partly changed.
 */
#include "service_config.h"

#include "credentials.h"

#include <QDir>
#include <QStandardPaths>

namespace localsvc {

QString ServiceConfig::defaultDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // writableLocation returns an empty string when it cannot determine a folder. Without the
    // fallback the result would start at the file system root.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/corvane-local");
}

QString ServiceConfig::realNameKeyPath() const
{
    // Without an explicit file the key follows the data folder, so --data moves it too. dataDir
    // must be filled by then, which parse() sees to.
    return realNameKeyFile.isEmpty() ? QDir(dataDir).filePath(QStringLiteral("real-name.key")) : realNameKeyFile;
}

QString ServiceConfig::usage()
{
    // Both values go through one arg call, so a percent sign and digit inside the data path are
    // not taken for a placeholder. The text shows the built-in defaults, not the settings in
    // force.
    return QStringLiteral("usage: corvane-local [options]\n"
                          "  --port N             port on 127.0.0.1 (default 8787; 0 picks a free one)\n"
                          "  --data DIR           data folder (default %1)\n"
                          "  --reset              wipe the data folder and seed the demo content again\n"
                          "  --demo-password PW   password of the demo accounts when seeding\n"
                          "                       (env CORVANE_DEMO_PASSWORD; default %2)\n"
                          "  --rtmp-base URL      RTMP application hosts push to, e.g. rtmp://127.0.0.1:1935/live\n"
                          "  --hls-dir DIR        folder where the ingest writes HLS (served under /live)\n"
                          "  --demo-broadcast     feed the seeded demo room with an ffmpeg test picture\n"
                          "  --ffmpeg PATH        ffmpeg program for the demo broadcast (default: ffmpeg)\n"
                          "  --kdf-iterations N   PBKDF2 rounds for new password hashes (default 120000)\n"
                          "  --real-name-auto-approve\n"
                          "                       real-name submissions are verified at once (no review)\n"
                          "  --real-name-key-file PATH\n"
                          "                       32-byte key sealing real-name data (default DIR/real-name.key,\n"
                          "                       created owner-only on first start)\n"
                          "  --withdraw-min-cents N\n"
                          "                       smallest withdrawal in cents (env CORVANE_WITHDRAW_MIN_CENTS;\n"
                          "                       default 1000)\n")
        .arg(defaultDataDir(), defaultDemoPassword());
}

bool ServiceConfig::parse(const QStringList& arguments, ServiceConfig& config, QString& error, bool& help)
{
    help = false;
    // Not checked here, since --demo-password may still replace it; the policy test at the end
    // sees whichever value won.
    const QString envPassword = qEnvironmentVariable("CORVANE_DEMO_PASSWORD");
    if (!envPassword.isEmpty())
        config.demoPassword = envPassword;
    if (config.dataDir.isEmpty())
        config.dataDir = defaultDataDir();
    // The smallest withdrawal: at least one cent, at most the largest one allowed.
    auto readMinCents = [&](const QString& from, const QString& value) -> bool {
        bool ok = false;
        const qint64 cents = value.trimmed().toLongLong(&ok);
        // toLongLong also clears ok on overflow. 1 and 5000000 pass, while 0, 5000001 and plain
        // text are refused.
        if (!ok || cents < 1 || cents > kWithdrawMaxCents) {
            error = QStringLiteral("%1 wants a number of cents from 1 to %2").arg(from).arg(kWithdrawMaxCents);
            return false;
        }
        config.withdrawMinCents = cents;
        return true;
    };
    // Checked at once, so a bad value ends the parse before the arguments are read. An empty
    // variable counts as unset.
    const QString envMin = qEnvironmentVariable("CORVANE_WITHDRAW_MIN_CENTS");
    if (!envMin.isEmpty() && !readMinCents(QStringLiteral("CORVANE_WITHDRAW_MIN_CENTS"), envMin))
        return false;

    for (int i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasInlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        // Splits at the first equals sign: --port=9000 becomes the name --port and the value 9000,
        // and further equals signs stay in the value.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasInlineValue = true;
        }
        // An inline value is used as it is, even when empty. Otherwise the next argument is taken,
        // whatever it looks like, and moving i makes the loop skip it.
        auto takeValue = [&]() -> bool {
            if (hasInlineValue)
                return true;
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            value = arguments[++i];
            return true;
        };

        // Help ends the parse as a success, so later arguments and the final checks are not looked
        // at. An error in an earlier argument still comes first.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            help = true;
            return true;
        } else if (name == QLatin1String("--reset")) {
            config.reset = true;
        } else if (name == QLatin1String("--real-name-auto-approve")) {
            config.realNameAutoApprove = true;
        } else if (name == QLatin1String("--real-name-key-file")) {
            if (!takeValue())
                return false;
            config.realNameKeyFile = value;
        } else if (name == QLatin1String("--demo-broadcast")) {
            config.demoBroadcast = true;
        } else if (name == QLatin1String("--port")) {
            if (!takeValue())
                return false;
            bool ok = false;
            const uint port = value.toUInt(&ok);
            // toUInt refuses negative numbers, and the limit makes the cast to quint16 lossless. 0
            // passes and asks for a free port.
            if (!ok || port > 65535) {
                error = QStringLiteral("--port wants a number from 0 to 65535");
                return false;
            }
            config.port = quint16(port);
        } else if (name == QLatin1String("--data")) {
            if (!takeValue())
                return false;
            config.dataDir = value;
        } else if (name == QLatin1String("--demo-password")) {
            if (!takeValue())
                return false;
            config.demoPassword = value;
        } else if (name == QLatin1String("--rtmp-base")) {
            if (!takeValue())
                return false;
            config.rtmpBase = value;
        } else if (name == QLatin1String("--hls-dir")) {
            if (!takeValue())
                return false;
            config.hlsDir = value;
        } else if (name == QLatin1String("--kdf-iterations")) {
            // For tests, which seed many fresh data folders.
            if (!takeValue())
                return false;
            bool ok = false;
            const int n = value.toInt(&ok);
            // A number beyond the int range already fails in toInt.
            if (!ok || n < 1000) {
                error = QStringLiteral("--kdf-iterations wants a number of at least 1000");
                return false;
            }
            config.kdfIterations = n;
        } else if (name == QLatin1String("--withdraw-min-cents")) {
            // Shares its reader with the environment variable, so both keep the same range; the
            // name is passed for the error text.
            if (!takeValue() || !readMinCents(name, value))
                return false;
        } else if (name == QLatin1String("--ffmpeg")) {
            if (!takeValue())
                return false;
            config.ffmpegPath = value;
        } else {
            // Shows the argument as typed, because name has already lost any inline value.
            error = QStringLiteral("unknown option %1").arg(arguments[i]);
            return false;
        }
    }

    // Removes every trailing slash, so a base ending in /live// ends in /live. A value made only
    // of slashes becomes empty, which pushBase() treats as not set.
    while (config.rtmpBase.endsWith(QLatin1Char('/')))
        config.rtmpBase.chop(1);
    // An empty dataDir got the default at the start, so --data is what normally leaves it blank
    // here.
    if (config.dataDir.trimmed().isEmpty()) {
        error = QStringLiteral("--data must name a folder");
        return false;
    }
    // Runs whether or not seeding is still to come, because parse() does not look into the data
    // folder.
    if (!passwordMeetsPolicy(config.demoPassword)) {
        error = QStringLiteral("the demo password must be 8-32 characters with a lower-case letter, an upper-case "
                               "letter, a digit and a special character, and no white space");
        return false;
    }
    return true;
}

} // namespace localsvc
