#include "planner/NewPlanUnit.h"


#include "platform/Platform.h"
#include "store/GoneMessage.h"
#include "store/PlanRow.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "widgets/CenteringPanel.h"
#include "widgets/Memo.h"

#include "ui_NewPlanUnit.h"

#include <QDate>
#include <QPalette>
#include <QTime>

#include <stdexcept>

namespace {

const QString AddNewReference = QStringLiteral("--add new reference--");
const QString BundleId = QStringLiteral("bundle--f7cdadd5-24c2-49ee-afbc-a807d33dc5dd");

// The text without leading and trailing blanks and control characters.
QString trimmedText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

} // namespace

TNewPlanForm::TNewPlanForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TNewPlanForm>())
{
    ui->setupUi(this);
    setFixedSize(474, 411);

    // The platform's money green, also the button's automatic colour.
    const QColor moneyGreen = store::toQColor(store::HexToColor(QStringLiteral("#C0DCC0")));
    ui->scColorButton->setAutomaticColor(moneyGreen);
    ui->scColorButton->setColor(moneyGreen);

    ui->PanelBottom->setControl(ui->PanelActionButtons);
    ui->PanelBottom->setAlignPositionHandler(
        [this](QWidget *control, int &newLeft, int &newTop, int &newWidth, int &newHeight, const QRect &alignRect) {
            PanelBottomAlignPosition(control, newLeft, newTop, newWidth, newHeight, alignRect);
        });

    connect(ui->RzButtonCreate, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->RzButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CheckBoxEnableDates, &QCheckBox::clicked, this,
            [this] { platform::guarded(this, [this] { CheckBoxEnableDatesClick(); }); });
}

TNewPlanForm::~TNewPlanForm() = default;

void TNewPlanForm::Setup(bool IsNew, const QString &EmulationPlanID)
{
    for (store::Query *query : {&FDQueryGetProviders, &FDQueryInsertNewPlan, &FDQueryGetEmulationPlan,
                                &FDQueryDeleteEmulationPlan, &FDQueryInsertNewProvider, &FDQueryGetAuthor})
        query->setConnection(FConnectionObj);
    if (!FConnectionObj)
        throw std::runtime_error("The plan dialog has no database connection");

    // The authors and the plan's row as one state of the store.
    store::Transaction reading(*FConnectionObj, store::Transaction::Read);
    FillProviders();
    // Only the user's choice reaches the handler, never a selection by code.
    connect(ui->RzComboBoxProviders, &QComboBox::activated, this,
            [this] { platform::guarded(this, [this] { RzComboBoxProvidersChange(); }); });

    FIsNew = IsNew;

    if (FIsNew) {
        const QDateTime now = QDateTime::currentDateTime();
        ui->RzDateTimePickerStartDate->setDateTime(now);
        ui->RzDateTimePickerEndDate->setDateTime(now);
        ui->RzComboBoxProviders->setCurrentIndex(0);
        ui->RzEditNewReference->setEnabled(newReferenceSelected());
        return;
    }

    ui->RzButtonCreate->setText(QStringLiteral("Update"));
    FEmulationPlanID = EmulationPlanID;
    FDQueryGetEmulationPlan.bind(QStringLiteral("ID"), FEmulationPlanID);
    FDQueryGetEmulationPlan.open();
    if (FDQueryGetEmulationPlan.rowCount() == 0) {
        // Another process deleted the plan: there is nothing to show or edit.
        FDQueryGetEmulationPlan.close();
        FPlanGone = true;
        return;
    }
    FCreationDate = FDQueryGetEmulationPlan.field(QStringLiteral("created"));
    FEmulationPlanName = FDQueryGetEmulationPlan.field(QStringLiteral("name"));
    ui->RzEditName->setText(FEmulationPlanName);
    setWindowTitle(QStringLiteral("Edit Emulation Plan (") + platform::asTitleText(FEmulationPlanName) + QLatin1Char(')'));

    // The creator of a plan is not changed, unless it is no longer a stored
    // identity: a plan is listed for loading only under one, so the user
    // then chooses its author anew.
    const int creator = int(FProviderUniverse.indexOf(FDQueryGetEmulationPlan.field(QStringLiteral("created_by_ref"))));
    ui->RzComboBoxProviders->setCurrentIndex(creator);
    ui->RzComboBoxProviders->setEnabled(creator < 0);

    ui->RzMemoDescription->setPlainText(FDQueryGetEmulationPlan.field(QStringLiteral("description")));

    const QString startDate = FDQueryGetEmulationPlan.field(QStringLiteral("start_date"));
    const QString endDate = FDQueryGetEmulationPlan.field(QStringLiteral("end_date"));
    if (!trimmedText(startDate).isEmpty() && !trimmedText(endDate).isEmpty()) {
        ui->CheckBoxEnableDates->setChecked(true);
        ui->RzDateTimePickerStartDate->setEnabled(true);
        ui->RzDateTimePickerEndDate->setEnabled(true);
        ui->RzDateTimePickerStartDate->setDateTime(TimestampToDateTime(startDate));
        ui->RzDateTimePickerEndDate->setDateTime(TimestampToDateTime(endDate));
    }

    const QString markedColor = FDQueryGetEmulationPlan.field(QStringLiteral("marked_color"));
    FDQueryGetEmulationPlan.close();
    ui->scColorButton->setColor(store::toQColor(store::HexToColor(markedColor)));
}

