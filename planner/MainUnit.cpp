/*
 * Builds and starts the main window. The constructor runs each view's setup step in turn, and then
 * FormCreate opens the database file beside the executable, runs the search-table statements and
 * loads the coverage lists. Any database error raised through the connection reaches
 * FDConnectionError, which shows one general message, so FormCreate can swallow the exception and
 * still open the window. The file also gives toolbar icons a distinct faint grey picture for their
 * disabled state. It holds the handlers that keep one child centred inside each of several panels.
 */
#include "planner/MainUnit.h"

#include "planner/AboutUnit.h"
#include "platform/Platform.h"
#include "widgets/AutoHeightRows.h"
#include "widgets/CenteringPanel.h"
#include "widgets/EmptyGridText.h"
#include "widgets/OrgChart.h"

#include "ui_MainUnit.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>

TMainForm *MainForm = nullptr;

namespace {

// The database is a SQLite file named korvane_db.sqlite in the executable's folder, not in the
// working directory.
QString databasePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvane_db.sqlite");
}

// How strongly a button's picture shows while the button is off.
constexpr int DisabledPictureAlpha = 90;

// The picture with a look of its own for a button that is off: in grey and
// faint, as the text of a disabled control is. The style's own disabled
// picture keeps black lines almost black, so an icon of black lines would
// look the same on and off.
QIcon withDisabledLook(const QIcon &icon)
{
    // An icon that reports no fixed sizes still gets pictures at 16 and 32 pixels, so the disabled
    // look exists at the usual toolbar sizes.
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(32, 32)};
    QIcon result;
    for (const QSize &size : sizes) {
        const QPixmap normal = icon.pixmap(size);
        // Converting to ARGB32 lets each scan line be read and written as QRgb values.
        QImage faint = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faint.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(faint.scanLine(y));
            for (int x = 0; x < faint.width(); ++x) {
                const int grey = qGray(line[x]);
                // Each pixel becomes its grey value, and its alpha is scaled by 90/255. For
                // example, a solid pixel with alpha 255 gets alpha 90, and alpha 128 gets
                // 128*90/255 = 45 after integer division.
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * DisabledPictureAlpha / 255);
            }
        }
        // The normal pixmap is added unchanged for each size, so only the disabled mode differs
        // from the source icon.
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(faint), QIcon::Disabled);
    }
    return result;
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>())
{
    // setupUi runs first because every later step uses the ui widgets. FormCreate runs last,
    // because it fills widgets that the earlier setup steps have prepared.
    ui->setupUi(this);
    setupStartup();
    setupPlanDiagram();
    setupPlanCommands();
    setupTestCommands();
    setupSpreadsheet();
    setupCoverage();
    setupSearch();
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The diagram's nodes own data that PlanDiagramDeletion frees: delete them
    // while the window is still whole.
    if (PlanDiagram)
        PlanDiagram->clear();
    // The grid's helpers watch its viewport; they go before the grid, so
    // that nothing of theirs reaches a view that is already being destroyed.
    delete cxGridSpreadsheetEmptyText;
    delete cxGridSpreadsheetRowHeights;
}

