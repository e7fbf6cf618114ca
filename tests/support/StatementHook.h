#pragma once

#include <QByteArray>

#include <functional>

struct sqlite3;

namespace testsupport {

// Runs `action` each time a connection starts running a statement whose text
// begins with `sqlPrefix`, before the statement takes any lock, for as long
// as the object lives: another program that acts just then.
class StatementHook
{
public:
    StatementHook(sqlite3 *db, QByteArray sqlPrefix, std::function<void()> action);
    ~StatementHook();
    StatementHook(const StatementHook &) = delete;
    StatementHook &operator=(const StatementHook &) = delete;

    // How often the action ran.
    int runs() const { return m_runs; }

private:
    static int traced(unsigned type, void *self, void *statement, void *text);

    sqlite3 *m_db;
    QByteArray m_prefix;
    std::function<void()> m_action;
    int m_runs = 0;
};

} // namespace testsupport
