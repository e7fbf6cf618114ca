/*
 * Lists the grid's columns as a fixed table of caption, stored field name and starting width,
 * indexed by column number, and serves rows held by value to Qt views. setRows swaps in a whole
 * new set of rows inside one model reset, and clear is setRows with none. data hands out each
 * row's text per column, and colours only for the Name column of a row that has a name style.
 */
#include "planner/SpreadsheetModel.h"

namespace {

struct ColumnInfo
{
    const char *caption;
    const char *field;
    int width;
};

// Looked up by column number, so the entries must stay in the order of SpreadsheetModel's columns;
// an empty field means the column reads no single stored field.
constexpr ColumnInfo Columns[SpreadsheetModel::ColumnCount] = {
    {"", "id", 0},
    {"Name", "name", 260},
    {"Framework", "framework", 112},
    {"Description", "description", 318},
    {"Implementation", "implementation", 316},
    {"Techniques", "", 177},
    {"Tags", "", 0},
    {"Testing Results", "result", 116},
    {"Detected IOCs", "detected_ioc", 107},
    {"Lessons Learned", "lessons_learned", 115},
    {"Test Revoked", "revoked", 97},
    {"Test Completed", "test_completed", 103},
    {"Order No.", "order_no", 79},
    {"Marked Color", "marked_color", 0},
};

// Every lookup goes through this, so an out-of-range column gives an empty string or a width of 0
// instead of reading past the array.
bool validColumn(int column)
{
    return column >= 0 && column < SpreadsheetModel::ColumnCount;
}

} // namespace

QString SpreadsheetModel::caption(int column)
{
    return validColumn(column) ? QString::fromUtf8(Columns[column].caption) : QString();
}

QString SpreadsheetModel::storedField(int column)
{
    return validColumn(column) ? QString::fromUtf8(Columns[column].field) : QString();
}

int SpreadsheetModel::startWidth(int column)
{
    return validColumn(column) ? Columns[column].width : 0;
}

// The reset makes views drop every index and read the rows again.
void SpreadsheetModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void SpreadsheetModel::clear()
{
    setRows({});
}

int SpreadsheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SpreadsheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SpreadsheetModel::data(const QModelIndex &index, int role) const
{
    // Each row's texts must hold one entry per column, since the column is used as the index
    // without a further check.
    if (!index.isValid() || index.row() >= rowCount() || !validColumn(index.column()))
        return {};
    const Row &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.texts[size_t(index.column())];
    case Qt::BackgroundRole:
        // Cells in other columns, and rows with no name style, get the view's default colours.
        if (index.column() == Name && r.nameStyle)
            return r.nameStyle->background;
        return {};
    case Qt::ForegroundRole:
        if (index.column() == Name && r.nameStyle)
            return r.nameStyle->text;
        return {};
    default:
        return {};
    }
}

QVariant SpreadsheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && validColumn(section))
        return caption(section);
    return {};
}

Qt::ItemFlags SpreadsheetModel::flags(const QModelIndex &index) const
{
    // No edit flag: cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
