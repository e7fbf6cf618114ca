/*
 * Reads a plan's row, its test count, its diagram nodes and its spreadsheet rows into one PlanView
 * inside a single read transaction, then swaps the OrgChart and the grid over to that view. There
 * are two layouts, chosen by the switch button's "Tag" property. The technique-centred layout puts
 * techniques under the plan root and tests under each technique. The test-centred layout puts
 * tests under the root and their techniques under each test. Either layout adds a "Tags" group
 * under each test while FShowTags is set. Nodes are collected as rows that hold the index of their
 * parent row, and each node built with data carries a TKorvaneData that PlanDiagramDeletion frees.
 */
#include "planner/MainUnit.h"

#include "planner/KorvaneData.h"
#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "widgets/OrgChart.h"

#include "ui_MainUnit.h"

namespace {

using Shape = OrgChartNode::Shape;

// Fixed node colours, as colour values (red in the low byte).
constexpr store::ColorValue TechniqueNodeColor = 0x008CFF; // orange
constexpr store::ColorValue TagGroupNodeColor = 0xC0C0C0;  // silver

// Padding for node text: a technique node reads "  Foo  \r\n  (T1)  " for name Foo and number T1.
const QString TwoBlanks = QStringLiteral("  ");
const QString LineBreak = QStringLiteral("\r\n");

// The colour a stored colour text stands for; throws store::ConversionError
// on text that gives no number (empty text included).
QColor storedColor(const QString &colorText)
{
    return store::toQColor(store::HexToColor(colorText));
}

} // namespace

void TMainForm::setupPlanDiagram()
{
    // Parented to the panel here and placed in its layout below, so the panel's layout sizes the
    // chart.
    PlanDiagram = new OrgChart(ui->RzPanelDiagram);
    PlanDiagram->setObjectName(QStringLiteral("PlanDiagram"));
    PlanDiagram->setFrameShape(QFrame::NoFrame);
    QFont nodeFont(QStringLiteral("Tahoma"));
    nodeFont.setPixelSize(11);
    PlanDiagram->setFont(nodeFont);
    PlanDiagram->setZoom(false);
    ui->diagramLayout->addWidget(PlanDiagram);

    // Connected before any node exists, so the data of every node the chart deletes, including on
    // clear(), goes through PlanDiagramDeletion.
    connect(PlanDiagram, &OrgChart::nodeDeleting, this, [this](OrgChartNode *node) { PlanDiagramDeletion(node); });

    // Technique-centred at start.
    SetSwitchViewTag(0);
}

void TMainForm::PlanDiagramDeletion(OrgChartNode *Node)
{
    // A node built without data yields nullptr here, and deleting nullptr does nothing.
    delete NodeData(Node);
    // Clears the pointer so that nothing reads freed data from a node that is still being torn
    // down.
    Node->setData(nullptr);
    // FFirstNode must never point at a deleted node.
    if (Node == FFirstNode)
        FFirstNode = nullptr;
}

int TMainForm::SwitchViewTag() const
{
    // The property is a dynamic one: while it is unset the QVariant is invalid, toInt() gives 0,
    // and the technique view is chosen.
    return ui->BitBtnSwitchView->property("Tag").toInt();
}

void TMainForm::SetSwitchViewTag(int tag)
{
    ui->BitBtnSwitchView->setProperty("Tag", tag);
}

TKorvaneData *TMainForm::NodeData(const OrgChartNode *node)
{
    // The cast assumes data() holds a TKorvaneData or null, which is what BuildPlanDiagram stores.
    return node ? static_cast<TKorvaneData *>(node->data()) : nullptr;
}

QString TMainForm::TechniqueNodeText(const QString &name, const QString &techniqueNumber)
{
    return TwoBlanks + name + TwoBlanks + LineBreak + QStringLiteral("  (") + techniqueNumber + QStringLiteral(")  ");
}

QString TMainForm::TestNodeText(const QString &name, const QString &framework)
{
    return TwoBlanks + name + TwoBlanks + LineBreak + QStringLiteral("  [") + framework + QStringLiteral("]  ");
}

bool TMainForm::RebuildPlanDiagram(QString PlanID, QString PlanName)
{
    // Any non-zero tag selects the test-centred view; only 0 selects the technique view.
    if (SwitchViewTag() != 0)
        return LoadPlanTestView(std::move(PlanID), std::move(PlanName));
    return LoadPlanTechniqueView(std::move(PlanID), std::move(PlanName));
}

