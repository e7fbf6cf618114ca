#pragma once

#include <QComboBox>

class QStandardItemModel;

// A drop-down of check items. Its value is the bit set of the checked items
// (bit i for item i); the closed box shows the checked items' texts.
// checkedChanged is emitted after every change the user makes, by a click on
// an item or by Space on the current one; a click leaves the drop-down open,
// Return and Escape close it.
class CheckComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CheckComboBox(QWidget *parent = nullptr);

    void addCheckItem(const QString &text, bool checked = false);
    int checkItemCount() const;
    QString itemText(int index) const;

    bool isChecked(int index) const;
    // Sets a state by code: no checkedChanged.
    void setChecked(int index, bool checked);

    quint64 value() const;
    void setValue(quint64 bits);

    // The user's toggle of one item, as a click in the drop-down does it.
    void toggle(int index);

    QString displayText() const;

signals:
    void checkedChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStandardItemModel *m_model;
    // Set while code changes a state: no checkedChanged for it.
    bool m_settingByCode = false;
    // The item a mouse button went down on in the drop-down; -1 for none.
    int m_pressedRow = -1;
};
