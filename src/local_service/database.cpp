#include "database.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace localsvc {

namespace {
// QtSql keeps connections in a process-wide registry keyed by name, and adding a name twice
// replaces the earlier connection. The counter gives each Database its own name, so several can be
// open in one process.
QAtomicInt connectionCounter;

// The tables as the first release created them; later changes come as
// migrations below, so old data folders and new ones take the same path.

const char* const kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS meta (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS users (
        id INTEGER PRIMARY KEY,
        username TEXT UNIQUE,
        phone TEXT UNIQUE,
        email TEXT UNIQUE,
        password_hash TEXT NOT NULL,
        nickname TEXT NOT NULL,
        avatar_url TEXT,
        bio TEXT,
        role TEXT NOT NULL DEFAULT 'user',
        balance_cents INTEGER NOT NULL DEFAULT 0,
        star_coins INTEGER NOT NULL DEFAULT 0,
        withdrawable_cents INTEGER NOT NULL DEFAULT 0,
        real_name_status TEXT NOT NULL DEFAULT 'unverified',
        remind_threshold_cents INTEGER NOT NULL DEFAULT 50000,
        rank_visible INTEGER NOT NULL DEFAULT 1,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS sessions (
        token_digest TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        created_at TEXT NOT NULL,
        expires_at TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id))",
    R"(CREATE TABLE IF NOT EXISTS sms_codes (
        phone TEXT NOT NULL,
        scene TEXT NOT NULL,
        code_digest TEXT NOT NULL,
        sent_at TEXT NOT NULL,
        expires_at TEXT NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (phone, scene)))",
    R"(CREATE TABLE IF NOT EXISTS rooms (
        id INTEGER PRIMARY KEY,
        host_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        title TEXT NOT NULL,
        category TEXT NOT NULL,
        cover_url TEXT,
        status TEXT NOT NULL DEFAULT 'offline',
        stream_key TEXT NOT NULL UNIQUE,
        audience_base INTEGER NOT NULL DEFAULT 0,
        like_count INTEGER NOT NULL DEFAULT 0,
        has_stream INTEGER NOT NULL DEFAULT 1,
        started_at TEXT,
        created_at TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS rooms_host ON rooms(host_id))",
    R"(CREATE TABLE IF NOT EXISTS follows (
        follower_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        followee_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        created_at TEXT NOT NULL,
        PRIMARY KEY (follower_id, followee_id)))",
    R"(CREATE INDEX IF NOT EXISTS follows_followee ON follows(followee_id))",
    R"(CREATE TABLE IF NOT EXISTS chat_lines (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        room_id INTEGER NOT NULL REFERENCES rooms(id) ON DELETE CASCADE,
        user_id INTEGER,
        nickname TEXT,
        kind TEXT NOT NULL,
        content TEXT NOT NULL,
        gift_name TEXT,
        gift_count INTEGER,
        created_at TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS chat_lines_room ON chat_lines(room_id, id))",
    R"(CREATE TABLE IF NOT EXISTS gift_categories (
        name TEXT PRIMARY KEY,
        position INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS gifts (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        category TEXT NOT NULL,
        price_cents INTEGER NOT NULL,
        price_star_coins INTEGER NOT NULL,
        icon_url TEXT NOT NULL,
        animation TEXT,
        position INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS gift_records (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        room_id INTEGER NOT NULL REFERENCES rooms(id) ON DELETE CASCADE,
        sender_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        host_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        gift_id TEXT NOT NULL,
        gift_name TEXT NOT NULL,
        count INTEGER NOT NULL,
        amount_cents INTEGER NOT NULL,
        star_coins INTEGER NOT NULL,
        host_cents INTEGER NOT NULL,
        created_at TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS gift_records_room ON gift_records(room_id, created_at))",
    R"(CREATE TABLE IF NOT EXISTS star_coin_txns (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        kind TEXT NOT NULL,
        amount INTEGER NOT NULL,
        balance_after INTEGER NOT NULL,
        remark TEXT NOT NULL,
        ref_type TEXT,
        ref_id TEXT,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS notifications (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        kind TEXT NOT NULL,
        title TEXT NOT NULL,
        body TEXT,
        room_id INTEGER,
        actor_id INTEGER,
        read_at TEXT,
        created_at TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS notifications_user ON notifications(user_id, id))",
    R"(CREATE TABLE IF NOT EXISTS direct_messages (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        sender_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        receiver_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        content TEXT NOT NULL,
        read_at TEXT,
        created_at TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS direct_messages_pair ON direct_messages(sender_id, receiver_id, id))",
    R"(CREATE INDEX IF NOT EXISTS direct_messages_receiver ON direct_messages(receiver_id, read_at))",
};

