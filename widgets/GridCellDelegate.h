#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QStyledItemDelegate>

// Paints the cells of a read-only grid: the cell colours (or the index's own
// background and foreground roles), the selected row in one colour pair while
// the grid has the focus and in another while it has not, the text wrapped
// at word boundaries and top-aligned. No focus frame is drawn: only rows are
// selected, cells are never focused. A line break may be written CR LF.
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

    // The text as drawn: CR LF and a lone CR become line feeds.
    static QString drawnText(QString text);

    // The height a cell needs for `text` wrapped within `width` (0: no
    // wrapping); an empty text takes one line.
    static int cellHeight(const QFont &font, int width, const QString &text);
    // The same, measured with `metrics` (a font on a given paint device).
    static int cellHeight(const QFontMetrics &metrics, int width, const QString &text);

    static constexpr int HorizontalMargin = 3;
    static constexpr int VerticalMargin = 2;

private:
    Colors m_colors;
};