void TNewPlanForm::FillProviders()
{
    const store::ClosingQuery closing(FDQueryGetProviders);
    FProviderUniverse.clear();
    ui->RzComboBoxProviders->clear();
    FDQueryGetProviders.open();
    const int providers = FDQueryGetProviders.rowCount();
    FDQueryGetProviders.first();
    for (int i = 0; i < providers; ++i) {
        FProviderUniverse.append(FDQueryGetProviders.field(QStringLiteral("id")));
        ui->RzComboBoxProviders->addItem(FDQueryGetProviders.field(QStringLiteral("name")));
        FDQueryGetProviders.next();
    }
    ui->RzComboBoxProviders->addItem(AddNewReference);
}

QDateTime TNewPlanForm::TimestampToDateTime(const QString &timestamp)
{
    const qsizetype t = timestamp.indexOf(QLatin1Char('T'));
    if (t < 0)
        return zeroDateTime();
    const QDate date = QDate::fromString(timestamp.left(t), QStringLiteral("yyyy-M-d"));
    const QTime time = QTime::fromString(timestamp.mid(t + 1, 8), QStringLiteral("H:m:s"));
    if (!date.isValid() || !time.isValid())
        return zeroDateTime();
    return QDateTime(date, time);
}

void TNewPlanForm::CheckBoxEnableDatesClick()
{
    const bool enabled = ui->CheckBoxEnableDates->isChecked();
    ui->RzDateTimePickerStartDate->setEnabled(enabled);
    ui->RzDateTimePickerEndDate->setEnabled(enabled);
}

void TNewPlanForm::RzComboBoxProvidersChange()
{
    // The edit keeps its text while disabled.
    ui->RzEditNewReference->setEnabled(newReferenceSelected());
}

bool TNewPlanForm::newReferenceSelected() const
{
    return ui->RzComboBoxProviders->currentIndex() >= 0 && ui->RzComboBoxProviders->currentText() == AddNewReference;
}

void TNewPlanForm::PanelBottomAlignPosition(QWidget *control, int &newLeft, int &newTop, int &, int &,
                                            const QRect &alignRect)
{
    if (control == ui->PanelActionButtons)
        centreControl(alignRect, control->size(), newLeft, newTop);
}

void TNewPlanForm::done(int result)
{
    bool canClose = true;
    if (result == QDialog::Accepted) {
        bool finished = false;
        platform::guarded(this, [&] {
            FormCloseQuery(result, canClose);
            finished = true;
        });
        // A failed save keeps the dialog open; the error box has shown it.
        if (!finished)
            canClose = false;
    }
    if (canClose)
        QDialog::done(result);
}

void TNewPlanForm::markRequired(QWidget *label)
{
    // The label stays red until the dialog closes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
}