// Migration N brings a version N-1 database to version N.
const QList<QList<const char*>> kMigrations = {
    // 2: per-user gifting limits, the reminder switch and minor protection.
    {
        "ALTER TABLE users ADD COLUMN single_max_cents INTEGER",
        "ALTER TABLE users ADD COLUMN daily_max_cents INTEGER",
        "ALTER TABLE users ADD COLUMN remind_enabled INTEGER NOT NULL DEFAULT 1",
        "ALTER TABLE users ADD COLUMN age_band TEXT NOT NULL DEFAULT 'unknown'",
        "ALTER TABLE users ADD COLUMN guardian_consent INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE users ADD COLUMN income_verified INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE users ADD COLUMN verification_status TEXT NOT NULL DEFAULT 'pending'",
        "CREATE INDEX IF NOT EXISTS gift_records_sender ON gift_records(sender_id, created_at)",
    },
    // 3: real-name submissions, one per user, sealed; the number's keyed
    // digest finds the same person on another account. Only one pending or
    // verified submission may hold a number.
    {
        R"(CREATE TABLE IF NOT EXISTS real_name_submissions (
            user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
            status TEXT NOT NULL,
            name_sealed TEXT NOT NULL,
            number_sealed TEXT NOT NULL,
            number_digest TEXT NOT NULL,
            reject_reason TEXT,
            submitted_at TEXT NOT NULL,
            reviewed_at TEXT,
            reviewer_id INTEGER))",
        "CREATE UNIQUE INDEX IF NOT EXISTS real_name_number_held ON real_name_submissions(number_digest) "
        "WHERE status IN ('pending', 'verified')",
        "CREATE INDEX IF NOT EXISTS real_name_status ON real_name_submissions(status, submitted_at)",
    },
    // 4: the wallet and the commerce centre. Every change of a balance gets a
    // ledger line; existing data folders get one opening line per balance so
    // that each balance equals the sum of its lines from here on.
    {
        R"(CREATE TABLE IF NOT EXISTS wallet_ledger (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            account TEXT NOT NULL CHECK (account IN ('balance', 'withdrawable')),
            amount INTEGER NOT NULL,
            balance_after INTEGER NOT NULL,
            kind TEXT NOT NULL,
            ref_type TEXT,
            ref_id TEXT,
            remark TEXT NOT NULL,
            created_at TEXT NOT NULL))",
        "CREATE INDEX IF NOT EXISTS wallet_ledger_user ON wallet_ledger(user_id, account, id)",
        "CREATE INDEX IF NOT EXISTS star_coin_txns_user ON star_coin_txns(user_id, id)",
        R"(CREATE TABLE IF NOT EXISTS recharge_packages (
            id TEXT PRIMARY KEY,
            amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
            bonus_cents INTEGER NOT NULL DEFAULT 0 CHECK (bonus_cents >= 0),
            label TEXT NOT NULL,
            position INTEGER NOT NULL))",
        R"(INSERT OR IGNORE INTO recharge_packages(id, amount_cents, bonus_cents, label, position) VALUES
            ('p600', 600, 0, '可兑 60 星币', 0),
            ('p3000', 3000, 0, '可兑 300 星币', 1),
            ('p6800', 6800, 0, '可兑 680 星币', 2),
            ('p12800', 12800, 0, '可兑 1280 星币', 3),
            ('p32800', 32800, 0, '可兑 3280 星币', 4),
            ('p64800', 64800, 0, '可兑 6480 星币', 5))",
        R"(CREATE TABLE IF NOT EXISTS recharge_orders (
            order_no TEXT PRIMARY KEY,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            package_id TEXT NOT NULL,
            amount_cents INTEGER NOT NULL,
            bonus_cents INTEGER NOT NULL DEFAULT 0,
            channel TEXT NOT NULL,
            status TEXT NOT NULL,
            created_at TEXT NOT NULL,
            paid_at TEXT))",
        "CREATE INDEX IF NOT EXISTS recharge_orders_user ON recharge_orders(user_id, created_at)",
        R"(CREATE TABLE IF NOT EXISTS guilds (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            name TEXT NOT NULL UNIQUE COLLATE NOCASE,
            owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            description TEXT NOT NULL DEFAULT '',
            icon_url TEXT,
            status TEXT NOT NULL DEFAULT 'active',
            created_at TEXT NOT NULL))",
        // One guild per user: the key is the user.
        R"(CREATE TABLE IF NOT EXISTS guild_members (
            user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
            guild_id INTEGER NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
            joined_at TEXT NOT NULL))",
        "CREATE INDEX IF NOT EXISTS guild_members_guild ON guild_members(guild_id)",
        R"(CREATE TABLE IF NOT EXISTS settlements (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            status TEXT NOT NULL,
            total_cents INTEGER NOT NULL,
            period_start TEXT NOT NULL,
            period_end TEXT NOT NULL,
            created_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS withdrawals (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
            fee_cents INTEGER NOT NULL DEFAULT 0,
            pay_channel TEXT NOT NULL,
            pay_account TEXT NOT NULL,
            status TEXT NOT NULL,
            remark TEXT,
            created_at TEXT NOT NULL))",
        "CREATE INDEX IF NOT EXISTS withdrawals_user ON withdrawals(user_id, id)",
        "ALTER TABLE gift_records ADD COLUMN platform_cents INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE gift_records ADD COLUMN guild_cents INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE gift_records ADD COLUMN guild_id INTEGER",
        "ALTER TABLE gift_records ADD COLUMN settlement_id INTEGER REFERENCES settlements(id)",
        "CREATE INDEX IF NOT EXISTS gift_records_host ON gift_records(host_id, settlement_id)",
        "UPDATE gift_records SET platform_cents = amount_cents - host_cents - guild_cents",
        // Whatever a ledger does not explain becomes one opening line (star
        // coins had a ledger already). Written as a difference, so running
        // the step again on a folder that has it adds nothing.
        R"(INSERT INTO wallet_ledger(user_id, account, amount, balance_after, kind, ref_type, remark, created_at)
            SELECT u.id, 'balance', u.balance_cents - COALESCE(l.total, 0), u.balance_cents, 'adjust', 'opening',
                '期初余额', strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
            FROM users u LEFT JOIN (SELECT user_id, SUM(amount) AS total FROM wallet_ledger
                WHERE account = 'balance' GROUP BY user_id) l ON l.user_id = u.id
            WHERE u.balance_cents <> COALESCE(l.total, 0))",
        R"(INSERT INTO wallet_ledger(user_id, account, amount, balance_after, kind, ref_type, remark, created_at)
            SELECT u.id, 'withdrawable', u.withdrawable_cents - COALESCE(l.total, 0), u.withdrawable_cents, 'adjust',
                'opening', '期初余额', strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
            FROM users u LEFT JOIN (SELECT user_id, SUM(amount) AS total FROM wallet_ledger
                WHERE account = 'withdrawable' GROUP BY user_id) l ON l.user_id = u.id
            WHERE u.withdrawable_cents <> COALESCE(l.total, 0))",
        R"(INSERT INTO star_coin_txns(user_id, kind, amount, balance_after, remark, ref_type, created_at)
            SELECT u.id, 'adjust', u.star_coins - COALESCE(t.total, 0), u.star_coins, '期初余额', 'opening',
                strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
            FROM users u LEFT JOIN (SELECT user_id, SUM(amount) AS total FROM star_coin_txns GROUP BY user_id) t
                ON t.user_id = u.id
            WHERE u.star_coins <> COALESCE(t.total, 0))",
    },
    // 5: co-host sessions, one per room, with their seats and pending
    // requests. They live in the database like everything else, so a restart
    // finds the seats as the clients last saw them.
    {
        R"(CREATE TABLE IF NOT EXISTS mic_sessions (
            room_id INTEGER PRIMARY KEY REFERENCES rooms(id) ON DELETE CASCADE,
            host_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            max_seats INTEGER NOT NULL CHECK (max_seats BETWEEN 1 AND 9),
            created_at TEXT NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS mic_seats (
            room_id INTEGER NOT NULL REFERENCES mic_sessions(room_id) ON DELETE CASCADE,
            seat_no INTEGER NOT NULL,
            user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
            mic_on INTEGER NOT NULL DEFAULT 0,
            camera_on INTEGER NOT NULL DEFAULT 0,
            PRIMARY KEY (room_id, seat_no)))",
        // A user holds at most one seat of a room.
        "CREATE UNIQUE INDEX IF NOT EXISTS mic_seats_user ON mic_seats(room_id, user_id) WHERE user_id IS NOT NULL",
        R"(CREATE TABLE IF NOT EXISTS mic_requests (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            room_id INTEGER NOT NULL REFERENCES mic_sessions(room_id) ON DELETE CASCADE,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            message TEXT NOT NULL,
            created_at TEXT NOT NULL,
            UNIQUE (room_id, user_id)))",
    },
};
// kSchema is version 1 and each inner list of kMigrations adds one, so four lists give version 5.
// Add a change by appending a list: files record only the number they have reached, so an edit to
// an earlier list would not reach those already past it.
const int kSchemaVersion = 1 + int(kMigrations.size());

