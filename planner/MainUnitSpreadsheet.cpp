/*
 * Shows the tests of the loaded plan as a read-only spreadsheet grid, refreshes it from the store
 * and exports it to a workbook or an HTML file. setupSpreadsheet builds the SpreadsheetModel,
 * styles the grid and wires the column choice and the toolbar buttons. RefreshSpreadsheet reads
 * every row inside a read transaction through ReadSpreadsheetRows. For each record, that method
 * runs the technique and tag statements and works out the name style, all while
 * FDQuerySpreadsheetTests stays open. The model gets the rows only once every read has succeeded.
 * Both exports build one SpreadsheetExport::Table from the visible columns in screen order, using
 * the same colours and font constants as the grid.
 */
#include "planner/MainUnit.h"

#include "platform/Platform.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "widgets/AutoHeightRows.h"
#include "widgets/CheckComboBox.h"
#include "widgets/EmptyGridText.h"
#include "widgets/GridCellDelegate.h"
#include "widgets/TextColor.h"

#include "ui_MainUnit.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

namespace {

// The grid's styles.
const QColor GridBackground(0xA4, 0xC4, 0xEB);
// These colours are used in two places: setupSpreadsheet paints the grid with them, and
// spreadsheetExportTable copies some of them into every export, so a change here also changes the
// exported files.
const QColor CellBackground(0xD9, 0xEA, 0xF7);
const QColor CellText(Qt::black);
const QColor HeaderBackground(0x31, 0x6A, 0xC5);
const QColor HeaderText(Qt::white);
const QColor SelectedBackground(0x31, 0x6A, 0xC5);
const QColor SelectedText(Qt::white);
const QColor InactiveSelectedBackground(0xA4, 0xC4, 0xEB);
const QColor LineColor(0xC0, 0xC0, 0xC0);
const QColor ToolbarSeparatorColor(0xFA, 0x80, 0x72);
const QColor ToolbarCaptionColor(0xCD, 0x5C, 0x5C);
// The grid's font and every export table take this family and size, so the files look like the
// screen.
const QString GridFontFamily = QStringLiteral("MS Sans Serif");
constexpr int GridFontPoints = 8;

// Item i of the column choice switches the column ViewOptionColumns[i].
constexpr SpreadsheetModel::Column ViewOptionColumns[] = {
    SpreadsheetModel::Framework,     SpreadsheetModel::Description,   SpreadsheetModel::Implementation,
    SpreadsheetModel::Technique,     SpreadsheetModel::Tag,           SpreadsheetModel::Result,
    SpreadsheetModel::DetectedIOC,   SpreadsheetModel::LessonsLearned, SpreadsheetModel::Revoked,
    SpreadsheetModel::TestCompleted, SpreadsheetModel::OrderNO,
};
// This is the value handed to the column choice's setValue at start-up; setupSpreadsheet then
// applies the resulting checks to the grid straight away.
constexpr quint64 ViewOptionsAtStart = 15;

// The values of one column of every row of an open query, joined by CR LF.
QString joinedColumn(const store::Query &query, const QString &column)
{
    // If the statement has no such column, the index is negative and the result is an empty text
    // rather than an error. For example, two rows "T1055" and "T1003" give "T1055\r\nT1003", and
    // no rows give "".
    const int index = query.fieldIndex(column);
    QString joined;
    if (index >= 0)
        for (int r = 0; r < query.rowCount(); ++r) {
            if (r > 0)
                joined += QStringLiteral("\r\n");
            joined += query.value(r, index);
        }
    return joined;
}

// The id of record r of the grid's statement.
QString recordId(const store::Query &query, int r)
{
    // If there is no id column or r is out of range, the result is an empty id. The technique and
    // tag statements are then bound to that empty id.
    const int index = query.fieldIndex(QStringLiteral("id"));
    return index >= 0 && r >= 0 && r < query.rowCount() ? query.value(r, index) : QString();
}

// The message after a workbook export that had to cut texts: the tests
// (the first few, by name) and the columns of each whose cells were cut.
QString cutCellsMessage(const SpreadsheetExport::Table &table, const std::vector<SpreadsheetExport::CutCell> &cut,
                        const SpreadsheetModel &model)
{
    constexpr int ListedTests = 10;
    constexpr qsizetype NameLength = 60;
    QStringList lines;
    lines << QStringLiteral("The workbook was saved, but a workbook cell holds at most %1 characters. "
                            "These texts were cut there:")
                 .arg(SpreadsheetExport::WorkbookCellLimit);
    int tests = 0;
    // A test's cut columns are gathered while its entries stand next to each other in cut. If they
    // were not adjacent, the same test would be counted and listed twice.
    for (size_t i = 0; i < cut.size();) {
        const size_t row = cut[i].row;
        QStringList columns;
        for (; i < cut.size() && cut[i].row == row; ++i)
            columns << table.captions.value(cut[i].column);
        // Tests past the tenth are still counted, so the closing line can give the rest. For
        // example, 13 cut tests list 10 and end with "and 3 more tests".
        if (++tests > ListedTests)
            continue;
        // The export table's row index is used directly as the model row, because
        // spreadsheetExportTable builds table.rows in model order.
        QString name = model.row(int(row)).texts[SpreadsheetModel::Name].simplified();
        // Long names are cut to exactly 60 characters, 57 of them kept plus "...".
        if (name.size() > NameLength)
            name = name.left(NameLength - 3) + QStringLiteral("...");
        lines << QStringLiteral("\"%1\": %2").arg(name, columns.join(QStringLiteral(", ")));
    }
    if (tests > ListedTests)
        lines << QStringLiteral("and %1 more %2")
                     .arg(tests - ListedTests)
                     .arg(tests - ListedTests == 1 ? QLatin1String("test") : QLatin1String("tests"));
    lines << QStringLiteral("The HTML export keeps the whole text.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void TMainForm::setupSpreadsheet()
{
    QTableView *grid = ui->cxGridSpreadsheet;
    // The grid is the model's parent, so the grid frees it; the member only holds a pointer to it.
    cxGridSpreadsheetDBTableViewTests = new SpreadsheetModel(grid);
    grid->setModel(cxGridSpreadsheetDBTableViewTests);

    QFont font(GridFontFamily);
    font.setPointSize(GridFontPoints);
    grid->setFont(font);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, GridBackground);
    palette.setColor(QPalette::Window, GridBackground);
    palette.setColor(QPalette::Mid, LineColor); // the grid lines
    grid->setPalette(palette);
    cxGridSpreadsheetCells = new GridCellDelegate(
        {CellBackground, CellText, SelectedBackground, SelectedText, InactiveSelectedBackground, CellText}, grid);
    grid->setItemDelegate(cxGridSpreadsheetCells);

    // Read-only; whole rows are selected; no sorting.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->setWordWrap(true);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    // Rows start one line high; AutoHeightRows gives each its height once on screen.
    const int oneLine = GridCellDelegate::cellHeight(font, 0, QString()) + (grid->showGrid() ? 1 : 0);
    grid->verticalHeader()->setMinimumSectionSize(oneLine);
    grid->verticalHeader()->setDefaultSectionSize(oneLine);

    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: %2; font-weight: bold;"
                                         " padding: 2px 3px; border: none; border-right: 1px solid %3;"
                                         " border-bottom: 1px solid %3; }")
                              .arg(HeaderBackground.name(), HeaderText.name(), LineColor.name()));
    // A column whose startWidth is 0 keeps the header's default width.
    for (int column = 0; column < SpreadsheetModel::ColumnCount; ++column)
        if (const int width = SpreadsheetModel::startWidth(column))
            grid->setColumnWidth(column, width);
    // ID and MarkedColor stay in the model but are never shown. Because spreadsheetExportTable
    // skips hidden sections, they are also left out of both exports.
    grid->setColumnHidden(SpreadsheetModel::ID, true);
    grid->setColumnHidden(SpreadsheetModel::MarkedColor, true);

