#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QTextLayout>

namespace testsupport {

// The height of `text` laid out in `font` on lines at most `width` pixels
// wide, by Qt's own text layout: lines end at line breaks (CR LF or LF) and
// wrap at blanks, and a word wider than a line is broken wherever it must.
inline qreal wrappedTextHeight(QString text, const QFont &font, qreal width)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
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

} // namespace testsupport
