#pragma once

#include <QApplication>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cmath>

namespace testsupport {

// What a control looks like as painted: its colours measured on a picture
// of it.

// The relative luminance of a colour (sRGB), 0 for black to 1 for white.
inline double luminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio of two colours, 1 (alike) to 21 (black on white).
inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A picture of the widget as the screen shows it.
inline QImage pictureOf(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A picture of the widget while another window is the active one: its
// window drawn in the colours of an inactive window.
inline QImage pictureWhileInactive(QWidget *widget)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    const bool inactive = !widget->isActiveWindow();
    QImage picture = pictureOf(widget);
    QApplication::setActiveWindow(widget->window());
    return inactive ? picture : QImage();
}

// The colour most pixels of the area have: what the rest is drawn on.
inline QColor commonestColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    return QColor(commonest);
}

// The strongest contrast of a pixel of the area against `background`.
inline double strongestContrast(const QImage &image, const QRect &area, const QColor &background)
{
    double strongest = 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrast(QColor(image.pixel(x, y)), background));
    return strongest;
}

// How coloured the most coloured pixel of the area is: the spread of its
// red, green and blue, 0 for a grey.
inline int strongestChroma(const QImage &image, const QRect &area)
{
    int strongest = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c(image.pixel(x, y));
            strongest = std::max(strongest, std::max({c.red(), c.green(), c.blue()})
                                                - std::min({c.red(), c.green(), c.blue()}));
        }
    return strongest;
}

// A text in a colour of its own while its control is on, and while it is
// off grey and no darker than the text of a disabled control: what the two
// pictures show of the area, and what was measured, to name a failure.
struct OnOffLook
{
    bool colouredOn = false;
    bool greyOff = false;
    bool faintOff = false;
    QString measured;
};

inline OnOffLook onOffLook(const QImage &on, const QImage &off, const QRect &area, const QColor &disabledText,
                           int colouredChroma)
{
    const QColor background = commonestColour(off, area);
    const double offContrast = strongestContrast(off, area, background);
    const double disabledContrast = contrast(disabledText, background);
    OnOffLook look;
    look.colouredOn = strongestChroma(on, area) >= colouredChroma;
    look.greyOff = strongestChroma(off, area) <= 16;
    look.faintOff = offContrast <= disabledContrast + 0.25;
    look.measured = QStringLiteral("colour %1 on, %2 off; contrast off %3:1, disabled text %4:1")
                        .arg(strongestChroma(on, area))
                        .arg(strongestChroma(off, area))
                        .arg(offContrast, 0, 'f', 2)
                        .arg(disabledContrast, 0, 'f', 2);
    return look;
}

} // namespace testsupport
