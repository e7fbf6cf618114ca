#include "widgets/AutoHeightRows.h"

#include "widgets/GridCellDelegate.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

AutoHeightRows::AutoHeightRows(QTableView *view)
    : QObject(view), m_view(view), m_viewport(view->viewport())
{
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::modelReset, this, &AutoHeightRows::invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &AutoHeightRows::invalidate);
    connect(model, &QAbstractItemModel::rowsInserted, this, &AutoHeightRows::invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &AutoHeightRows::invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &AutoHeightRows::invalidate);
    // Column widths and shown columns (hiding a column resizes it to 0).
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, &AutoHeightRows::invalidate);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &AutoHeightRows::fitVisibleRows);
    m_viewport->installEventFilter(this);
}

void AutoHeightRows::invalidate()
{
    if (m_fitting)
        return;
    m_fitted.assign(size_t(std::max(0, m_view->model()->rowCount())), 0);
    fitVisibleRows();
}

void AutoHeightRows::fitVisibleRows()
{
    if (m_fitting)
        return;
    const int rows = m_view->model()->rowCount();
    if (m_fitted.size() != size_t(rows))
        m_fitted.assign(size_t(rows), 0);
    if (rows == 0)
        return;
    m_fitting = true;
    // The rows on screen are those the view shows once its scroll range and
    // offset follow the rows' heights, which it does only later by itself:
    // after a reload it still shows the old rows' offset, and rows that grow
    // push the later ones down and change the range without a new value.
    // So the geometry is brought up to date first, and again after each
    // round that changed a height, until a round changes none; each such
    // round fits at least one row more, so it ends. A view scrolled to its
    // end stays there, its last row whole on screen.
    QScrollBar *bar = m_view->verticalScrollBar();
    const bool atEnd = bar->maximum() > bar->minimum() && bar->value() == bar->maximum();
    do {
        QMetaObject::invokeMethod(m_view, "updateGeometries", Qt::DirectConnection);
        if (atEnd)
            bar->setValue(bar->maximum());
    } while (fitRowsOnScreen());
    m_fitting = false;
}

bool AutoHeightRows::fitRowsOnScreen()
{
    const int rows = m_view->model()->rowCount();
    QHeaderView *header = m_view->verticalHeader();
    const int bottom = m_view->viewport()->height();
    int row = m_view->rowAt(0);
    if (row < 0)
        row = m_view->verticalScrollBar()->value();
    bool resized = false;
    for (; row >= 0 && row < rows; ++row) {
        if (!m_fitted[size_t(row)]) {
            const int height = neededHeight(row);
            if (height != header->sectionSize(row)) {
                header->resizeSection(row, height);
                resized = true;
            }
            m_fitted[size_t(row)] = 1;
        }
        if (m_view->rowViewportPosition(row) + m_view->rowHeight(row) >= bottom)
            break;
    }
    return resized;
}

int AutoHeightRows::neededHeight(int row) const
{
    const QAbstractItemModel *model = m_view->model();
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = m_view;
    if (m_view->wordWrap())
        option.features |= QStyleOptionViewItem::WrapText;
    option.textElideMode = m_view->textElideMode();

    // The view paints a cell within its column and row less the grid lines
    // right of it and below it.
    const int gridLine = m_view->showGrid() ? 1 : 0;
    QHeaderView *header = m_view->verticalHeader();
    int height = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (m_view->isColumnHidden(column))
            continue;
        const QModelIndex index = model->index(row, column);
        option.rect = QRect(0, 0, m_view->columnWidth(column) - gridLine, header->defaultSectionSize() - gridLine);
        QAbstractItemDelegate *delegate = m_view->itemDelegateForIndex(index);
        const auto *cells = qobject_cast<const GridCellDelegate *>(delegate);
        height = std::max(height, cells ? cells->heightHint(option, index) : delegate->sizeHint(option, index).height());
    }
    return std::max(header->minimumSectionSize(), height + gridLine);
}

bool AutoHeightRows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitVisibleRows();
    return QObject::eventFilter(watched, event);
}
