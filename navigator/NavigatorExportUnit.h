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

    std::unique_ptr<Ui::TNavigatorExportForm> ui;
    store::Query FDQueryGetPlans;
    store::Query FDQueryGetPlanTechniques;
    store::Query FDQueryGetPlansOverlappingTechniques;
    platform::SaveDialogOptions SaveDialogExportedJSON;

    // Record ids of the plans of RzComboBoxPlans, item for item.
    QStringList FPlansUniverse;
};