void TMainForm::setupStartup()
{
    // The font is set on the window, so child widgets that do not set their own font take the
    // 11-pixel Tahoma.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    // Client area at the top-left corner of the screen.
    resize(1187, 703);
    move(0, 0);

    ui->RzPageControlViews->setCurrentWidget(ui->TabSheetPlanner);
    ui->RzPageControlViews->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { height: 20px; padding: 0 12px; border: 1px solid #A0A0A0; border-top: none;"
        " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; background: #F0F0F0; }"
        "QTabBar::tab:selected { font-weight: bold; background: white; }"));

    // Toolbar pictures.
    const struct { QToolButton *button; QStyle::StandardPixmap pixmap; } pictures[] = {
        {ui->SpeedButtonFit, QStyle::SP_TitleBarMaxButton},
        {ui->BitBtnAddTest, QStyle::SP_FileDialogNewFolder},
        {ui->BitBtnDeleteTest, QStyle::SP_TrashIcon},
        {ui->BitBtnCopyTest, QStyle::SP_FileDialogContentsView},
        {ui->BitBtnExportNavigator, QStyle::SP_DialogSaveButton},
        {ui->BitBtnExportBMP, QStyle::SP_DriveFDIcon},
        {ui->BitBtnSwitchView, QStyle::SP_BrowserReload},
        {ui->BitBtnSort, QStyle::SP_ArrowDown},
        {ui->BitBtnShowHideTags, QStyle::SP_FileDialogDetailedView},
        {ui->BitBtnExportGridToExcel, QStyle::SP_DialogSaveButton},
        {ui->BitBtnExportGridToHTML, QStyle::SP_FileLinkIcon},
        {ui->BitBtnRefreshSpreadsheet, QStyle::SP_BrowserReload},
    };
    // Each toolbar picture is a standard style icon given its own disabled look, so a button that
    // is off can be told from one that is on.
    for (const auto &p : pictures)
        p.button->setIcon(withDisabledLook(style()->standardIcon(p.pixmap)));

    // Every database error the connection reports goes to FDConnectionError. FormCreate's catch
    // depends on this to have failures reported.
    FDConnection.setErrorHook([this](const store::DatabaseError &error) { FDConnectionError(error); });

    using namespace std::placeholders;
    const struct {
        CenteringPanel *panel;
        void (TMainForm::*handler)(QWidget *, int &, int &, int &, int &, const QRect &);
    } bands[] = {
        {ui->PanelPlanCoverageView, &TMainForm::PanelPlanCoverageViewAlignPosition},
        {ui->PanelChart, &TMainForm::PanelChartAlignPosition},
        {ui->PanelTitles, &TMainForm::PanelTitlesAlignPosition},
        {ui->PanelLists, &TMainForm::PanelListsAlignPosition},
        {ui->PanelAddSelectedTechniques, &TMainForm::PanelAddSelectedTechniquesAlignPosition},
        {ui->PanelSearchAllEvents, &TMainForm::PanelSearchAllEventsAlignPosition},
    };
    // std::bind fixes this as the object, so each panel calls its member handler with the six
    // position arguments.
    for (const auto &band : bands)
        band.panel->setAlignPositionHandler(std::bind(band.handler, this, _1, _2, _3, _4, _5, _6));
    // Each panel's control must be the same widget its handler compares against, because the
    // handlers ignore any other control.
    ui->PanelPlanCoverageView->setControl(ui->PanelToolbarChild);
    ui->PanelChart->setControl(ui->ChartTechniquesVsPlanned);
    ui->PanelTitles->setControl(ui->PanelTitlesChild);
    ui->PanelLists->setControl(ui->PanelListsChild);
    ui->PanelAddSelectedTechniques->setControl(ui->RzButtonAddMissing);
    ui->PanelSearchAllEvents->setControl(ui->cxButtonEditAllEventsSearchText);

    connect(ui->BitBtnAbout, &QToolButton::clicked, this, [this] { platform::guarded(this, [this] { BitBtnAboutClick(); }); });
}

void TMainForm::FormCreate()
{
    // These flags and the count are reset before the database is touched, so they hold even when
    // opening fails.
    FPlanLoaded = false;
    FShowTags = true;
    FPlansCount = 0;
    try {
        // The steps run in order, and a throw from any of them skips the rest. For example, if
        // opening fails, neither the search table nor the coverage lists are set up.
        FDConnection.open(databasePath());
        FDQueryCreateSearchTable.execSQL();
        FDQueryClearSearchData.execSQL();
        LoadCoverageLists();
        SetSearchGroupByHint();
    } catch (const std::exception &) {
        // Reported by the error hook where it was a database failure; the
        // window opens all the same.
    }
}

void TMainForm::FDConnectionError(const store::DatabaseError &)
{
    // The message names only the support contact from KORVANE_SUPPORT_CONTACT, and the error's
    // details are not shown.
    platform::Prompts::showMessage(this, QStringLiteral("Something went wrong! Please contact ")
                                             + QStringLiteral(KORVANE_SUPPORT_CONTACT));
}

void TMainForm::BitBtnAboutClick()
{
    // When AboutForm is null, the click does nothing.
    if (AboutForm)
        platform::execModal(*AboutForm);
}

// This handler and the five below follow one pattern: each centres only its own panel's child
// within alignRect and leaves the proposed width and height unchanged.
void TMainForm::PanelPlanCoverageViewAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                                   const QRect &alignRect)
{
    if (control == ui->PanelToolbarChild)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

void TMainForm::PanelChartAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                        const QRect &alignRect)
{
    if (control == ui->ChartTechniquesVsPlanned)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

void TMainForm::PanelTitlesAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                         const QRect &alignRect)
{
    if (control == ui->PanelTitlesChild)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

void TMainForm::PanelListsAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                        const QRect &alignRect)
{
    if (control == ui->PanelListsChild)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

void TMainForm::PanelAddSelectedTechniquesAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                                        const QRect &alignRect)
{
    if (control == ui->RzButtonAddMissing)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

// The search button edit is centred in its band in the same way, and any other control in that
// band is left where the panel put it.
void TMainForm::PanelSearchAllEventsAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                                  const QRect &alignRect)
{
    if (control == ui->cxButtonEditAllEventsSearchText)
        centreControl(alignRect, control->size(), newLeft, newTop);
}
