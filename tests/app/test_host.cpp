// The desktop program: the window from its interface description, the
// plug-ins in their order, and App started against the service.
#include "app_context.h"
#include "auth_state.h"
#include "config.h"
#include "engine_view_controller.h"
#include "facilities.h"
#include "fake_service.h"
#include "live_flv_source.h"
#include "live_room.h"
#include "main_window.h"
#include "navigator.h"
#include "plugin_registry.h"
#include "preferences_plugin.h"
#include "qt_translations.h"
#include "webrtc_engine.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the real window against a local fake service and checks registration, App's start and
// teardown with a room playing; further tests cover secret storage and Qt's translated button
// texts. A test that builds a window first puts the service's address in CORVANE_API_BASE, calls
// awakeFromNib() and then waits for the controller's started signal before touching App. The tests
// share one process, so the environment, the quit-on-last-window setting and the installed
// translation carry over from one to the next unless put back.
LiveRoomScreen* findRoom(QQuickItem* item)
{
    // Two trees are involved: the screen is sought among an item's direct QObject children, while
    // the descent follows childItems(), because an item's visual parent need not be its QObject
    // parent.
    if (auto* room = item->findChild<LiveRoomScreen*>(QString(), Qt::FindDirectChildrenOnly))
        return room;
    for (QQuickItem* child : item->childItems())
        if (LiveRoomScreen* room = findRoom(child))
            return room;
    return nullptr;
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Test mode moves the QStandardPaths locations away from the user's own, and the names set
        // below become part of the application's paths, so all of it comes before any window is
        // built.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("CorvaneTest"));
        QCoreApplication::setApplicationName(QStringLiteral("CorvaneTest"));
    }

    void windowPluginsAndStart()
    {
        FakeService service;
        qputenv("CORVANE_API_BASE", service.baseUrl().toUtf8());
        MainWindow window;
        // Taken before awakeFromNib() so the comparison below shows that loading the interface
        // leaves the window's size alone.
        const QSize designed = window.size();
        window.awakeFromNib();
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora文化"));
        QCOMPARE(window.size(), designed);
        QVERIFY(window.menuBar()->actions().size() >= 2);

        EngineViewController* controller = window.engineViewController();
        // Comparing whole lists checks the order as well as the names, so adding, removing or
        // moving a plug-in means changing this list too.
        QCOMPARE(controller->pluginNames(),
            QStringList({ PluginNames::webrtcEngine, PluginNames::mediaPlayerLibs, PluginNames::mediaPlayerVideo,
                PluginNames::appInfo, PluginNames::preferences, PluginNames::database, PluginNames::systemVolume,
                PluginNames::keepAwake, PluginNames::processes }));
        QVERIFY(controller->find<WebRtcEngine>());
        QVERIFY(controller->find<PreferencesStore>());
        QVERIFY(controller->find<SecretStore>());
        QVERIFY(controller->find<DatabaseDriver>() && controller->find<DatabaseDriver>()->available());
        QVERIFY(!controller->app()); // App starts on the next turn, after registration
        // Registration brings the media player up no more: App's start does,
        // beside the first frame, before any room can open.
        auto* media = controller->find<MediaPlayerFactory>();
        QVERIFY(media && !media->isReady());

        // No event loop has run since App was seen to be absent, so the spy is in place before the
        // signal can be emitted.
        QSignalSpy started(controller, &EngineViewController::started);
        QVERIFY(started.wait(corvane_test::scaled(5000)));
        QCOMPARE(AppConfig::apiBase(), service.baseUrl());
        QVERIFY(controller->quickView()->rootObject());
        AuthState* auth = AppContext::instance()->auth();
        // signedIn() is read only after loading has ended, so that it gives the settled answer and
        // not a value from midway.
        QTRY_VERIFY(!auth->loading());
        QVERIFY(!auth->signedIn());
        QTRY_VERIFY_WITH_TIMEOUT(media->isReady(), 15000);
        qunsetenv("CORVANE_API_BASE");
    }

    // Quitting (the menu's Quit, as Ctrl+Q) while a room plays: the room
    // closes while the plug-ins it reaches (keep-awake, the player) still
    // exist, and the window goes without touching anything already freed.
    void quitWithALiveRoomOpen()
    {
        LiveFlvSource source;
        if (!source.available())
            QSKIP("ffmpeg is not installed");
        FakeService service;
        qputenv("CORVANE_API_BASE", service.baseUrl().toUtf8());
        // Keeps the closing of this window from ending the application in which the remaining
        // tests run; it is set back at the end.
        QApplication::setQuitOnLastWindowClosed(false);
        // Allocated on the heap so that the test picks the moment of destruction, after Quit, and
        // can look at what is left.
        auto* window = new MainWindow;
        window->awakeFromNib();
        window->show();
        EngineViewController* controller = window->engineViewController();
        QSignalSpy started(controller, &EngineViewController::started);
        QVERIFY(started.wait(corvane_test::scaled(5000)));

        // The room's play address is the local FLV source, so real video arrives without any
        // outside server.
        const Room room = Room::fromJson(
            Json { { "id", "r1" }, { "title", "t" }, { "hostId", "h1" }, { "playUrlFlv", ss(source.url()) } });
        AppContext::instance()->navigator()->openPage(
            QStringLiteral("LiveRoomScreen"), { { QStringLiteral("room"), QVariant::fromValue(room) } });
        LiveRoomScreen* screen = nullptr;
        // The assignment is repeated on every poll, as the page appears some turns after
        // openPage(); screen keeps the first non-null result.
        QTRY_VERIFY((screen = findRoom(controller->quickView()->rootObject())));
        // player() is tested first because it may still be null. Waiting for a decoded frame makes
        // sure Quit meets a room that is really playing.
        QTRY_VERIFY_WITH_TIMEOUT(screen->player() && screen->player()->hasVideoFrame(), 15000);
        auto* keepAwake = controller->find<KeepAwake>();
        QVERIFY(keepAwake);
        QTRY_VERIFY(keepAwake->isHeld()); // the video view holds the display

        // Each object adds its name as it is destroyed, so the list records the order. Had
        // keep-awake gone first, it would read keepAwake, room and the comparison after the delete
        // would fail.
        QStringList gone;
        QObject::connect(screen, &QObject::destroyed, [&gone] { gone << QStringLiteral("room"); });
        QObject::connect(keepAwake, &QObject::destroyed, [&gone] { gone << QStringLiteral("keepAwake"); });
        QAction* quit = window->findChild<QAction*>(QStringLiteral("actionQuit"));
        QVERIFY(quit);
        quit->trigger();
        QVERIFY(!window->isVisible());
        // What the program does once its loop ends.
        delete window;
        QCOMPARE(gone, QStringList({ QStringLiteral("room"), QStringLiteral("keepAwake") }));
        QVERIFY(!AppContext::instance());
        // Polled, because the source may notice the closed connection only when the event loop
        // runs again.
        QTRY_COMPARE(source.viewers(), 0);
        QApplication::setQuitOnLastWindowClosed(true);
        qunsetenv("CORVANE_API_BASE");
    }

    void secretsFileFallbackIsOwnerOnly()
    {
        QTemporaryDir dir;
        // The folder sub does not exist yet, so the store has to create it before it can write.
        const QString path = dir.filePath(QStringLiteral("sub/credentials.ini"));
        KeychainSecrets secrets(KeychainSecrets::Backend::FileOnly, path);
        QSignalSpy none(&secrets, &QObject::destroyed);
        // Waits for a task by running a local loop. The continuation may run at once inside
        // then(), and a quit() before exec() has no effect, so done is checked first; otherwise
        // exec() would wait for good. The captured locals stay alive because the lambda returns
        // only once the task is done.
        auto run = [](auto task) {
            QEventLoop loop;
            bool done = false;
            task.then([&] {
                done = true;
                loop.quit();
            });
            if (!done)
                loop.exec();
        };
        run(secrets.write(QStringLiteral("access_token"), QStringLiteral("s3cr3t")));
        QVERIFY(QFile::exists(path));
        // The mask keeps just the group and other read and write bits, which must all be clear:
        // mode 0600 leaves nothing, while 0644 leaves ReadGroup and ReadOther and fails.
        QCOMPARE(QFile::permissions(path)
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        std::optional<QString> value;
        {
            QEventLoop loop;
            secrets.read(QStringLiteral("access_token")).then([&](std::optional<QString> v) {
                value = v;
                loop.quit();
            });
            if (!value)
                loop.exec();
        }
        QCOMPARE(value.value_or(""), QStringLiteral("s3cr3t"));
        run(secrets.remove(QStringLiteral("access_token")));
        // Reads the raw bytes instead of asking the store, to show that removal takes the value
        // off the disk and not merely out of the store's answers.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("s3cr3t"));
    }

    void keychainWithoutKeyringFallsBack()
    {
        // No keyring answers in a headless test run: the store must still work.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QTemporaryDir dir;
        KeychainSecrets secrets(KeychainSecrets::Backend::Automatic, dir.filePath(QStringLiteral("c.ini")));
        QEventLoop loop;
        bool done = false;
        secrets.write(QStringLiteral("k"), QStringLiteral("v")).then([&] {
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
        std::optional<QString> value;
        // The same loop serves again, since exec() starts afresh after an earlier quit(). Here
        // value itself tells whether the result has already come.
        secrets.read(QStringLiteral("k")).then([&](std::optional<QString> v) {
            value = v;
            loop.quit();
        });
        if (!value)
            loop.exec();
        QCOMPARE(value.value_or(""), QStringLiteral("v"));
    }

    // The About box and every other standard dialog speak the interface's
    // language. Runs last: the translation stays installed.
    void qtStandardTextsInChinese()
    {
        QVERIFY(installQtTranslations(qApp));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        // Built after the translation is installed, since the standard buttons take their texts
        // when they are created; the box need not be shown.
        QMessageBox about(
            QMessageBox::Information, QStringLiteral("Velmora文化"), QStringLiteral("1.0"), QMessageBox::Ok);
        QCOMPARE(about.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

// Runs the slots in the order they are declared, with initTestCase() first, which is what lets the
// translation test come last.
QTEST_MAIN(TestHost)
#include "test_host.moc"
