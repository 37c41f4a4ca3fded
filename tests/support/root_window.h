#pragma once
// The real root window on the fake service, signed in: for view tests that
// drive the client the way a user does. The shell's own calls (unread counts,
// the home feed) answer empty unless `prepare` scripts them otherwise; it
// runs before the window loads.
#include "app_fixture.h"
#include "qml_harness.h"

#include <QQuickItem>
#include <QQuickView>
#include <functional>
#include <memory>

class RootWindow {
public:
    RootWindow(QSize size, const Json& user, const std::function<void(FakeService&)>& prepare = {});
    ~RootWindow();

    AppFixture f;
    QmlWarningGuard warnings;
    std::unique_ptr<QQuickView> window;

    // Searches the item tree (items a Repeater made have no QObject parent).
    QQuickItem* item(const QString& name) const;
    // The item's text, or "<missing>".
    QString text(const QString& name) const;
    template <typename T> T* first() const
    {
        QQuickItem* root = window->rootObject();
        return root ? root->findChild<T*>() : nullptr;
    }
    // Tabs forward until `name` has the focus; false after a full round.
    bool tabTo(const QString& name, int maxSteps = 80);
    void click(QQuickItem* item) const;
    void key(Qt::Key key) const;
    // Types into the focused item, one key at a time (keyClicks wants a widget).
    void type(const QString& text) const;
};
