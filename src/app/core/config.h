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

    static void setApiBase(const QString& base);
    // Applies the setting chain above; called once at process start.
    static void loadFromSettings(const QStringList& arguments);

    static QString defaultApiBase() { return QStringLiteral("http://127.0.0.1:8787"); }
};
