#include "config.h"

#include <QSettings>

namespace {
QString& storedBase()
{
    static QString base = AppConfig::defaultApiBase();
    return base;
}
} // namespace

QString AppConfig::apiBase() { return storedBase(); }

QString AppConfig::wsBase()
{
    QString ws = storedBase();
    const int at = ws.indexOf(QLatin1String("http"));
    if (at >= 0)
        ws.replace(at, 4, QStringLiteral("ws"));
    return ws;
}

void AppConfig::setApiBase(const QString& base)
{
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    storedBase() = b.isEmpty() ? defaultApiBase() : b;
}

void AppConfig::loadFromSettings(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--api-base") && i + 1 < arguments.size()) {
            setApiBase(arguments[i + 1]);
            return;
        }
        if (a.startsWith(QLatin1String("--api-base="))) {
            setApiBase(a.mid(11));
            return;
        }
    }
    const QString env = qEnvironmentVariable("CORVANE_API_BASE");
    if (!env.trimmed().isEmpty()) {
        setApiBase(env);
        return;
    }
    QSettings settings;
    const QString fromFile = settings.value(QStringLiteral("service/apiBase")).toString();
    setApiBase(fromFile);
}
