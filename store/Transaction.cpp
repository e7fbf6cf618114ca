#include "store/Transaction.h"

#include <sqlite3.h>

namespace store {

Transaction::Transaction(Connection &connection, Kind kind)
    : m_connection(connection)
{
    if (m_connection.isOpen() && sqlite3_get_autocommit(m_connection.handle()) == 0) {
        static int depth = 0;
        m_savepoint = QStringLiteral("korvane_%1").arg(++depth);
        m_connection.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        m_connection.exec(kind == Read ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    }
}

Transaction::~Transaction()
{
    // Quietly: the failure that brought us here is already on its way.
    rollback();
}

void Transaction::rollback()
{
    if (m_done || !m_connection.isOpen())
        return;
    m_done = true;
    const QByteArray sql = m_savepoint.isEmpty()
                               ? QByteArrayLiteral("ROLLBACK")
                               : ("ROLLBACK TO " + m_savepoint + "; RELEASE " + m_savepoint).toUtf8();
    sqlite3_exec(m_connection.handle(), sql.constData(), nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_connection.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    m_done = true;
}

} // namespace store
