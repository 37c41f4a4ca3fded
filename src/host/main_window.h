/*
 * Declares the main window, which owns its interface description and shows the controller's view
 * once awakeFromNib() has run; until then engineViewController() is null.
 */
#pragma once
#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}
class EngineViewController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Defined in the source file, because unique_ptr needs the complete Ui::MainWindow to delete
    // it.
    ~MainWindow() override;

    // Set-up once the interface description is loaded.
    void awakeFromNib();
    EngineViewController* engineViewController() const { return m_controller; }

private:
    std::unique_ptr<Ui::MainWindow> ui;
    EngineViewController* m_controller = nullptr;
};