    cxGridSpreadsheetRowHeights = new AutoHeightRows(grid);
    cxGridSpreadsheetEmptyText = new EmptyGridText(grid, QStringLiteral("NOTHING TO SEE HERE"));
    QLabel *empty = cxGridSpreadsheetEmptyText->label();
    QPalette emptyPalette = empty->palette();
    emptyPalette.setColor(QPalette::WindowText, CellText);
    empty->setPalette(emptyPalette);
    empty->setFont(font);

    // The toolbar's separator: a plain line two pixels wide in its own colour.
    QFrame *separator = ui->ToolbarSeparator6;
    separator->setFrameShadow(QFrame::Plain);
    separator->setLineWidth(2);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::WindowText, ToolbarSeparatorColor);
    separator->setPalette(separatorPalette);
    // The buttons' captions in their own colour while they are on; while they
    // are off, in the style's colour of disabled text.
    for (QToolButton *button : {ui->BitBtnExportGridToExcel, ui->BitBtnExportGridToHTML, ui->BitBtnRefreshSpreadsheet})
        setEnabledTextColor(button, QPalette::ButtonText, ToolbarCaptionColor);
    // The same for the label of the view options.
    setEnabledTextColor(ui->RzLabelShowHideAttributes, QPalette::WindowText, ToolbarCaptionColor);

    CheckComboBox *options = ui->cxCheckComboBoxViewOptions;
    for (const SpreadsheetModel::Column column : ViewOptionColumns)
        options->addCheckItem(SpreadsheetModel::caption(column));
    // The change handler is called directly here because the checkedChanged connection below does
    // not exist yet. Without this call the grid's columns would not match the starting choice.
    options->setValue(ViewOptionsAtStart);
    cxCheckComboBoxViewOptionsPropertiesChange();

    connect(options, &CheckComboBox::checkedChanged, this,
            [this] { platform::guarded(this, [this] { cxCheckComboBoxViewOptionsPropertiesChange(); }); });
    connect(ui->BitBtnRefreshSpreadsheet, &QToolButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnRefreshSpreadsheetClick(); }); });
    connect(ui->BitBtnExportGridToExcel, &QToolButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnExportGridToExcelClick(); }); });
    connect(ui->BitBtnExportGridToHTML, &QToolButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnExportGridToHTMLClick(); }); });
}

