#pragma once

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Statements.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TPlansForm;
}

class QRect;

// The load-plan dialog: the user picks a creator, then one of that
// creator's plans by name. Hands back the chosen plan's id in FSelectedPlan;
// writes nothing.
class TPlansForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPlansForm(QWidget *parent = nullptr);
    ~TPlansForm() override;

    // Fills the creators and the first creator's plans, selecting the first
    // of each. Call after FConnectionObj is set.
    void Setup();

    // Result: the id of the chosen plan; empty until a plan is selected.
    QString FSelectedPlan;
    // Result: the chosen plan's name as listed, to name it when another
    // process has deleted it meanwhile.
    QString FSelectedPlanName;
    // The main window's connection; borrowed.
    store::Connection *FConnectionObj = nullptr;

    // The creators that made at least one plan; the opener runs it again to
    // learn whether there is anything to load.
    store::Query FDQueryGetProviders{QString::fromUtf8(Statements::PlansForm::FDQueryGetProviders)};

    void done(int result) override;

private:
    void RzComboBoxProvidersChange();
    void RzListBoxPlansClick();
    void FormCloseQuery(int result, bool &CanClose);
    void PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                  const QRect &alignRect);
    void addProviderPlans(const QString &providerId);

    std::unique_ptr<Ui::TPlansForm> ui;

    // Ids parallel to the visible lists: entry i is the id of item i.
    QStringList FPlansUniverse;
    QStringList FProviderUniverse;

    store::Query FDQueryGetProviderPlans{QString::fromUtf8(Statements::PlansForm::FDQueryGetProviderPlans)};
};
