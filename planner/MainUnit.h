#pragma once

#include "platform/Platform.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/PlanRow.h"
#include "store/Statements.h"
#include "planner/SpreadsheetExport.h"
#include "planner/SpreadsheetModel.h"
#include "widgets/OrgChart.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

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

    // ---- statements that several views run ---------------------------------
    store::Query FDQueryGetTags{QString::fromUtf8(Statements::Shared::GetTags), &FDConnection};
    store::Query FDQueryGetATTACKList{QString::fromUtf8(Statements::Shared::GetATTACKList), &FDConnection};
    store::Query FDQueryGetPlanGuidelines{QString::fromUtf8(Statements::Shared::GetPlanTests), &FDConnection};
    store::Query FDQueryGetGuideline{QString::fromUtf8(Statements::Shared::GetTest), &FDConnection};
    // Copying and deleting tests and plans.
    store::Query FDQueryGetGuidelineTechniques{QString::fromUtf8(Statements::MainForm::FDQueryGetGuidelineTechniques), &FDConnection};
    store::Query FDQueryDeleteGuidelineTechniques{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuidelineTechniques), &FDConnection};
    store::Query FDQueryDeleteGuidelineTags{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuidelineTags), &FDConnection};
    store::Query FDQueryInsertTestingGuideline{QString::fromUtf8(Statements::MainForm::FDQueryInsertTestingGuideline), &FDConnection};
    store::Query FDQueryInsertTestingGuidelineTechniques{QString::fromUtf8(Statements::MainForm::FDQueryInsertTestingGuidelineTechniques), &FDConnection};
    store::Query FDQueryInsertTestingGuidelineTags{QString::fromUtf8(Statements::MainForm::FDQueryInsertTestingGuidelineTags), &FDConnection};

    // ---- plan diagram (MainUnitDiagram.cpp) ---------------------------------
    void setupPlanDiagram();
    // Builds the diagram of plan PlanID again in the shown layout; true when
    // it did. Nothing happens for an empty id. A plan whose row another window
    // or process deleted is not built: a message names it as PlanName, and
    // the window shows no plan. A build reads everything it shows (the plan's
    // row, the count of all tests, the nodes and the grid's rows) in one state
    // of the store before the window changes: a failing statement or an
    // unreadable stored colour propagates and leaves the diagram, the grid
    // and the plan's row as they were (the statements opened are closed
    // again). Taken by value: a build replaces the window's copy of the
    // loaded plan's row, which callers often pass.
    bool RebuildPlanDiagram(QString PlanID, QString PlanName);
    // RebuildPlanDiagram for the loaded plan.
    bool RebuildLoadedPlan();
    // The plan's techniques, under each its tests, under each test its tags.
    bool LoadPlanTechniqueView(QString PlanID, QString PlanName);
    // The plan's tests, under each its techniques and then its tags.
    bool LoadPlanTestView(QString PlanID, QString PlanName);
    // The chart reports every node it deletes: frees the node's data.
    void PlanDiagramDeletion(class OrgChartNode *Node);

    // The shown layout, kept as the Tag of BitBtnSwitchView: 0 for the
    // technique-centred layout (the start), 1 for the test-centred one.
    int SwitchViewTag() const;
    void SetSwitchViewTag(int tag);

    // What a node stands for; nullptr for the "Tags" group node.
    static struct TKorvaneData *NodeData(const class OrgChartNode *node);
    // The two-line texts of technique and test nodes.
    static QString TechniqueNodeText(const QString &name, const QString &techniqueNumber);
    static QString TestNodeText(const QString &name, const QString &framework);

    // A node of the diagram as a build reads it, before it goes into the chart.
    struct DiagramNodeRow
    {
        int parent; // the parent's index among the rows; -1 for the plan node
        QString text;
        QColor color;
        OrgChartNode::Shape shape;
        bool hasData; // false for the "Tags" group node
        QString id;
    };
    // What a plan is shown from, read in one state of the store: its row,
    // the count of all tests, the nodes of a layout (the plan node first)
    // and the grid's rows.
    struct PlanView
    {
        store::PlanRow row;
        qint32 testsCount = 0;
        std::vector<DiagramNodeRow> nodes;
        std::vector<SpreadsheetModel::Row> gridRows;
    };
    // Adds the nodes of a layout below the plan node (row 0) of the view.
    using ReadLayout = void (TMainForm::*)(PlanView &view);
    // Reads the view of plan PlanID inside one read transaction, with the
    // nodes of readLayout when one is given; nothing when the plan's row is
    // gone. Changes nothing in the window.
    std::optional<PlanView> ReadPlanView(const QString &PlanID, ReadLayout readLayout);
    // The steps both builders share: the view read, then shown whole.
    bool BuildPlanDiagram(const QString &PlanID, const QString &PlanName, ReadLayout readLayout);
    void ReadTechniqueViewNodes(PlanView &view);
    void ReadTestViewNodes(PlanView &view);
    // The "Tags" group node and one node per tag of the test, when it has any.
    void ReadTagNodes(PlanView &view, int testNode, const QString &testID);
    // The view's plan row into the FEmulationPlan fields, its count into FPlansCount.
    void ShowPlanRow(const PlanView &view);

    class OrgChart *PlanDiagram = nullptr;
    // The plan node of the current diagram.
    class OrgChartNode *FFirstNode = nullptr;

    store::Query FDQueryListAllTestsCount{QString::fromUtf8(Statements::MainForm::FDQueryListAllTestsCount), &FDConnection};
    store::Query FDQueryGetPlanDetails{QString::fromUtf8(Statements::MainForm::FDQueryGetPlanDetails), &FDConnection};
    store::Query FDQueryGetPlanTechniques{QString::fromUtf8(Statements::MainForm::FDQueryGetPlanTechniques), &FDConnection};
    store::Query FDQueryGetTechniqueFromExternalID{QString::fromUtf8(Statements::MainForm::FDQueryGetTechniqueFromExternalID), &FDConnection};
    store::Query FDQueryGetTestsForTechniques{QString::fromUtf8(Statements::MainForm::FDQueryGetTestsForTechniques), &FDConnection};
    store::Query FDQueryGetTestingGuidelineIDAndName{QString::fromUtf8(Statements::MainForm::FDQueryGetTestingGuidelineIDAndName), &FDConnection};

    // ---- plan commands (MainUnitPlanCommands.cpp) ---------------------------
    void setupPlanCommands();
    void RzLabelLoadExistingPlanClick();
    void RzLabelCreateNewPlanClick();
    void RzLabelCopyPlanClick();
    void RzLabelDeletePlanClick();
    void TaskDialogPromptVerificationClick(bool checked);

    // The kind of copy a showing of the copy prompt follows.
    enum class CopyKind { Plan, Test };
    // Shows the copy prompt with the given text; true for OK. Each click on
    // its check box stores the "don't prompt" setting of that kind at once.
    bool ShowCopyPrompt(CopyKind kind, const QString &text);
    // Whether the plan's row is in the database (another process may have
    // deleted it).
    bool PlanRowExists(const QString &PlanID);
    // Writes the copy of the loaded plan as plan NewPlanID, from the window's
    // copy of its row, with the copies of its tests, in one transaction;
    // nothing is written when the plan's row or its author's is gone.
    enum class PlanCopy { Copied, PlanGone, AuthorGone };
    PlanCopy CopyPlanRows(const QString &NewPlanID);
    // The control states after a command.
    enum class PlanCommand { Load, Create, Delete };
    void SetPlanCommandStates(PlanCommand command);
    // No plan loaded or shown: the controls as after Delete, the plan's row
    // and the test count emptied, the diagram and the grid cleared.
    void UnloadPlan();
    // The loaded plan was found deleted by another window or process: no
    // plan is shown, and with no node left the test commands and the colour
    // picker are off too.
    void UnloadGonePlan();
    // UnloadGonePlan, then the message naming the plan, with what was
    // therefore not done, if anything. Taken by value: the name is often the
    // window's copy, which the unloading empties.
    void ReportGonePlan(QString PlanName, const QString &NotDone = QString());
    // A row of the loaded plan (a test, a tag) found gone: named, and dropped
    // from the diagram; when the whole plan went with it, only the plan is
    // named, and unloaded.
    void ReportGoneRowOfPlan(const QString &Kind, const QString &Name, const QString &NotDone = QString());

    // The copy prompt shared by plan copies and test copies.
    platform::TaskPrompt TaskDialogPrompt;
    CopyKind FOpenPromptKind = CopyKind::Plan;

    // Copying and deleting a plan, besides the shared statements above.
    store::Query FDQueryDeleteGuidelines{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuidelines), &FDConnection};
    store::Query FDQueryDeletePlan{QString::fromUtf8(Statements::MainForm::FDQueryDeletePlan), &FDConnection};
    store::Query FDQueryInsertNewPlan{QString::fromUtf8(Statements::MainForm::FDQueryInsertNewPlan), &FDConnection};
    store::Query FDQueryGetAuthor{QString::fromUtf8(Statements::MainForm::FDQueryGetAuthor), &FDConnection};

    // ---- test commands (MainUnitTestCommands.cpp) ---------------------------
    void setupTestCommands();
    void BitBtnAddTestClick();
    void BitBtnCopyTestClick();
    void BitBtnDeleteTestClick();
    void BitBtnSortClick();
    void BitBtnExportNavigatorClick();
    // The id of the test the diagram's selected node stands for; empty when
    // the selected node is not a test (or nothing is selected).
    QString SelectedTestID() const;
    // Writes the copy of a test of the loaded plan under CopyID, with its
    // technique links and tags, in one transaction, and sets CopyName;
    // nothing is written when the plan's row or the test's is gone.
    enum class TestCopy { Copied, PlanGone, TestGone };
    TestCopy CopyTestRows(const QString &SourceID, const QString &CopyID, QString &CopyName);
    // Inserts a copy of the current row of Source (a test) as test CopyID of
    // plan PlanID, numbered FPlansCount, with the source's links and tags.
    QString CopyTestRow(const store::Query &Source, const QString &PlanID, const QString &CopyID);
    // Opens the test editor on an existing test of the loaded plan; true when
    // it closed with OK. A test (or plan) found gone, by the opening or by a
    // save, has been named as gone, and the diagram shows what is stored now.
    bool EditTest(const QString &TestID, const QString &TestName);
    // Diagram interaction (MainUnitDiagramInteraction.cpp).
    void setupDiagramInteraction();
    void PlanDiagramClick();
    void PlanDiagramDblClick();
    void scColorButtonChangeColor();
    void RefreshTestNodes();
    void BitBtnShowHideTagsClick();
    void BitBtnSwitchViewClick();
    void SpeedButtonFitClick();
    void BitBtnExportBMPClick();
    // Writes a picked colour into the row ID that a node stands for, read
    // with Row, in one transaction with the check that the row is still
    // stored; false, and nothing written, when another window or process
    // has deleted it since the build.
    bool StoreNodeColor(store::Query &Row, store::Query &Update, const QString &ColorParam, const QString &ID,
                        const QString &ColorText);
    // Attaches scColorButtonChangeColor to the picker, or detaches it.
    void attachColorHandler(bool attach);
    QMetaObject::Connection FColorHandler;
    platform::SaveDialogOptions SaveDialogExportedBMP;

    store::Query FDQueryUpdateTestColor{QString::fromUtf8(Statements::MainForm::FDQueryUpdateTestColor), &FDConnection};
    store::Query FDQueryUpdatePlanColor{QString::fromUtf8(Statements::MainForm::FDQueryUpdatePlanColor), &FDConnection};
    store::Query FDQueryUpdateTagColor{QString::fromUtf8(Statements::MainForm::FDQueryUpdateTagColor), &FDConnection};
    store::Query FDQueryGetTag{QString::fromUtf8(Statements::MainForm::FDQueryGetTag), &FDConnection};
    store::Query FDQueryGetTechniqueURL{QString::fromUtf8(Statements::MainForm::FDQueryGetTechniqueURL), &FDConnection};
    store::Query FDQueryDeleteGuideline{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuideline), &FDConnection};

    // ---- tests grid (MainUnitSpreadsheet.cpp) -------------------------------
    void setupSpreadsheet();
    // Reloads the grid with the tests of plan PlanID, read in one state of
    // the store; a failing statement leaves the grid empty and propagates.
    void RefreshSpreadsheet(const QString &PlanID);
    // The grid's rows for plan PlanID, read inside the caller's transaction.
    std::vector<SpreadsheetModel::Row> ReadSpreadsheetRows(const QString &PlanID);
    // Empties the grid (no plan shown).
    void ClearSpreadsheet();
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
    // The grid's rows with their technique and tag texts and name-cell styles,
    // made afresh (the old ones dropped) at every reload.
    SpreadsheetModel *cxGridSpreadsheetDBTableViewTests = nullptr;
    GridCellDelegate *cxGridSpreadsheetCells = nullptr;
    AutoHeightRows *cxGridSpreadsheetRowHeights = nullptr;
    EmptyGridText *cxGridSpreadsheetEmptyText = nullptr;

    // ---- coverage view (MainUnitCoverage.cpp) -------------------------------
    void setupCoverage();
    void LoadCoverageLists();
    void RzComboBoxCoverageChange();
    // The plan chosen in the view was found deleted by another window or
    // process: it is listed no more, nothing is shown for it and Add missing
    // is off.
    void DropCoverageViewPlan();
    // The drop-downs' choice that the view shows, kept after each recompute;
    // a recompute that fails sets the drop-downs back to it.
    void KeepCoverageChoice();
    void ShowCoverageChoice();
    void RzListBoxInPlanDrawItem(class QPainter *painter, int Index, const QRect &Rect, bool Selected);
    void CheckListBoxNotInPlanClickCheck();
    void RzButtonAddMissingClick();
    void emptyCoverageSeries();
    void addCoverageBar(int value, const QString &label, int colorValue);
    void finishCoverageSeries();

    // The one bar series of ChartTechniquesVsPlanned: one bar set per bar,
    // so that each bar keeps the colour it was added with.
    class QStackedBarSeries *SeriesPlanCoverage = nullptr;
    class QBarCategoryAxis *coverageCategoryAxis = nullptr;
    class QValueAxis *coverageValueAxis = nullptr;
    int coverageBarCount = 0; // bars added since the series was last emptied
    // The ids of the group and the plan the view shows; null for none.
    QString coverageShownGroupID;
    QString coverageShownPlanID;

    store::Query FDQueryGetPlans{QString::fromUtf8(Statements::MainForm::FDQueryGetPlans), &FDConnection};
    store::Query FDQueryGetGroups{QString::fromUtf8(Statements::MainForm::FDQueryGetGroups), &FDConnection};
    store::Query FDQueryListAllTechniques{QString::fromUtf8(Statements::MainForm::FDQueryListAllTechniques),
                                          &FDConnection};
    store::Query FDQueryGetGroupTotalTechniques{
        QString::fromUtf8(Statements::MainForm::FDQueryGetGroupTotalTechniques), &FDConnection};
    store::Query FDQueryGetPlannedTests{QString::fromUtf8(Statements::MainForm::FDQueryGetPlannedTests),
                                        &FDConnection};
    store::Query FDQueryGetOnlyTested{QString::fromUtf8(Statements::MainForm::FDQueryGetOnlyTested), &FDConnection};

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
    // The result grid's rows: FDQueryGetSearchResults as read. Declared after
    // the statements so that it goes before them.
    std::unique_ptr<class SearchResultsModel, void (*)(SearchResultsModel *)> searchResultsModel{nullptr, nullptr};
};

// The main window, created first at start-up.
extern TMainForm *MainForm;