QString describe(const QSqlError& error)
{
    return error.text();
}

} // namespace

Database::Database() : m_connection(QStringLiteral("corvane-local-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
}

void Database::open(const QString& file, int version)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(file);
        if (!db.open())
            throw DatabaseError("cannot open " + file.toStdString() + ": " + describe(db.lastError()).toStdString());
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // When another connection holds a lock this one needs, SQLite now retries for up to 3 seconds
    // before the statement fails.
    exec(QStringLiteral("PRAGMA busy_timeout = 3000"));
    // WAL keeps readers and the one writer out of each other's way; NORMAL
    // sync is durable enough for a local stand-in and far faster.
    scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Zero or a negative version asks for the newest schema and a larger one is capped: with five
    // versions, 0 gives 5, 3 gives 3 and 9 gives 5.
    createSchema(version > 0 ? std::min(version, kSchemaVersion) : kSchemaVersion);
}

void Database::close()
{
    // Makes a second close(), or destroying an object that was never opened, a no-op.
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // Passing false fetches the handle without opening a closed connection. The block destroys
        // the handle before removeDatabase(), since QtSql warns that a connection is still in use
        // while a handle to it exists.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Puts the base tables, the pending migrations and the new version number in one transaction.
// SQLite rolls back table changes like any others, so a step that fails leaves the file with its
// old tables and version, and the next open() starts from there.
void Database::createSchema(int target)
{
    transaction([&] {
        // These go first because the version is read from meta, which a new file does not have
        // yet. On an existing file IF NOT EXISTS skips them, so a column added to a table in
        // kSchema would not reach old files; it needs a migration.
        for (const char* statement : kSchema)
            exec(QString::fromUtf8(statement));
        const QString stored = meta(QStringLiteral("schema_version"));
        // No stored version means the file has just the version 1 tables created above. toInt()
        // yields 0 for text that is no number, so with five versions both "abc" and "6" fail the
        // range check, and the throw rolls back whatever was created.
        int version = stored.isEmpty() ? 1 : stored.toInt();
        if (version < 1 || version > kSchemaVersion)
            throw DatabaseError(
                "the data folder holds an unknown schema version " + stored.toStdString() + "; start with --reset");
        // A step whose column is there already skips it: SQLite has no
        // "ADD COLUMN IF NOT EXISTS", and a folder may have been taken back
        // to an older version number with newer parts left in place.
        static const QRegularExpression addColumn(QStringLiteral("^ALTER TABLE (\\w+) ADD COLUMN (\\w+)"));
        // The list that leads on from version sits at index version - 1. A file at 3 with target 5
        // runs index 2 (migration 4) and index 3 (migration 5); a file at or above the target runs
        // none.
        for (; version < target; ++version) {
            for (const char* statement : kMigrations[version - 1]) {
                const QString sql = QString::fromUtf8(statement);
                // Captures the table and the column, for example gift_records and guild_id.
                // Statements of other kinds do not match and run whenever their list does, so they
                // must bear repetition themselves: through IF NOT EXISTS, INSERT OR IGNORE, or a
                // result that comes out the same again.
                const auto match = addColumn.match(sql);
                if (match.hasMatch()
                    && scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"),
                           { match.captured(1), match.captured(2) })
                            .toInt()
                        > 0)
                    continue;
                exec(sql);
            }
        }
        // max() keeps a higher stored number: a version 5 file opened with target 3 stays at 5.
        // Otherwise the loop has ended with version equal to target.
        setMeta(QStringLiteral("schema_version"), QString::number(std::max(version, target)));
    });
}

