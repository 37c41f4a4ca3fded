/*
 * Records Qt warnings while tests run and builds QML items inside an offscreen view. The guards
 * share a process-wide stack and one saved message handler, both held in function statics; each
 * message goes to the innermost guard and then on to the saved handler. Items take one path:
 * create() and createFromSource() wrap their input in source text, and instantiate() compiles it
 * and hangs the result under the view's content item. Call show() before waiting for frames or
 * clicking, since an unexposed window draws nothing.
 */
#include "qml_harness.h"

#include <QMutexLocker>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <vector>

namespace {
// Guards can nest; the innermost one records.
std::vector<QmlWarningGuard*>& guards()
{
    static std::vector<QmlWarningGuard*> stack;
    return stack;
}
// The handler that was in place before the first guard.
QtMessageHandler& originalHandler()
{
    static QtMessageHandler original = nullptr;
    return original;
}
} // namespace

QmlWarningGuard::QmlWarningGuard()
{
    // Only the outermost guard swaps the handler. A nested one doing so would save handler() as
    // the original, and it would then call itself without end.
    if (guards().empty())
        originalHandler() = qInstallMessageHandler(&QmlWarningGuard::handler);
    guards().push_back(this);
}

QmlWarningGuard::~QmlWarningGuard()
{
    auto& stack = guards();
    // Erased by value rather than popped, so guards may be destroyed in any order.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    if (stack.empty())
        qInstallMessageHandler(originalHandler());
}

void QmlWarningGuard::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    auto& stack = guards();
    // An outer guard does not see what arrives while an inner one lives. Other message types are
    // forwarded but not recorded.
    if (!stack.empty() && (type == QtWarningMsg || type == QtCriticalMsg))
        stack.back()->record(message);
    if (QtMessageHandler original = originalHandler())
        original(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void QmlWarningGuard::record(const QString& message)
{
    // Qt runs the message handler on whichever thread logs, so both lists are touched only under
    // this mutex.
    QMutexLocker lock(&m_mutex);
    for (const QRegularExpression& pattern : std::as_const(m_allowed))
        if (pattern.match(message).hasMatch())
            return;
    m_warnings << message;
}

void QmlWarningGuard::allow(const QRegularExpression& pattern)
{
    QMutexLocker lock(&m_mutex);
    // Affects later messages only; a warning already recorded stays until clear().
    m_allowed << pattern;
}

QStringList QmlWarningGuard::warnings() const
{
    QMutexLocker lock(&m_mutex);
    return m_warnings;
}

void QmlWarningGuard::clear()
{
    QMutexLocker lock(&m_mutex);
    m_warnings.clear();
}

QString QmlWarningGuard::report() const
{
    // Takes no lock here: warnings() locks the non-recursive mutex itself and returns a copy.
    return warnings().join(QLatin1Char('\n'));
}

QString corvaneQmlImportPath()
{
    return QStringLiteral(CORVANE_QML_DIR);
}

QmlHarness::QmlHarness(QSize size) : m_view(std::make_unique<QQuickView>())
{
    m_view->engine()->addImportPath(corvaneQmlImportPath());
    m_view->resize(size);
    m_view->setColor(Qt::white);
}

QmlHarness::~QmlHarness() = default;

QQuickItem* QmlHarness::instantiate(const QByteArray& source, const QString& name, const QVariantMap& properties)
{
    m_lastError.clear();
    QQmlComponent component(m_view->engine());
    // The URL only labels errors and resolves relative paths; the code compiled is `source`.
    component.setData(source, QUrl(QStringLiteral("qrc:/corvane-test/%1.qml").arg(name)));
    if (component.isError()) {
        m_lastError = component.errorString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        m_lastError = component.errorString();
        return nullptr;
    }
    // A non-visual type such as QtObject is created but fails this cast. Nothing owns it yet,
    // hence the delete.
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        m_lastError = QStringLiteral("%1 is not an item").arg(name);
        delete object;
        return nullptr;
    }
    // Keeps the JavaScript garbage collector off the item; its QObject parent deletes it with the
    // view.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(m_view->contentItem());
    item->setParentItem(m_view->contentItem());
    return item;
}

QQuickItem* QmlHarness::create(const QString& typeName, const QVariantMap& properties)
{
    const QByteArray source = QStringLiteral("import QtQuick\nimport Corvane\n%1 {}\n").arg(typeName).toUtf8();
    return instantiate(source, typeName, properties);
}

QQuickItem* QmlHarness::createFromSource(const QString& qml, const QVariantMap& properties)
{
    const QByteArray source = (QStringLiteral("import QtQuick\nimport Corvane\n") + qml).toUtf8();
    return instantiate(source, QStringLiteral("Inline"), properties);
}

bool QmlHarness::show()
{
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get());
}

bool QmlHarness::waitForFrame(int timeoutMs)
{
    // The spy is connected before update() so that the swap cannot be missed.
    QSignalSpy swapped(m_view.get(), &QQuickWindow::frameSwapped);
    m_view->update();
    return swapped.wait(corvane_test::scaled(timeoutMs));
}

void QmlHarness::click(QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
}

QQuickItem* QmlHarness::findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    // Depth first, root included; the first match wins.
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    return nullptr;
}

QColor QmlHarness::colorAt(const QImage& grab, QQuickItem* item, qreal fx, qreal fy)
{
    const QPointF scene = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
    // A grab is in device pixels: at ratio 2, scene point (70, 50) reads pixel (140, 100).
    const qreal ratio = grab.devicePixelRatio();
    return grab.pixelColor((scene * ratio).toPoint());
}

namespace {
bool anyImageLoading(QQuickItem* item)
{
    // QQuickImageBase::Loading
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2)
        return true;
    for (QQuickItem* child : item->childItems())
        if (anyImageLoading(child))
            return true;
    return false;
}
} // namespace

bool QmlHarness::waitForImages(QQuickItem* root, int timeoutMs)
{
    // The macro only polls and does not fail the test, so the state is checked again for the
    // result. An image that failed to load counts as finished.
    QTRY_LOOP_IMPL(!anyImageLoading(root), corvane_test::scaled(timeoutMs), 10);
    return !anyImageLoading(root);
}
