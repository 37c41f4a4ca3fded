#pragma once
// Named scenes of the client for screenshots. A scene gets a fresh client
// context against an in-process fake service (AppFixture) and a window; it
// scripts the service, shows Main.qml or any view, and may wait for the UI
// to reach the state it wants. The runner then lets the UI settle and grabs
// the window.
//
// Adding scenes: put a .cpp file in this folder with
//     CORVANE_SCENE("my-scene", [](Scene& s) { ... });
#include "app_fixture.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <map>
#include <string>

namespace screenshots {

class Scene {
public:
    Scene(AppFixture& app, QQuickView& view);

    AppFixture& app() { return m_app; }
    FakeService& service() { return m_app.service; }
    QQuickView& view() { return m_view; }

    // The client's root view, as the desktop host shows it.
    QQuickItem* showMain();
    // A type of the Corvane module with initial properties, filling the window.
    QQuickItem* showComponent(const QString& type, const QVariantMap& properties = {});
    // A QML file (module view or a file of this tool, qrc:/screenshots/...).
    QQuickItem* showUrl(const QUrl& url, const QVariantMap& properties = {});
    void resize(QSize size);

    QQuickItem* root() const;
    QQuickItem* find(const QString& objectName) const;
    // Runs the event loop until the condition holds; false on timeout.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
    // Exposed, no image still loading, and two fresh frames drawn.
    bool settle(int timeoutMs = 8000);

    // A scene that cannot be shown says why; the runner reports it.
    void fail(const QString& why) { m_error = why; }
    QString error() const { return m_error; }

    // A PNG picture for the fake service to serve (a soft diagonal gradient
    // with a few shapes, so covers and avatars look like pictures).
    static QByteArray samplePicture(QSize size, QColor from, QColor to);

private:
    QQuickItem* place(QObject* object, QQmlComponent& component);

    AppFixture& m_app;
    QQuickView& m_view;
    QPointer<QQuickItem> m_item;
    QString m_error;
};

using SceneFunction = std::function<void(Scene&)>;

// Every registered scene, by name.
std::map<std::string, SceneFunction>& scenes();
bool registerScene(const char* name, SceneFunction fn);

} // namespace screenshots

#define CORVANE_SCENE_CONCAT_(a, b) a##b
#define CORVANE_SCENE_CONCAT(a, b) CORVANE_SCENE_CONCAT_(a, b)
#define CORVANE_SCENE(name, fn)                                                                                        \
    static const bool CORVANE_SCENE_CONCAT(corvaneScene_, __LINE__) = ::screenshots::registerScene(name, fn)
