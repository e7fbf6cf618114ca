#include "planner/MainUnit.h"

#include "planner/AddTestingGuidelineUnit.h"
#include "store/GoneMessage.h"
#include "planner/KorvaneData.h"
#include "planner/NewPlanUnit.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "widgets/ColorButton.h"
#include "widgets/OrgChart.h"

#include "ui_MainUnit.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

bool hasPrefix(const QString &id, const char *prefix)
{
    return id.startsWith(QLatin1String(prefix), Qt::CaseSensitive);
}

// The test's name in the text of its node (TestNodeText: two blanks, the
// name, two blanks, CR LF, two blanks and the framework in brackets), for a
// test whose row is gone; the whole text when it is not of that form.
QString TestNameOfNodeText(const QString &text)
{
    const QString lead = QStringLiteral("  ");
    const qsizetype end = text.lastIndexOf(QStringLiteral("  \r\n  ["));
    if (!text.startsWith(lead) || end < lead.size())
        return text;
    return text.mid(lead.size(), end - lead.size());
}

} // namespace

void TMainForm::setupDiagramInteraction()
{
    connect(PlanDiagram, &OrgChart::clicked, this, [this] { platform::guarded(this, [this] { PlanDiagramClick(); }); });
    connect(PlanDiagram, &OrgChart::doubleClicked, this,
            [this] { platform::guarded(this, [this] { PlanDiagramDblClick(); }); });
    attachColorHandler(true);
    connect(ui->BitBtnShowHideTags, &QAbstractButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnShowHideTagsClick(); }); });
    connect(ui->BitBtnSwitchView, &QAbstractButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnSwitchViewClick(); }); });
    connect(ui->SpeedButtonFit, &QAbstractButton::clicked, this,
            [this] { platform::guarded(this, [this] { SpeedButtonFitClick(); }); });
    connect(ui->BitBtnExportBMP, &QAbstractButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnExportBMPClick(); }); });

    SaveDialogExportedBMP.title = QStringLiteral("Save Exported Plan to PNG");
    SaveDialogExportedBMP.filter = QStringLiteral("BMP Files (*.BMP)|*.BMP");
    // A typed name without an extension is completed with ".BMP".
    SaveDialogExportedBMP.defaultExtension = QStringLiteral("BMP");
    SaveDialogExportedBMP.overwritePrompt = true;
}

void TMainForm::attachColorHandler(bool attach)
{
    if (!attach) {
        disconnect(FColorHandler);
        return;
    }
    FColorHandler = connect(ui->scColorButton, &ColorButton::colorChanged, this,
                            [this] { platform::guarded(this, [this] { scColorButtonChangeColor(); }); });
}

void TMainForm::PlanDiagramClick()
{
    OrgChartNode *node = PlanDiagram->selected();
    if (!node)
        return;
    ui->BitBtnDeleteTest->setEnabled(false);
    const TKorvaneData *data = NodeData(node);
    // The "Tags" group node: copy and colour keep their states.
    if (!data)
        return;

    if (hasPrefix(data->ID, store::TestIdPrefix)) {
        ui->BitBtnDeleteTest->setEnabled(true);
        ui->BitBtnCopyTest->setEnabled(true);
        ui->scColorButton->setEnabled(true);
    } else if (hasPrefix(data->ID, store::PlanIdPrefix) || hasPrefix(data->ID, store::KeyIdPrefix)) {
        ui->BitBtnCopyTest->setEnabled(false);
        ui->scColorButton->setEnabled(true);
    } else {
        // A technique node, also one whose technique is unknown.
        ui->BitBtnCopyTest->setEnabled(false);
        ui->scColorButton->setEnabled(false);
        return;
    }

    // Show the node's colour without storing it.
    attachColorHandler(false);
    ui->scColorButton->setColor(node->color());
    attachColorHandler(true);
}

