#pragma once
// Process start of App and its root object.
#include "api.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppContext;
class AuthState;
class Navigator;
class Notices;
class PluginRegistry;
class QQmlEngine;

// The root object: owns the one REST client and the one session of the
// process, the UI services, and the app-wide context that exposes them.
class LiveApp : public QObject {
    Q_OBJECT
public:
    explicit LiveApp(PluginRegistry* plugins, QObject* parent = nullptr);
    ~LiveApp() override;

    ApiClient& api() { return m_api; }
    AppContext* context() const { return m_context; }
    // Made on first lookup; starts restoring the saved session at once.
    AuthState* auth() const;

    static QString title() { return QStringLiteral("Velmora文化"); }
    // The root view of the module.
    static QString rootUrl() { return QStringLiteral("qrc:/Corvane/qml/Main.qml"); }

private:
    ApiClient m_api;
    Navigator* m_navigator = nullptr;
    Notices* m_notices = nullptr;
    AppContext* m_context = nullptr;
};

namespace CorvaneApp {
// The entry point the host calls once the UI toolkit is up: initialises the
// media player subsystem, then makes the root object. The host's engine then
// renders LiveApp::rootUrl().
LiveApp* start(QQmlEngine* engine, PluginRegistry* plugins, const QStringList& arguments);
} // namespace CorvaneApp
