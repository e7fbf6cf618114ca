#pragma once

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Statements.h"
#include "planner/SpreadsheetExport.h"
#include "planner/SpreadsheetModel.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TMainForm;
}

class CenteringPanel;
class GridCellDelegate;
class AutoHeightRows;
class EmptyGridText;

// The main window: the four views on tabs, the one database connection and
// every statement component of the window. Its implementation is split by
// view (MainUnit*.cpp).
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The one connection of the process, lent to every dialog.
    store::Connection FDConnection;

private:
    friend struct MainFormTestAccess;

    // ---- start-up, error hook, centring, About (MainUnit.cpp) --------------
    void FormCreate();
    void FDConnectionError(const store::DatabaseError &error);
    void BitBtnAboutClick();
    void PanelPlanCoverageViewAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth,
                                            int &newHeight, const QRect &alignRect);
    void PanelChartAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                 const QRect &alignRect);
    void PanelTitlesAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                  const QRect &alignRect);
    void PanelListsAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                 const QRect &alignRect);
    void PanelAddSelectedTechniquesAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth,
                                                 int &newHeight, const QRect &alignRect);
    void PanelSearchAllEventsAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth,
                                           int &newHeight, const QRect &alignRect);
    void setupStartup();

    std::unique_ptr<Ui::TMainForm> ui;

    store::Query FDQueryCreateSearchTable{QString::fromUtf8(Statements::MainForm::FDQueryCreateSearchTable), &FDConnection};
    store::Query FDQueryClearSearchData{QString::fromUtf8(Statements::MainForm::FDQueryClearSearchData), &FDConnection};

    // The loaded plan's row; FEmulationPlanID is empty while no plan is loaded.
    QString FEmulationPlanName;
    QString FEmulationPlanID;
    QString FEmulationPlanBundle;
    QString FEmulationPlanCreatedByRef;
    QString FEmulationPlanDescription;
    QString FEmulationPlanStartDate;
    QString FEmulationPlanEndDate;
    QString FEmulationPlanRevoked;
    QString FEmulationPlanCreated;
    QString FEmulationPlanModified;
    QString FEmulationPlanMarkedColor;
    // The plan chosen in the coverage view.
    QString FCoverageViewPlanID;
    QString FCoverageViewPlanName;
    // Count of all tests in the database at the last diagram build.
    qint32 FPlansCount = 0;
    bool FPlanLoaded = false;
    bool FShowTags = true;

    // ---- plan diagram (MainUnitDiagram.cpp) ---------------------------------
    void setupPlanDiagram();
    void RebuildPlanDiagram(const QString &PlanID);

    // ---- plan commands (MainUnitPlanCommands.cpp) ---------------------------
    void setupPlanCommands();

    // ---- test commands (MainUnitTestCommands.cpp) ---------------------------
    void setupTestCommands();

    // ---- tests grid (MainUnitSpreadsheet.cpp) -------------------------------
    void setupSpreadsheet();
    void RefreshSpreadsheet(const QString &PlanID);
    void BitBtnRefreshSpreadsheetClick();
    void cxCheckComboBoxViewOptionsPropertiesChange();
    void cxGridSpreadsheetDBTableViewTestsNameStylesGetContentStyle(
        int ARecordIndex, std::optional<SpreadsheetModel::NameStyle> &AStyle);
    void cxGridSpreadsheetDBTableViewTestsTechniqueGetDataText(int ARecordIndex, QString &AText);
    void cxGridSpreadsheetDBTableViewTestsTagGetDataText(int ARecordIndex, QString &AText);
    void BitBtnExportGridToExcelClick();
    void BitBtnExportGridToHTMLClick();
    // The grid as shown (shown columns in their order, every row), for the exports.
    SpreadsheetExport::Table spreadsheetExportTable() const;
    // The save dialog, then the path with the export's extension; empty when cancelled.
    QString chooseSpreadsheetExportPath(const QString &title, const QString &filter, const QString &extension);

    store::Query FDQuerySpreadsheetTests{QString::fromUtf8(Statements::MainForm::FDQuerySpreadsheetTests), &FDConnection};
    store::Query FDQueryGetATTACKList{QString::fromUtf8(Statements::Shared::GetATTACKList), &FDConnection};
    store::Query FDQueryGetTags{QString::fromUtf8(Statements::Shared::GetTags), &FDConnection};
    // The grid's rows with their technique and tag texts and name-cell styles,
    // made afresh (the old ones dropped) at every reload.
    SpreadsheetModel *cxGridSpreadsheetDBTableViewTests = nullptr;
    GridCellDelegate *cxGridSpreadsheetCells = nullptr;
    AutoHeightRows *cxGridSpreadsheetRowHeights = nullptr;
    EmptyGridText *cxGridSpreadsheetEmptyText = nullptr;

    // ---- coverage view (MainUnitCoverage.cpp) -------------------------------
    void setupCoverage();
    void LoadCoverageLists();

    // ---- search view (MainUnitSearch.cpp) -----------------------------------
    void setupSearch();
    void SetSearchGroupByHint();
    void cxButtonEditAllEventsSearchTextKeyPress(QChar Key);
    void cxButtonEditAllEventsSearchTextPropertiesButtonClick();
    void cxGridDBTableViewSearchRefGetDisplayText(int ARecord, QString &AText);
    void cxGridDBTableViewSearchRefPropertiesStartClick(int ARecord);

    store::Query FDQuerySearchAtomic{QString::fromUtf8(Statements::MainForm::FDQuerySearchAtomic), &FDConnection};
    store::Query FDQuerySearchATTACK{QString::fromUtf8(Statements::MainForm::FDQuerySearchATTACK), &FDConnection};
    store::Query FDQuerySearchTags{QString::fromUtf8(Statements::MainForm::FDQuerySearchTags), &FDConnection};
    store::Query FDQuerySearchTests{QString::fromUtf8(Statements::MainForm::FDQuerySearchTests), &FDConnection};
    store::Query FDQuerySearchPlan{QString::fromUtf8(Statements::MainForm::FDQuerySearchPlan), &FDConnection};
    store::Query FDQueryGetSearchResults{QString::fromUtf8(Statements::MainForm::FDQueryGetSearchResults), &FDConnection};
    store::Query FDQueryGetGuideline{QString::fromUtf8(Statements::Shared::GetTest), &FDConnection};
    // The result grid's rows: FDQueryGetSearchResults as read. Declared after
    // the statements so that it goes before them.
    std::unique_ptr<class SearchResultsModel, void (*)(SearchResultsModel *)> searchResultsModel{nullptr, nullptr};
};

// The main window, created first at start-up.
extern TMainForm *MainForm;