void TMainForm::PlanDiagramDblClick()
{
    const OrgChartNode *node = PlanDiagram->selected();
    const TKorvaneData *data = NodeData(node);
    if (!data)
        return;
    const QString id = data->ID;

    if (hasPrefix(id, store::PlanIdPrefix)) {
        auto dialog = std::make_unique<TNewPlanForm>(this);
        dialog->FConnectionObj = &FDConnection;
        dialog->Setup(false, id);
        if (dialog->FPlanGone) {
            // Another process deleted the plan: no longer shown, as after a
            // load that found it gone.
            ReportGonePlan(FEmulationPlanName);
            return;
        }
        const int result = platform::execModal(*dialog);
        // An Update that found the plan gone has said so.
        if (dialog->FPlanGone)
            UnloadGonePlan();
        else if (result == QDialog::Accepted)
            RebuildPlanDiagram(id, dialog->FEmulationPlanName);
    } else if (hasPrefix(id, store::TestIdPrefix)) {
        QString name;
        {
            store::ClosingQuery closing(FDQueryGetGuideline);
            FDQueryGetGuideline.bind(QStringLiteral("ID"), id);
            FDQueryGetGuideline.open();
            FDQueryGetGuideline.first();
            // A test deleted by another window or process since the build is
            // named as its node shows it.
            name = FDQueryGetGuideline.rowCount() > 0 ? FDQueryGetGuideline.field(QStringLiteral("name"))
                                                      : TestNameOfNodeText(node->text());
        }
        if (EditTest(id, name))
            RebuildLoadedPlan();
    } else if (hasPrefix(id, store::TechniqueIdPrefix)) {
        QString url;
        {
            store::ClosingQuery closing(FDQueryGetTechniqueURL);
            FDQueryGetTechniqueURL.bind(QStringLiteral("ID"), id);
            FDQueryGetTechniqueURL.open();
            FDQueryGetTechniqueURL.first();
            url = FDQueryGetTechniqueURL.field(QStringLiteral("url"));
        }
        platform::Browser::open(url);
    }
}

bool TMainForm::EditTest(const QString &TestID, const QString &TestName)
{
    auto editor = std::make_unique<TAddTestingGuidelineForm>(this);
    editor->FConnectionObj = &FDConnection;
    editor->Setup(false, TestID, TestName, FEmulationPlanID, FEmulationPlanName, 0);
    if (editor->FTestGone) {
        // Another window or process deleted the test: the diagram drops it.
        ReportGoneRowOfPlan(QStringLiteral("test"), TestName);
        return false;
    }
    const bool accepted = platform::execModal(*editor) == QDialog::Accepted;
    // A save that found the plan or the test gone has said so.
    if (editor->FPlanGone)
        UnloadGonePlan();
    else if (editor->FTestGone)
        RebuildLoadedPlan();
    return accepted;
}

void TMainForm::scColorButtonChangeColor()
{
    OrgChartNode *node = PlanDiagram->selected();
    const TKorvaneData *data = NodeData(node);
    if (!data)
        return;
    const store::ColorValue color = store::fromQColor(ui->scColorButton->color());
    const QString colorText = store::ColorToHex(color);
    const QString id = data->ID;

    if (hasPrefix(id, store::TestIdPrefix)) {
        if (!StoreNodeColor(FDQueryGetGuideline, FDQueryUpdateTestColor, QStringLiteral("MARKED_COLOR"), id,
                            colorText)) {
            ReportGoneRowOfPlan(QStringLiteral("test"), TestNameOfNodeText(node->text()),
                                QStringLiteral("nothing was saved"));
            return;
        }
        RefreshTestNodes();
    } else if (hasPrefix(id, store::PlanIdPrefix)) {
        if (!StoreNodeColor(FDQueryGetPlanDetails, FDQueryUpdatePlanColor, QStringLiteral("MARKED_COLOR"), id,
                            colorText)) {
            // No longer shown, as after a load that found the plan gone.
            ReportGonePlan(FEmulationPlanName, QStringLiteral("nothing was saved"));
            return;
        }
        node->setColor(store::toQColor(color));
        FEmulationPlanMarkedColor = colorText;
    } else if (hasPrefix(id, store::KeyIdPrefix)) {
        if (!StoreNodeColor(FDQueryGetTag, FDQueryUpdateTagColor, QStringLiteral("TAG_COLOR"), id, colorText)) {
            ReportGoneRowOfPlan(QStringLiteral("tag"), node->text(), QStringLiteral("nothing was saved"));
            return;
        }
        node->setColor(store::toQColor(color));
    }
}

