#include "main.h"

#include "app_context.h"
#include "auth_state.h"
#include "config.h"
#include "facilities.h"
#include "navigator.h"
#include "notices.h"
#include "plugin_registry.h"
#include "theme.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QQmlEngine>

LiveApp::LiveApp(PluginRegistry* plugins, QObject* parent)
    : QObject(parent), m_navigator(new Navigator(this)), m_notices(new Notices(this))
{
    AppContext::Parts parts;
    parts.api = &m_api;
    parts.navigator = m_navigator;
    parts.notices = m_notices;
    parts.plugins = plugins;
    m_context = new AppContext(parts, this);
    m_context->setAuthFactory([this, plugins]() {
        auto* auth = new AuthState(m_api, plugins ? plugins->find<SecretStore>() : nullptr, this);
        auth->restore();
        return auth;
    });
}

LiveApp::~LiveApp() = default;

AuthState* LiveApp::auth() const { return m_context->auth(); }

namespace CorvaneApp {

LiveApp* start(QQmlEngine* engine, PluginRegistry* plugins, const QStringList& arguments)
{
    AppConfig::loadFromSettings(arguments);
    // The module's qmldir and files are compiled into this library under
    // qrc:/Corvane, so the program needs no installed QML folder.
    engine->addImportPath(QStringLiteral("qrc:/"));
    AppTheme::applyApplicationFont();
    // The media subsystem comes up before any screen exists, so the first room
    // opens without a stall.
    QMediaDevices::videoInputs();
    auto* app = new LiveApp(plugins, engine);
    return app;
}

} // namespace CorvaneApp
