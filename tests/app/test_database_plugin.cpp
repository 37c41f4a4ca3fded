// The database driver: statements off the UI thread, values bound (never
// spliced), errors surfaced, and data that survives closing the file.
#include "app_fixture.h"
#include "database_plugin.h"
#include "plugin_registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Runs the SQLite driver against real files in temporary folders, each test with its own owner
// object so that no test depends on another. After a check that registration makes a driver
// findable, the tests open a database through the driver, send statements to the object it returns
// and await each result before the next. Opening the same path again shows what reached the disk,
// and failures are expected as std::runtime_error thrown out of the await.
class TestDatabasePlugin : public QObject {
    Q_OBJECT
private slots:
    void registersTheSqliteDriver()
    {
        PluginRegistry registry;
        QObject owner;
        registerDatabasePlugin(registry.registrarForPlugin(PluginNames::database), &owner);
        // The lookup goes by the interface type, so the test holds for whichever class the
        // registration put behind it.
        auto* driver = registry.find<DatabaseDriver>();
        QVERIFY(driver);
        QVERIFY(driver->available());
    }

    void boundValuesRoundTripAndPersist()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.db"));
        SqliteDriver driver;
        QObject owner;
        SqlDatabase* db = await(driver.open(path, &owner));
        await(db->query(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT, n INTEGER)")));
        // Text that would end the statement if it were spliced in.
        const QString hostile = QStringLiteral("x'); DROP TABLE notes; --  连麦");
        await(db->query(QStringLiteral("INSERT INTO notes (body, n) VALUES (?, ?)"), { hostile, 7 }));
        await(db->query(QStringLiteral("INSERT INTO notes (body, n) VALUES (?, ?)"), { QStringLiteral("b"), 8 }));
        await(db->close());
        await(db->close()); // idempotent

        SqlDatabase* again = await(driver.open(path, &owner));
        // The bound 7 matches both rows (7 and 8), and ORDER BY n puts the hostile text in rows[0]
        // and the 8 in rows[1].
        const QList<QVariantMap> rows
            = await(again->query(QStringLiteral("SELECT body, n FROM notes WHERE n >= ? ORDER BY n"), { 7 }));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(QStringLiteral("body")).toString(), hostile);
        QCOMPARE(rows[1].value(QStringLiteral("n")).toInt(), 8);
        await(again->close());
    }

    void failuresCarryTheDriversMessage()
    {
        QTemporaryDir dir;
        SqliteDriver driver;
        QObject owner;

        // A folder cannot be opened as a database file.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(driver.open(dir.path(), &owner)));

        SqlDatabase* db = await(driver.open(dir.filePath(QStringLiteral("a.db")), &owner));
        try {
            await(db->query(QStringLiteral("SELECT * FROM missing_table")));
            // Reached only when nothing was thrown; without it a statement that wrongly succeeded
            // would pass.
            QFAIL("a statement on a missing table succeeded");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("missing_table")), e.what());
        }
        await(db->close());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(db->query(QStringLiteral("SELECT 1"))));
    }

    // A database dropped without close() still closes its file and its thread.
    void destroyingWithoutCloseReleasesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.db"));
        SqliteDriver driver;
        {
            QObject owner;
            SqlDatabase* db = await(driver.open(path, &owner));
            await(db->query(QStringLiteral("CREATE TABLE t (v TEXT)")));
        }
        QObject owner;
        SqlDatabase* db = await(driver.open(path, &owner));
        // count(*) on an empty table yields one row holding 0, while a missing table would throw,
        // so this shows that CREATE TABLE reached the file.
        QCOMPARE(await(db->query(QStringLiteral("SELECT count(*) AS c FROM t"))).value(0).value(QStringLiteral("c")).toInt(), 0);
        await(db->close());
    }
};

QTEST_MAIN(TestDatabasePlugin)
#include "test_database_plugin.moc"
