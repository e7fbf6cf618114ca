#pragma once

#include <QListWidget>
#include <QStringList>

// A list of text rows, each with a check box. Only the user's own actions
// raise its signals: a check box toggled by mouse or key raises clickCheck,
// a row chosen by mouse or arrow keys raises clickItem. Check states set by
// code (addCheckItem, setChecked) raise nothing.
class CheckListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit CheckListBox(QWidget *parent = nullptr);

    // Appends an unchecked (or checked) row.
    QListWidgetItem *addCheckItem(const QString &text, bool checked = false);

    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    int checkedCount() const;
    QStringList checkedTexts() const;
    QString text(int row) const;

signals:
    // The user toggled the check box of `row`.
    void clickCheck(int row);
    // The user chose `row` (a click on it, or a move by keys).
    void clickItem(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
