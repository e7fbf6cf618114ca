#include "store/Connection.h"

#include <sqlite3.h>

#include <thread>

namespace store {

namespace {
// How long a statement waits for a lock another connection holds, and how
// often it tries again meanwhile. SQLite's own wait sleeps up to 100 ms
// between tries; beside a program that commits with no pause, the file is
// free only for moments between its transactions, and tries that far apart
// nearly always miss them.
constexpr auto BusyTimeout = std::chrono::milliseconds(5000);
constexpr auto BusyRetry = std::chrono::milliseconds(1);
} // namespace

int Connection::busyHandler(void *self, int tries)
{
    auto *connection = static_cast<Connection *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        connection->m_busySince = now;
    if (now - connection->m_busySince >= BusyTimeout)
        return 0;
    std::this_thread::sleep_for(BusyRetry);
    return 1;
}

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path)
{
    close();
    m_path = path;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        fail(message, rc);
    }
    m_db = db;
    ++m_generation;
    sqlite3_busy_handler(m_db, &Connection::busyHandler, this);
    sqlite3_extended_result_codes(m_db, 1);
}

void Connection::finalizeAll()
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        sqlite3_finalize(it->stmt);
    m_cache.clear();
}

void Connection::close()
{
    if (!m_db)
        return;
    finalizeAll();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    ++m_generation;
}

void Connection::abandonTransaction()
{
    // A statement that fails inside a transaction leaves it open with its
    // locks (a COMMIT refused as busy even holds the lock that keeps out
    // readers); some failures have SQLite roll it back itself.
    if (m_db && sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::fail(const QString &message, int code)
{
    DatabaseError error(message, code);
    abandonTransaction();
    if (m_hook)
        m_hook(error);
    throw error;
}

void Connection::failFromHandle()
{
    if (!m_db)
        fail(QStringLiteral("Database is not open"), SQLITE_MISUSE);
    fail(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_extended_errcode(m_db));
}

sqlite3_stmt *Connection::prepared(const QByteArray &sql, int offset, int *tail)
{
    if (!m_db)
        fail(QStringLiteral("Database is not open"), SQLITE_MISUSE);

    QByteArray key = sql;
    key.append('\0').append(QByteArray::number(offset));
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd()) {
        *tail = it->tail;
        return it->stmt;
    }

    sqlite3_stmt *stmt = nullptr;
    const char *begin = sql.constData() + offset;
    const char *end = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, begin, int(sql.size() - offset), SQLITE_PREPARE_PERSISTENT, &stmt, &end);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        failFromHandle();
    }
    const int next = end ? int(end - sql.constData()) : int(sql.size());
    m_cache.insert(key, Prepared{stmt, next});
    *tail = next;
    return stmt;
}

void Connection::exec(const QString &sql)
{
    if (!m_db)
        fail(QStringLiteral("Database is not open"), SQLITE_MISUSE);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        fail(message, rc);
    }
}

} // namespace store
