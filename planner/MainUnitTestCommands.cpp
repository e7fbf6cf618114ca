/*
 * Runs the commands on the tests of the loaded plan: add, copy, delete, reorder and export.
 * setupTestCommands connects each button through platform::guarded to its member function. The
 * selected test is taken from PlanDiagram's selected node and is recognised by store::TestIdPrefix
 * on its id. Copying and deleting each change the store inside one write transaction, and the
 * diagram is then rebuilt by RebuildLoadedPlan. When a dialog reports its plan gone through
 * FPlanGone, the plan is unloaded by UnloadGonePlan instead of being rebuilt.
 */
#include "planner/MainUnit.h"

#include "navigator/NavigatorExportUnit.h"
#include "planner/AddTestingGuidelineUnit.h"
#include "planner/KorvaneData.h"
#include "planner/OrderUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "widgets/OrgChart.h"

#include "ui_MainUnit.h"

#include <memory>

namespace {

// The copy's name is this prefix plus the source name: "Recon" gives "Copy of Recon", and copying
// that gives "Copy of Copy of Recon".
const QString CopyPrefix = QStringLiteral("Copy of ");

} // namespace

void TMainForm::setupTestCommands()
{
    // Each button is paired with the member function it runs, so adding a command needs only one
    // more row here.
    const struct {
        QAbstractButton *button;
        void (TMainForm::*command)();
    } buttons[] = {
        {ui->BitBtnAddTest, &TMainForm::BitBtnAddTestClick},
        {ui->BitBtnCopyTest, &TMainForm::BitBtnCopyTestClick},
        {ui->BitBtnDeleteTest, &TMainForm::BitBtnDeleteTestClick},
        {ui->BitBtnSort, &TMainForm::BitBtnSortClick},
        {ui->BitBtnExportNavigator, &TMainForm::BitBtnExportNavigatorClick},
    };
    for (const auto &entry : buttons) {
        // The member pointer is captured by value, so each connection calls its own command.
        const auto command = entry.command;
        connect(entry.button, &QAbstractButton::clicked, this,
                [this, command] { platform::guarded(this, [this, command] { (this->*command)(); }); });
    }

    setupDiagramInteraction();
}

QString TMainForm::SelectedTestID() const
{
    const TKorvaneData *data = NodeData(PlanDiagram->selected());
    // The id check is case-sensitive. An empty id means no node is selected, the node has no data,
    // or the node is not a test, and every caller treats it as "no test".
    if (!data || !data->ID.startsWith(QLatin1String(store::TestIdPrefix), Qt::CaseSensitive))
        return QString();
    return data->ID;
}

void TMainForm::BitBtnAddTestClick()
{
    if (!FPlanLoaded)
        return;
    auto editor = std::make_unique<TAddTestingGuidelineForm>(this);
    editor->FConnectionObj = &FDConnection;
    // The editor opens in create mode with an empty id and name.
    editor->Setup(true, QString(), QString(), FEmulationPlanID, FEmulationPlanName, FPlansCount);
    const bool accepted = platform::execModal(*editor) == QDialog::Accepted;
    // A save that found the plan gone has said so.
    if (editor->FPlanGone)
        UnloadGonePlan();
    else if (accepted)
        RebuildLoadedPlan();
}

