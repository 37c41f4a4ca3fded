#pragma once
// SQLite storage through QtSql. Every statement is prepared and every value
// bound; a failed statement throws DatabaseError.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace localsvc {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Row = QVariantMap;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when needed) the database file and brings the schema up
    // to date, or only up to `version` (tests build older data folders so).
    void open(const QString& file, int version = 0);
    void close();

    // Runs one statement; yields the number of rows changed.
    int exec(const QString& sql, const QVariantList& binds = {});
    // Runs an INSERT; yields the new row id.
    qint64 insert(const QString& sql, const QVariantList& binds = {});
    std::optional<Row> one(const QString& sql, const QVariantList& binds = {});
    QList<Row> all(const QString& sql, const QVariantList& binds = {});
    // The first column of the first row, or an invalid variant.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});

    QString meta(const QString& key);
    void setMeta(const QString& key, const QString& value);

    // Runs `work` inside one transaction; rolls back when it throws.
    template <typename Fn> auto transaction(Fn&& work) -> decltype(work())
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void begin();
    void commit();
    void rollback();
    void createSchema(int target);

    QString m_connection;
    int m_depth = 0;
};

} // namespace localsvc
