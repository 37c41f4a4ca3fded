/*
 * Signs in on the fake service, scripts its answers, then loads the root QML into a shown window
 * and drives it with synthetic mouse and key events. Lookups by object name go through
 * QmlHarness::findItem, starting at the window's content item.
 */
#include "root_window.h"

#include <QTest>

RootWindow::RootWindow(QSize size, const Json& user, const std::function<void(FakeService&)>& prepare)
{
    f.signIn(user);
    f.service.setJson("GET", "/api/v1/notifications/unread-count", Json { { "count", 0 } });
    f.service.setJson("GET", "/api/v1/messages/unread-count", Json { { "count", 0 } });
    f.service.setJson("GET", "/api/v1/rooms", Json { { "items", Json::array() } });
    f.service.setJson("GET", "/api/v1/rooms/categories", Json::array());
    if (prepare)
        prepare(f.service);
    window = std::make_unique<QQuickView>();
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(size);
    window->setSource(QUrl(LiveApp::rootUrl()));
    window->show();
    // On failure QVERIFY records it and returns from the constructor only; the calling test still
    // holds an object.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

RootWindow::~RootWindow()
{
    // The window goes first, so events left over from it are handled while the service and warning
    // guard still exist.
    window.reset();
    QCoreApplication::processEvents();
}

QQuickItem* RootWindow::item(const QString& name) const
{
    return QmlHarness::findItem(window->contentItem(), name);
}

QString RootWindow::text(const QString& name) const
{
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QStringLiteral("<missing>");
}

bool RootWindow::tabTo(const QString& name, int maxSteps)
{
    // Tab is pressed before the first check, so an item that already has focus matches only once
    // focus comes back to it.
    for (int i = 0; i < maxSteps; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QQuickItem* focus = window->activeFocusItem();
        if (focus && focus->objectName() == name)
            return true;
    }
    return false;
}

void RootWindow::click(QQuickItem* target) const
{
    QVERIFY(target);
    const QPointF centre(target->width() / 2, target->height() / 2);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
}

void RootWindow::key(Qt::Key k) const
{
    QTest::keyClick(window.get(), k);
}

void RootWindow::type(const QString& text) const
{
    // Latin-1 text only: toLatin1() gives 0 for other characters.
    for (const QChar c : text)
        QTest::keyClick(window.get(), c.toLatin1());
}
