#include "app_delegate.h"

#include "main_window.h"
#include "qt_translations.h"

#include <QApplication>
#include <QSettings>

int applicationMain(int argc, char** argv, ApplicationDelegate& delegate)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    installQtTranslations(&app);

    MainWindow window;
    window.awakeFromNib();

    const bool restorable = delegate.applicationSupportsSecureRestorableState();
    QSettings settings;
    if (restorable) {
        const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
        if (!geometry.isEmpty())
            window.restoreGeometry(geometry);
    }
    window.show();
    const int rc = app.exec();
    if (restorable)
        settings.setValue(QStringLiteral("window/geometry"), window.saveGeometry());
    return rc;
}
