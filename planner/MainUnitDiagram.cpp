#include "planner/MainUnit.h"

#include "planner/KorvaneData.h"
#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/Values.h"
#include "widgets/OrgChart.h"

#include "ui_MainUnit.h"

namespace {

using Shape = OrgChartNode::Shape;

// Fixed node colours, as colour values (red in the low byte).
constexpr store::ColorValue TechniqueNodeColor = 0x008CFF; // orange
constexpr store::ColorValue TagGroupNodeColor = 0xC0C0C0;  // silver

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
    PlanDiagram = new OrgChart(ui->RzPanelDiagram);
    PlanDiagram->setObjectName(QStringLiteral("PlanDiagram"));
    PlanDiagram->setFrameShape(QFrame::NoFrame);
    QFont nodeFont(QStringLiteral("Tahoma"));
    nodeFont.setPixelSize(11);
    PlanDiagram->setFont(nodeFont);
    PlanDiagram->setZoom(false);
    ui->diagramLayout->addWidget(PlanDiagram);

    connect(PlanDiagram, &OrgChart::nodeDeleting, this, [this](OrgChartNode *node) { PlanDiagramDeletion(node); });

    // Technique-centred at start.
    SetSwitchViewTag(0);
}

void TMainForm::PlanDiagramDeletion(OrgChartNode *Node)
{
    delete NodeData(Node);
    Node->setData(nullptr);
    if (Node == FFirstNode)
        FFirstNode = nullptr;
}

int TMainForm::SwitchViewTag() const
{
    return ui->BitBtnSwitchView->property("Tag").toInt();
}

void TMainForm::SetSwitchViewTag(int tag)
{
    ui->BitBtnSwitchView->setProperty("Tag", tag);
}

TKorvaneData *TMainForm::NodeData(const OrgChartNode *node)
{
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
    if (SwitchViewTag() != 0)
        return LoadPlanTestView(std::move(PlanID), std::move(PlanName));
    return LoadPlanTechniqueView(std::move(PlanID), std::move(PlanName));
}

bool TMainForm::RebuildLoadedPlan()
{
    return RebuildPlanDiagram(FEmulationPlanID, FEmulationPlanName);
}

bool TMainForm::LoadPlanRow(const QString &PlanID)
{
    {
        store::ClosingQuery closing(FDQueryGetPlanDetails);
        FDQueryGetPlanDetails.bind(QStringLiteral("ID"), PlanID);
        FDQueryGetPlanDetails.open();
        // A plan deleted meanwhile leaves the loaded plan's fields as they are.
        if (FDQueryGetPlanDetails.rowCount() == 0)
            return false;
        FDQueryGetPlanDetails.first();
        const auto column = [this](const char *name) { return FDQueryGetPlanDetails.field(QLatin1String(name)); };
        FEmulationPlanBundle = column("fk_bundle_id");
        FEmulationPlanID = PlanID;
        FEmulationPlanCreatedByRef = column("created_by_ref");
        FEmulationPlanName = column("name");
        FEmulationPlanDescription = column("description");
        FEmulationPlanCreated = column("created");
        FEmulationPlanModified = column("modified");
        FEmulationPlanStartDate = column("start_date");
        FEmulationPlanEndDate = column("end_date");
        FEmulationPlanRevoked = column("revoked");
        FEmulationPlanMarkedColor = column("marked_color");
    }

    store::ClosingQuery closing(FDQueryListAllTestsCount);
    FDQueryListAllTestsCount.open();
    FDQueryListAllTestsCount.first();
    FPlansCount = FDQueryListAllTestsCount.field(QStringLiteral("TOTAL_TESTS")).toInt();
    return true;
}

bool TMainForm::LoadPlanDiagramRoot(const QString &PlanID, const QString &PlanName)
{
    // Another window or process may have deleted the plan since it was
    // chosen: there is no row to build from. The loaded plan found gone is
    // shown no more; any other leaves the window as it was.
    if (!LoadPlanRow(PlanID)) {
        if (FPlanLoaded && PlanID == FEmulationPlanID)
            ReportGonePlan(PlanName);
        else
            platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), PlanName));
        return false;
    }
    PlanDiagram->clear();
    // The first node of an empty chart becomes the selected node.
    FFirstNode = PlanDiagram->addRoot(TwoBlanks + FEmulationPlanName + TwoBlanks, Qt::white, Shape::Rectangle,
                                      new TKorvaneData{FEmulationPlanID});
    FFirstNode->setColor(storedColor(FEmulationPlanMarkedColor));
    return true;
}

void TMainForm::AddTagNodes(OrgChartNode *testNode, const QString &testID)
{
    store::ClosingQuery closing(FDQueryGetTags);
    FDQueryGetTags.bind(QStringLiteral("ID"), testID);
    FDQueryGetTags.open();
    const int rows = FDQueryGetTags.rowCount();
    if (rows == 0)
        return;
    OrgChartNode *group = PlanDiagram->addChild(testNode, QStringLiteral("Tags"), store::toQColor(TagGroupNodeColor),
                                                Shape::Diamond, nullptr);
    FDQueryGetTags.first();
    for (int row = 0; row < rows; ++row) {
        OrgChartNode *tag = PlanDiagram->addChild(group, FDQueryGetTags.field(QStringLiteral("tag")), Qt::white,
                                                  Shape::RoundRect,
                                                  new TKorvaneData{FDQueryGetTags.field(QStringLiteral("id"))});
        tag->setColor(storedColor(FDQueryGetTags.field(QStringLiteral("tag_color"))));
        FDQueryGetTags.next();
    }
}

