#include "planner/MainUnit.h"

#include "planner/KorvaneData.h"
#include "planner/LoadPlansUnit.h"
#include "planner/NewPlanUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/PlanRow.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "widgets/OrgChart.h"

#include "ui_MainUnit.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <functional>
#include <memory>

namespace {

// Makes a label act as a link: a left click released over it runs the
// command.
class LinkClick final : public QObject
{
public:
    LinkClick(QLabel *label, std::function<void()> command)
        : QObject(label), m_command(std::move(command))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *label = static_cast<QWidget *>(watched);
        if (mouse->button() != Qt::LeftButton || !label->rect().contains(mouse->position().toPoint()))
            return false;
        m_command();
        return true;
    }

private:
    std::function<void()> m_command;
};

} // namespace

void TMainForm::setupPlanCommands()
{
    const struct {
        QLabel *label;
        void (TMainForm::*command)();
    } links[] = {
        {ui->RzLabelLoadExistingPlan, &TMainForm::RzLabelLoadExistingPlanClick},
        {ui->RzLabelCreateNewPlan, &TMainForm::RzLabelCreateNewPlanClick},
        {ui->RzLabelCopyPlan, &TMainForm::RzLabelCopyPlanClick},
        {ui->RzLabelDeletePlan, &TMainForm::RzLabelDeletePlanClick},
    };
    for (const auto &link : links) {
        const auto command = link.command;
        new LinkClick(link.label, [this, command] { platform::guarded(this, [this, command] { (this->*command)(); }); });
    }

    TaskDialogPrompt.title = QStringLiteral("Copied Test");
    TaskDialogPrompt.verificationText = QStringLiteral("Don't show this again?");
    TaskDialogPrompt.onVerificationClicked = [this](bool checked) { TaskDialogPromptVerificationClick(checked); };
}

void TMainForm::SetPlanCommandStates(PlanCommand command)
{
    const bool loaded = command != PlanCommand::Delete;
    for (QWidget *control : {static_cast<QWidget *>(ui->SpeedButtonFit), static_cast<QWidget *>(ui->BitBtnAddTest),
                             static_cast<QWidget *>(ui->BitBtnExportNavigator),
                             static_cast<QWidget *>(ui->BitBtnExportBMP), static_cast<QWidget *>(ui->BitBtnSort),
                             static_cast<QWidget *>(ui->BitBtnShowHideTags),
                             static_cast<QWidget *>(ui->RzPanelSpreadsheetToolbar)})
        control->setEnabled(loaded);
    // A new plan can be copied, deleted or shown in the other layout once it
    // is loaded.
    if (command != PlanCommand::Create) {
        ui->BitBtnSwitchView->setEnabled(loaded);
        ui->RzLabelCopyPlan->setVisible(loaded);
        ui->RzLabelDeletePlan->setVisible(loaded);
    }
}

void TMainForm::RzLabelLoadExistingPlanClick()
{
    auto dialog = std::make_unique<TPlansForm>(this);
    dialog->FConnectionObj = &FDConnection;
    dialog->Setup();

    dialog->FDQueryGetProviders.open();
    const bool nothingToLoad = dialog->FDQueryGetProviders.rowCount() == 0;
    dialog->FDQueryGetProviders.close();
    if (nothingToLoad) {
        platform::Prompts::showMessage(this, QStringLiteral("No plans available to load!"));
        return;
    }

    if (platform::execModal(*dialog) != QDialog::Accepted)
        return;
    try {
        // A plan deleted since the dialog listed it is named as gone.
        if (!RebuildPlanDiagram(dialog->FSelectedPlan, dialog->FSelectedPlanName))
            return;
    } catch (...) {
        // The build may have replaced part of the former plan's diagram and
        // row with part of the chosen plan's: no plan is shown rather than a
        // mix of the two that the plan commands and the exports would act on.
        UnloadPlan();
        throw;
    }
    FPlanLoaded = true;
    SetPlanCommandStates(PlanCommand::Load);
}

