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
        QFile::remove(m_path);
    } else {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        m_path = m_dir.filePath(QStringLiteral("fixture.sqlite"));
    }
    QFile schema(schemaPath());
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the schema");
    exec(QString::fromUtf8(schema.readAll()));
}

store::Connection &Fixture::connection()
{
    if (!m_connection) {
        m_connection = std::make_unique<store::Connection>();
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
    QFile::remove(target);
    if (!QFile::copy(m_path, target))
        throw std::runtime_error("cannot copy the fixture beside the program");
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                 | QFileDevice::ReadOther);
}

QString Fixture::writeFromElsewhere(int busyTimeoutMs) const
{
    const char *const sql = "INSERT INTO emulation_plan (id, name) VALUES ('emulation-plan--ELSEWHERE', 'Elsewhere');"
                            "DELETE FROM emulation_plan WHERE id = 'emulation-plan--ELSEWHERE';";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open the file");
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    char *message = nullptr;
    QString error;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
        error = message ? QString::fromUtf8(message) : QStringLiteral("failed");
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

QString Fixture::scalar(const QString &sql)
{
    store::Query q(sql, &connection());
    q.open();
    return q.eof() ? QString() : q.value(0, 0);
}

int Fixture::count(const QString &table, const QString &where)
{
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
    static QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no folder for the settings of the test run");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane")).fileName();
}

} // namespace testsupport
