#pragma once
// Helpers for QML tests: fail on any warning, and create views of the Corvane
// module by type name in an offscreen window.
#include <QList>
#include <QMutex>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>
#include <memory>

// Records every warning and critical message (QML warnings included) while it
// lives. Messages still reach the previous handler. Patterns passed to
// allow() are tolerated, e.g. the warning of an image that is meant to fail.
class QmlWarningGuard {
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard&) = delete;
    QmlWarningGuard& operator=(const QmlWarningGuard&) = delete;

    void allow(const QRegularExpression& pattern);
    QStringList warnings() const;
    bool isClean() const { return warnings().isEmpty(); }
    void clear();
    // The recorded warnings, one per line, for failure messages.
    QString report() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void record(const QString& message);

    mutable QMutex m_mutex;
    QStringList m_warnings;
    QList<QRegularExpression> m_allowed;
};

// The build's folder of QML modules (holds Corvane/qmldir).
QString corvaneQmlImportPath();

// An offscreen view whose engine imports the build's QML modules; items made
// from it are shown in the view.
class QmlHarness {
public:
    explicit QmlHarness(QSize size = QSize(480, 800));
    ~QmlHarness();

    QQuickView& view() { return *m_view; }
    QQmlEngine& engine() { return *m_view->engine(); }

    // A type of the Corvane module (QML file or C++ element) with initial
    // properties, parented to the view. nullptr on error (see lastError).
    QQuickItem* create(const QString& typeName, const QVariantMap& properties = {});
    // An item from QML source text ("import QtQuick; import Corvane" are
    // added in front), parented to the view.
    QQuickItem* createFromSource(const QString& qml, const QVariantMap& properties = {});
    QString lastError() const { return m_lastError; }

    // Shows the view and waits until it is exposed.
    bool show();
    // Asks for a frame and waits until it has been drawn.
    bool waitForFrame(int timeoutMs = 3000);
    // Clicks the centre of an item.
    void click(QQuickItem* item);

    static QQuickItem* findItem(QQuickItem* root, const QString& objectName);
    // The colour of a grabbed window at a point of an item given as fractions
    // of its width and height.
    static QColor colorAt(const QImage& grab, QQuickItem* item, qreal fx, qreal fy);
    // Waits until no Image under `root` is still loading.
    static bool waitForImages(QQuickItem* root, int timeoutMs = 5000);

private:
    QQuickItem* instantiate(const QByteArray& source, const QString& name, const QVariantMap& properties);

    std::unique_ptr<QQuickView> m_view;
    QString m_lastError;
};