void TMainForm::ClearSpreadsheet()
{
    // Both steps run so the grid shows nothing and no old result of the statement stays open.
    cxGridSpreadsheetDBTableViewTests->clear();
    FDQuerySpreadsheetTests.close();
}

// The rows are built in a local vector, so a failed read never leaves the model holding half of
// the new rows.
void TMainForm::RefreshSpreadsheet(const QString &PlanID)
{
    std::vector<SpreadsheetModel::Row> rows;
    try {
        // The tests and their techniques and tags as one state of the store.
        store::Transaction reading(FDConnection, store::Transaction::Read);
        rows = ReadSpreadsheetRows(PlanID);
    } catch (...) {
        // Should a statement fail, the grid is left empty rather than
        // showing what the store held before.
        ClearSpreadsheet();
        // After clearing, the failure is passed on to the caller, so it is still reported.
        throw;
    }
    // This line is reached only when every statement for every record has succeeded.
    cxGridSpreadsheetDBTableViewTests->setRows(std::move(rows));
}

// Each model column is mapped once to its field in the result. Computed columns, whose storedField
// is empty, and fields that the result lacks both get -1 and are left with empty text.
std::vector<SpreadsheetModel::Row> TMainForm::ReadSpreadsheetRows(const QString &PlanID)
{
    // The statement is closed first so it can be rebound and reopened even if an earlier read left
    // it open.
    FDQuerySpreadsheetTests.close();
    FDQuerySpreadsheetTests.bind(QStringLiteral("PLAN_ID"), PlanID);
    FDQuerySpreadsheetTests.open();

    // Every record of the plan is read at once; the vector is sized to the full result.
    std::vector<SpreadsheetModel::Row> rows(size_t(FDQuerySpreadsheetTests.rowCount()));
    std::array<int, SpreadsheetModel::ColumnCount> fieldIndex{};
    for (int column = 0; column < SpreadsheetModel::ColumnCount; ++column) {
        const QString field = SpreadsheetModel::storedField(column);
        fieldIndex[size_t(column)] = field.isEmpty() ? -1 : FDQuerySpreadsheetTests.fieldIndex(field);
    }
    for (int r = 0; r < int(rows.size()); ++r) {
        SpreadsheetModel::Row &row = rows[size_t(r)];
        for (int column = 0; column < SpreadsheetModel::ColumnCount; ++column)
            if (fieldIndex[size_t(column)] >= 0)
                row.texts[size_t(column)] = FDQuerySpreadsheetTests.value(r, fieldIndex[size_t(column)]);
    }
    // The computed texts and the name styles need the record's stored
    // values, which the loop above has read.
    for (int r = 0; r < int(rows.size()); ++r) {
        SpreadsheetModel::Row &row = rows[size_t(r)];
        // These helpers address the record by index in FDQuerySpreadsheetTests, so that statement
        // must still be open here. Each one runs its own statement per record, so 50 tests cost
        // 100 extra statements on top of the main read.
        cxGridSpreadsheetDBTableViewTestsTechniqueGetDataText(r, row.texts[SpreadsheetModel::Technique]);
        cxGridSpreadsheetDBTableViewTestsTagGetDataText(r, row.texts[SpreadsheetModel::Tag]);
        cxGridSpreadsheetDBTableViewTestsNameStylesGetContentStyle(r, row.nameStyle);
    }
    return rows;
}