bool TMainForm::LoadPlanTechniqueView(QString PlanID, QString PlanName)
{
    if (PlanID.isEmpty() || !LoadPlanDiagramRoot(PlanID, PlanName))
        return false;

    {
        store::ClosingQuery closingTechniques(FDQueryGetPlanTechniques);
        FDQueryGetPlanTechniques.bind(QStringLiteral("PlanID"), FEmulationPlanID);
        FDQueryGetPlanTechniques.open();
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
            OrgChartNode *techniqueNode =
                PlanDiagram->addChild(FFirstNode, TechniqueNodeText(techniqueName, number),
                                      store::toQColor(TechniqueNodeColor), Shape::Rectangle,
                                      new TKorvaneData{techniqueID});

            store::ClosingQuery closingTests(FDQueryGetTestsForTechniques);
            FDQueryGetTestsForTechniques.bind(QStringLiteral("TECHNIQUE_EXTERNAL_NAME"), number);
            FDQueryGetTestsForTechniques.bind(QStringLiteral("PLAN_ID"), FEmulationPlanID);
            FDQueryGetTestsForTechniques.open();
            FDQueryGetTestsForTechniques.first();
            const int tests = FDQueryGetTestsForTechniques.rowCount();
            for (int row = 0; row < tests; ++row) {
                const QString testID = FDQueryGetTestsForTechniques.field(QStringLiteral("id"));
                OrgChartNode *testNode = PlanDiagram->addChild(
                    techniqueNode,
                    TestNodeText(FDQueryGetTestsForTechniques.field(QStringLiteral("name")),
                                 FDQueryGetTestsForTechniques.field(QStringLiteral("framework"))),
                    Qt::white, Shape::Rectangle, new TKorvaneData{testID});
                testNode->setColor(storedColor(FDQueryGetTestsForTechniques.field(QStringLiteral("marked_color"))));
                if (FShowTags)
                    AddTagNodes(testNode, testID);
                FDQueryGetTestsForTechniques.next();
            }
            FDQueryGetPlanTechniques.next();
        }
    }

    FFirstNode->expandAll();
    RefreshSpreadsheet(FEmulationPlanID);
    return true;
}

bool TMainForm::LoadPlanTestView(QString PlanID, QString PlanName)
{
    if (PlanID.isEmpty() || !LoadPlanDiagramRoot(PlanID, PlanName))
        return false;

    {
        store::ClosingQuery closingTests(FDQueryGetPlanGuidelines);
        FDQueryGetPlanGuidelines.bind(QStringLiteral("ID"), FEmulationPlanID);
        FDQueryGetPlanGuidelines.open();
        FDQueryGetPlanGuidelines.first();
        const int tests = FDQueryGetPlanGuidelines.rowCount();
        for (int row = 0; row < tests; ++row) {
            const QString testID = FDQueryGetPlanGuidelines.field(QStringLiteral("id"));
            OrgChartNode *testNode = PlanDiagram->addChild(
                FFirstNode,
                TestNodeText(FDQueryGetPlanGuidelines.field(QStringLiteral("name")),
                             FDQueryGetPlanGuidelines.field(QStringLiteral("framework"))),
                Qt::white, Shape::Rectangle, new TKorvaneData{testID});
            testNode->setColor(storedColor(FDQueryGetPlanGuidelines.field(QStringLiteral("marked_color"))));

            {
                // Links whose technique id names no object give no node (the
                // statement joins on it).
                store::ClosingQuery closing(FDQueryGetTestingGuidelineIDAndName);
                FDQueryGetTestingGuidelineIDAndName.bind(QStringLiteral("ID"), testID);
                FDQueryGetTestingGuidelineIDAndName.open();
                FDQueryGetTestingGuidelineIDAndName.first();
                const int techniques = FDQueryGetTestingGuidelineIDAndName.rowCount();
                for (int t = 0; t < techniques; ++t) {
                    PlanDiagram->addChild(
                        testNode,
                        TechniqueNodeText(FDQueryGetTestingGuidelineIDAndName.field(QStringLiteral("name")),
                                          FDQueryGetTestingGuidelineIDAndName.field(QStringLiteral("fk_attack_external_id"))),
                        store::toQColor(TechniqueNodeColor), Shape::Rectangle,
                        new TKorvaneData{FDQueryGetTestingGuidelineIDAndName.field(QStringLiteral("id"))});
                    FDQueryGetTestingGuidelineIDAndName.next();
                }
            }

            if (FShowTags)
                AddTagNodes(testNode, testID);
            FDQueryGetPlanGuidelines.next();
        }
    }

    FFirstNode->expandAll();
    RefreshSpreadsheet(FEmulationPlanID);
    return true;
}
