/*
 * Keeps the current app-wide context behind one static guarded pointer, which the constructor sets
 * and the destructor withdraws. What it offers is partly resolved on demand: the session through
 * its factory, the stores through the plugin registry, and view files by probing the resource
 * folders.
 */
#include "app_context.h"

#include "config.h"
#include "facilities.h"
#include "plugin_registry.h"

#include <QFile>

namespace {
QPointer<AppContext>& current()
{
    static QPointer<AppContext> ctx;
    return ctx;
}
} // namespace

AppContext::AppContext(Parts parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    current() = this;
}

AppContext::~AppContext()
{
    // Destroying an older context must not unregister a newer one.
    if (current() == this)
        current() = nullptr;
}

AppContext* AppContext::instance() { return current(); }

AppContext* AppContext::create(QQmlEngine*, QJSEngine*)
{
    AppContext* ctx = instance();
    // Otherwise the QML engine would own the singleton it gets here and delete it.
    if (ctx)
        QJSEngine::setObjectOwnership(ctx, QJSEngine::CppOwnership);
    return ctx;
}

PreferencesStore* AppContext::preferences() const
{
    return m_parts.plugins ? m_parts.plugins->find<PreferencesStore>() : nullptr;
}

SecretStore* AppContext::secrets() const
{
    return m_parts.plugins ? m_parts.plugins->find<SecretStore>() : nullptr;
}

QString AppContext::apiBase() const { return AppConfig::apiBase(); }

AuthState* AppContext::auth() const
{
    // The result is cached in the mutable parts; a factory that returned null is asked again on
    // the next lookup.
    if (!m_parts.auth && m_authFactory)
        m_parts.auth = m_authFactory();
    return m_parts.auth;
}

QString AppContext::viewUrl(const QString& name) const
{
    // The feature folders that hold views, as laid out in the module.
    static const char* folders[] = {"account", "feed", "room", "cohost", "hosting", "messages", "wallet", "profile",
        "ui", "qml"};
    // The first folder that holds the name wins. QFile needs the ":/" form, QML the same path with
    // "qrc" in front.
    for (const char* folder : folders) {
        const QString path = QStringLiteral(":/Corvane/%1/%2View.qml").arg(QLatin1String(folder), name);
        if (QFile::exists(path))
            return QStringLiteral("qrc") + path;
    }
    return {};
}

void AppContext::setDm(QObject* dm)
{
    if (m_dm == dm)
        return;
    m_dm = dm;
    emit dmChanged();
}
