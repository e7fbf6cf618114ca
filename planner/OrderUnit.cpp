#include "planner/OrderUnit.h"

#include "planner/AddTestingGuidelineUnit.h"
#include "planner/NewPlanUnit.h"
#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/Transaction.h"

#include "ui_OrderUnit.h"
#include "widgets/CenteringPanel.h"

#include <stdexcept>

Q_DECLARE_METATYPE(TTestItem *)

TOrderForm::TOrderForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TOrderForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TOrderForm"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(401, 479);
    ui->PanelBottom->setControl(ui->PanelActionButtons);
    ui->PanelBottom->setAlignPositionHandler(
        [this](QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight, const QRect &alignRect) {
            PanelBottomAlignPosition(control, newLeft, newTop, newWidth, newHeight, alignRect);
        });

    connect(ui->RzRankListBoxOrder, &RankListBox::itemClicked, this,
            [this] { platform::guarded(this, [this] { RzRankListBoxOrderClick(); }); });
    connect(ui->RzButtonViewTest, &QPushButton::clicked, this,
            [this] { platform::guarded(this, [this] { RzButtonViewTestClick(); }); });
    connect(ui->RzButtonCreate, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ui->RzButton1, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

TOrderForm::~TOrderForm() = default;

void TOrderForm::Setup()
{
    FDQueryUpdateTest.setConnection(FConnection);
    FDQueryListTests.setConnection(FConnection);
    FDQueryGetSpecificTestName.setConnection(FConnection);
    FDQueryGetPlan.setConnection(FConnection);
    if (!FConnection)
        throw std::runtime_error("The arrange dialog has no database connection");

    // The plan's tests as one state of the store.
    store::Transaction reading(*FConnection, store::Transaction::Read);
    FDQueryListTests.bind(0, FEmulationPlanID);
    FDQueryListTests.open();
    const int count = FDQueryListTests.rowCount();
    FDQueryListTests.first();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TTestItem>();
        item->TestID = FDQueryListTests.field(QStringLiteral("id"));
        auto *row = new QListWidgetItem(FDQueryListTests.field(QStringLiteral("name")));
        row->setData(Qt::UserRole, QVariant::fromValue(item.get()));
        ui->RzRankListBoxOrder->addItem(row);
        FTestItems.push_back(std::move(item));
        FDQueryListTests.next();
    }
    FDQueryListTests.close();
}

TTestItem *TOrderForm::itemAt(int row) const
{
    const QListWidgetItem *item = ui->RzRankListBoxOrder->item(row);
    return item ? item->data(Qt::UserRole).value<TTestItem *>() : nullptr;
}

QListWidgetItem *TOrderForm::selectedItem() const
{
    QListWidgetItem *item = ui->RzRankListBoxOrder->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void TOrderForm::RzRankListBoxOrderClick()
{
    // Once enabled, the button stays enabled while the dialog is open.
    if (selectedItem())
        ui->RzButtonViewTest->setEnabled(true);
}

void TOrderForm::RzButtonViewTestClick()
{
    QListWidgetItem *selected = selectedItem();
    if (!selected)
        return;
    TTestItem *test = selected->data(Qt::UserRole).value<TTestItem *>();

    TAddTestingGuidelineForm editor(this);
    editor.FConnectionObj = FConnection;
    editor.Setup(false, test->TestID, selected->text(), FEmulationPlanID, FEmulationPlanName, 0);
    if (editor.FTestGone) {
        // Another window or process deleted the test since the list was filled.
        platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("test"), selected->text()));
        delete ui->RzRankListBoxOrder->takeItem(ui->RzRankListBoxOrder->row(selected));
        return;
    }
    platform::execModal(editor);
    if (editor.FPlanGone) {
        // The editor has named the plan gone: nothing is left to arrange,
        // as after Apply finds it gone.
        FPlanGone = true;
        done(QDialog::Rejected);
        return;
    }

    // Whatever the editor's result, the list shows the name as stored now; a
    // test deleted meanwhile is listed no more, so Apply numbers only the
    // tests that are stored.
    FDQueryGetSpecificTestName.bind(0, test->TestID);
    FDQueryGetSpecificTestName.open();
    const bool stored = FDQueryGetSpecificTestName.rowCount() > 0;
    const QString name = FDQueryGetSpecificTestName.field(QStringLiteral("name"));
    FDQueryGetSpecificTestName.close();
    if (stored)
        selected->setText(name);
    else
        delete ui->RzRankListBoxOrder->takeItem(ui->RzRankListBoxOrder->row(selected));
}

void TOrderForm::PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                          const QRect &alignRect)
{
    if (control != ui->PanelActionButtons)
        return;
    centreControl(alignRect, control->size(), newLeft, newTop);
}

bool TOrderForm::FormCloseQuery()
{
    if (result() != QDialog::Accepted)
        return true;
    // The whole order is stored or none of it.
    store::Transaction transaction(*FConnection);
    // Another window or process may have deleted the plan since the list was
    // filled: its tests, or what is left of them, are not renumbered.
    if (!store::hasRow(FDQueryGetPlan, FEmulationPlanID)) {
        // Ended before the message shows, so that no lock is held meanwhile.
        transaction.rollback();
        FPlanGone = true;
        platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), FEmulationPlanName,
                                                                           QStringLiteral("nothing was saved")));
        // Nothing is left to arrange; nothing was stored.
        setResult(QDialog::Rejected);
        return true;
    }
    for (int i = 0; i < ui->RzRankListBoxOrder->count(); ++i) {
        FDQueryUpdateTest.bind(0, QString::number(i));
        FDQueryUpdateTest.bind(1, itemAt(i)->TestID);
        FDQueryUpdateTest.execSQL();
    }
    transaction.commit();
    return true;
}

void TOrderForm::done(int r)
{
    setResult(r);
    bool canClose = false;
    platform::guarded(this, [&] { canClose = FormCloseQuery(); });
    if (canClose)
        QDialog::done(result());
}