void TMainForm::BitBtnCopyTestClick()
{
    const QString sourceID = SelectedTestID();
    if (sourceID.isEmpty())
        return;

    // The new id is made before the transaction opens, so the editor can be opened on the copy
    // once it is stored.
    const QString copyID = store::NewRecordId(QString::fromLatin1(store::TestIdPrefix));
    QString copyName;
    switch (CopyTestRows(sourceID, copyID, copyName)) {
    case TestCopy::Copied:
        break;
    case TestCopy::PlanGone:
        ReportGonePlan(FEmulationPlanName, QStringLiteral("nothing was copied"));
        return;
    case TestCopy::TestGone:
        platform::Prompts::showMessage(
            this, store::GoneMessage(QStringLiteral("selected test"), QString(), QStringLiteral("nothing was copied")));
        // The diagram drops the test.
        RebuildLoadedPlan();
        return;
    }

    // If DontPromptTestCopy is set, the editor opens without asking; otherwise the prompt's answer
    // decides.
    const bool openEditor =
        SharedResourcesModule->DontPromptTestCopy()
        || ShowCopyPrompt(CopyKind::Test,
                          QStringLiteral("Copied \"") + copyName
                              + QStringLiteral("\" successfully, the test editor will display now for any further "
                                               "modifications."));
    if (openEditor)
        EditTest(copyID, copyName); // whatever it stores, the rebuild below shows
    RebuildLoadedPlan();
}

TMainForm::TestCopy TMainForm::CopyTestRows(const QString &SourceID, const QString &CopyID, QString &CopyName)
{
    // The copy is stored whole or not at all. Another process may have
    // deleted the plan or the test since the diagram was built.
    store::Transaction transaction(FDConnection);
    // The plan is checked before the test, so a deleted plan is reported as gone even though its
    // tests vanished with it.
    if (!PlanRowExists(FEmulationPlanID))
        return TestCopy::PlanGone;
    store::ClosingQuery closing(FDQueryGetGuideline);
    FDQueryGetGuideline.bind(QStringLiteral("ID"), SourceID);
    FDQueryGetGuideline.open();
    if (FDQueryGetGuideline.rowCount() == 0)
        return TestCopy::TestGone;
    // CopyTestRow reads the fields of the current row, so the statement must be on its first row.
    FDQueryGetGuideline.first();
    CopyName = CopyTestRow(FDQueryGetGuideline, FEmulationPlanID, CopyID);
    transaction.commit();
    return TestCopy::Copied;
}

// The copy gets the new id, the prefixed name and the given plan, plus the source's other stored
// fields as text. It also gets a copy of every technique link and tag, each under a new id, all
// pointing at CopyID.
QString TMainForm::CopyTestRow(const store::Query &Source, const QString &PlanID, const QString &CopyID)
{
    const QString sourceID = Source.field(QStringLiteral("id"));
    const QString copyName = CopyPrefix + Source.field(QStringLiteral("name"));
    FDQueryInsertTestingGuideline.bind(QStringLiteral("fk_emulation_plan_id"), PlanID);
    FDQueryInsertTestingGuideline.bind(QStringLiteral("id"), CopyID);
    FDQueryInsertTestingGuideline.bind(QStringLiteral("name"), copyName);
    for (const char *column : {"description", "framework", "implementation", "result", "detected_ioc",
                               "lessons_learned", "revoked", "test_completed", "marked_color"}) {
        const QString name = QString::fromLatin1(column);
        FDQueryInsertTestingGuideline.bind(name, Source.field(name));
    }
    // The order number is FPlansCount as it stands now, not the source test's own number.
    FDQueryInsertTestingGuideline.bind(QStringLiteral("order_no"), QString::number(FPlansCount));
    FDQueryInsertTestingGuideline.execSQL();

    {
        store::ClosingQuery closing(FDQueryGetGuidelineTechniques);
        FDQueryGetGuidelineTechniques.bind(QStringLiteral("ID"), sourceID);
        FDQueryGetGuidelineTechniques.open();
        // The links are counted before the walk, and the cursor moves with next() exactly that
        // many times.
        const int links = FDQueryGetGuidelineTechniques.rowCount();
        FDQueryGetGuidelineTechniques.first();
        for (int row = 0; row < links; ++row) {
            FDQueryInsertTestingGuidelineTechniques.bind(QStringLiteral("fk_testing_guideline_id"), CopyID);
            FDQueryInsertTestingGuidelineTechniques.bind(
                QStringLiteral("fk_attack_id"), FDQueryGetGuidelineTechniques.field(QStringLiteral("fk_attack_id")));
            FDQueryInsertTestingGuidelineTechniques.bind(
                QStringLiteral("fk_attack_external_id"),
                FDQueryGetGuidelineTechniques.field(QStringLiteral("fk_attack_external_id")));
            FDQueryInsertTestingGuidelineTechniques.bind(QStringLiteral("id"),
                                                         store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
            FDQueryInsertTestingGuidelineTechniques.execSQL();
            FDQueryGetGuidelineTechniques.next();
        }
    }
    {
        store::ClosingQuery closing(FDQueryGetTags);
        FDQueryGetTags.bind(QStringLiteral("ID"), sourceID);
        FDQueryGetTags.open();
        const int tags = FDQueryGetTags.rowCount();
        FDQueryGetTags.first();
        for (int row = 0; row < tags; ++row) {
            FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("fk_testing_guideline_id"), CopyID);
            FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("tag"), FDQueryGetTags.field(QStringLiteral("tag")));
            FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("tag_color"),
                                                   FDQueryGetTags.field(QStringLiteral("tag_color")));
            FDQueryInsertTestingGuidelineTags.bind(QStringLiteral("id"),
                                                   store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
            FDQueryInsertTestingGuidelineTags.execSQL();
            FDQueryGetTags.next();
        }
    }
    return copyName;
}