bool TMainForm::RebuildLoadedPlan()
{
    // Rebuilds from the loaded plan's id and name in whichever view the switch currently selects.
    return RebuildPlanDiagram(FEmulationPlanID, FEmulationPlanName);
}

std::optional<TMainForm::PlanView> TMainForm::ReadPlanView(const QString &PlanID, ReadLayout readLayout)
{
    // One state of the store for all of it: another program's commits
    // cannot fall between the statements, and the lock is waited for once.
    store::Transaction reading(FDConnection, store::Transaction::Read);
    // Returns std::nullopt when the plan row is gone. A null readLayout leaves nodes empty, so
    // only the row, the count and the grid rows are read.
    PlanView view;
    {
        store::ClosingQuery closing(FDQueryGetPlanDetails);
        FDQueryGetPlanDetails.bind(QStringLiteral("ID"), PlanID);
        FDQueryGetPlanDetails.open();
        // Another window or process may have deleted the plan.
        if (FDQueryGetPlanDetails.rowCount() == 0)
            return std::nullopt;
        FDQueryGetPlanDetails.first();
        // Reads a column of the current plan-details row by its name.
        const auto column = [this](const char *name) { return FDQueryGetPlanDetails.field(QLatin1String(name)); };
        view.row = store::PlanRow{.bundle = column("fk_bundle_id"),
                                  .id = PlanID,
                                  .createdByRef = column("created_by_ref"),
                                  .name = column("name"),
                                  .description = column("description"),
                                  .created = column("created"),
                                  .modified = column("modified"),
                                  .startDate = column("start_date"),
                                  .endDate = column("end_date"),
                                  .revoked = column("revoked"),
                                  .markedColor = column("marked_color")};
    }
    {
        store::ClosingQuery closing(FDQueryListAllTestsCount);
        // The statement is opened with no bound value, so the count does not depend on PlanID.
        FDQueryListAllTestsCount.open();
        FDQueryListAllTestsCount.first();
        view.testsCount = FDQueryListAllTestsCount.field(QStringLiteral("TOTAL_TESTS")).toInt();
    }
    if (readLayout) {
        // The root always sits at index 0 with parent -1, so both layouts attach their top nodes
        // to parent 0. storedColor throws when marked_color gives no number, and the whole read
        // then fails before anything on screen changes.
        view.nodes.push_back({-1, TwoBlanks + view.row.name + TwoBlanks, storedColor(view.row.markedColor),
                              Shape::Rectangle, true, PlanID});
        (this->*readLayout)(view);
    }
    // Read inside the same transaction, so the grid matches the diagram.
    view.gridRows = ReadSpreadsheetRows(PlanID);
    return view;
}

void TMainForm::ShowPlanRow(const PlanView &view)
{
    // Copies the stored row into the loaded-plan fields that RebuildLoadedPlan and the gone-plan
    // checks compare against.
    FEmulationPlanBundle = view.row.bundle;
    FEmulationPlanID = view.row.id;
    FEmulationPlanCreatedByRef = view.row.createdByRef;
    FEmulationPlanName = view.row.name;
    FEmulationPlanDescription = view.row.description;
    FEmulationPlanCreated = view.row.created;
    FEmulationPlanModified = view.row.modified;
    FEmulationPlanStartDate = view.row.startDate;
    FEmulationPlanEndDate = view.row.endDate;
    FEmulationPlanRevoked = view.row.revoked;
    FEmulationPlanMarkedColor = view.row.markedColor;
    // FPlansCount takes the total-tests count that ReadPlanView read.
    FPlansCount = view.testsCount;
}

