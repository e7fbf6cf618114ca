#include "store/Query.h"

#include <sqlite3.h>

namespace store {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The distinct ":NAME" parameters of a text, in order of first appearance,
// outside string literals, quoted names and comments.
QStringList parseParams(const QString &sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        i += 2; // doubled quote inside the literal
                        continue;
                    }
                    break;
                }
                ++i;
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(sql[i] == QLatin1Char('*') && sql[i + 1] == QLatin1Char('/')))
                ++i;
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool known = false;
            for (const QString &existing : names)
                known = known || existing.compare(name, Qt::CaseInsensitive) == 0;
            if (!known)
                names.append(name);
            i = j - 1;
        }
    }
    return names;
}

} // namespace

Query::Query(QString sql, Connection *connection)
    : m_sql(std::move(sql)), m_utf8(m_sql.toUtf8()), m_connection(connection), m_params(parseParams(m_sql))
{
    m_values.resize(m_params.size());
}

void Query::bind(int position, const QString &value)
{
    if (position < 0 || position >= m_values.size())
        throw DatabaseError(QStringLiteral("No parameter %1 in a statement of %2: %3")
                                .arg(position)
                                .arg(m_values.size())
                                .arg(m_sql),
                            SQLITE_RANGE);
    m_values[position] = value;
}

void Query::bind(const QString &name, const QString &value)
{
    const int index = paramIndex(name);
    if (index < 0)
        throw DatabaseError(QStringLiteral("No parameter :%1 in: %2").arg(name, m_sql), SQLITE_RANGE);
    m_values[index] = value;
}

int Query::paramIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_params.size(); ++i)
        if (m_params[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Query::Statement Query::statementFor(sqlite3_stmt *stmt) const
{
    Statement statement{stmt, {}};
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int p = 1; p <= count; ++p) {
        const char *rawName = sqlite3_bind_parameter_name(stmt, p);
        const int index = rawName && rawName[0] == ':' ? paramIndex(QString::fromUtf8(rawName + 1)) : -1;
        if (index < 0)
            throw DatabaseError(QStringLiteral("Parameter %1 of a statement is not one of its named parameters: %2")
                                    .arg(QString::fromUtf8(rawName ? rawName : "?"), m_sql),
                                SQLITE_RANGE);
        statement.values.push_back(index);
    }
    return statement;
}

void Query::clearBindings()
{
    for (QString &v : m_values)
        v.clear();
}

void Query::close()
{
    m_open = false;
    // A statement read again and again keeps its buffers: growing them anew
    // at every read costs more than the read when a value is long (fresh
    // memory is faulted in page by page). Only a very large result gives its
    // memory back.
    constexpr qsizetype KeptBuffer = 16 << 20;
    if (m_cells.capacity() > KeptBuffer) {
        m_cells.clear();
        m_cellEnds = {};
    } else {
        m_cells.truncate(0);
        m_cellEnds.clear();
    }
    m_rowCount = 0;
    m_current = 0;
}

void Query::open()
{
    close();
    run(true);
    m_open = true;
    m_current = 0;
}

void Query::execSQL()
{
    close();
    run(false);
}

void Query::run(bool collectRows)
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Query has no connection"), SQLITE_MISUSE);
    Connection &connection = *m_connection;

    // The result's columns are named afresh unless the statements are the
    // very ones that named them.
    if (collectRows && m_preparedFor != connection.generation()) {
        m_columns.clear();
        m_fieldIndexes.clear();
    }
    m_columnsSeen = false;

    // UTF-8 copies of the values, made once for every statement of the text.
    // SQLite reads them where they are, without a copy of its own: they live
    // here until every statement has run and let go of its bindings.
    std::vector<QByteArray> values;
    values.reserve(size_t(m_values.size()));
    for (const QString &v : std::as_const(m_values))
        values.push_back(v.toUtf8());

    if (m_preparedFor == connection.generation()) {
        for (const Statement &statement : m_statements)
            step(connection, statement, values, collectRows);
        return;
    }

    // First run on this connection: prepare each statement as its turn comes
    // (a later one may need what an earlier one creates), keeping them for the
    // runs after.
    m_statements.clear();
    int offset = 0;
    while (offset < m_utf8.size()) {
        int tail = 0;
        sqlite3_stmt *stmt = connection.prepared(m_utf8, offset, &tail);
        offset = tail;
        if (!stmt)
            continue; // blanks or a comment between two statements
        m_statements.push_back(statementFor(stmt));
        step(connection, m_statements.back(), values, collectRows);
    }
    m_preparedFor = connection.generation();
}

void Query::step(Connection &connection, const Statement &statement, const std::vector<QByteArray> &values,
                 bool collectRows)
{
    sqlite3_stmt *stmt = statement.stmt;
    for (size_t p = 0; p < statement.values.size(); ++p) {
        const QByteArray &v = values[size_t(statement.values[p])];
        sqlite3_bind_text(stmt, int(p) + 1, v.constData() ? v.constData() : "", int(v.size()), SQLITE_STATIC);
    }

    const int columns = sqlite3_column_count(stmt);
    // The rows of the first statement that returns columns are the result.
    const bool keepRows = collectRows && !m_columnsSeen && columns > 0;
    if (keepRows) {
        m_columnsSeen = true;
        if (m_columns.size() != columns) {
            m_columns.clear();
            m_fieldIndexes.clear();
            for (int c = 0; c < columns; ++c)
                m_columns.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
        }
    }

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!keepRows)
            continue;
        for (int c = 0; c < columns; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            if (text)
                m_cells.append(text, sqlite3_column_bytes(stmt, c));
            m_cellEnds.push_back(m_cells.size());
        }
        ++m_rowCount;
    }
    if (rc != SQLITE_DONE) {
        // Read the message before reset() can replace it.
        const QString message = QString::fromUtf8(sqlite3_errmsg(connection.handle()));
        const int code = sqlite3_extended_errcode(connection.handle());
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_cells.clear();
        m_cellEnds.clear();
        m_rowCount = 0;
        connection.fail(message, code);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

QString Query::value(int row, int column) const
{
    const size_t cell = size_t(row) * size_t(m_columns.size()) + size_t(column);
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return QString();
    const qsizetype begin = cell == 0 ? 0 : m_cellEnds[cell - 1];
    return QString::fromUtf8(m_cells.constData() + begin, m_cellEnds[cell] - begin);
}

int Query::fieldIndex(const QString &name) const
{
    const auto known = m_fieldIndexes.constFind(name);
    if (known != m_fieldIndexes.constEnd())
        return *known;
    int index = -1;
    for (qsizetype c = 0; c < m_columns.size() && index < 0; ++c)
        if (m_columns[c].compare(name, Qt::CaseInsensitive) == 0)
            index = int(c);
    if (!m_columns.isEmpty())
        m_fieldIndexes.insert(name, index);
    return index;
}

QString Query::field(const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0 || eof())
        return QString();
    return value(m_current, column);
}

bool hasRow(Query &query, const QString &id)
{
    const ClosingQuery closing(query);
    query.bind(QStringLiteral("ID"), id);
    query.open();
    return query.rowCount() > 0;
}

} // namespace store
