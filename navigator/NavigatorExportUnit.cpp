/*
 * Builds a dialog that exports one plan's techniques as a Navigator layer, or a layer comparing
 * that plan with a second plan, written as JSON to a file the user picks. Setup must run after
 * FConnectionObj and FPlanID are set: it attaches every query to that connection and fills the
 * plan combo box, keeping the plan ids in FPlansUniverse at the same indices as the combo items.
 * The export button picks the comparison or the single-plan export from the checkbox. Each export
 * first checks, inside one read transaction, that its plans still exist, then reads their
 * techniques, adds the button colours and names, and saves the layer bytes through a save dialog.
 */
#include "navigator/NavigatorExportUnit.h"

#include "ui_NavigatorExportUnit.h"

#include "navigator/NavigatorLayer.h"
#include "platform/Files.h"
#include "store/GoneMessage.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "store/statements/NavigatorExportUnit.h"
#include "widgets/CenteringPanel.h"
#include "widgets/ColorButton.h"

#include <QStyle>

namespace SQL = Statements::NavigatorExportForm;

namespace {
// Each default is also set as its button's automatic colour below.
const QColor PlanOneDefault(0xFF, 0xFF, 0x00);      // #FFFF00
const QColor SecondPlanDefault(0xFF, 0x00, 0x00);   // #FF0000
const QColor OverlappingDefault(0xFF, 0x8C, 0x00);  // #FF8C00
} // namespace

// Each query is built from its SQL text with no connection; Setup attaches the connection later.
TNavigatorExportForm::TNavigatorExportForm(QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TNavigatorExportForm>()),
      FDQueryGetPlans(QString::fromUtf8(SQL::FDQueryGetPlans)),
      FDQueryGetPlan(QString::fromUtf8(SQL::FDQueryGetPlan)),
      FDQueryGetPlanTechniques(QString::fromUtf8(SQL::FDQueryGetPlanTechniques)),
      FDQueryGetPlansOverlappingTechniques(QString::fromUtf8(SQL::FDQueryGetPlansOverlappingTechniques))
{
    ui->setupUi(this);
    // With CustomizeWindowHint, only the hints listed are kept, leaving a title bar and a close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(290, 225);
    // Tahoma where it is installed, else a sans of about its width: the
    // labels are laid out for it.
    QFont narrow = font();
    narrow.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                        QStringLiteral("Arial")});
    setFont(narrow);

    const struct
    {
        ColorButton *button;
        QColor color;
    } colorButtons[] = {
        {ui->scColorButtonPlanOneColor, PlanOneDefault},
        {ui->scColorButtonSecondPlanColor, SecondPlanDefault},
        {ui->scColorButtonOverlappingColor, OverlappingDefault},
    };
    for (const auto &b : colorButtons) {
        // The default becomes both the automatic colour and the starting colour of the button.
        b.button->setAutomaticColor(b.color);
        b.button->setColor(b.color);
    }

    ui->BitBtnExportToNavigator->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    QPalette exportPalette = ui->BitBtnExportToNavigator->palette();
    exportPalette.setColor(QPalette::ButtonText, QColor(0xCD, 0x5C, 0x5C));
    ui->BitBtnExportToNavigator->setPalette(exportPalette);

    SaveDialogExportedJSON.title = QStringLiteral("Save Exported Techniques to Navigator (JSON)");
    SaveDialogExportedJSON.filter = QStringLiteral("JSON Files (*.JSON)|*.JSON");
    // The stored default extension is "*.JSON": a typed name without an
    // extension is completed with ".JSON".
    SaveDialogExportedJSON.defaultExtension = QStringLiteral("JSON");
    SaveDialogExportedJSON.overwritePrompt = true;

    ui->PanelBottom->setControl(ui->RzButtonCreate);
    // The panel asks this handler where to place each control; only the Create button is moved,
    // and its width and height stay as they are.
    ui->PanelBottom->setAlignPositionHandler(
        [this](QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight, const QRect &alignRect) {
            PanelBottomAlignPosition(control, newLeft, newTop, newWidth, newHeight, alignRect);
        });

    connect(ui->CheckBoxEnableComparison, &QCheckBox::clicked, this,
            [this] { platform::guarded(this, [this] { CheckBoxEnableComparisonClick(); }); });
    connect(ui->BitBtnExportToNavigator, &QAbstractButton::clicked, this,
            [this] { platform::guarded(this, [this] { BitBtnExportToNavigatorClick(); }); });
    // Create only closes the dialog as accepted; nothing is exported by it.
    connect(ui->RzButtonCreate, &QAbstractButton::clicked, this, &QDialog::accept);
}

TNavigatorExportForm::~TNavigatorExportForm() = default;

void TNavigatorExportForm::Setup()
{
    // Both lists are emptied first, so a repeated Setup does not add the plans twice.
    FPlansUniverse.clear();
    ui->RzComboBoxPlans->clear();

    FDQueryGetPlans.setConnection(FConnectionObj);
    FDQueryGetPlan.setConnection(FConnectionObj);
    FDQueryGetPlanTechniques.setConnection(FConnectionObj);
    FDQueryGetPlansOverlappingTechniques.setConnection(FConnectionObj);

    FDQueryGetPlans.bind(0, FPlanID);
    FDQueryGetPlans.open();
    const int count = FDQueryGetPlans.rowCount();
    FDQueryGetPlans.first();
    // Item i of the combo box and FPlansUniverse[i] are appended together, so the two stay
    // index-aligned.
    for (int i = 0; i < count; ++i) {
        ui->RzComboBoxPlans->addItem(FDQueryGetPlans.field(QStringLiteral("name")));
        FPlansUniverse.append(FDQueryGetPlans.field(QStringLiteral("id")));
        FDQueryGetPlans.next();
    }
    FDQueryGetPlans.close();

    // -1 leaves the combo empty when there is no second plan; ExportComparisonLayer checks for
    // that case.
    ui->RzComboBoxPlans->setCurrentIndex(FPlansUniverse.isEmpty() ? -1 : 0);
}

