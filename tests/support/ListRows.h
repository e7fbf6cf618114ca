#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QtMath>

namespace testsupport {

// How far to the right a list row shows ink, in the list's contents
// (x 0: the contents' left edge): the list is scrolled sideways through
// its whole range, half a view at a time, as the user scrolls it, and the
// rightmost pixel painted in the row's band counts. -1 when the row shows
// nothing. The row is scrolled into view first; the list is left scrolled
// back to its left edge.
inline int rowInkRight(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    if (!item)
        return -1;
    list->scrollToItem(item);
    QScrollBar *bar = list->horizontalScrollBar();
    const QRgb background = list->palette().color(QPalette::Base).rgb() & 0xFFFFFF;
    const int step = std::max(1, list->viewport()->width() / 2);
    int right = -1;
    for (int value = 0;; value = std::min(value + step, bar->maximum())) {
        bar->setValue(value);
        const QImage image = list->viewport()->grab().toImage();
        const QRect band = list->visualItemRect(item) & list->viewport()->rect();
        // Inside the band, clear of a frame the style may draw around it.
        for (int y = band.top() + 1; y < band.bottom(); ++y)
            for (int x = image.width() - 1; x >= 0; --x)
                if ((image.pixel(x, y) & 0xFFFFFF) != background) {
                    right = std::max(right, x + bar->value());
                    break;
                }
        if (value >= bar->maximum())
            break;
    }
    bar->setValue(0);
    return right;
}

// The width of a row's text in the list's font.
inline qreal textAdvance(const QListWidget *list, const QString &text)
{
    return QFontMetricsF(list->font(), list).horizontalAdvance(text);
}

} // namespace testsupport
