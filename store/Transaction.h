#pragma once

#include "store/Connection.h"

namespace store {

// Stores an operation of several statements whole or not at all:
// BEGIN IMMEDIATE on construction, COMMIT on commit(), ROLLBACK when it goes
// out of scope uncommitted. Inside another transaction it nests as a
// savepoint.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Undoes what the operation wrote so far, at once rather than at the end
    // of the scope (so that no lock is held meanwhile, say while a message
    // is shown).
    void rollback();

private:
    Connection &m_connection;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace store
