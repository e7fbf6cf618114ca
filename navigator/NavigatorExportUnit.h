#pragma once

#include "platform/Platform.h"
#include "store/Query.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TNavigatorExportForm;
}

namespace store {
class Connection;
class Transaction;
}

class ColorButton;

// Writes the loaded plan's techniques as an ATT&CK Navigator layer file,
// alone or compared with one other plan, as often as the user likes before
// closing. Changes nothing in the database.
class TNavigatorExportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNavigatorExportForm(QWidget *parent = nullptr);
    ~TNavigatorExportForm() override;

    // Lists the other plans for the comparison; the first is selected.
    void Setup();

    // Handed in by the opener before Setup.
    QString FPlanID;
    QString FPlanName;
    QString FPlanDescription;
    store::Connection *FConnectionObj = nullptr;
    // Result: an export found the exported plan deleted by another window or
    // process (and said so).
    bool FPlanGone = false;

    void CheckBoxEnableComparisonClick();
    void BitBtnExportToNavigatorClick();
    void PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                  const QRect &alignRect);

private:
    void ExportPlanLayer();
    void ExportComparisonLayer();
    // Asks for the path and writes the layer file there; a cancelled dialog
    // writes nothing.
    void saveLayer(const QByteArray &bytes);
    static QString ColorToHex(const ColorButton *button);
    // Whether another window or process has deleted the plan: checked in the
    // transaction that reads the layer's rows, which a plan found gone ends
    // at once, before the message naming it as PlanName.
    bool PlanGone(store::Transaction &Reading, const QString &PlanID, const QString &PlanName);

    std::unique_ptr<Ui::TNavigatorExportForm> ui;
    store::Query FDQueryGetPlans;
    store::Query FDQueryGetPlan;
    store::Query FDQueryGetPlanTechniques;
    store::Query FDQueryGetPlansOverlappingTechniques;
    platform::SaveDialogOptions SaveDialogExportedJSON;

    // Record ids of the plans of RzComboBoxPlans, item for item.
    QStringList FPlansUniverse;
};
