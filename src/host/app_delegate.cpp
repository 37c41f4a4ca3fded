/*
 * Runs the application from start-up to exit: it sets up the toolkit, builds and shows the window,
 * runs the event loop and returns its code. The delegate's two answers decide whether closing the
 * last window quits and whether the window's geometry is kept between runs.
 */
#include "app_delegate.h"

#include "main_window.h"
#include "media_player_plugin.h"
#include "qt_translations.h"

#include <QApplication>
#include <QSettings>

int applicationMain(int argc, char** argv, ApplicationDelegate& delegate)
{
    QApplication app(argc, argv);
    // The names must be set before the QSettings below is built, because its default constructor
    // derives the storage place from them.
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    installQtTranslations(&app);

    int rc = 0;
    {
        // The inner scope destroys the window, and the screens with it, while the QApplication
        // still exists and before the wait for teardowns begins.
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
        rc = app.exec();
        if (restorable)
            settings.setValue(QStringLiteral("window/geometry"), window.saveGeometry());
    }
    // A room open at quit hands its stream's teardown to GStreamer's side:
    // let it close the connection, but never hold the exit for long.
    GstMediaPlayer::waitForTeardowns(2000);
    return rc;
}