void TNavigatorExportForm::CheckBoxEnableComparisonClick()
{
    ui->RzPanelComparison->setEnabled(ui->CheckBoxEnableComparison->isChecked());
}

void TNavigatorExportForm::BitBtnExportToNavigatorClick()
{
    if (ui->CheckBoxEnableComparison->isChecked())
        ExportComparisonLayer();
    else
        ExportPlanLayer();
}

void TNavigatorExportForm::PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                                    const QRect &alignRect)
{
    if (control != ui->RzButtonCreate)
        return;
    centreControl(alignRect, control->size(), newLeft, newTop);
}

QString TNavigatorExportForm::ColorToHex(const ColorButton *button)
{
    return store::ColorToHex(store::fromQColor(button->color()));
}

// Returns false while FDQueryGetPlan still finds the plan. Otherwise it rolls back the caller's
// read transaction, updates the dialog and shows a message, and the caller must return at once. If
// this dialog's own plan is gone, export is disabled; if a second plan is gone, it is dropped from
// both lists at the same index.
bool TNavigatorExportForm::PlanGone(store::Transaction &Reading, const QString &PlanID, const QString &PlanName)
{
    if (store::hasRow(FDQueryGetPlan, PlanID))
        return false;
    Reading.rollback();
    if (PlanID == FPlanID) {
        // Nothing is left to export; Close stays.
        FPlanGone = true;
        ui->BitBtnExportToNavigator->setEnabled(false);
    } else {
        // A second plan found gone is offered no more.
        const qsizetype listed = FPlansUniverse.indexOf(PlanID);
        // indexOf returns -1 once the plan has already been removed, which leaves the lists
        // untouched.
        if (listed >= 0) {
            FPlansUniverse.removeAt(listed);
            ui->RzComboBoxPlans->removeItem(int(listed));
        }
    }
    platform::Prompts::showMessage(
        this, store::GoneMessage(QStringLiteral("plan"), PlanName, QStringLiteral("nothing was exported")));
    return true;
}

void TNavigatorExportForm::ExportPlanLayer()
{
    navigator::PlanLayer layer;
    {
        // No layer of a plan that is gone: not even an empty one under its name.
        store::Transaction reading(*FConnectionObj, store::Transaction::Read);
        if (PlanGone(reading, FPlanID, FPlanName))
            return;
        // The existence check and the technique read share one transaction, so both see the same
        // state of the database.
        layer.rows = navigator::readPlanTechniques(FDQueryGetPlanTechniques, FPlanID);
    }
    layer.color = ColorToHex(ui->scColorButtonPlanOneColor);
    layer.name = FPlanName;
    layer.description = FPlanDescription;
    saveLayer(navigator::planLayerFile(layer));
}

void TNavigatorExportForm::ExportComparisonLayer()
{
    const int selected = ui->RzComboBoxPlans->currentIndex();
    // Covers the empty combo, where currentIndex is -1.
    if (selected < 0 || selected >= FPlansUniverse.size())
        return; // no second plan to compare with
    const QString secondPlanID = FPlansUniverse.at(selected);

    navigator::ComparisonLayer layer;
    layer.secondName = ui->RzComboBoxPlans->itemText(selected);
    {
        store::Transaction reading(*FConnectionObj, store::Transaction::Read);
        // || short-circuits, so the second plan is checked only when the first still exists, and
        // at most one message is shown.
        if (PlanGone(reading, FPlanID, FPlanName) || PlanGone(reading, secondPlanID, layer.secondName))
            return;
        // The overlap and both technique lists are read in the same transaction as the existence
        // checks.
        layer.overlap = navigator::readOverlapKeys(FDQueryGetPlansOverlappingTechniques, FPlanID, secondPlanID);
        layer.firstRows = navigator::readPlanTechniques(FDQueryGetPlanTechniques, FPlanID);
        layer.secondRows = navigator::readPlanTechniques(FDQueryGetPlanTechniques, secondPlanID);
    }
    layer.firstColor = ColorToHex(ui->scColorButtonPlanOneColor);
    layer.secondColor = ColorToHex(ui->scColorButtonSecondPlanColor);
    layer.overlapColor = ColorToHex(ui->scColorButtonOverlappingColor);
    layer.firstName = FPlanName;
    saveLayer(navigator::comparisonLayerFile(layer));
}

void TNavigatorExportForm::saveLayer(const QByteArray &bytes)
{
    const auto path = platform::FileDialogs::saveFileName(this, SaveDialogExportedJSON);
    // Cancelling the dialog leaves the path empty, and then nothing is written.
    if (!path)
        return;
    // The next export in this opening offers the name chosen now.
    SaveDialogExportedJSON.fileName = *path;
    platform::Files::writeWhole(*path, bytes);
}
