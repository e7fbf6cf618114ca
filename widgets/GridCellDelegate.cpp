/*
 * Paints read-only grid cells and reports their sizes, all through CellTextLayout with the same
 * margins, so painting and every size function agree on where the text goes. paint chooses the
 * colour pair, fills the cell and hands the text to CellTextLayout::paintCell. The size functions
 * measure the text at the width textWidth leaves inside the margins and then add the margins back.
 * heightHint keeps a CellTextHeights for the last font it saw and replaces it when the font
 * changes.
 */
#include "widgets/GridCellDelegate.h"

#include <QPainter>
#include <QtMath>

GridCellDelegate::GridCellDelegate(const Colors &colors, QObject *parent)
    : QStyledItemDelegate(parent), m_colors(colors)
{
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QColor background = m_colors.cell;
    QColor text = m_colors.cellText;
    if (option.state & QStyle::State_Selected) {
        // With no widget in the option, the cell is treated as unfocused and gets the inactive
        // pair.
        const bool focused = option.widget && option.widget->hasFocus();
        background = focused ? m_colors.selected : m_colors.inactiveSelected;
        text = focused ? m_colors.selectedText : m_colors.inactiveSelectedText;
    } else {
        const QVariant ownBackground = index.data(Qt::BackgroundRole);
        // An index's own colour is used only when it converts to a valid QColor; otherwise the
        // configured cell colours stay.
        if (ownBackground.canConvert<QColor>() && ownBackground.value<QColor>().isValid())
            background = ownBackground.value<QColor>();
        const QVariant ownText = index.data(Qt::ForegroundRole);
        if (ownText.canConvert<QColor>() && ownText.value<QColor>().isValid())
            text = ownText.value<QColor>();
    }

    // The pen and font set below are restored afterwards, so they do not carry over to whatever
    // the view paints next.
    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(text);
    painter->setFont(option.font);
    CellTextLayout::paintCell(painter, index.data(Qt::DisplayRole).toString(), option.font,
                              textWidth(option.rect.width()), option.rect,
                              option.rect.topLeft() + QPoint(HorizontalMargin, VerticalMargin), option.widget);
    painter->restore();
}

int GridCellDelegate::textWidth(int cellWidth)
{
    // Example: a cell 50 wide gives 50 - 6 = 44; a cell 6 or narrower gives 0, which means no
    // wrapping instead of a negative width.
    return cellWidth > 2 * HorizontalMargin ? cellWidth - 2 * HorizontalMargin : 0;
}

int GridCellDelegate::cellHeight(const QFont &font, int width, const QString &text, QPaintDevice *device,
                                 qreal maxTextHeight)
{
    return qCeil(CellTextLayout(text, font, textWidth(width), device, maxTextHeight).height()) + 2 * VerticalMargin;
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CellTextLayout layout(index.data(Qt::DisplayRole).toString(), option.font, textWidth(option.rect.width()));
    // Width and height are both rounded up before the margins are added, so the hint is never
    // smaller than the laid-out text.
    return {qCeil(layout.width()) + 2 * HorizontalMargin, qCeil(layout.height()) + 2 * VerticalMargin};
}

int GridCellDelegate::heightHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_heights || m_heights->font() != option.font)
        m_heights = std::make_unique<CellTextHeights>(option.font);
    const qreal text = m_heights->height(index.data(Qt::DisplayRole).toString(), textWidth(option.rect.width()));
    return qCeil(text) + 2 * VerticalMargin;
}