void TMainForm::BitBtnDeleteTestClick()
{
    const QString testID = SelectedTestID();
    if (testID.isEmpty())
        return;
    // The question names the selected node's text, which is the same node whose id is deleted.
    if (!platform::Prompts::askYesNo(this, QStringLiteral("Are you sure you wan to delete [")
                                               + PlanDiagram->selected()->text() + QStringLiteral("] ?")))
        return;

    {
        // The test goes with its links and tags, or not at all.
        store::Transaction transaction(FDConnection);
        FDQueryDeleteGuideline.bind(QStringLiteral("ID"), testID);
        FDQueryDeleteGuideline.execSQL();
        FDQueryDeleteGuidelineTechniques.bind(QStringLiteral("ID"), testID);
        FDQueryDeleteGuidelineTechniques.execSQL();
        FDQueryDeleteGuidelineTags.bind(QStringLiteral("ID"), testID);
        FDQueryDeleteGuidelineTags.execSQL();
        transaction.commit();
    }

    // The deleted test's node is no longer valid, so the selection moves to the first node and the
    // delete button is turned off before the rebuild.
    PlanDiagram->setSelected(FFirstNode);
    ui->BitBtnDeleteTest->setEnabled(false);
    RebuildLoadedPlan();
}

void TMainForm::BitBtnSortClick()
{
    auto dialog = std::make_unique<TOrderForm>(this);
    dialog->FConnection = &FDConnection;
    dialog->FEmulationPlanID = FEmulationPlanID;
    dialog->FEmulationPlanName = FEmulationPlanName;
    dialog->Setup();
    // A reorder that found the plan gone leads to unloading, even when the dialog was accepted.
    const bool applied = platform::execModal(*dialog) == QDialog::Accepted;
    // An Apply that found the plan gone has said so.
    if (dialog->FPlanGone)
        UnloadGonePlan();
    else if (applied)
        RebuildLoadedPlan();
}

void TMainForm::BitBtnExportNavigatorClick()
{
    // Without a loaded plan the export does nothing.
    if (!FPlanLoaded)
        return;
    auto dialog = std::make_unique<TNavigatorExportForm>(this);
    dialog->FConnectionObj = &FDConnection;
    dialog->FPlanID = FEmulationPlanID;
    dialog->FPlanName = FEmulationPlanName;
    dialog->FPlanDescription = FEmulationPlanDescription;
    dialog->Setup();
    platform::execModal(*dialog);
    // An export that found the plan gone has said so.
    if (dialog->FPlanGone)
        UnloadGonePlan();
}