bool TMainForm::BuildPlanDiagram(const QString &PlanID, const QString &PlanName, ReadLayout readLayout)
{
    // An empty id fails silently, with no message and no read.
    if (PlanID.isEmpty())
        return false;
    // Everything is read before anything on screen changes: a build that
    // fails leaves the window as it was, never a part of the plan beside
    // the grid of the whole.
    std::optional<PlanView> view = ReadPlanView(PlanID, readLayout);
    if (!view) {
        // The loaded plan found gone is shown no more; any other leaves the
        // window as it was.
        if (FPlanLoaded && PlanID == FEmulationPlanID)
            ReportGonePlan(PlanName);
        else
            platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), PlanName));
        // Nothing has been cleared yet, so the diagram and the grid still show the former plan.
        return false;
    }

    // The fields are set before the chart is cleared, so FEmulationPlanID already names the new
    // plan while the nodes are rebuilt.
    ShowPlanRow(*view);
    PlanDiagram->clear();
    // added[i] is the chart node built from view->nodes[i]. A parent row always precedes its
    // children, so added[row.parent] already exists when it is looked up.
    std::vector<OrgChartNode *> added;
    added.reserve(view->nodes.size());
    for (const DiagramNodeRow &row : view->nodes) {
        // Rows with hasData false, such as the "Tags" group, get no TKorvaneData, and NodeData
        // returns nullptr for them.
        TKorvaneData *data = row.hasData ? new TKorvaneData{row.id} : nullptr;
        OrgChartNode *node = row.parent < 0 ? PlanDiagram->addRoot(row.text, row.color, row.shape, data)
                                            : PlanDiagram->addChild(added[size_t(row.parent)], row.text, row.color,
                                                                    row.shape, data);
        added.push_back(node);
    }
    // The first node of an empty chart becomes the selected node.
    FFirstNode = added.front();
    FFirstNode->expandAll();
    // The grid rows are moved out of the view, which is discarded afterwards.
    cxGridSpreadsheetDBTableViewTests->setRows(std::move(view->gridRows));
    return true;
}

void TMainForm::ReadTagNodes(PlanView &view, int testNode, const QString &testID)
{
    store::ClosingQuery closing(FDQueryGetTags);
    FDQueryGetTags.bind(QStringLiteral("ID"), testID);
    FDQueryGetTags.open();
    const int rows = FDQueryGetTags.rowCount();
    // A test without tags gets no "Tags" group node.
    if (rows == 0)
        return;
    // Index of the group node, used as the parent of each tag. Example: with nodes 0..5 already
    // present and two tags, the group is node 6 and the tags are nodes 7 and 8, each with parent
    // 6.
    const int group = int(view.nodes.size());
    // The group node carries no data and its id is empty.
    view.nodes.push_back({testNode, QStringLiteral("Tags"), store::toQColor(TagGroupNodeColor), Shape::Diamond, false, {}});
    FDQueryGetTags.first();
    for (int row = 0; row < rows; ++row) {
        view.nodes.push_back({group, FDQueryGetTags.field(QStringLiteral("tag")),
                              storedColor(FDQueryGetTags.field(QStringLiteral("tag_color"))), Shape::RoundRect, true,
                              FDQueryGetTags.field(QStringLiteral("id"))});
        FDQueryGetTags.next();
    }
}

bool TMainForm::LoadPlanTechniqueView(QString PlanID, QString PlanName)
{
    return BuildPlanDiagram(PlanID, PlanName, &TMainForm::ReadTechniqueViewNodes);
}

