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

// The path with its extension replaced by `extension` (".xlsx"), or with it
// added when the file name has none.
QString withExtension(const QString &path, const QString &extension);

// The whole HTML page.
QByteArray htmlPage(const Table &table, const QString &title);

void writeHtml(const QString &path, const Table &table);
void writeXlsx(const QString &path, const Table &table);

} // namespace SpreadsheetExport
