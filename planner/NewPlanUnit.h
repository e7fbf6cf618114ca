#pragma once

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Statements.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TNewPlanForm;
}

class QRect;

// The plan dialog: creates an emulation plan or edits one (its creator,
// title, description, optional start and end date and colour). It writes
// only when confirmed: the plan row (an edit replaces it under the same id)
// and, for a newly named author, an identity row, all in one transaction.
class TNewPlanForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNewPlanForm(QWidget *parent = nullptr);
    ~TNewPlanForm() override;

    // IsNew: create a plan (EmulationPlanID is ignored); otherwise edit the
    // plan EmulationPlanID. Call after FConnectionObj is set. When the plan's
    // row is gone, Setup sets FPlanGone and fills nothing from it: the opener
    // says so and does not show the dialog.
    void Setup(bool IsNew, const QString &EmulationPlanID);

    // Result: the title as last saved (edit mode: first read from the row).
    QString FEmulationPlanName;
    // Result: the plan's id (made on saving in new mode).
    QString FEmulationPlanID;
    // The main window's connection; borrowed.
    store::Connection *FConnectionObj = nullptr;
    // Result, edit mode: the plan's row was found gone, by Setup or by
    // Update (which then wrote nothing, said so and kept the dialog open).
    bool FPlanGone = false;

    void done(int result) override;

private:
    void FormCloseQuery(int result, bool &CanClose);
    void CheckBoxEnableDatesClick();
    void RzComboBoxProvidersChange();
    void PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight,
                                  const QRect &alignRect);
    // A stored timestamp as a local date-time; the zero date-time
    // (1899-12-30 00:00:00) when it cannot be read.
    static QDateTime TimestampToDateTime(const QString &timestamp);

    // Lists the stored identities in the creator box, then
    // "--add new reference--".
    void FillProviders();
    bool newReferenceSelected() const;
    void markRequired(QWidget *label);

    std::unique_ptr<Ui::TNewPlanForm> ui;

    // Ids of the identities in the creator box, item by item; the last item,
    // "--add new reference--", has none.
    QStringList FProviderUniverse;
    bool FIsNew = true;
    // Edit mode: the row's created, written back unchanged.
    QString FCreationDate;

    store::Query FDQueryGetProviders{QString::fromUtf8(Statements::NewPlanForm::FDQueryGetProviders)};
    store::Query FDQueryGetEmulationPlan{QString::fromUtf8(Statements::NewPlanForm::FDQueryGetEmulationPlan)};
    store::Query FDQueryDeleteEmulationPlan{QString::fromUtf8(Statements::NewPlanForm::FDQueryDeleteEmulationPlan)};
    store::Query FDQueryInsertNewProvider{QString::fromUtf8(Statements::NewPlanForm::FDQueryInsertNewProvider)};
    store::Query FDQueryInsertNewPlan{QString::fromUtf8(Statements::NewPlanForm::FDQueryInsertNewPlan)};
    store::Query FDQueryGetAuthor{QString::fromUtf8(Statements::NewPlanForm::FDQueryGetAuthor)};
};
