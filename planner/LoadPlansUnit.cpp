/*
 * Runs the load-plan dialog, which lets the user pick a creator and then one of that creator's
 * plans. Setup reads the creators and the first creator's plans inside one read transaction. It
 * fills the combo box and the plan list, keeping id lists in step so that entry i holds the id of
 * item i. The selection handlers are connected only after Setup has made its own selection, so
 * filling the widgets triggers neither handler. Every close passes through done and
 * FormCloseQuery, which refuses Load until a plan is selected.
 */
#include "planner/LoadPlansUnit.h"

#include "platform/Platform.h"
#include "store/Transaction.h"
#include "widgets/CenteringPanel.h"

#include "ui_LoadPlansUnit.h"

#include <stdexcept>

TPlansForm::TPlansForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TPlansForm>())
{
    ui->setupUi(this);
    setFixedSize(368, 526);

    ui->PanelBottom->setControl(ui->PanelActionButtons);
    ui->PanelBottom->setAlignPositionHandler(
        [this](QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight, const QRect &alignRect) {
            PanelBottomAlignPosition(control, newLeft, newTop, newWidth, newHeight, alignRect);
        });

    connect(ui->RzButtonLoad, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->RzButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPlansForm::~TPlansForm() = default;

void TPlansForm::Setup()
{
    // Both id lists must start empty, because the loops below only append to them and index i has
    // to match item i of the widgets.
    FProviderUniverse.clear();
    FPlansUniverse.clear();
    FDQueryGetProviders.setConnection(FConnectionObj);
    FDQueryGetProviderPlans.setConnection(FConnectionObj);
    // Setup throws rather than opening statements without a connection, so the caller must set
    // FConnectionObj before calling it.
    if (!FConnectionObj)
        throw std::runtime_error("The load dialog has no database connection");

    // The creators and the first one's plans as one state of the store.
    store::Transaction reading(*FConnectionObj, store::Transaction::Read);
    FDQueryGetProviders.open();
    const int providers = FDQueryGetProviders.rowCount();
    FDQueryGetProviders.first();
    // The loop is counted by rowCount and walks the rows with first and next, reading each
    // creator's id and name from the same row.
    for (int i = 0; i < providers; ++i) {
        const QString id = FDQueryGetProviders.field(QStringLiteral("id"));
        FProviderUniverse.append(id);
        ui->RzComboBoxProviders->addItem(FDQueryGetProviders.field(QStringLiteral("name")));
        // Only the first creator's plans are loaded here, which matches the combo index 0 chosen
        // below.
        if (i == 0)
            addProviderPlans(id);
        FDQueryGetProviders.next();
    }
    FDQueryGetProviders.close();

    // Selected by code: no change event. The handlers are attached after.
    ui->RzComboBoxProviders->setCurrentIndex(providers > 0 ? 0 : -1);
    // When there are no plans or no creators, nothing is selected and FSelectedPlan keeps its old
    // value, so FormCloseQuery refuses Load.
    if (ui->RzListBoxPlans->count() > 0) {
        ui->RzListBoxPlans->setCurrentRow(0);
        FSelectedPlan = FPlansUniverse.first();
        FSelectedPlanName = ui->RzListBoxPlans->item(0)->text();
    }
    connect(ui->RzComboBoxProviders, &QComboBox::activated, this,
            [this] { platform::guarded(this, [this] { RzComboBoxProvidersChange(); }); });
    connect(ui->RzListBoxPlans, &QListWidget::itemSelectionChanged, this,
            [this] { platform::guarded(this, [this] { RzListBoxPlansClick(); }); });
}

void TPlansForm::addProviderPlans(const QString &providerId)
{
    // This method appends to both the plan list and FPlansUniverse, so callers empty both of them
    // first to keep them parallel.
    FDQueryGetProviderPlans.bind(QStringLiteral("PROVIDER_ID"), providerId);
    FDQueryGetProviderPlans.open();
    const int plans = FDQueryGetProviderPlans.rowCount();
    FDQueryGetProviderPlans.first();
    for (int i = 0; i < plans; ++i) {
        ui->RzListBoxPlans->addItem(FDQueryGetProviderPlans.field(QStringLiteral("name")));
        FPlansUniverse.append(FDQueryGetProviderPlans.field(QStringLiteral("id")));
        FDQueryGetProviderPlans.next();
    }
    FDQueryGetProviderPlans.close();
}

void TPlansForm::RzComboBoxProvidersChange()
{
    // The id list and the visible list are cleared together. An index out of range, such as -1
    // with no creators, leaves both lists empty.
    FPlansUniverse.clear();
    ui->RzListBoxPlans->clear();
    const int index = ui->RzComboBoxProviders->currentIndex();
    if (index < 0 || index >= FProviderUniverse.size())
        return;
    // Nothing is selected afterwards: Load waits for the user's choice.
    addProviderPlans(FProviderUniverse[index]);
}

void TPlansForm::RzListBoxPlansClick()
{
    const QList<QListWidgetItem *> selected = ui->RzListBoxPlans->selectedItems();
    if (selected.isEmpty())
        return;
    // The row of the first selected item indexes the id list. The range check keeps a list and an
    // id list that disagree from reading past the end.
    const int row = ui->RzListBoxPlans->row(selected.first());
    if (row >= 0 && row < FPlansUniverse.size()) {
        FSelectedPlan = FPlansUniverse[row];
        FSelectedPlanName = selected.first()->text();
    }
}

// Centres the action buttons in the bottom panel; the width and height the panel proposes are left
// unchanged.
void TPlansForm::PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                          const QRect &alignRect)
{
    if (control == ui->PanelActionButtons)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

// Load, Cancel and any other close all pass through here, and a refused close leaves the dialog
// open with its current selection.
void TPlansForm::done(int result)
{
    bool canClose = true;
    FormCloseQuery(result, canClose);
    if (canClose)
        QDialog::done(result);
}

void TPlansForm::FormCloseQuery(int result, bool &CanClose)
{
    CanClose = true;
    // Only Accepted is checked, so Cancel always closes. For example, a user who switches creator
    // has nothing selected, so Load shows the message and the dialog stays open.
    if (result == QDialog::Accepted && ui->RzListBoxPlans->selectedItems().isEmpty()) {
        platform::Prompts::showMessage(this, QStringLiteral("Select a plan to load!"));
        CanClose = false;
    }
}
