#include "widgets/CheckComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CheckComboBox::CheckComboBox(QWidget *parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    view()->viewport()->installEventFilter(this);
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
    if (index < 0 || index >= checkItemCount())
        return;
    setChecked(index, !isChecked(index));
    emit checkedChanged();
}

QString CheckComboBox::displayText() const
{
    QStringList texts;
    for (int i = 0; i < checkItemCount(); ++i)
        if (isChecked(i))
            texts << itemText(i);
    return texts.join(QStringLiteral(";"));
}

void CheckComboBox::hidePopup()
{
    if (m_keepOpen) {
        m_keepOpen = false;
        return;
    }
    QComboBox::hidePopup();
}

bool CheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (index.isValid()) {
            toggle(index.row());
            m_keepOpen = true; // a click toggles an item; the list stays open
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