void TMainForm::cxGridSpreadsheetDBTableViewTestsTechniqueGetDataText(int ARecordIndex, QString &AText)
{
    // The bound id is the current record's id, or an empty id if the index is out of range.
    FDQueryGetATTACKList.bind(QStringLiteral("testing_guideline"),
                              recordId(FDQuerySpreadsheetTests, ARecordIndex));
    FDQueryGetATTACKList.open();
    // A test with several techniques shows them one per line, joined by CR LF.
    AText = joinedColumn(FDQueryGetATTACKList, QStringLiteral("fk_attack_external_id"));
    FDQueryGetATTACKList.close();
}

void TMainForm::cxGridSpreadsheetDBTableViewTestsTagGetDataText(int ARecordIndex, QString &AText)
{
    FDQueryGetTags.bind(QStringLiteral("ID"),
                        recordId(FDQuerySpreadsheetTests, ARecordIndex));
    FDQueryGetTags.open();
    AText = joinedColumn(FDQueryGetTags, QStringLiteral("tag"));
    FDQueryGetTags.close();
}

void TMainForm::cxGridSpreadsheetDBTableViewTestsNameStylesGetContentStyle(
    int ARecordIndex, std::optional<SpreadsheetModel::NameStyle> &AStyle)
{
    // The colour is read from the statement's marked_color field rather than from the hidden
    // MarkedColor column of the model.
    const int colorField = FDQuerySpreadsheetTests.fieldIndex(QStringLiteral("marked_color"));
    const QString colorText = colorField >= 0 ? FDQuerySpreadsheetTests.value(ARecordIndex, colorField) : QString();
    QColor background;
    try {
        background = store::toQColor(store::HexToColor(colorText));
    } catch (const store::ConversionError &) {
        // An unreadable colour text: the cell keeps the plain cell style.
        AStyle.reset();
        return;
    }
    // The text colour is derived from the background by textColorOn, and the pair is used only for
    // the Name cell.
    AStyle = SpreadsheetModel::NameStyle{background, textColorOn(background)};
}

void TMainForm::BitBtnRefreshSpreadsheetClick()
{
    // Without a loaded plan there is nothing to refresh, so the click does nothing.
    if (!FPlanLoaded)
        return;
    bool stored = false;
    {
        // The check and the reload see one state of the store.
        store::Transaction reading(FDConnection, store::Transaction::Read);
        stored = PlanRowExists(FEmulationPlanID);
        if (stored)
            RefreshSpreadsheet(FEmulationPlanID);
    }
    // Not an empty grid beside the diagram of a plan that another window or
    // process deleted: the plan is named as gone and no longer shown.
    if (!stored)
        ReportGonePlan(FEmulationPlanName);
}

// Item i of the choice shows or hides column ViewOptionColumns[i]; for example, unchecking item 1
// hides Description. Columns that are not in the list are never touched here.
void TMainForm::cxCheckComboBoxViewOptionsPropertiesChange()
{
    for (int i = 0; i < int(std::size(ViewOptionColumns)); ++i)
        ui->cxGridSpreadsheet->setColumnHidden(ViewOptionColumns[i], !ui->cxCheckComboBoxViewOptions->isChecked(i));
}

