#pragma once
#include "plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QQuickView>
class QWidget;
class LiveApp;

// The view in which the QML engine renders App. It is also the plug-in
// registry: App starts on the next turn of the event loop, after the window
// has registered the plug-ins. It takes the view (and with it the engine, App
// and every screen) down before the registry and the plug-ins' facilities,
// so a screen that closes at shutdown still finds the services it reaches.
class EngineViewController : public QObject, public PluginRegistry {
    Q_OBJECT
public:
    explicit EngineViewController(QObject* parent = nullptr);
    ~EngineViewController() override;

    QWidget* view() const { return m_container; }
    QQuickView* quickView() const { return m_quickView.data(); }
    LiveApp* app() const { return m_app; }

signals:
    void started();

private:
    void startApp();

    QPointer<QQuickView> m_quickView;
    QPointer<QWidget> m_container;
    LiveApp* m_app = nullptr;
};
