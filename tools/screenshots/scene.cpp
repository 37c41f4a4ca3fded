/*
 * Keeps the table of named scenes and gives each scene the means to show a view, wait for it and
 * prepare it for a picture. A view comes either from the client's root file or from a component
 * that place() puts into the window; both ways end by storing it in m_item, which root() returns.
 * Failures are kept as text in the scene and reported by a null result, so a caller stops there.
 * Waiting runs the event loop, which is what lets scripted answers, timers and drawing move on.
 */
#include "scene.h"

#include "qml_harness.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

namespace screenshots {

// The table is a local static because scenes register while other files' globals are being set up,
// in an order the language does not fix. Building it on the first call makes sure it exists by
// then.
std::map<std::string, SceneFunction>& scenes()
{
    static std::map<std::string, SceneFunction> all;
    return all;
}

bool registerScene(const char* name, SceneFunction fn)
{
    // A second scene of the same name replaces the first without notice, so names must be unique
    // across the folder.
    scenes()[name] = std::move(fn);
    return true;
}

Scene::Scene(AppFixture& app, QQuickView& view) : m_app(app), m_view(view)
{
    // Has to be in place before any QML is loaded, or the import of the Corvane module would not
    // be found.
    m_view.engine()->addImportPath(corvaneQmlImportPath());
}

QQuickItem* Scene::showMain()
{
    m_view.setResizeMode(QQuickView::SizeRootObjectToView);
    m_view.setSource(QUrl(LiveApp::rootUrl()));
    if (m_view.status() != QQuickView::Ready) {
        QStringList errors;
        for (const QQmlError& e : m_view.errors())
            errors << e.toString();
        fail(errors.join(QLatin1Char('\n')));
        return nullptr;
    }
    m_item = m_view.rootObject();
    return m_item;
}

// Takes over a freshly created object and makes it fill the window. A null object means creation
// failed, and the component then holds the reason.
QQuickItem* Scene::place(QObject* object, QQmlComponent& component)
{
    if (!object) {
        fail(component.errorString());
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        // Nothing else owns the object yet, so it is deleted here before giving up.
        delete object;
        fail(QStringLiteral("not an item"));
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting the item; its QObject parent does
    // that instead. Of the two parents set next, the first decides its lifetime and the second
    // makes it appear in the window.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(m_view.contentItem());
    item->setParentItem(m_view.contentItem());
    item->setSize(m_view.size());
    // Using item as the context ends the connection when the item is destroyed. Width and height
    // have separate signals, so both are needed to follow a resize.
    QObject::connect(&m_view, &QWindow::widthChanged, item, [item, this] { item->setSize(m_view.size()); });
    QObject::connect(&m_view, &QWindow::heightChanged, item, [item, this] { item->setSize(m_view.size()); });
    m_item = item;
    return item;
}

QQuickItem* Scene::showComponent(const QString& type, const QVariantMap& properties)
{
    QQmlComponent component(m_view.engine());
    // The type is wrapped in a small document made on the spot, so "RechargeScreenView" becomes
    // "RechargeScreenView {}" below the two imports. The address names no real file; it serves as
    // the base for relative paths and shows up in error messages.
    component.setData(QStringLiteral("import QtQuick\nimport Corvane\n%1 {}\n").arg(type).toUtf8(),
        QUrl(QStringLiteral("qrc:/screenshots/%1Scene.qml").arg(type)));
    return place(component.isError() ? nullptr : component.createWithInitialProperties(properties), component);
}

QQuickItem* Scene::showUrl(const QUrl& url, const QVariantMap& properties)
{
    QQmlComponent component(m_view.engine(), url);
    return place(component.isError() ? nullptr : component.createWithInitialProperties(properties), component);
}

void Scene::resize(QSize size)
{
    m_view.resize(size);
}

QQuickItem* Scene::root() const
{
    return m_item;
}

QQuickItem* Scene::find(const QString& objectName) const
{
    // The search starts at the window's content item, not at m_item, so it also reaches items
    // placed beside the root view.
    return QmlHarness::findItem(m_view.contentItem(), objectName);
}

bool Scene::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Each step gets the full timeout, so with the default 8000 ms the four waits can add up to about
// 32 seconds.
bool Scene::settle(int timeoutMs)
{
    if (!m_view.isVisible())
        m_view.show();
    if (!QTest::qWaitForWindowExposed(&m_view, timeoutMs))
        return false;
    if (!QmlHarness::waitForImages(m_view.contentItem(), timeoutMs))
        return false;
    // The spy starts only after the images are ready, so frames drawn before that do not count. An
    // idle window draws nothing by itself, which is why each round asks for an update first.
    QSignalSpy swapped(&m_view, &QQuickWindow::frameSwapped);
    for (int frame = 0; frame < 2; ++frame) {
        m_view.update();
        if (!swapped.wait(timeoutMs))
            return false;
    }
    return true;
}

QByteArray Scene::samplePicture(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // Both radii come from the width, so the shape stays a circle in a tall picture. At 160 by 160
    // its centre is (112, 56) and its radius 35.2.
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.35), size.width() * 0.22, size.width() * 0.22);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(size.width() * 0.25, size.height() * 0.8), size.width() * 0.3, size.width() * 0.3);
    p.setBrush(QColor(20, 20, 40, 60));
    QPolygonF hills;
    hills << QPointF(0, size.height()) << QPointF(size.width() * 0.35, size.height() * 0.55)
          << QPointF(size.width() * 0.6, size.height() * 0.75) << QPointF(size.width() * 0.85, size.height() * 0.5)
          << QPointF(size.width(), size.height() * 0.65) << QPointF(size.width(), size.height());
    p.drawPolygon(hills);
    // The painter must be finished before the image is saved, so that all drawing has reached it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace screenshots
