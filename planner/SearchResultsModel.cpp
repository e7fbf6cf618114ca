/*
 * Shows the rows of a search query as a table, reading each cell from the query through a field
 * index found on reload. Callers wrap a change to the query in beginReload and endReload. Between
 * the two, and during destruction, the model reports no rows, so views never read the query
 * mid-change.
 */
#include "planner/SearchResultsModel.h"

namespace {
// Field names by column; the first column has none, so its index stays -1 and it never reads the
// query.
const char *const FieldNames[] = {nullptr, "object_id", "source_table", "source_column", "search_result"};
}

SearchResultsModel::SearchResultsModel(const store::Query &results, QObject *parent)
    : QAbstractTableModel(parent), m_results(results)
{
}

SearchResultsModel::~SearchResultsModel()
{
    // A reload still open is ended first, so that begin and end calls stay paired.
    if (m_reloading)
        endResetModel();
    beginResetModel();
    m_gone = true;
    endResetModel();
}

void SearchResultsModel::beginReload()
{
    if (m_reloading)
        return;
    m_reloading = true;
    beginResetModel();
}

void SearchResultsModel::endReload()
{
    // Example: a query without a search_result field leaves that column at -1, so its cells show
    // empty text.
    for (int c = 0; c < ColumnCount; ++c)
        m_fields[c] = FieldNames[c] && m_results.isOpen() ? m_results.fieldIndex(QString::fromLatin1(FieldNames[c])) : -1;
    // An endReload without a beginReload still makes one whole reset.
    if (!m_reloading)
        beginResetModel();
    m_reloading = false;
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_gone || m_reloading || !m_results.isOpen())
        return 0;
    return m_results.rowCount();
}

int SearchResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SearchResultsModel::text(int row, Column column) const
{
    if (m_gone || m_reloading || !m_results.isOpen() || row < 0 || row >= m_results.rowCount() || column < 0
        || column >= ColumnCount || m_fields[column] < 0)
        return QString();
    return m_results.value(row, m_fields[column]);
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.column() == Ref)
        return QVariant();
    return text(index.row(), Column(index.column()));
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ObjectId:
        return QStringLiteral("Reference");
    case SourceTable:
        return QStringLiteral("Source");
    case SourceColumn:
        return QStringLiteral("Field");
    case SearchResult:
        return QStringLiteral("Content");
    default:
        return QString();
    }
}
