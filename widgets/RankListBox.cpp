#include "widgets/RankListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

RankListBox::RankListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    // Each item as wide as its own text: the horizontal scroll bar reaches
    // the end of the longest.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void RankListBox::moveItem(int from, int to)
{
    if (from < 0 || from >= count())
        return;
    to = std::clamp(to, 0, count() - 1);
    if (from != to) {
        QListWidgetItem *item = takeItem(from);
        insertItem(to, item);
        // A drag in progress keeps holding its own item, whichever item
        // moved (the keys move the selected one while the button is held).
        if (m_dragRow == from)
            m_dragRow = to;
        else if (from < m_dragRow && m_dragRow <= to)
            --m_dragRow;
        else if (to <= m_dragRow && m_dragRow < from)
            ++m_dragRow;
        emit itemMoved(from, to);
    }
    setCurrentRow(to);
}

int RankListBox::targetRowAt(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    if (index.isValid())
        return index.row();
    // Inside the list but on no item: below the last one.
    return count() - 1;
}

void RankListBox::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    m_dragRow = m_dragOrigin = -1;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            m_dragRow = m_dragOrigin = index.row();
            setCurrentRow(m_dragRow);
        }
    }
}

void RankListBox::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QPoint position = event->position().toPoint();
        const int target = viewport()->rect().contains(position) ? targetRowAt(position) : m_dragOrigin;
        if (target != m_dragRow)
            moveItem(m_dragRow, target);
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void RankListBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool chosen = m_dragRow >= 0;
    // Released outside the list: the item goes back where it started.
    if (chosen && !viewport()->rect().contains(event->position().toPoint()) && m_dragRow != m_dragOrigin)
        moveItem(m_dragRow, m_dragOrigin);
    m_dragRow = m_dragOrigin = -1;
    QListWidget::mouseReleaseEvent(event);
    if (chosen || currentItem())
        emit itemClicked();
}

void RankListBox::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    // Only a selected item moves: the current row alone (as the list sets it
    // on taking the focus) is not the user's choice.
    const bool selected = row >= 0 && item(row)->isSelected();
    if ((event->modifiers() & Qt::ShiftModifier) && selected) {
        switch (event->key()) {
        case Qt::Key_Up:
            moveItem(row, row - 1);
            return;
        case Qt::Key_Down:
            moveItem(row, row + 1);
            return;
        case Qt::Key_Home:
            moveItem(row, 0);
            return;
        case Qt::Key_End:
            moveItem(row, count() - 1);
            return;
        default:
            break;
        }
    }
    QListWidget::keyPressEvent(event);
    if (currentItem() && currentRow() != row)
        emit itemClicked();
}
