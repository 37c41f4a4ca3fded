/*
 * Runs SQLite work on a single thread per database and hands the results back to coroutines.
 * Opening, querying and closing are each posted as a job to that thread, where the connection is
 * looked up by name. Query and open jobs return failures as text, and the awaiting side turns that
 * text into an exception. A closed flag that flips once decides whether close or the destructor
 * posts the closing job.
 */
#include "database_plugin.h"

#include "plugin_registry.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace {

const QString driverName = QStringLiteral("QSQLITE");
// Qt SQL keeps its connections in one process-wide registry, where adding a name again replaces
// the earlier connection. The counter gives each database its own name.
QAtomicInt connectionSerial = 0;

struct Outcome {
    QList<QVariantMap> rows;
    QString error; // empty: success
};

} // namespace

SqliteDatabase::SqliteDatabase(QObject* parent)
    : SqlDatabase(parent),
      m_connectionName(QStringLiteral("corvane-db-%1").arg(connectionSerial.fetchAndAddRelaxed(1)))
{
    m_thread.setMaxThreadCount(1);
    m_thread.setExpiryTimeout(-1);
}

SqliteDatabase::~SqliteDatabase()
{
    // Whoever forgot to close: the file is closed on its own thread before
    // that thread goes.
    if (m_closed.testAndSetRelaxed(0, 1))
        QtConcurrent::run(&m_thread, [this] { closeOnThread(); });
    // Blocks until the queued jobs are done. The closing job uses this object, so it must finish
    // before the members are destroyed.
    m_thread.waitForDone();
}

void SqliteDatabase::closeOnThread()
{
    {
        // The false keeps the lookup from opening the connection again. The inner scope matters:
        // the handle must be gone before removeDatabase, or Qt warns that the connection is still
        // in use.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QCoro::Task<SqliteDatabase*> SqliteDatabase::open(QString path, QObject* parent)
{
    auto* database = new SqliteDatabase(parent);
    // The parent may delete the database while the coroutine is suspended. The guard then turns
    // null, so the error path deletes nothing and the success path throws instead of returning a
    // dangling pointer.
    QPointer<SqliteDatabase> guard(database);
    const QString name = database->m_connectionName;
    // The future is a named local: GCC 12 mishandles temporaries that live
    // across a co_await.
    QFuture<QString> opening = QtConcurrent::run(&database->m_thread, [name, path]() -> QString {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName, name);
        db.setDatabaseName(path);
        if (db.open())
            return {};
        const QString text = db.lastError().text();
        return text.isEmpty() ? QStringLiteral("无法打开数据库") : text;
    });
    const QString error = co_await opening;
    if (!error.isEmpty()) {
        delete guard.data();
        throw std::runtime_error(error.toStdString());
    }
    if (!guard)
        throw std::runtime_error("database closed");
    co_return database;
}

QCoro::Task<QList<QVariantMap>> SqliteDatabase::query(QString sql, QVariantList parameters)
{
    if (m_closed.loadRelaxed())
        throw std::runtime_error("database closed");
    // The job works on copies of the name, the SQL and the parameters, so it touches no member
    // from the database thread.
    const QString name = m_connectionName;
    QFuture<Outcome> running = QtConcurrent::run(&m_thread, [name, sql, parameters]() -> Outcome {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen())
            return { {}, QStringLiteral("database closed") };
        QSqlQuery q(db);
        if (!q.prepare(sql))
            return { {}, q.lastError().text() };
        // Values are bound by position: the first parameter fills the first placeholder.
        for (const QVariant& value : parameters)
            q.addBindValue(value);
        if (!q.exec())
            return { {}, q.lastError().text() };
        Outcome result;
        while (q.next()) {
            const QSqlRecord record = q.record();
            QVariantMap row;
            // Rows are keyed by column name, so when two columns share a name the later one wins.
            // A join that selects two id columns needs aliases.
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), record.value(i));
            result.rows.append(std::move(row));
        }
        return result;
    });
    Outcome out = co_await running;
    if (!out.error.isEmpty())
        throw std::runtime_error(out.error.toStdString());
    co_return std::move(out.rows);
}

QCoro::Task<> SqliteDatabase::close()
{
    // Only the first call closes. A later one returns at once, even if the first is still waiting
    // for its job.
    if (!m_closed.testAndSetRelaxed(0, 1))
        co_return;
    QFuture<void> closing = QtConcurrent::run(&m_thread, [this] { closeOnThread(); });
    co_await closing;
}

bool SqliteDriver::available() const
{
    return QSqlDatabase::isDriverAvailable(driverName);
}

QCoro::Task<SqlDatabase*> SqliteDriver::open(QString path, QObject* parent)
{
    if (!available())
        throw std::runtime_error("the SQLite driver is missing");
    // A task yielding the derived pointer is not a task yielding the base pointer, so the result
    // is awaited and converted here.
    SqlDatabase* database = co_await SqliteDatabase::open(std::move(path), parent);
    co_return database;
}

void registerDatabasePlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new SqliteDriver(owner));
}
