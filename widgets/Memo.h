#pragma once

#include <QPlainTextEdit>
#include <QString>

// A multi-line edit whose text is read as a Windows memo gives it: its lines
// joined by CR LF. Every other character stays as it was loaded or typed (a
// no-break space, a line separator U+2028); text set with setPlainText may
// break its lines with CR LF, LF or CR. Shift+Return breaks a line like
// Return.
class Memo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit Memo(QWidget *parent = nullptr);

    // The whole text, lines joined by CR LF.
    QString text() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
