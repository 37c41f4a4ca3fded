#include "main_window.h"

#include "engine_view_controller.h"
#include "generated_plugin_registrant.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QMessageBox>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    connect(ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionAbout, &QAction::triggered, this, [this] {
        QMessageBox::about(this, windowTitle(),
                           QStringLiteral("%1 %2").arg(windowTitle(), QApplication::applicationVersion()));
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::awakeFromNib()
{
    // 1. The engine's view controller (it loads and starts App).
    m_controller = new EngineViewController(this);
    // 2. Remember the frame from the interface description.
    const QRect frame = geometry();
    // 3. The controller's view becomes the window's content.
    setCentralWidget(m_controller->view());
    // 4. Installing the content resizes the window: put the frame back.
    setGeometry(frame);
    update();
    // 5. Plug-ins, with the controller as the registry.
    RegisterGeneratedPlugins(m_controller, m_controller);
    // 6. Nothing more for the base window to do here.
}
