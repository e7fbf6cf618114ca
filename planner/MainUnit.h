#pragma once

#include "platform/Platform.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Statements.h"

#include <QMainWindow>
#include <QString>

#include <memory>

namespace Ui {
class TMainForm;
}

class CenteringPanel;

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
    // The control states after a command.
    enum class PlanCommand { Load, Create, Delete };
    void SetPlanCommandStates(PlanCommand command);

    // The copy prompt shared by plan copies and test copies.
    platform::TaskPrompt TaskDialogPrompt;
    CopyKind FOpenPromptKind = CopyKind::Plan;

    // Also read by the diagram builders and the test commands.
    store::Query FDQueryGetPlanGuidelines{QString::fromUtf8(Statements::Shared::GetPlanTests), &FDConnection};
    store::Query FDQueryGetTags{QString::fromUtf8(Statements::Shared::GetTags), &FDConnection};
    // Copying and deleting plans (the test commands use them as well).
    store::Query FDQueryGetGuidelineTechniques{QString::fromUtf8(Statements::MainForm::FDQueryGetGuidelineTechniques), &FDConnection};
    store::Query FDQueryDeleteGuidelineTechniques{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuidelineTechniques), &FDConnection};
    store::Query FDQueryDeleteGuidelineTags{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuidelineTags), &FDConnection};
    store::Query FDQueryDeleteGuidelines{QString::fromUtf8(Statements::MainForm::FDQueryDeleteGuidelines), &FDConnection};
    store::Query FDQueryDeletePlan{QString::fromUtf8(Statements::MainForm::FDQueryDeletePlan), &FDConnection};
    store::Query FDQueryInsertNewPlan{QString::fromUtf8(Statements::MainForm::FDQueryInsertNewPlan), &FDConnection};
    store::Query FDQueryInsertTestingGuideline{QString::fromUtf8(Statements::MainForm::FDQueryInsertTestingGuideline), &FDConnection};
    store::Query FDQueryInsertTestingGuidelineTechniques{QString::fromUtf8(Statements::MainForm::FDQueryInsertTestingGuidelineTechniques), &FDConnection};
    store::Query FDQueryInsertTestingGuidelineTags{QString::fromUtf8(Statements::MainForm::FDQueryInsertTestingGuidelineTags), &FDConnection};

    // ---- test commands (MainUnitTestCommands.cpp) ---------------------------
    void setupTestCommands();

    // ---- tests grid (MainUnitSpreadsheet.cpp) -------------------------------
    void setupSpreadsheet();
    void RefreshSpreadsheet(const QString &PlanID);

    // ---- coverage view (MainUnitCoverage.cpp) -------------------------------
    void setupCoverage();
    void LoadCoverageLists();

    // ---- search view (MainUnitSearch.cpp) -----------------------------------
    void setupSearch();
    void SetSearchGroupByHint();
};

// The main window, created first at start-up.
extern TMainForm *MainForm;
