#pragma once
// Where a screen's load stands, for its status view: loading (the skeleton),
// ready (the content), empty (the empty text) or failed (a message and a
// retry). One per loaded area, owned by its screen.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class LoadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the screen whose load it describes")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    // What went wrong, shown with the retry; "" unless failed.
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)

public:
    enum Status { Loading, Ready, Empty, Failed };
    Q_ENUM(Status)

    explicit LoadState(QObject* parent = nullptr) : QObject(parent) { }

    Status status() const { return m_status; }
    bool loading() const { return m_status == Loading; }
    bool ready() const { return m_status == Ready; }
    bool empty() const { return m_status == Empty; }
    bool failed() const { return m_status == Failed; }
    const QString& message() const { return m_message; }

    // A load that hides what is on view behind the skeleton. A refresh that
    // keeps the old content visible until the answer comes does not call it.
    void start() { set(Loading, {}); }
    // The load ended with `count` entries on view (after a failure too, when
    // the area keeps what it had): ready, or empty when there are none.
    void settle(qsizetype count) { set(count > 0 ? Ready : Empty, {}); }
    // The load failed and nothing else stands in for the content.
    void fail(const QString& message) { set(Failed, message); }

    // The status view's retry button; the screen loads again.
    Q_INVOKABLE void retry() { emit retryRequested(); }

signals:
    // Only on a real change, so a screen can relay it as its own signal.
    void statusChanged();
    void retryRequested();

private:
    void set(Status status, const QString& message)
    {
        if (status == m_status && message == m_message)
            return;
        m_status = status;
        m_message = message;
        emit statusChanged();
    }

    Status m_status = Loading;
    QString m_message;
};