void TMainForm::ReadTechniqueViewNodes(PlanView &view)
{
    const QString &planID = view.row.id;
    store::ClosingQuery closingTechniques(FDQueryGetPlanTechniques);
    FDQueryGetPlanTechniques.bind(QStringLiteral("PlanID"), planID);
    FDQueryGetPlanTechniques.open();
    // The row walk uses first() and then next() at the end of each pass, with rowCount() as the
    // bound.
    FDQueryGetPlanTechniques.first();
    const int techniques = FDQueryGetPlanTechniques.rowCount();
    for (int t = 0; t < techniques; ++t) {
        const QString number = FDQueryGetPlanTechniques.field(QStringLiteral("fk_attack_external_id"));

        // A number that no technique object carries gives an empty name and id.
        QString techniqueName;
        QString techniqueID;
        {
            store::ClosingQuery closing(FDQueryGetTechniqueFromExternalID);
            FDQueryGetTechniqueFromExternalID.bind(QStringLiteral("TECHNIQUE_EXTERNAL_NAME"), number);
            FDQueryGetTechniqueFromExternalID.open();
            FDQueryGetTechniqueFromExternalID.first();
            techniqueName = FDQueryGetTechniqueFromExternalID.field(QStringLiteral("name"));
            techniqueID = FDQueryGetTechniqueFromExternalID.field(QStringLiteral("id"));
        }
        // Index this technique's row will take, recorded so its tests can point back to it.
        const int techniqueNode = int(view.nodes.size());
        view.nodes.push_back({0, TechniqueNodeText(techniqueName, number), store::toQColor(TechniqueNodeColor),
                              Shape::Rectangle, true, techniqueID});

        // Declared inside the loop, so it goes out of scope at the end of each technique's pass.
        store::ClosingQuery closingTests(FDQueryGetTestsForTechniques);
        FDQueryGetTestsForTechniques.bind(QStringLiteral("TECHNIQUE_EXTERNAL_NAME"), number);
        // Only the tests of this plan that are linked to this technique number are read.
        FDQueryGetTestsForTechniques.bind(QStringLiteral("PLAN_ID"), planID);
        FDQueryGetTestsForTechniques.open();
        FDQueryGetTestsForTechniques.first();
        const int tests = FDQueryGetTestsForTechniques.rowCount();
        for (int row = 0; row < tests; ++row) {
            const QString testID = FDQueryGetTestsForTechniques.field(QStringLiteral("id"));
            // Recorded before the push so that tag rows can name this test as their parent.
            const int testNode = int(view.nodes.size());
            view.nodes.push_back({techniqueNode,
                                  TestNodeText(FDQueryGetTestsForTechniques.field(QStringLiteral("name")),
                                               FDQueryGetTestsForTechniques.field(QStringLiteral("framework"))),
                                  storedColor(FDQueryGetTestsForTechniques.field(QStringLiteral("marked_color"))),
                                  Shape::Rectangle, true, testID});
            // Tag rows go directly after their test, before the next test's row.
            if (FShowTags)
                ReadTagNodes(view, testNode, testID);
            FDQueryGetTestsForTechniques.next();
        }
        // Advances to the next technique only after all of this technique's tests are read.
        FDQueryGetPlanTechniques.next();
    }
}

bool TMainForm::LoadPlanTestView(QString PlanID, QString PlanName)
{
    return BuildPlanDiagram(PlanID, PlanName, &TMainForm::ReadTestViewNodes);
}

void TMainForm::ReadTestViewNodes(PlanView &view)
{
    // Test-centred layout: each test of the plan sits under the root, followed by its techniques
    // and then its tags.
    store::ClosingQuery closingTests(FDQueryGetPlanGuidelines);
    FDQueryGetPlanGuidelines.bind(QStringLiteral("ID"), view.row.id);
    FDQueryGetPlanGuidelines.open();
    FDQueryGetPlanGuidelines.first();
    const int tests = FDQueryGetPlanGuidelines.rowCount();
    for (int row = 0; row < tests; ++row) {
        const QString testID = FDQueryGetPlanGuidelines.field(QStringLiteral("id"));
        const int testNode = int(view.nodes.size());
        view.nodes.push_back({0,
                              TestNodeText(FDQueryGetPlanGuidelines.field(QStringLiteral("name")),
                                           FDQueryGetPlanGuidelines.field(QStringLiteral("framework"))),
                              storedColor(FDQueryGetPlanGuidelines.field(QStringLiteral("marked_color"))),
                              Shape::Rectangle, true, testID});

        {
            // Links whose technique id names no object give no node (the
            // statement joins on it).
            store::ClosingQuery closing(FDQueryGetTestingGuidelineIDAndName);
            FDQueryGetTestingGuidelineIDAndName.bind(QStringLiteral("ID"), testID);
            FDQueryGetTestingGuidelineIDAndName.open();
            // A test without linked techniques still gets its node, with no children under it.
            FDQueryGetTestingGuidelineIDAndName.first();
            const int techniques = FDQueryGetTestingGuidelineIDAndName.rowCount();
            for (int t = 0; t < techniques; ++t) {
                view.nodes.push_back(
                    {testNode,
                     TechniqueNodeText(FDQueryGetTestingGuidelineIDAndName.field(QStringLiteral("name")),
                                       FDQueryGetTestingGuidelineIDAndName.field(QStringLiteral("fk_attack_external_id"))),
                     store::toQColor(TechniqueNodeColor), Shape::Rectangle, true,
                     FDQueryGetTestingGuidelineIDAndName.field(QStringLiteral("id"))});
                FDQueryGetTestingGuidelineIDAndName.next();
            }
        }

        // Tags follow the technique children, so the "Tags" group comes last under each test.
        if (FShowTags)
            ReadTagNodes(view, testNode, testID);
        FDQueryGetPlanGuidelines.next();
    }
}
