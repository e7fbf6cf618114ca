#pragma once

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Statements.h"

#include <QDialog>

class QListWidgetItem;

#include <memory>
#include <vector>

namespace Ui {
class TOrderForm;
}

// The test that an item of the arrange list shows.
class TTestItem
{
public:
    QString TestID;
};

// "Arrange Tests": the loaded plan's tests in order; the user moves them and
// Apply stores the shown order as order numbers 0..N-1.
class TOrderForm : public QDialog
{
    Q_OBJECT

public:
    explicit TOrderForm(QWidget *parent = nullptr);
    ~TOrderForm() override;

    store::Connection *FConnection = nullptr;
    QString FEmulationPlanID;
    QString FEmulationPlanName;

    // Result: Apply found the plan gone (another window or process deleted
    // it meanwhile), wrote nothing, said so and closed with Cancel.
    bool FPlanGone = false;

    void Setup();

    void done(int result) override;

private:
    friend struct OrderFormTestAccess;

    bool FormCloseQuery();
    void RzRankListBoxOrderClick();
    void RzButtonViewTestClick();
    void PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                  const QRect &alignRect);

    TTestItem *itemAt(int row) const;
    // The item the user selected, or nullptr.
    QListWidgetItem *selectedItem() const;

    std::unique_ptr<Ui::TOrderForm> ui;
    std::vector<std::unique_ptr<TTestItem>> FTestItems;

    store::Query FDQueryListTests{QString::fromUtf8(Statements::OrderForm::FDQueryListTests)};
    store::Query FDQueryGetSpecificTestName{QString::fromUtf8(Statements::OrderForm::FDQueryGetSpecificTestName)};
    store::Query FDQueryUpdateTest{QString::fromUtf8(Statements::OrderForm::FDQueryUpdateTest)};
    store::Query FDQueryGetPlan{QString::fromUtf8(Statements::OrderForm::FDQueryGetPlan)};
};
