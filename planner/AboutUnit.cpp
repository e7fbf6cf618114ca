#include "planner/AboutUnit.h"

#include "planner/MainUnit.h"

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
    // Centred over the main window.
    if (const QWidget *owner = parentWidget() ? parentWidget() : MainForm) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}
