#pragma once

#include "store/Connection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace store {

// A named statement component: fixed SQL text with named parameters
// (":NAME", matched without regard to case). Every parameter is bound as
// text; every column is read as text, NULL as empty text.
class Query
{
public:
    explicit Query(QString sql, Connection *connection = nullptr);

    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }

    const QString &sql() const { return m_sql; }

    // The distinct parameter names in the order of their first appearance.
    const QStringList &params() const { return m_params; }
    // A position or name the statement does not have is refused with a
    // DatabaseError: a misspelt parameter would otherwise bind nothing and
    // read or change other rows than meant.
    void bind(int position, const QString &value);
    void bind(const QString &name, const QString &value);
    void clearBindings();

    // Runs a SELECT and reads every row.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Runs every statement of the text, in turn, with the same values.
    void execSQL();

    int rowCount() const { return m_rowCount; }
    void first() { m_current = 0; }
    void next() { if (m_current < rowCount()) ++m_current; }
    bool eof() const { return m_current >= rowCount(); }
    int recNo() const { return m_current; }
    void moveTo(int row) { m_current = row; }

    // The named column of the current row; empty text past the end.
    QString field(const QString &name) const;
    int fieldIndex(const QString &name) const;
    const QStringList &fieldNames() const { return m_columns; }
    QString value(int row, int column) const;

private:
    // A prepared statement of the text and, for each of its parameters in
    // SQLite's order, the index of the value bound to it.
    struct Statement
    {
        sqlite3_stmt *stmt = nullptr;
        std::vector<int> values;
    };

    int paramIndex(const QString &name) const;
    Statement statementFor(sqlite3_stmt *stmt) const;
    void run(bool collectRows);
    void step(Connection &connection, const Statement &statement, const std::vector<QByteArray> &values,
              bool collectRows);

    QString m_sql;
    QByteArray m_utf8;
    Connection *m_connection = nullptr;
    QStringList m_params;
    QStringList m_values;

    bool m_open = false;
    QStringList m_columns;
    // Column indexes by the names callers asked for, as they wrote them.
    mutable QHash<QString, int> m_fieldIndexes;
    bool m_columnsSeen = false;
    // Every cell of the result as UTF-8, one after the other; a cell's text
    // is decoded only when it is read.
    QByteArray m_cells;
    std::vector<qsizetype> m_cellEnds;
    int m_rowCount = 0;
    int m_current = 0;

    // The prepared statements of the text, kept while the connection stays
    // the one they were made on.
    std::vector<Statement> m_statements;
    quint64 m_preparedFor = 0;
};

// Closes a query however the block that read it ends, so that its next use
// reads the store afresh.
class ClosingQuery
{
public:
    explicit ClosingQuery(Query &query) : m_query(query) {}
    ~ClosingQuery() { m_query.close(); }
    ClosingQuery(const ClosingQuery &) = delete;
    ClosingQuery &operator=(const ClosingQuery &) = delete;

private:
    Query &m_query;
};

// Whether `query` reads a row for the record `id`, bound to its parameter
// ID; the query is closed again. Another window or process may have deleted
// a row that this one still shows.
bool hasRow(Query &query, const QString &id);

} // namespace store