void TMainForm::RzLabelCreateNewPlanClick()
{
    auto dialog = std::make_unique<TNewPlanForm>(this);
    dialog->FConnectionObj = &FDConnection;
    dialog->Setup(true, QString());
    if (platform::execModal(*dialog) != QDialog::Accepted)
        return;

    // The new plan is the loaded one everywhere: its row and the test count
    // are read as a build reads them, so that a copy or an export made next
    // works on the new plan, and the grid shows its tests (none). Another
    // process may have deleted it already; the window then stays as it was.
    std::optional<PlanView> view = ReadPlanView(dialog->FEmulationPlanID, nullptr);
    if (!view) {
        platform::Prompts::showMessage(this,
                                       store::GoneMessage(QStringLiteral("plan"), dialog->FEmulationPlanName));
        return;
    }
    ShowPlanRow(*view);
    // The new plan as a root node alone, in the colour of technique nodes
    // until the next build shows its stored colour.
    PlanDiagram->clear();
    auto *data = new TKorvaneData;
    data->ID = dialog->FEmulationPlanID;
    FFirstNode = PlanDiagram->addRoot(QStringLiteral("  ") + dialog->FEmulationPlanName + QStringLiteral("  "),
                                      store::toQColor(36095), OrgChartNode::Shape::Rectangle, data);
    cxGridSpreadsheetDBTableViewTests->setRows(std::move(view->gridRows));

    FPlanLoaded = true;
    SetPlanCommandStates(PlanCommand::Create);
}

void TMainForm::RzLabelCopyPlanClick()
{
    if (!FPlanLoaded)
        return;

    const QString newPlanId = store::NewRecordId(QString::fromLatin1(store::PlanIdPrefix));
    switch (CopyPlanRows(newPlanId)) {
    case PlanCopy::Copied:
        break;
    case PlanCopy::PlanGone:
        ReportGonePlan(FEmulationPlanName, QStringLiteral("nothing was copied"));
        return;
    case PlanCopy::AuthorGone:
        // The plan itself is still stored and stays shown.
        platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("author of the plan"), FEmulationPlanName,
                                                         QStringLiteral("nothing was copied")));
        return;
    }

    if (!SharedResourcesModule->DontPromptPlanCopy()) {
        const QString text = QStringLiteral("Copied \"") + FEmulationPlanName
                             + QStringLiteral("\" successfully, the emulation plan editor will display now for any "
                                              "further modifications.");
        // Cancel keeps the copy in the store and the source plan shown.
        if (!ShowCopyPrompt(CopyKind::Plan, text))
            return;
    }

    auto editor = std::make_unique<TNewPlanForm>(this);
    editor->FConnectionObj = &FDConnection;
    editor->Setup(false, newPlanId);
    // Another process may delete the copy before or while the editor shows
    // it; the source plan then stays shown, as after Cancel in the prompt.
    if (editor->FPlanGone) {
        platform::Prompts::showMessage(this,
                                       store::GoneMessage(QStringLiteral("plan"), QStringLiteral("Copy of ") + FEmulationPlanName));
        return;
    }
    platform::execModal(*editor);
    // Whether updated or not, the copy becomes the loaded plan, unless an
    // Update found it gone (and said so).
    if (!editor->FPlanGone)
        RebuildPlanDiagram(newPlanId, editor->FEmulationPlanName);
}

TMainForm::PlanCopy TMainForm::CopyPlanRows(const QString &NewPlanID)
{
    // The copy is stored whole or not at all.
    store::Transaction transaction(FDConnection);

    // The values below are the window's copy of the plan's row; another
    // process may have deleted the plan, or its author, since it was loaded.
    if (!PlanRowExists(FEmulationPlanID))
        return PlanCopy::PlanGone;
    const store::PlanRow copy{.bundle = FEmulationPlanBundle,
                              .id = NewPlanID,
                              .createdByRef = FEmulationPlanCreatedByRef,
                              .name = QStringLiteral("Copy of ") + FEmulationPlanName,
                              .description = FEmulationPlanDescription,
                              .created = FEmulationPlanCreated,
                              .modified = FEmulationPlanModified,
                              .startDate = FEmulationPlanStartDate,
                              .endDate = FEmulationPlanEndDate,
                              .revoked = FEmulationPlanRevoked,
                              .markedColor = QStringLiteral("#c0dcc0")};
    if (!store::insertPlanRow(FDQueryInsertNewPlan, FDQueryGetAuthor, copy))
        return PlanCopy::AuthorGone;

    store::ClosingQuery closeTests(FDQueryGetPlanGuidelines);
    FDQueryGetPlanGuidelines.bind(QStringLiteral("ID"), FEmulationPlanID);
    FDQueryGetPlanGuidelines.open();
    const int tests = FDQueryGetPlanGuidelines.rowCount();
    FDQueryGetPlanGuidelines.first();
    for (int t = 0; t < tests; ++t) {
        CopyTestRow(FDQueryGetPlanGuidelines, NewPlanID, store::NewRecordId(QString::fromLatin1(store::TestIdPrefix)));
        FDQueryGetPlanGuidelines.next();
    }
    transaction.commit();
    return PlanCopy::Copied;
}

