#pragma once

#include "store/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct sqlite3;

namespace testsupport {

// Path of the schema of the database file.
QString schemaPath();
// The knowledge base built from the shared data (korvane_kb.sqlite).
QString realKnowledgeBasePath();
// The file the program opens: korvane_db.sqlite beside the executable.
QString programDatabasePath();

// A small database made from the schema plus the rows a case writes.
class Fixture
{
public:
    enum class Place { Temporary, BesideProgram };

    // A new database file holding the schema: in a temporary folder, or as
    // korvane_db.sqlite beside the program (replacing it), where the main
    // window opens it.
    explicit Fixture(Place place = Place::Temporary);
    // Runs SQL (several statements) on the fixture file.
    void exec(const QString &sql);
    QString path() const { return m_path; }

    // A connection of its own to the file, opened on first use.
    store::Connection &connection();

    // Copies the file to korvane_db.sqlite beside the program (replacing it).
    void installBesideProgram() const;
    // Closes the fixture's own connection (it reopens on next use).
    void closeConnection() { m_connection.reset(); }

    // Writes as another process would, on a connection of its own that waits
    // at most busyTimeoutMs for a lock: stores a plan row, then removes it
    // again, each committed by itself, so the file ends as it was. Returns
    // SQLite's error text ("database is locked" while another connection
    // holds the write lock), empty when both were written.
    QString writeFromElsewhere(int busyTimeoutMs = 150) const;
    // Reads the plan rows as another process would, the same way; empty when
    // they could be read.
    QString readFromElsewhere(int busyTimeoutMs = 150) const;

    // One value of a query, or empty text (for checks).
    QString scalar(const QString &sql);
    int count(const QString &table, const QString &where = QString());

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<store::Connection> m_connection;
};

// Another process's connection to a database file, which may hold a
// transaction open meanwhile ("BEGIN IMMEDIATE" for the write lock, "BEGIN"
// and a SELECT for a read); closing it ends whatever it left open.
class OtherConnection
{
public:
    explicit OtherConnection(const QString &path, int busyTimeoutMs = 150);
    ~OtherConnection();
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;

    // Runs SQL; SQLite's error text, empty when it ran.
    QString exec(const char *sql);

private:
    sqlite3 *m_db = nullptr;
    QString m_openError;
};

// Removes korvane_db.sqlite beside the program.
void removeProgramDatabase();

// Points the per-user settings at a folder of this test program's own, made
// on the first call and kept for the run, so that suites running side by
// side never share their settings (nor touch the user's). Returns the path of
// the settings file.
QString useOwnSettingsFolder();

} // namespace testsupport
