#pragma once
// Navigation as a service: screens open pages, sheets and dialogs through it
// and await their results; the root window carries the requests out and
// reports back through finish(). Tests play the root window's part.
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

struct Room;

class NavigationRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done(const QVariant& result);
};

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached through AppContext")
public:
    using QObject::QObject;

    // Opens a page on top; yields the page's result (invalid when the user
    // left by the back control).
    QCoro::Task<QVariant> openPage(QString page, QVariantMap args = {});
    // The live room page for a room; done when the user has left it.
    QCoro::Task<> openLiveRoom(Room room);
    // Opens a modal bottom sheet; yields its result (invalid when dismissed).
    QCoro::Task<QVariant> openSheet(QString sheet, QVariantMap args = {});
    // Shows a dialog; yields the index of the pressed button, -1 when dismissed.
    QCoro::Task<int> showDialog(QString title, QString text, QStringList buttons);
    // Two-button dialog; true only when the confirming (second) button was pressed.
    QCoro::Task<bool> confirm(QString title, QString text, QString cancelLabel, QString confirmLabel);

    // Closes the page or sheet whose view holds `screen`, with a result.
    Q_INVOKABLE void closePage(QObject* screen, const QVariant& result = {});

    // The root window's answer to a request.
    Q_INVOKABLE void finish(int requestId, const QVariant& result = {});
    Q_INVOKABLE bool isPending(int requestId) const { return m_pending.contains(requestId); }
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void pageRequested(int requestId, const QString& page, const QVariantMap& args);
    void sheetRequested(int requestId, const QString& sheet, const QVariantMap& args);
    void dialogRequested(int requestId, const QString& title, const QString& text, const QStringList& buttons);
    void closeRequested(QObject* screen, const QVariant& result);

private:
    QCoro::Task<QVariant> await(int requestId);
    int m_nextId = 1;
    QHash<int, QPointer<NavigationRequest>> m_pending;
};
