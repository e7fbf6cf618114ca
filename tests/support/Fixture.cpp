/*
 * Builds SQLite databases for tests from the schema file and gives checks a way into them. A
 * Fixture picks its file and runs the schema through its own store::Connection, opened on first
 * use, and answers scalar and count checks through store::Query. OtherConnection opens the same
 * file through the raw SQLite API with a busy timeout, acting as a second process while the
 * fixture's connection may hold locks.
 */
#include "tests/support/Fixture.h"

#include "store/Query.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>

namespace testsupport {

QString schemaPath()
{
    return QStringLiteral(KORVANE_SCHEMA_SQL);
}

QString realKnowledgeBasePath()
{
    return QStringLiteral(KORVANE_KB_FILE);
}

QString programDatabasePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvane_db.sqlite");
}

Fixture::Fixture(Place place)
{
    if (place == Place::BesideProgram) {
        m_path = programDatabasePath();
        // An earlier file is removed first, so the schema runs on a fresh file and not over old
        // tables and rows.
        QFile::remove(m_path);
    } else {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        m_path = m_dir.filePath(QStringLiteral("fixture.sqlite"));
    }
    QFile schema(schemaPath());
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the schema");
    // Running the schema opens the connection, so the file exists once construction ends.
    exec(QString::fromUtf8(schema.readAll()));
}

store::Connection &Fixture::connection()
{
    if (!m_connection) {
        m_connection = std::make_unique<store::Connection>();
        // closeConnection resets the pointer, so the next call after it reopens the file here.
        m_connection->open(m_path);
    }
    return *m_connection;
}

void Fixture::exec(const QString &sql)
{
    connection().exec(sql);
}

void Fixture::installBesideProgram() const
{
    const QString target = programDatabasePath();
    // QFile::copy will not overwrite an existing target, hence the removal first.
    QFile::remove(target);
    if (!QFile::copy(m_path, target))
        throw std::runtime_error("cannot copy the fixture beside the program");
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                 | QFileDevice::ReadOther);
}

QString Fixture::writeFromElsewhere(int busyTimeoutMs) const
{
    // In autocommit mode each statement commits by itself; the row is deleted again, so on success
    // the table ends unchanged.
    return OtherConnection(m_path, busyTimeoutMs)
        .exec("INSERT INTO emulation_plan (id, name) VALUES ('emulation-plan--ELSEWHERE', 'Elsewhere');"
              "DELETE FROM emulation_plan WHERE id = 'emulation-plan--ELSEWHERE';");
}

QString Fixture::readFromElsewhere(int busyTimeoutMs) const
{
    return OtherConnection(m_path, busyTimeoutMs).exec("SELECT COUNT(*) FROM emulation_plan;");
}

OtherConnection::OtherConnection(const QString &path, int busyTimeoutMs)
{
    // Without SQLITE_OPEN_CREATE, a missing file fails here and is not made empty.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed sqlite3_open_v2 may still hand back a handle, which carries the message and
        // must be closed.
        m_openError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open the file");
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

OtherConnection::~OtherConnection()
{
    sqlite3_close_v2(m_db);
}

QString OtherConnection::exec(const char *sql)
{
    if (!m_db)
        return m_openError;
    char *message = nullptr;
    QString error;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK)
        error = message ? QString::fromUtf8(message) : QStringLiteral("failed");
    sqlite3_free(message);
    return error;
}

QString Fixture::scalar(const QString &sql)
{
    store::Query q(sql, &connection());
    q.open();
    // A query with no rows gives a null string, which count turns into 0.
    return q.eof() ? QString() : q.value(0, 0);
}

int Fixture::count(const QString &table, const QString &where)
{
    // Table and condition go into the SQL as written: count("emulation_plan", "name = 'x'") runs
    // SELECT COUNT(*) FROM emulation_plan WHERE name = 'x'.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table
                  + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

void removeProgramDatabase()
{
    QFile::remove(programDatabasePath());
}

QString useOwnSettingsFolder()
{
    // The static folder is made on the first call and kept until the program exits, so later calls
    // reuse the same path.
    static QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no folder for the settings of the test run");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane")).fileName();
}

} // namespace testsupport
