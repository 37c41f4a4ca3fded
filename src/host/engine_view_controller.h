#pragma once
#include "plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QQuickView;
class QWidget;
class LiveApp;

// The view in which the QML engine renders App. It is also the plug-in
// registry: App starts on the next turn of the event loop, after the window
// has registered the plug-ins.
class EngineViewController : public QObject, public PluginRegistry {
    Q_OBJECT
public:
    explicit EngineViewController(QObject* parent = nullptr);
    ~EngineViewController() override;

    QWidget* view() const { return m_container; }
    QQuickView* quickView() const { return m_quickView; }
    LiveApp* app() const { return m_app; }

signals:
    void started();

private:
    void startApp();

    QQuickView* m_quickView = nullptr;
    QPointer<QWidget> m_container;
    LiveApp* m_app = nullptr;
};
