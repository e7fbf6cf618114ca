/*
 * Runs a second writer on its own SQLite connection in its own thread. run loops BEGIN IMMEDIATE,
 * the statements and COMMIT until the destructor sets m_stop, counting commits in an atomic that
 * waitForCommits polls. fail keeps the first error that is not a lock under m_errorLock, and error
 * reads it. The constructor blocks until the first commit, a recorded error or the timeout.
 */
#include "tests/support/BusyWriter.h"

#include <sqlite3.h>

namespace testsupport {

BusyWriter::BusyWriter(const QString &path, QByteArray statements, int busyTimeoutMs, std::chrono::microseconds pause)
    : m_statements(std::move(statements))
{
    m_thread = std::thread([this, path, busyTimeoutMs, pause] { run(path, busyTimeoutMs, pause); });
    // It is writing before the caller goes on.
    waitForCommits(1);
}

BusyWriter::~BusyWriter()
{
    m_stop = true;
    // The loop checks m_stop only between transactions, so the join can wait for one in progress,
    // up to the busy timeout.
    m_thread.join();
}

bool BusyWriter::waitForCommits(int count, int timeoutMs) const
{
    // Counted from the commits already made, so count is a number of further commits.
    const int target = m_commits.load() + count;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_commits.load() < target) {
        // Returns false as soon as an error is recorded rather than waiting out the timeout.
        if (std::chrono::steady_clock::now() > end || !error().isEmpty())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QString BusyWriter::error() const
{
    const std::lock_guard<std::mutex> guard(m_errorLock);
    return m_error;
}

void BusyWriter::fail(const QString &message)
{
    const std::lock_guard<std::mutex> guard(m_errorLock);
    // Later messages are dropped so that error() reports the first.
    if (m_error.isEmpty())
        m_error = message;
}

void BusyWriter::run(const QString &path, int busyTimeoutMs, std::chrono::microseconds pause)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        fail(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open the file"));
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // The low byte is the primary result code, so extended codes such as SQLITE_BUSY_SNAPSHOT also
    // count as a lock.
    const auto locked = [](int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; };
    while (!m_stop) {
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, m_statements.constData(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            ++m_commits;
        } else {
            if (!locked(rc))
                fail(QString::fromUtf8(sqlite3_errmsg(db)));
            // Ends any transaction left open so the next BEGIN IMMEDIATE can start.
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    sqlite3_close(db);
}

} // namespace testsupport