bool TMainForm::StoreNodeColor(store::Query &Row, store::Query &Update, const QString &ColorParam, const QString &ID,
                               const QString &ColorText)
{
    // An UPDATE of a row that is gone stores nothing, and says nothing.
    store::Transaction transaction(FDConnection);
    if (!store::hasRow(Row, ID))
        return false;
    Update.bind(ColorParam, ColorText);
    Update.bind(QStringLiteral("ID"), ID);
    Update.execSQL();
    transaction.commit();
    return true;
}

void TMainForm::RefreshTestNodes()
{
    // Every test node from one state of the store.
    store::Transaction reading(FDConnection, store::Transaction::Read);
    const int count = PlanDiagram->count();
    for (int index = 0; index < count; ++index) {
        OrgChartNode *node = PlanDiagram->nodeAtIndex(index);
        const TKorvaneData *data = NodeData(node);
        if (!data || !hasPrefix(data->ID, store::TestIdPrefix))
            continue;
        store::ClosingQuery closing(FDQueryGetGuideline);
        FDQueryGetGuideline.bind(QStringLiteral("ID"), data->ID);
        FDQueryGetGuideline.open();
        // A test that another window or process deleted since the build keeps
        // what its nodes show until the next build.
        if (FDQueryGetGuideline.rowCount() == 0)
            continue;
        FDQueryGetGuideline.first();
        node->setText(TestNodeText(FDQueryGetGuideline.field(QStringLiteral("name")),
                                   FDQueryGetGuideline.field(QStringLiteral("framework"))));
        node->setColor(store::toQColor(store::HexToColor(FDQueryGetGuideline.field(QStringLiteral("marked_color")))));
    }
}

void TMainForm::BitBtnShowHideTagsClick()
{
    FShowTags = !FShowTags;
    try {
        RebuildLoadedPlan();
    } catch (...) {
        // Not built: the diagram shows the tags as it did, and the next
        // build follows it.
        FShowTags = !FShowTags;
        throw;
    }
}

void TMainForm::BitBtnSwitchViewClick()
{
    const int shown = SwitchViewTag();
    try {
        if (shown != 0) {
            SetSwitchViewTag(0);
            LoadPlanTechniqueView(FEmulationPlanID, FEmulationPlanName);
        } else {
            SetSwitchViewTag(1);
            LoadPlanTestView(FEmulationPlanID, FEmulationPlanName);
        }
    } catch (...) {
        // Not built: the former layout is still the one shown.
        SetSwitchViewTag(shown);
        throw;
    }
    PlanDiagramClick();
}

void TMainForm::SpeedButtonFitClick()
{
    PlanDiagram->setZoom(!PlanDiagram->zoom());
    ui->SpeedButtonFit->setChecked(PlanDiagram->zoom());
}

void TMainForm::BitBtnExportBMPClick()
{
    const std::optional<QString> path = platform::FileDialogs::saveFileName(this, SaveDialogExportedBMP);
    if (!path)
        return;

    // The whole diagram at the size it is drawn at, from its top-left corner.
    QImage picture(PlanDiagram->contentSize(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        PlanDiagram->PaintContentTo(painter);
    }

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QByteArrayLiteral("BMP"));
        if (!writer.write(picture))
            throw std::runtime_error(
                QStringLiteral("The picture could not be made: %1").arg(writer.errorString()).toStdString());
    }
    platform::Files::writeWhole(*path, bytes);
}
