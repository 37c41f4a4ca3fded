#include "engine_view_controller.h"

#include "auth_state.h"
#include "live_app.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>

namespace {
// Start-up is measured against a bare Qt Quick window (bench/): the moments
// the first frame, and the first frame after the session restore (the login
// screen or the home shell), are on screen, on the monotonic clock.
std::atomic<bool> g_restored { false };

void report(const char* what)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    std::printf("%s %lld\n", what, static_cast<long long>(ns));
    std::fflush(stdout);
}

void reportFrames(QQuickWindow* window)
{
    auto first = std::make_shared<std::atomic<bool>>(true);
    auto restored = std::make_shared<std::atomic<bool>>(true);
    // Direct: with a threaded render loop the signal comes from the render thread.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [first, restored] {
        if (first->exchange(false))
            report("first-frame");
        if (g_restored.load() && restored->exchange(false))
            report("restored-frame");
    }, Qt::DirectConnection);
}
} // namespace

EngineViewController::EngineViewController(QObject* parent) : QObject(parent), m_quickView(new QQuickView)
{
    m_quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    m_quickView->setColor(QColor(0xF6, 0xF8, 0xFC));
    m_container = QWidget::createWindowContainer(m_quickView);
    m_container->setMinimumSize(360, 480);
    m_container->setFocusPolicy(Qt::StrongFocus);
    if (qEnvironmentVariableIsSet("CORVANE_REPORT_FRAMES"))
        reportFrames(m_quickView);
    QTimer::singleShot(0, this, &EngineViewController::startApp);
}

EngineViewController::~EngineViewController()
{
    // The registry (a base) and the facilities (children) go after this body:
    // the view goes first. The container owns the view; either may be gone.
    delete m_container.data();
    delete m_quickView.data();
    m_app = nullptr;
}

void EngineViewController::startApp()
{
    QQmlEngine* engine = m_quickView->engine();
    m_app = CorvaneApp::start(engine, this, QCoreApplication::arguments());
    QObject::connect(engine, &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit);
    m_quickView->setSource(QUrl(LiveApp::rootUrl()));
    if (qEnvironmentVariableIsSet("CORVANE_REPORT_FRAMES")) {
        // The gate has looked the session up on its first render.
        AuthState* auth = m_app->auth();
        auto settle = [auth] {
            if (!auth->loading())
                g_restored = true;
        };
        QObject::connect(auth, &AuthState::changed, this, settle);
        settle();
    }
    emit started();
}
