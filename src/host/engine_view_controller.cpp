#include "engine_view_controller.h"

#include "main.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <QWidget>

EngineViewController::EngineViewController(QObject* parent) : QObject(parent), m_quickView(new QQuickView)
{
    m_quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    m_quickView->setColor(QColor(0xF6, 0xF8, 0xFC));
    m_container = QWidget::createWindowContainer(m_quickView);
    m_container->setMinimumSize(360, 480);
    m_container->setFocusPolicy(Qt::StrongFocus);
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
    emit started();
}