namespace {
// Returns an executed query that stands before its first row, so callers must call next() before
// reading values. It takes a single statement per call, and the values in binds fill the question
// marks in order.
QSqlQuery run(const QString& connection, const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    // Rows are read once from front to back, so QtSql need not cache those already passed. The
    // mode has to be set before the query is prepared.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DatabaseError("prepare failed: " + query.lastError().text().toStdString() + " in " + sql.toStdString());
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError("statement failed: " + query.lastError().text().toStdString() + " in " + sql.toStdString());
    return query;
}

// Copies the current row into a map keyed by column name, so the query must stand on a row. Of two
// result columns with the same name only the later value survives, so joins need aliases. A NULL
// column keeps its key and holds a null variant.
Row rowOf(const QSqlQuery& query)
{
    Row row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}
} // namespace

int Database::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = run(m_connection, sql, binds);
    return query.numRowsAffected();
}

// The id is the connection's last inserted rowid, which is the id column in tables with an INTEGER
// PRIMARY KEY. After an INSERT OR IGNORE that added nothing it would still be that of an earlier
// row.
qint64 Database::insert(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = run(m_connection, sql, binds);
    return query.lastInsertId().toLongLong();
}

// Reads the first row and ignores the rest, so a query that can match several needs an ORDER BY to
// make the choice definite. An empty optional means no row matched; a failed statement throws
// instead.
std::optional<Row> Database::one(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = run(m_connection, sql, binds);
    if (!query.next())
        return std::nullopt;
    return rowOf(query);
}

