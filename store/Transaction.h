#pragma once

#include "store/Connection.h"

namespace store {

// One unit of work on the connection, ended by commit() or rolled back when
// it goes out of scope uncommitted. Inside another transaction it nests as a
// savepoint.
//
// A Write stores an operation of several statements whole or not at all: it
// begins with BEGIN IMMEDIATE, so that it holds the write lock from its
// first statement on. A Read sees one state of the store across several
// reads (a check that a row is there, then the reads of that row): it
// begins with a deferred BEGIN and never takes the write lock, so another
// program's write in progress does not stop it. A Write is never nested in
// a Read.
//
// A failing statement ends the transaction at once (see Connection), before
// its message is shown; the guard's own rollback then finds nothing to undo.
//
// Two mistakes are refused where they are made, with a std::logic_error for
// the developer: a Write begun inside a Read (it would run as a savepoint of
// the read and fail at once beside another writer, where a write of its own
// waits for the lock), and commit() of a transaction already ended.
class Transaction
{
public:
    enum Kind { Write, Read };

    explicit Transaction(Connection &connection, Kind kind = Write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Undoes what the operation wrote so far, at once rather than at the end
    // of the scope (so that no lock is held meanwhile, say while a message
    // is shown).
    void rollback();

private:
    void end();

    Connection &m_connection;
    Kind m_kind;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace store
