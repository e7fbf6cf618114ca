#pragma once

#include "widgets/CellTextLayout.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <memory>

// Paints the cells of a read-only grid: the cell colours (or the index's own
// background and foreground roles), the selected row in one colour pair while
// the grid has the focus and in another while it has not, the text wrapped
// at blanks, a word wider than its column broken wherever it must, and
// top-aligned. No focus frame is drawn: only rows are selected, cells are
// never focused. A line break may be written CR LF.
class GridCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Colors
    {
        QColor cell;
        QColor cellText;
        QColor selected;
        QColor selectedText;
        QColor inactiveSelected;
        QColor inactiveSelectedText;
    };

    explicit GridCellDelegate(const Colors &colors, QObject *parent = nullptr);

    const Colors &colors() const { return m_colors; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height of sizeHint() alone, measured without laying out a text
    // whose lines need no layout to be counted.
    int heightHint(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // The height a cell `width` pixels wide (0: no wrapping) needs for
    // `text`, showing at most `maxTextHeight` pixels of it; an empty text
    // takes one line. The font is measured on `device`, or on the screen.
    // The width is the cell's as painted: a table view paints it within its
    // column less the grid line.
    static int cellHeight(const QFont &font, int width, const QString &text, QPaintDevice *device = nullptr,
                          qreal maxTextHeight = CellTextLayout::MaxHeight);
    // The width the text of a cell `cellWidth` pixels wide is laid out in,
    // within the cell's margins; 0: no wrapping.
    static int textWidth(int cellWidth);

    static constexpr int HorizontalMargin = 3;
    static constexpr int VerticalMargin = 2;

private:
    Colors m_colors;
    mutable std::unique_ptr<CellTextHeights> m_heights; // in the font last measured
};