SpreadsheetExport::Table TMainForm::spreadsheetExportTable() const
{
    const QTableView *grid = ui->cxGridSpreadsheet;
    const QHeaderView *header = grid->horizontalHeader();
    SpreadsheetExport::Table table;
    table.fontFamily = GridFontFamily;
    table.fontPoints = GridFontPoints;
    table.headerBackground = HeaderBackground;
    table.headerText = HeaderText;
    table.cellBackground = CellBackground;
    table.cellText = CellText;
    table.lineColor = LineColor;

    QList<int> columns;
    // The header is walked in visual order and hidden sections are skipped. As a result, the
    // exported columns, their order and their pixel widths match what the screen shows.
    for (int visual = 0; visual < header->count(); ++visual) {
        // Sections cannot be moved in this grid, so visual and logical order are equal, but the
        // mapping keeps the export right if moving is ever allowed.
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        columns << column;
        table.captions << SpreadsheetModel::caption(column);
        table.widths << header->sectionSize(column);
    }
    const SpreadsheetModel *model = cxGridSpreadsheetDBTableViewTests;
    table.rows.resize(size_t(model->rowCount()));
    for (int r = 0; r < model->rowCount(); ++r) {
        const SpreadsheetModel::Row &row = model->row(r);
        auto &cells = table.rows[size_t(r)];
        cells.reserve(size_t(columns.size()));
        for (const int column : columns) {
            // Only the Name cell of a record that has a name style carries its own colours; every
            // other cell has none.
            SpreadsheetExport::Cell cell{row.texts[size_t(column)], std::nullopt, std::nullopt};
            if (column == SpreadsheetModel::Name && row.nameStyle) {
                cell.background = row.nameStyle->background;
                cell.foreground = row.nameStyle->text;
            }
            cells.push_back(std::move(cell));
        }
    }
    return table;
}

QString TMainForm::chooseSpreadsheetExportPath(const QString &title, const QString &filter, const QString &extension)
{
    platform::SaveDialogOptions options;
    options.title = title;
    options.filter = filter;
    // The dialog wants the extension without its dot, so ".xlsx" becomes "xlsx".
    options.defaultExtension = extension.mid(1);
    options.overwritePrompt = true;
    const std::optional<QString> chosen = platform::FileDialogs::saveFileName(this, options);
    // A cancelled dialog or an empty name both yield an empty path, which both export handlers
    // treat as "do nothing".
    if (!chosen || chosen->isEmpty())
        return {};
    const QString path = SpreadsheetExport::withExtension(*chosen, extension);
    // The dialog asked about the name as typed; a file under the name the
    // export really writes is not replaced without asking either.
    if (path != *chosen && QFileInfo::exists(path)
        && !platform::Prompts::askYesNo(
            this, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName())))
        return {};
    return path;
}

void TMainForm::BitBtnExportGridToExcelClick()
{
    const QString path = chooseSpreadsheetExportPath(QStringLiteral("Save Exported Plan to XLSX"),
                                                     QStringLiteral("Excel Files (*.XLSX)|*.XLSX"),
                                                     QStringLiteral(".xlsx"));
    // An empty path means the user cancelled, or declined to replace an existing file.
    if (path.isEmpty())
        return;
    const SpreadsheetExport::Table table = spreadsheetExportTable();
    // Any cut cells are indexed into this same table: their rows and columns refer to table.rows
    // and table.captions. That is why cutCellsMessage is given this table rather than a new one.
    const std::vector<SpreadsheetExport::CutCell> cut = SpreadsheetExport::writeXlsx(path, table);
    // The file holds everything else; the user learns what it lacks.
    if (!cut.empty())
        platform::Prompts::showMessage(this, cutCellsMessage(table, cut, *cxGridSpreadsheetDBTableViewTests));
}

void TMainForm::BitBtnExportGridToHTMLClick()
{
    const QString path = chooseSpreadsheetExportPath(QStringLiteral("Save Exported Plan to HTML"),
                                                     QStringLiteral("HTML Files (*.HTML)|*.HTML"),
                                                     QStringLiteral(".html"));
    // The HTML export is not checked for cut cells, because it keeps every text whole.
    if (!path.isEmpty())
        SpreadsheetExport::writeHtml(path, spreadsheetExportTable());
}
