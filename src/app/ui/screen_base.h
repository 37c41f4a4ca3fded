#pragma once
// The frame of every screen behind a page, a tab or a sheet: it owns the
// guard every wait goes through, the pull-to-refresh spinner, and the entry
// points its view calls (start with the page's or sheet's arguments, close as
// the view goes, pull). A screen derives from it, loads in start() and names
// what a pull reloads in refreshLoad():
//
//   class InboxScreen : public ScreenBase {
//       ...
//       void start(const QVariant&) override { _load(); }
//   protected:
//       QCoro::Task<> refreshLoad() override { return _load(); }
//   };
#include "pull_refresh.h"
#include "screen_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class ScreenBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Pull-to-refresh spinner: from the pull until its load ends.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    explicit ScreenBase(QObject* parent = nullptr) : QObject(parent) { }

    bool refreshing() const { return m_pull.active(); }
    bool isOpen() const { return m_guard.isOpen(); }

    // How its page or sheet starts it, with the arguments it was opened with.
    Q_INVOKABLE virtual void start(const QVariant& args) { Q_UNUSED(args); }
    // The page or sheet is going: nothing that answers later is applied.
    Q_INVOKABLE virtual void close() { m_guard.close(); }
    // The view's pull gesture: reloads what refreshLoad() names, the spinner on
    // meanwhile.
    Q_INVOKABLE void pullToRefresh() { _pull(); }
    QCoro::Task<> _pull();

signals:
    void refreshingChanged();

protected:
    // What a pull reloads; nothing by default.
    virtual QCoro::Task<> refreshLoad() { co_return; }

    ScreenGuard m_guard;

private:
    PullRefresh m_pull;
};
