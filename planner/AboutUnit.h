#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutForm;
}

// The About box: created once at start-up and shown again on each request.
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ButtonOkClick();

    std::unique_ptr<Ui::TAboutForm> ui;
};

extern TAboutForm *AboutForm;
