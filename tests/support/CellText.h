#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QTextLayout>
#include <QtMath>

#include <memory>

namespace testsupport {

// The lines a grid cell must show of `text` on lines at most `width` pixels
// wide (the room inside the cell's margins), laid out here by Qt's own text
// layout: lines end at line breaks (CR LF, a lone CR or a lone LF), a tab
// shows as a blank, lines wrap at blanks and a word wider than a line is
// broken wherever it must; two lines are the font's leading apart. The font
// is measured on `device`, or on the screen.
struct CellLines
{
    struct Line
    {
        qreal top = 0;
        qreal height = 0;
        bool inked = false; // holds more than blanks
    };

    CellLines(QString text, const QFont &font, qreal width, QPaintDevice *device = nullptr)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (text.isEmpty())
            text = QStringLiteral(" ");
        layout = std::make_shared<QTextLayout>(text, font, device);
        QTextLayout &whole = *layout;
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        whole.setTextOption(option);
        const qreal leading = QFontMetricsF(font, device).leading();
        whole.beginLayout();
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(width);
            if (!lines.isEmpty())
                height += leading;
            line.setPosition(QPointF(0, height));
            lines << Line{height, line.height(), !text.mid(line.textStart(), line.textLength()).trimmed().isEmpty()};
            height += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        whole.endLayout();
    }

    qsizetype count() const { return lines.size(); }

    // Draws the lines with the painter's pen, the first line's top left at topLeft.
    void draw(QPainter *painter, const QPointF &topLeft) const { layout->draw(painter, topLeft); }

    std::shared_ptr<QTextLayout> layout; // the whole text in one layout
    QList<Line> lines;
    qreal height = 0; // of all lines
    qreal widest = 0; // the natural width of the widest line
};

// The widest line of `text` laid out on lines of their own length, in
// whole pixels.
inline int naturalWidth(const QString &text, const QFont &font, QPaintDevice *device = nullptr)
{
    return qCeil(CellLines(text, font, 1 << 24, device).widest);
}

// The smallest rectangle holding every pixel of `area` whose colour is not
// `background`: what was painted there (null when nothing was).
inline QRect paintedBounds(const QImage &image, const QRect &area, const QColor &background)
{
    const QRgb plain = background.rgb();
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (plain & 0xFFFFFF)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return left <= right ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
}

// What a cell painted on `background` (`cell`: the rectangle the cell paints
// in) against the lines it must show within its margins: every painted pixel
// lies inside the margins (give or take a pixel left and right) and no lower
// than the last line; each line that holds more than blanks has ink in its
// own band; the last line lies wholly inside the cell. Empty when all of
// that holds, else what does not.
inline QString cellPaintFault(const QImage &image, const QRect &cell, const QMargins &margins, const CellLines &expected,
                              const QColor &background)
{
    const QRect room = cell.marginsRemoved(margins);
    if (!image.rect().contains(cell))
        return QStringLiteral("the cell is not wholly on screen");
    const int textTop = room.top();
    const int textBottom = textTop + qCeil(expected.height) - 1;
    if (textBottom > cell.bottom())
        return QStringLiteral("the last line ends at y %1, below the cell's bottom at %2 (%3 lines of %4 px)")
            .arg(textBottom).arg(cell.bottom()).arg(expected.count()).arg(expected.height);
    const QRect painted = paintedBounds(image, cell, background);
    if (painted.isNull())
        return QStringLiteral("nothing painted");
    // A glyph's anti-aliased edge may reach a pixel beyond its advance.
    if (!room.adjusted(-1, 0, 1, textBottom - room.bottom()).contains(painted))
        return QStringLiteral("painted %1,%2 to %3,%4; the text's room is %5,%6 to %7,%8")
            .arg(painted.left()).arg(painted.top()).arg(painted.right()).arg(painted.bottom())
            .arg(room.left()).arg(textTop).arg(room.right()).arg(textBottom);
    for (qsizetype i = 0; i < expected.count(); ++i) {
        const CellLines::Line &line = expected.lines[i];
        if (!line.inked)
            continue;
        const QRect band(QPoint(room.left(), textTop + qFloor(line.top)),
                         QPoint(room.right(), textTop + qCeil(line.top + line.height) - 1));
        if (paintedBounds(image, band, background).isNull())
            return QStringLiteral("no ink in line %1 of %2 (y %3 to %4)")
                .arg(i + 1).arg(expected.count()).arg(band.top()).arg(band.bottom());
    }
    return QString();
}

} // namespace testsupport
