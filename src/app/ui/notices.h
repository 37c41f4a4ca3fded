#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Transient notices ("snackbars"). The root window shows them.
class Notices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached through AppContext")
public:
    using QObject::QObject;
    static constexpr int shortDuration = 2000;

    // durationMs 0 means the default short duration.
    Q_INVOKABLE void show(const QString& text, int durationMs = 0)
    {
        emit noticeRequested(text, durationMs > 0 ? durationMs : shortDuration);
    }

signals:
    void noticeRequested(const QString& text, int durationMs);
};

// Shows a transient notice in the running app; nothing when no app context
// is there (at shutdown, in a test without one). 0 is the short duration.
void notify(const QString& text, int durationMs = 0);
