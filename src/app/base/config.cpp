/*
 * Holds the service address and a set of limits in two function-local statics, which setters
 * normalise and getters read afresh on each call. loadFromSettings fills both: the limits from the
 * settings store, the address from the first source that names one, in the order argument,
 * environment, settings, built-in default. The values are unlocked, so set them before other
 * threads read them.
 */
#include "config.h"

#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace {
QString& storedBase()
{
    static QString base = AppConfig::defaultApiBase();
    return base;
}
// These initialisers are also the defaults the setters return to, by way of a temporary Limits().
// The sizes are 8 MiB (8388608 bytes) and 1 MiB (1048576 bytes).
struct Limits {
    qint64 maxReplyBytes = 8 << 20;
    qint64 maxWsMessageBytes = 1 << 20;
    int transferTimeoutMs = 30000;
    QStringList iceServerUrls{QStringLiteral("stun:127.0.0.1:3478")};
    bool rtcTestSources = false;
};

Limits& limits()
{
    static Limits l;
    return l;
}
} // namespace

qint64 AppConfig::maxReplyBytes()
{
    return limits().maxReplyBytes;
}
qint64 AppConfig::maxWsMessageBytes()
{
    return limits().maxWsMessageBytes;
}
int AppConfig::transferTimeoutMs()
{
    return limits().transferTimeoutMs;
}
void AppConfig::setMaxReplyBytes(qint64 bytes)
{
    // Zero or less restores the default. A missing settings key reads as 0, so it ends up here
    // too.
    limits().maxReplyBytes = bytes > 0 ? bytes : Limits().maxReplyBytes;
}
void AppConfig::setMaxWsMessageBytes(qint64 bytes)
{
    limits().maxWsMessageBytes = bytes > 0 ? bytes : Limits().maxWsMessageBytes;
}
void AppConfig::setTransferTimeoutMs(int ms)
{
    limits().transferTimeoutMs = ms > 0 ? ms : Limits().transferTimeoutMs;
}

QStringList AppConfig::defaultIceServerUrls()
{
    return limits().iceServerUrls;
}
void AppConfig::setDefaultIceServerUrls(const QStringList& urls)
{
    QStringList kept;
    for (const QString& u : urls)
        if (!u.trimmed().isEmpty())
            kept.append(u.trimmed());
    // A list of nothing but blanks restores the built-in entry, so the list is never empty.
    limits().iceServerUrls = kept.isEmpty() ? Limits().iceServerUrls : kept;
}
bool AppConfig::rtcTestSources()
{
    return limits().rtcTestSources;
}
void AppConfig::setRtcTestSources(bool on)
{
    limits().rtcTestSources = on;
}

QString AppConfig::apiBase() { return storedBase(); }

QString AppConfig::wsBase()
{
    QString ws = storedBase();
    const int at = ws.indexOf(QLatin1String("http"));
    // Only the four letters are replaced, so http becomes ws and https, keeping its s, becomes
    // wss.
    if (at >= 0)
        ws.replace(at, 4, QStringLiteral("ws"));
    return ws;
}

QString AppConfig::channelUrl(const QString& accessToken)
{
    // The second argument lists characters left as they are; "&", "+" and "/" are still encoded,
    // so a token cannot end its own parameter.
    return wsBase() + QStringLiteral("/ws?token=")
        + QString::fromLatin1(QUrl::toPercentEncoding(accessToken, QByteArrayLiteral("!~*'()")));
}

QString AppConfig::roomChannelUrl(const QString& accessToken, const QString& roomId)
{
    return channelUrl(accessToken) + QStringLiteral("&roomId=") + roomId;
}

void AppConfig::setApiBase(const QString& base)
{
    QString b = base.trimmed();
    // Paths are appended with a leading slash, as "/ws" is above, so a trailing one would double
    // it. Text made only of slashes ends up empty and selects the default.
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    storedBase() = b.isEmpty() ? defaultApiBase() : b;
}

void AppConfig::loadFromSettings(const QStringList& arguments)
{
    {
        QSettings settings;
        setMaxReplyBytes(settings.value(QStringLiteral("network/maxReplyBytes")).toLongLong());
        setMaxWsMessageBytes(settings.value(QStringLiteral("network/maxWsMessageBytes")).toLongLong());
        setTransferTimeoutMs(settings.value(QStringLiteral("network/transferTimeoutMs")).toInt());
        setDefaultIceServerUrls(settings.value(QStringLiteral("rtc/iceServers"))
                                    .toString()
                                    .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts));
        // One of the three sources is enough to turn this on, and none can overrule another that
        // did.
        setRtcTestSources(settings.value(QStringLiteral("rtc/testSources")).toBool()
                          || qEnvironmentVariable("CORVANE_RTC_TEST_SOURCES") == QLatin1String("1")
                          || arguments.contains(QLatin1String("--rtc-test-sources")));
    }
    // The first match ends the function, even with a blank value, which selects the default. A
    // final "--api-base" with nothing after it is passed over.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--api-base") && i + 1 < arguments.size()) {
            setApiBase(arguments[i + 1]);
            return;
        }
        if (a.startsWith(QLatin1String("--api-base="))) {
            // 11 is the length of "--api-base=".
            setApiBase(a.mid(11));
            return;
        }
    }
    const QString env = qEnvironmentVariable("CORVANE_API_BASE");
    // A blank variable counts as unset and lets the settings decide.
    if (!env.trimmed().isEmpty()) {
        setApiBase(env);
        return;
    }
    QSettings settings;
    const QString fromFile = settings.value(QStringLiteral("service/apiBase")).toString();
    // A missing key gives an empty string, which setApiBase turns into the default.
    setApiBase(fromFile);
}
