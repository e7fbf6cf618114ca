/*
 * Hooks SQLite's statement trace on one connection for the object's lifetime. Each time a
 * statement starts and its SQL text begins with the prefix, the hook counts the run and calls the
 * action.
 */
#include "tests/support/StatementHook.h"

#include <sqlite3.h>

#include <cstring>

namespace testsupport {

StatementHook::StatementHook(sqlite3 *db, QByteArray sqlPrefix, std::function<void()> action)
    : m_db(db), m_prefix(std::move(sqlPrefix)), m_action(std::move(action))
{
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementHook::traced, this);
}

StatementHook::~StatementHook()
{
    // A zero mask with a null callback removes the trace, so SQLite never calls back into a
    // destroyed hook.
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int StatementHook::traced(unsigned type, void *self, void *statement, void *)
{
    auto *hook = static_cast<StatementHook *>(self);
    // Only SQLITE_TRACE_STMT events carry a prepared statement here; any other event yields no
    // text and is skipped.
    const char *sql = type == SQLITE_TRACE_STMT ? sqlite3_sql(static_cast<sqlite3_stmt *>(statement)) : nullptr;
    if (sql && std::strncmp(sql, hook->m_prefix.constData(), size_t(hook->m_prefix.size())) == 0) {
        ++hook->m_runs;
        hook->m_action();
    }
    return 0;
}

} // namespace testsupport
