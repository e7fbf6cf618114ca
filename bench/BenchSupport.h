#pragma once

#include "store/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The real knowledge base of the build (korvane_kb.sqlite).
QString knowledgeBasePath();

// A private copy of the real knowledge base in a temporary folder, so a
// case may write to it. Empty path when the knowledge base is missing.
class KnowledgeBaseCopy
{
public:
    KnowledgeBaseCopy();
    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The database the main window opens: korvane_db.sqlite beside the program.
QString programDatabasePath();

// The knowledge base as the database beside the bench program, with plan
// PlanID of `tests` tests, each with `links` technique links to real
// techniques and `tags` tags; the first test gets firstTestID when given.
bool installPlanBesideProgram(const QString &PlanID, int tests, int links, int tags,
                              const QString &firstTestID = QString());

// Skips the case with a message when the knowledge base is missing.
bool requireKnowledgeBase(benchmark::State &state);

// Bare sqlite3: prepare once, then step through every row reading each
// column as text, as the store does. Returns the number of rows.
class BareStatement
{
public:
    BareStatement(sqlite3 *db, const char *sql);
    ~BareStatement();
    BareStatement(const BareStatement &) = delete;
    BareStatement &operator=(const BareStatement &) = delete;

    void bind(int position, const std::string &value);
    // Index of a result column by name; -1 when there is none.
    int column(const char *name) const;
    // Every row, every column read as text; returns the number of rows.
    int readAll();
    // As readAll, keeping the texts of the wanted columns of each row.
    std::vector<std::vector<std::string>> rows(const std::vector<int> &wanted);
    // As readAll, keeping the texts of one column.
    std::vector<std::string> values(int wanted);
    void run();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// A plain sqlite3 handle on a file, closed on destruction.
class BareDatabase
{
public:
    explicit BareDatabase(const QString &path);
    ~BareDatabase();
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// The statements of a reload of the tests grid, on bare sqlite3, without a
// transaction of their own: the plan's tests, then the technique numbers and
// the tags of each of them. Returns the number of rows read.
class BareGridRows
{
public:
    BareGridRows(sqlite3 *db, const QString &planId);
    int run();

private:
    std::string m_planId;
    BareStatement m_tests, m_links, m_tags;
    std::vector<std::string> m_testIds;
};

// A hex-encoded payload pasted as one line: `length` letters and digits,
// with nowhere to break the line.
QString unbrokenPayload(qsizetype length);

// A few stored test fields that a case switches between long values and the
// values they had, through a connection of its own to the file.
class LongTestValues
{
public:
    struct Field
    {
        QString testId;
        const char *column; // of testing_guideline
        QString longValue;
    };

    LongTestValues(const QString &path, std::vector<Field> fields);
    void set(bool longValues);

    // Runs the state's iterations of `pass` with the long values, then times
    // it with the long values and with the values they had, alternately,
    // four rounds of `runs` passes each; sets the counters long_ms, own_ms
    // and ratio, and prints them after `what`.
    void compare(benchmark::State &state, const char *what, const std::function<int()> &pass, int runs);

private:
    store::Connection m_db;
    std::vector<Field> m_fields;
    std::vector<QString> m_shortValues;
};

} // namespace bench
