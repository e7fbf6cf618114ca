#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace testsupport {

// Another program that writes to a database file again and again for as long
// as the object lives, on a connection of its own in a thread of its own:
// BEGIN IMMEDIATE, the statements, COMMIT, and at once (or after `pause`) the
// next. A transaction that a lock keeps out (its connection waits up to
// busyTimeoutMs, as a second Korvane would) is rolled back and tried again.
// The default statements store a tag row and remove it again, so every
// transaction writes and the file's content stays as it was.
class BusyWriter
{
public:
    explicit BusyWriter(const QString &path, QByteArray statements = DefaultStatements, int busyTimeoutMs = 5000,
                        std::chrono::microseconds pause = std::chrono::microseconds(0));
    ~BusyWriter();
    BusyWriter(const BusyWriter &) = delete;
    BusyWriter &operator=(const BusyWriter &) = delete;

    // Transactions committed so far.
    int commits() const { return m_commits.load(); }
    // Waits until `count` more transactions have been committed, at most
    // timeoutMs; false when they were not.
    bool waitForCommits(int count, int timeoutMs = 10000) const;
    // The first failure that was not a lock (a statement SQLite refused), or
    // the failure to open; empty while there was none.
    QString error() const;

    static constexpr const char *DefaultStatements =
        "INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id)"
        " VALUES ('testing-guideline--ELSEWHERE', 'elsewhere', '#808080', 'db-key--ELSEWHERE');"
        "DELETE FROM testing_guideline_tags WHERE id IS 'db-key--ELSEWHERE';";

private:
    void run(const QString &path, int busyTimeoutMs, std::chrono::microseconds pause);
    void fail(const QString &message);

    const QByteArray m_statements;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_commits{0};
    mutable std::mutex m_errorLock;
    QString m_error;
    std::thread m_thread;
};

} // namespace testsupport
