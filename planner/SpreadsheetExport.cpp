#include "planner/SpreadsheetExport.h"

#include "platform/Files.h"
#include "widgets/CellTextLayout.h"
#include "widgets/GridCellDelegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QtMath>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace SpreadsheetExport {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Characters that neither XML nor the workbook can hold (control characters
// other than TAB and the line breaks) become U+FFFD.
QString printable(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QStringList lines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString cssColor(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}

lxw_color_t workbookColor(const QColor &color)
{
    // The library reads 0 as "no colour"; black has a value of its own.
    const lxw_color_t rgb = color.rgb() & 0xFFFFFFu;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;
}

// The cell text as the workbook holds it: line feeds only, within the
// limit. The limit counts UTF-16 code units, as the spreadsheet does; the
// library counts characters and refuses a longer text rather than cutting
// it, so a text within the limit passes both. The line breaks are joined
// before the cut, so a CR LF is one character and is never split; neither
// are the two halves of a surrogate pair. `cut` tells whether anything was
// left out.
QString workbookText(const QString &text, bool *cut = nullptr)
{
    QString t = printable(lines(text).join(QLatin1Char('\n')));
    const bool tooLong = t.size() > WorkbookCellLimit;
    if (tooLong) {
        qsizetype end = WorkbookCellLimit;
        if (t.at(end - 1).isHighSurrogate())
            --end;
        t.truncate(end);
    }
    if (cut)
        *cut = tooLong;
    return t;
}

// The heights the rows of the workbook need to show every line of their
// cells, laid out as the spreadsheet lays them out: wrapped at blanks and
// other break opportunities within the column, and a word wider than its
// column broken wherever it must. The workbook's column widths are pixels
// at 96 per inch; so are the measures here, whatever the screen.
class RowHeights
{
public:
    explicit RowHeights(const Table &table)
        : m_device(1, 1, QImage::Format_RGB32), m_widths(table.widths)
    {
        m_device.setDotsPerMeterX(qRound(PixelsPerInch / 0.0254));
        m_device.setDotsPerMeterY(qRound(PixelsPerInch / 0.0254));
        QFont font(table.fontFamily);
        font.setPointSize(table.fontPoints);
        m_heights = std::make_unique<CellTextHeights>(font, &m_device);
        m_tallestText = MaxRowPoints * PixelsPerInch / 72 + 2 * QFontMetrics(font, &m_device).lineSpacing();
    }

    // The height in points of a row holding these workbook texts; at least
    // the sheet's default row height and at most the tallest row a workbook
    // holds.
    double points(const std::vector<QString> &texts)
    {
        int pixels = 0;
        for (size_t c = 0; c < texts.size(); ++c) {
            // As in the grid, a cell is its column less the line between
            // two columns.
            const int column = c < size_t(m_widths.size()) ? m_widths[qsizetype(c)] : 0;
            pixels = std::max(pixels, cellHeight(column > GridLine ? column - GridLine : 0, texts[c]));
        }
        // The line between two rows, as in the grid.
        const double needed = (pixels + GridLine) * 72.0 / PixelsPerInch;
        return std::clamp(needed, double(LXW_DEF_ROW_HEIGHT), MaxRowPoints);
    }

private:
    static constexpr int PixelsPerInch = 96;
    static constexpr double MaxRowPoints = 409;
    static constexpr int GridLine = 1;

    // The height of the text in a cell `width` pixels wide as the grid lays
    // out its cells, the cell's margins included. Lines further below than
    // the tallest row are not laid out: the two lines past it tell that the
    // row needs all of it.
    int cellHeight(int width, const QString &text)
    {
        const qreal lines = m_heights->height(text, GridCellDelegate::textWidth(width), m_tallestText);
        return qCeil(lines) + 2 * GridCellDelegate::VerticalMargin;
    }

    // The device before what measures on it.
    QImage m_device;
    QList<int> m_widths;
    std::unique_ptr<CellTextHeights> m_heights;
    qreal m_tallestText = 0;
};

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        fail(QStringLiteral("The workbook could not be written: %1").arg(QString::fromUtf8(lxw_strerror(error))));
}

} // namespace

QString withExtension(const QString &path, const QString &extension)
{
    qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    nameStart = std::max(nameStart, path.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart)
        return path.left(dot) + extension;
    return path + extension;
}

