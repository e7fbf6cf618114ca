#include "planner/AboutUnit.h"

#include "planner/MainUnit.h"
#include "widgets/CenteringPanel.h"

#include "ui_AboutUnit.h"

TAboutForm *AboutForm = nullptr;

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TAboutForm>())
{
    ui->setupUi(this);
    setFixedSize(507, 114);
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TAboutForm::ButtonOkClick);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::ButtonOkClick()
{
    accept();
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // Centred over the main window: the whole box, title bar and borders
    // included, in the middle of the main window's whole frame.
    if (const QWidget *owner = parentWidget() ? parentWidget() : MainForm) {
        int left = 0, top = 0;
        centreControl(owner->frameGeometry(), frameGeometry().size(), left, top);
        move(left, top);
    }
    QDialog::showEvent(event);
}
