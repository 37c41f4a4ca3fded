#include "live_app.h"

#include "app_context.h"
#include "auth_state.h"
#include "config.h"
#include "facilities.h"
#include "navigator.h"
#include "notices.h"
#include "plugin_registry.h"
#include "theme.h"

#include <QCameraDevice>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QQuickWindow>
#include <memory>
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

namespace {

// GStreamer comes up on the player plug-in's own thread. Qt Multimedia's
// device list, which every video view needs, is read on this thread once
// both GStreamer is up and the window has shown its first frame.
void prepareMedia(PluginRegistry* plugins, QObject* owner)
{
    struct Pending {
        bool mediaUp = false;
        bool frameShown = false;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    auto maybeWarm = [pending] {
        if (pending->done || !pending->mediaUp || !pending->frameShown)
            return;
        pending->done = true;
        QMediaDevices::videoInputs();
    };
    QQuickWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::allWindows())
        if ((window = qobject_cast<QQuickWindow*>(w)))
            break;
    if (window) {
        // Queued: the signal may come from the render thread.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(window, &QQuickWindow::frameSwapped, owner, [pending, maybeWarm, once] {
            QObject::disconnect(*once);
            pending->frameShown = true;
            maybeWarm();
        }, Qt::QueuedConnection);
    } else {
        pending->frameShown = true;
    }
    MediaPlayerFactory* factory = plugins ? plugins->find<MediaPlayerFactory>() : nullptr;
    if (!factory) {
        pending->mediaUp = true;
        maybeWarm();
        return;
    }
    if (factory->isReady()) {
        pending->mediaUp = true;
        maybeWarm();
        return;
    }
    QObject::connect(factory, &MediaPlayerFactory::ready, owner, [pending, maybeWarm] {
        pending->mediaUp = true;
        maybeWarm();
    });
    factory->prepare();
}

} // namespace

LiveApp* start(QQmlEngine* engine, PluginRegistry* plugins, const QStringList& arguments)
{
    AppConfig::loadFromSettings(arguments);
    // The module's qmldir and files are compiled into this library under
    // qrc:/Corvane, so the program needs no installed QML folder.
    engine->addImportPath(QStringLiteral("qrc:/"));
    AppTheme::applyApplicationFont();
    auto* app = new LiveApp(plugins, engine);
    // The media subsystem is started before any screen exists, so the first
    // room opens without a stall; but it comes up beside the first frame, not
    // in front of it.
    prepareMedia(plugins, app);
    return app;
}

} // namespace CorvaneApp