QByteArray htmlPage(const Table &table, const QString &title)
{
    QString html;
    html.reserve(4096 + int(table.rows.size()) * 512);
    html += QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                           "<meta charset=\"utf-8\" />\n<title>");
    html += escaped(printable(title));
    html += QStringLiteral("</title>\n<style>\n");
    html += QStringLiteral("table { border-collapse: collapse; table-layout: fixed; font-family: \"%1\", sans-serif;"
                           " font-size: %2pt; }\n")
                .arg(escaped(table.fontFamily))
                .arg(table.fontPoints);
    html += QStringLiteral("th, td { border: 1px solid %1; padding: 2px 3px; text-align: left; vertical-align: top;"
                           " white-space: pre-wrap; overflow-wrap: break-word; overflow-wrap: anywhere; }\n")
                .arg(cssColor(table.lineColor));
    html += QStringLiteral("th { background-color: %1; color: %2; font-weight: bold; }\n")
                .arg(cssColor(table.headerBackground), cssColor(table.headerText));
    html += QStringLiteral("td { background-color: %1; color: %2; }\n")
                .arg(cssColor(table.cellBackground), cssColor(table.cellText));
    html += QStringLiteral("</style>\n</head>\n<body>\n<table>\n<colgroup>");
    for (qsizetype c = 0; c < table.captions.size(); ++c)
        html += QStringLiteral("<col style=\"width: %1px\" />").arg(c < table.widths.size() ? table.widths[c] : 64);
    html += QStringLiteral("</colgroup>\n<thead>\n<tr>");
    for (const QString &caption : table.captions)
        html += QStringLiteral("<th>") + escaped(printable(caption)) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (const auto &row : table.rows) {
        html += QStringLiteral("<tr>");
        for (const Cell &cell : row) {
            QStringList style;
            if (cell.background)
                style << QStringLiteral("background-color: ") + cssColor(*cell.background);
            if (cell.foreground)
                style << QStringLiteral("color: ") + cssColor(*cell.foreground);
            html += style.isEmpty() ? QStringLiteral("<td>")
                                    : QStringLiteral("<td style=\"") + style.join(QStringLiteral("; ")) + QStringLiteral("\">");
            QStringList parts;
            for (const QString &line : lines(printable(cell.text)))
                parts << escaped(line);
            html += parts.join(QStringLiteral("<br />"));
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return html.toUtf8();
}

void writeHtml(const QString &path, const Table &table)
{
    platform::Files::writeWhole(path, htmlPage(table, QFileInfo(path).completeBaseName()));
}

std::vector<CutCell> writeXlsx(const QString &path, const Table &table)
{
    std::vector<CutCell> cut;
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("The workbook could not be written: no temporary folder (%1).").arg(work.errorString()));
    const QByteArray workPath = QDir::toNativeSeparators(work.path()).toUtf8();
    const QByteArray workbookPath = QDir::toNativeSeparators(work.filePath(QStringLiteral("grid.xlsx"))).toUtf8();

    lxw_workbook_options options;
    std::memset(&options, 0, sizeof options);
    options.tmpdir = const_cast<char *>(workPath.constData());
    lxw_workbook *workbook = workbook_new_opt(workbookPath.constData(), &options);
    if (!workbook)
        fail(QStringLiteral("The workbook could not be written."));

    try {
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        if (!sheet)
            fail(QStringLiteral("The workbook could not be written."));
        const QByteArray fontName = table.fontFamily.toUtf8();
        const auto baseFormat = [&](const QColor &background, const QColor &text) {
            lxw_format *format = workbook_add_format(workbook);
            format_set_font_name(format, fontName.constData());
            format_set_font_size(format, table.fontPoints);
            format_set_font_color(format, workbookColor(text));
            format_set_bg_color(format, workbookColor(background));
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_border(format, LXW_BORDER_THIN);
            format_set_border_color(format, workbookColor(table.lineColor));
            format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
            format_set_text_wrap(format);
            return format;
        };
        lxw_format *header = baseFormat(table.headerBackground, table.headerText);
        format_set_bold(header);
        lxw_format *plain = baseFormat(table.cellBackground, table.cellText);
        QHash<quint64, lxw_format *> ownFormats;

        for (qsizetype c = 0; c < table.captions.size(); ++c) {
            const auto column = lxw_col_t(c);
            if (c < table.widths.size() && table.widths[c] > 0)
                check(worksheet_set_column_pixels(sheet, column, column, uint32_t(table.widths[c]), nullptr));
            check(worksheet_write_string(sheet, 0, column, workbookText(table.captions[c]).toUtf8().constData(), header));
        }
        RowHeights heights(table);
        std::vector<QString> texts;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const auto &row = table.rows[r];
            texts.resize(row.size());
            for (size_t c = 0; c < row.size(); ++c) {
                bool cellCut = false;
                texts[c] = workbookText(row[c].text, &cellCut);
                if (cellCut)
                    cut.push_back({r, qsizetype(c)});
            }
            const double height = heights.points(texts);
            if (height > LXW_DEF_ROW_HEIGHT)
                check(worksheet_set_row(sheet, lxw_row_t(r + 1), height, nullptr));
            for (size_t c = 0; c < row.size(); ++c) {
                const Cell &cell = row[c];
                lxw_format *format = plain;
                if (cell.background || cell.foreground) {
                    const QColor background = cell.background.value_or(table.cellBackground);
                    const QColor text = cell.foreground.value_or(table.cellText);
                    const quint64 key = (quint64(background.rgb() & 0xFFFFFFu) << 32) | (text.rgb() & 0xFFFFFFu);
                    format = ownFormats.value(key);
                    if (!format) {
                        format = baseFormat(background, text);
                        ownFormats.insert(key, format);
                    }
                }
                check(worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), texts[c].toUtf8().constData(),
                                             format));
            }
        }
    } catch (...) {
        workbook_close(workbook);
        throw;
    }
    check(workbook_close(workbook));

    QFile written(QString::fromUtf8(workbookPath));
    if (!written.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The workbook could not be written: %1").arg(written.errorString()));
    platform::Files::writeWhole(path, written.readAll());
    return cut;
}

} // namespace SpreadsheetExport
