#include "bench/BenchSupport.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace bench {

QString knowledgeBasePath()
{
    return QStringLiteral(KORVANE_KB_FILE);
}

KnowledgeBaseCopy::KnowledgeBaseCopy()
{
    if (!m_dir.isValid() || !QFileInfo::exists(knowledgeBasePath()))
        return;
    const QString path = m_dir.filePath(QStringLiteral("korvane_db.sqlite"));
    if (QFile::copy(knowledgeBasePath(), path)) {
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_path = path;
    }
}

bool requireKnowledgeBase(benchmark::State &state)
{
    if (QFileInfo::exists(knowledgeBasePath()))
        return true;
    state.SkipWithError("the knowledge base (korvane_kb.sqlite) has not been built");
    return false;
}

BareStatement::BareStatement(sqlite3 *db, const char *sql)
{
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

BareStatement::~BareStatement()
{
    sqlite3_finalize(m_stmt);
}

void BareStatement::bind(int position, const std::string &value)
{
    sqlite3_bind_text(m_stmt, position, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
}

int BareStatement::readAll()
{
    int rows = 0;
    const int columns = sqlite3_column_count(m_stmt);
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
        ++rows;
    }
    sqlite3_reset(m_stmt);
    return rows;
}

void BareStatement::run()
{
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
    }
    sqlite3_reset(m_stmt);
}

BareDatabase::BareDatabase(const QString &path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
}

BareDatabase::~BareDatabase()
{
    sqlite3_close_v2(m_db);
}

} // namespace bench