// Copies the whole result into memory before returning, so queries on growing tables should carry
// a LIMIT. No match gives an empty list.
QList<Row> Database::all(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = run(m_connection, sql, binds);
    QList<Row> rows;
    while (query.next())
        rows << rowOf(query);
    return rows;
}

// No row gives an invalid variant and a NULL value a null one. Both convert to an empty string or
// 0, so a caller that must tell them apart has to look at the variant itself.
QVariant Database::scalar(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = run(m_connection, sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

QString Database::meta(const QString& key)
{
    return scalar(QStringLiteral("SELECT value FROM meta WHERE key = ?"), { key }).toString();
}

// Inserts the key or, when it exists already, overwrites its value in the same statement, so no
// lookup is needed first. The name excluded stands for the row the INSERT tried to add.
void Database::setMeta(const QString& key, const QString& value)
{
    exec(QStringLiteral(
             "INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
        { key, value });
}

// Nested transactions collapse into the outermost one.
void Database::begin()
{
    // IMMEDIATE takes SQLite's write lock at the start. A plain BEGIN would take it at the first
    // write, and a transaction that had already read could then fail because another connection
    // wrote in between.
    if (m_depth++ == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::commit()
{
    // With one transaction() inside another, the inner commit lowers m_depth from 2 to 1 and sends
    // nothing; the outer one goes from 1 to 0 and sends COMMIT. Inner changes become permanent
    // only then.
    if (--m_depth == 0)
        exec(QStringLiteral("COMMIT"));
}

void Database::rollback()
{
    // An inner level just lowers the counter; transaction() then rethrows, and the outermost level
    // undoes everything. There are no savepoints, so outer work that catches the exception and
    // carries on will commit what the inner level had written.
    if (--m_depth == 0) {
        // SQLite ends a transaction by itself after some errors, such as a full disk, and ROLLBACK
        // then fails because none is active.
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
            // The failure that brought us here is the one worth reporting.
        }
    }
}

} // namespace localsvc
