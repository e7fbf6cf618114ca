#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Writing the tests grid as it is shown: its shown columns in their order,
// every row, the cells' texts and colours. Every writer fills a temporary
// file beside the target and renames it over the target only when it is
// complete, so a failure leaves an existing file as it was. Failures are
// thrown as std::runtime_error with a message for the user.
namespace SpreadsheetExport {

struct Cell
{
    QString text;
    // The cell's own colours; none for the plain cell style.
    std::optional<QColor> background;
    std::optional<QColor> foreground;
};

struct Table
{
    QString fontFamily;
    int fontPoints = 8;
    QColor headerBackground;
    QColor headerText;
    QColor cellBackground;
    QColor cellText;
    QColor lineColor;

    QStringList captions;
    QList<int> widths; // pixels, one per caption
    std::vector<std::vector<Cell>> rows;
};

// A workbook cell holds at most this many characters (UTF-16 code units, as
// the spreadsheet counts them); a longer text is cut there.
constexpr qsizetype WorkbookCellLimit = 32767;

// A cell of the table whose text the workbook holds cut at the limit.
struct CutCell
{
    size_t row;       // in Table::rows
    qsizetype column; // in Table::captions
};

// The path with its extension replaced by `extension` (".xlsx"), or with it
// added when the file name has none.
QString withExtension(const QString &path, const QString &extension);

// The whole HTML page.
QByteArray htmlPage(const Table &table, const QString &title);

void writeHtml(const QString &path, const Table &table);
// Writes the workbook; returns the cells whose text it holds cut, in row
// order and, within a row, in column order.
std::vector<CutCell> writeXlsx(const QString &path, const Table &table);

} // namespace SpreadsheetExport
