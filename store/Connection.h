#pragma once

#include "store/DatabaseError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The one SQLite connection of the process. Opened read-write (created when
// missing) with normal locking. Every failing statement run on it, and a
// failure to open it, calls the error hook exactly once before the
// DatabaseError is thrown. Whatever transaction the failure leaves open is
// rolled back before the hook runs: the hook's message may wait for the
// user, and no other program must be locked out of the file meanwhile.
class Connection
{
public:
    using ErrorHook = std::function<void(const DatabaseError &)>;

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    void setErrorHook(ErrorHook hook) { m_hook = std::move(hook); }

    // Runs a text of one or more statements without parameters.
    void exec(const QString &sql);

    sqlite3 *handle() const { return m_db; }
    // Changes every time the connection is opened or closed, so that
    // statements prepared on it can tell whether they are still valid.
    quint64 generation() const { return m_generation; }

    // Ends an open transaction, reports a failure through the hook and
    // throws it.
    [[noreturn]] void fail(const QString &message, int code);
    [[noreturn]] void failFromHandle();

    // A prepared statement for the statement of `sql` that starts at byte
    // `offset`, kept for the life of the connection. `tail` receives the byte
    // offset just past it. Returns nullptr when only blanks or comments remain.
    sqlite3_stmt *prepared(const QByteArray &sql, int offset, int *tail);

private:
    friend class Transaction;

    struct Prepared
    {
        sqlite3_stmt *stmt = nullptr;
        int tail = 0;
    };

    void finalizeAll();
    void abandonTransaction();
    // Waits a few seconds at most for another connection's lock, trying again often.
    static int busyHandler(void *self, int tries);

    sqlite3 *m_db = nullptr;
    QString m_path;
    ErrorHook m_hook;
    QHash<QByteArray, Prepared> m_cache;
    quint64 m_generation = 1;
    std::chrono::steady_clock::time_point m_busySince;
    // Read transactions (or savepoints of one) begun and not yet ended.
    int m_openReads = 0;
};

} // namespace store
