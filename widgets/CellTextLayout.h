#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>

class QPaintDevice;
class QPainter;

// A grid cell's text laid out within a width, top-aligned and left-aligned:
// lines end at line breaks (CR LF, CR or LF) and wrap at blanks, and a word
// wider than the width is broken wherever it must, so that every character
// shows within the width. A tab shows as a blank; an empty text takes one
// line.
class CellTextLayout
{
public:
    // A width of 0 or less lays every line out at its own length. The font
    // is measured on `device` (its resolution), or on the screen.
    CellTextLayout(const QString &text, const QFont &font, qreal width, QPaintDevice *device = nullptr);
    CellTextLayout(const CellTextLayout &) = delete;
    CellTextLayout &operator=(const CellTextLayout &) = delete;

    // The height of all lines, the font's leading between two lines.
    qreal height() const { return m_height; }
    // The width of the widest line.
    qreal width() const { return m_width; }

    // Draws the lines with the painter's pen, the first line's top left at topLeft.
    void draw(QPainter *painter, const QPointF &topLeft) const;

private:
    QTextLayout m_layout;
    qreal m_height = 0;
    qreal m_width = 0;
};