void TNewPlanForm::FormCloseQuery(int result, bool &CanClose)
{
    if (result != QDialog::Accepted) {
        CanClose = true;
        return;
    }

    bool complete = true;
    if (trimmedText(ui->RzEditName->text()).isEmpty()) {
        markRequired(ui->RzLabelName);
        complete = false;
    }
    const bool addNewReference = newReferenceSelected();
    QString creator;
    if (addNewReference) {
        if (trimmedText(ui->RzEditNewReference->text()).isEmpty()) {
            markRequired(ui->RzLabelProvider);
            markRequired(ui->RzLabelNewReference);
            complete = false;
        }
    } else {
        // No creator is chosen where the plan's own is no longer listed.
        const int index = ui->RzComboBoxProviders->currentIndex();
        if (index >= 0 && index < FProviderUniverse.size()) {
            creator = FProviderUniverse[index];
        } else {
            markRequired(ui->RzLabelProvider);
            complete = false;
        }
    }
    if (!complete) {
        CanClose = false;
        platform::Prompts::showMessage(this, QStringLiteral("Complete the \"highlighted\" required field(s)"));
        return;
    }

    const QString description = ui->RzMemoDescription->text();
    const QString title = ui->RzEditName->text();

    const QString planId = FIsNew ? store::NewRecordId(QString::fromLatin1(store::PlanIdPrefix)) : FEmulationPlanID;
    QString startDate;
    QString endDate;
    if (ui->CheckBoxEnableDates->isChecked()) {
        startDate = store::TimestampText(ui->RzDateTimePickerStartDate->dateTime());
        endDate = store::TimestampText(ui->RzDateTimePickerEndDate->dateTime());
    }
    const QString now = store::CurrentTimestampText();

    // The identity, the removal of the old row and the new row are stored
    // whole or not at all: a failure part-way leaves the plan as it was.
    store::Transaction transaction(*FConnectionObj);
    // Another process may have deleted the plan since the dialog read it: the
    // edit then writes nothing, rather than bring the plan back.
    if (!FIsNew && !store::hasRow(FDQueryGetEmulationPlan, FEmulationPlanID)) {
        // Ended before the message shows, so that no lock is held meanwhile.
        transaction.rollback();
        FPlanGone = true;
        // The dialog stays open, so that what was typed can still be read;
        // there is nothing left to update.
        CanClose = false;
        ui->RzButtonCreate->setEnabled(false);
        platform::Prompts::showMessage(this, store::GoneMessage(QStringLiteral("plan"), FEmulationPlanName, QStringLiteral("nothing was saved")));
        return;
    }
    if (addNewReference) {
        creator = store::NewRecordId(QString::fromLatin1(store::IdentityIdPrefix));
        FDQueryInsertNewProvider.bind(QStringLiteral("fk_bundle_id"), BundleId);
        FDQueryInsertNewProvider.bind(QStringLiteral("id"), creator);
        FDQueryInsertNewProvider.bind(QStringLiteral("created"), now);
        FDQueryInsertNewProvider.bind(QStringLiteral("modified"), now);
        FDQueryInsertNewProvider.bind(QStringLiteral("name"), ui->RzEditNewReference->text());
        FDQueryInsertNewProvider.bind(QStringLiteral("type"), QStringLiteral("identity"));
        FDQueryInsertNewProvider.bind(QStringLiteral("identity_class"), QStringLiteral("organization"));
        FDQueryInsertNewProvider.execSQL();
    }
    if (!FIsNew) {
        FDQueryDeleteEmulationPlan.bind(QStringLiteral("ID"), planId);
        FDQueryDeleteEmulationPlan.execSQL();
    }
    const store::PlanRow row{.bundle = BundleId,
                             .id = planId,
                             .createdByRef = creator,
                             .name = title,
                             .description = description,
                             .created = FIsNew ? now : FCreationDate,
                             .modified = now,
                             .startDate = startDate,
                             .endDate = endDate,
                             .revoked = store::FlagText(false),
                             .markedColor = store::ColorToHex(store::fromQColor(ui->scColorButton->color()))};
    if (!store::insertPlanRow(FDQueryInsertNewPlan, FDQueryGetAuthor, row)) {
        // Another process deleted the chosen author meanwhile.
        transaction.rollback();
        CanClose = false;
        const QString author = ui->RzComboBoxProviders->currentText();
        platform::Prompts::showMessage(
            this, store::GoneMessage(QStringLiteral("author"), author, QStringLiteral("nothing was saved")));
        // The dialog stays open for the user to choose again, among the
        // authors stored now.
        FillProviders();
        ui->RzComboBoxProviders->setCurrentIndex(-1);
        ui->RzComboBoxProviders->setEnabled(true);
        ui->RzEditNewReference->setEnabled(false);
        return;
    }
    transaction.commit();

    FEmulationPlanID = planId;
    FEmulationPlanName = title;
    CanClose = true;
}
