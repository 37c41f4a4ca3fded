#pragma once
// The database driver: SQLite files through Qt SQL, each database served by a
// thread of its own so no statement ever runs on the UI thread.
#include "facilities.h"

#include <QAtomicInt>
#include <QThreadPool>

class PluginRegistrar;

class SqliteDatabase : public SqlDatabase {
    Q_OBJECT
public:
    ~SqliteDatabase() override;

    QCoro::Task<QList<QVariantMap>> query(QString sql, QVariantList parameters = {}) override;
    QCoro::Task<> close() override;

    // Opens the file on a new database thread.
    static QCoro::Task<SqliteDatabase*> open(QString path, QObject* parent);

private:
    explicit SqliteDatabase(QObject* parent);
    void closeOnThread();

    // One thread that never expires: a Qt SQL connection may only be used
    // from the thread that made it.
    QThreadPool m_thread;
    QString m_connectionName;
    QAtomicInt m_closed = 0;
};

class SqliteDriver : public DatabaseDriver {
    Q_OBJECT
public:
    using DatabaseDriver::DatabaseDriver;
    bool available() const override;
    QCoro::Task<SqlDatabase*> open(QString path, QObject* parent) override;
};

// Plug-in 6.
void registerDatabasePlugin(PluginRegistrar* registrar, QObject* owner);
