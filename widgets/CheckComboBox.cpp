#include "widgets/CheckComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CheckComboBox::CheckComboBox(QWidget *parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    view()->viewport()->installEventFilter(this);
    // Every change of a check state that code did not make is the user's:
    // a click (below) or Space, which the drop-down's list handles itself.
    connect(m_model, &QStandardItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (m_settingByCode || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)))
                    return;
                update();
                emit checkedChanged();
            });
}

void CheckComboBox::addCheckItem(const QString &text, bool checked)
{
    auto *item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    m_model->appendRow(item);
    update();
}

int CheckComboBox::checkItemCount() const
{
    return m_model->rowCount();
}

QString CheckComboBox::itemText(int index) const
{
    const QStandardItem *item = m_model->item(index);
    return item ? item->text() : QString();
}

bool CheckComboBox::isChecked(int index) const
{
    const QStandardItem *item = m_model->item(index);
    return item && item->checkState() == Qt::Checked;
}

void CheckComboBox::setChecked(int index, bool checked)
{
    if (QStandardItem *item = m_model->item(index)) {
        const QScopedValueRollback<bool> byCode(m_settingByCode, true);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        update();
    }
}

quint64 CheckComboBox::value() const
{
    quint64 bits = 0;
    for (int i = 0; i < checkItemCount() && i < 64; ++i)
        if (isChecked(i))
            bits |= quint64(1) << i;
    return bits;
}

void CheckComboBox::setValue(quint64 bits)
{
    for (int i = 0; i < checkItemCount() && i < 64; ++i)
        setChecked(i, (bits >> i) & 1u);
}

void CheckComboBox::toggle(int index)
{
    if (QStandardItem *item = m_model->item(index))
        item->setCheckState(isChecked(index) ? Qt::Unchecked : Qt::Checked);
}

QString CheckComboBox::displayText() const
{
    QStringList texts;
    for (int i = 0; i < checkItemCount(); ++i)
        if (isChecked(i))
            texts << itemText(i);
    return texts.join(QStringLiteral(";"));
}

bool CheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressedRow = index.isValid() ? index.row() : -1;
            return false;
        }
        // A click toggles its item and the list stays open: the release
        // goes no further, so the drop-down neither closes nor toggles the
        // item a second time. A release without its press on the item (the
        // one that ends the click opening the drop-down) changes nothing.
        if (index.isValid()) {
            if (index.row() == m_pressedRow)
                toggle(index.row());
            m_pressedRow = -1;
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CheckComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = displayText();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