bool TMainForm::PlanRowExists(const QString &PlanID)
{
    return store::hasRow(FDQueryGetPlanDetails, PlanID);
}

void TMainForm::RzLabelDeletePlanClick()
{
    if (!platform::Prompts::askYesNo(this, QStringLiteral("Are you sure you wan to delete [") + FEmulationPlanName
                                               + QStringLiteral("] ?")))
        return;

    {
        // The plan goes with all its tests, links and tags, or not at all.
        store::Transaction transaction(FDConnection);
        store::ClosingQuery closeTests(FDQueryGetPlanGuidelines);
        FDQueryGetPlanGuidelines.bind(QStringLiteral("ID"), FEmulationPlanID);
        FDQueryGetPlanGuidelines.open();
        const int tests = FDQueryGetPlanGuidelines.rowCount();
        FDQueryGetPlanGuidelines.first();
        for (int t = 0; t < tests; ++t) {
            const QString testId = FDQueryGetPlanGuidelines.field(QStringLiteral("id"));
            FDQueryDeleteGuidelineTechniques.bind(QStringLiteral("ID"), testId);
            FDQueryDeleteGuidelineTechniques.execSQL();
            FDQueryDeleteGuidelineTags.bind(QStringLiteral("ID"), testId);
            FDQueryDeleteGuidelineTags.execSQL();
            FDQueryGetPlanGuidelines.next();
        }
        FDQueryDeleteGuidelines.bind(QStringLiteral("ID"), FEmulationPlanID);
        FDQueryDeleteGuidelines.execSQL();
        FDQueryDeletePlan.bind(QStringLiteral("ID"), FEmulationPlanID);
        FDQueryDeletePlan.execSQL();
        transaction.commit();
    }

    UnloadPlan();
}

void TMainForm::UnloadPlan()
{
    SetPlanCommandStates(PlanCommand::Delete);
    FPlanLoaded = false;
    for (QString *field : {&FEmulationPlanName, &FEmulationPlanID, &FEmulationPlanBundle, &FEmulationPlanCreatedByRef,
                           &FEmulationPlanDescription, &FEmulationPlanStartDate, &FEmulationPlanEndDate,
                           &FEmulationPlanRevoked, &FEmulationPlanCreated, &FEmulationPlanModified,
                           &FEmulationPlanMarkedColor})
        field->clear();
    FPlansCount = 0;
    PlanDiagram->clear();
    // The grid shows no tests either.
    ClearSpreadsheet();
}

void TMainForm::UnloadGonePlan()
{
    UnloadPlan();
    for (QWidget *control : {static_cast<QWidget *>(ui->BitBtnDeleteTest), static_cast<QWidget *>(ui->BitBtnCopyTest),
                             static_cast<QWidget *>(ui->scColorButton)})
        control->setEnabled(false);
}

void TMainForm::ReportGonePlan(QString PlanName, const QString &NotDone)
{
    UnloadGonePlan();
    platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), PlanName, NotDone));
}

void TMainForm::ReportGoneRowOfPlan(const QString &Kind, const QString &Name, const QString &NotDone)
{
    // The row may have gone with its whole plan: then the plan is named,
    // once.
    if (!PlanRowExists(FEmulationPlanID)) {
        ReportGonePlan(FEmulationPlanName, NotDone);
        return;
    }
    platform::Prompts::showMessage(this, store::GoneMessage(Kind, Name, NotDone));
    // The diagram drops the row.
    RebuildLoadedPlan();
}

bool TMainForm::ShowCopyPrompt(CopyKind kind, const QString &text)
{
    FOpenPromptKind = kind;
    TaskDialogPrompt.text = text;
    return platform::Prompts::taskPrompt(this, TaskDialogPrompt);
}

void TMainForm::TaskDialogPromptVerificationClick(bool checked)
{
    if (FOpenPromptKind == CopyKind::Plan)
        SharedResourcesModule->setDontPromptPlanCopy(checked);
    else
        SharedResourcesModule->setDontPromptTestCopy(checked);
}
