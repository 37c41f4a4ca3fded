#pragma once
#include <QString>
#include <QStringList>

// Where the service is. The base address is a setting: `--api-base`, then the
// CORVANE_API_BASE environment variable, then the settings file, then the
// local stand-in service.
class AppConfig {
public:
    static QString apiBase();
    // The base with its first "http" turned into "ws".
    static QString wsBase();
    // The address of a /ws channel: wsBase + "/ws?token=" + the token as a URI
    // component (only the unreserved characters and !~*'() stay as they are);
    // a room's channels add "&roomId=" + the id as it is.
    static QString channelUrl(const QString& accessToken);
    static QString roomChannelUrl(const QString& accessToken, const QString& roomId);

    static void setApiBase(const QString& base);
    // Applies the setting chain above; called once at process start.
    static void loadFromSettings(const QStringList& arguments);

    // Limits on what the service may send (settings `network/maxReplyBytes`,
    // `network/maxWsMessageBytes`, `network/transferTimeoutMs`): a larger reply
    // or message fails, and a request that receives nothing for the timeout
    // fails instead of holding a connection for ever.
    static qint64 maxReplyBytes();
    static qint64 maxWsMessageBytes();
    static int transferTimeoutMs();
    static void setMaxReplyBytes(qint64 bytes);
    static void setMaxWsMessageBytes(qint64 bytes);
    static void setTransferTimeoutMs(int ms);

    // The co-host link. ICE servers for peer-to-peer connections: the setting
    // `rtc/iceServers` (URLs separated by spaces or commas), else one loopback
    // STUN address, which costs nothing offline (host candidates still pair).
    // Test sources: `--rtc-test-sources`, CORVANE_RTC_TEST_SOURCES=1 or
    // `rtc/testSources` capture a generated picture and tone instead of the
    // camera and microphone.
    static QStringList defaultIceServerUrls();
    static void setDefaultIceServerUrls(const QStringList& urls);
    static bool rtcTestSources();
    static void setRtcTestSources(bool on);

    static QString defaultApiBase() { return QStringLiteral("http://127.0.0.1:8787"); }
};
