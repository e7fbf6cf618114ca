/*
 * Begins, commits and rolls back SQLite transactions on a Connection, nesting as a savepoint when
 * one is already open. The constructor picks BEGIN, BEGIN IMMEDIATE or SAVEPOINT, and commit() and
 * rollback() issue the matching end. end() marks the guard finished and keeps the connection's
 * count of open reads, which the constructor checks to refuse a Write inside a Read.
 */
#include "store/Transaction.h"

#include <sqlite3.h>

#include <stdexcept>

namespace store {

Transaction::Transaction(Connection &connection, Kind kind)
    : m_connection(connection), m_kind(kind)
{
    if (kind == Write && m_connection.m_openReads > 0)
        throw std::logic_error("A write transaction was begun inside a read transaction. End the read first: "
                               "inside it the write would not wait for another program's lock.");
    // sqlite3_get_autocommit returns 0 while a transaction is open. The static counter only grows,
    // so nested savepoints get distinct names: korvane_1, korvane_2, and so on.
    if (m_connection.isOpen() && sqlite3_get_autocommit(m_connection.handle()) == 0) {
        static int depth = 0;
        m_savepoint = QStringLiteral("korvane_%1").arg(++depth);
        m_connection.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        m_connection.exec(kind == Read ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    }
    if (kind == Read)
        ++m_connection.m_openReads;
}

void Transaction::end()
{
    m_done = true;
    if (m_kind == Read)
        --m_connection.m_openReads;
}

Transaction::~Transaction()
{
    // Quietly: the failure that brought us here is already on its way.
    rollback();
}

void Transaction::rollback()
{
    if (m_done)
        return;
    end();
    if (!m_connection.isOpen())
        return;
    // The savepoint is rolled back and then released, which leaves the outer transaction running.
    // Errors are ignored because this also runs from the destructor.
    const QByteArray sql = m_savepoint.isEmpty()
                               ? QByteArrayLiteral("ROLLBACK")
                               : ("ROLLBACK TO " + m_savepoint + "; RELEASE " + m_savepoint).toUtf8();
    sqlite3_exec(m_connection.handle(), sql.constData(), nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    if (m_done)
        throw std::logic_error("commit() of a transaction that was already rolled back or committed.");
    m_connection.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    end();
}

} // namespace store
