/*
 * Picks white or black text by a background's red, green and blue sum, and sets a text colour for
 * the active and inactive palette groups.
 */
#include "widgets/TextColor.h"

#include <QWidget>

QColor textColorOn(const QColor &background)
{
    const int sum = background.red() + background.green() + background.blue();
    // Mid grey 128,128,128 sums to exactly 384 and gets white; 129 on each channel sums to 387 and
    // gets black.
    return sum <= 384 ? QColor(Qt::white) : QColor(Qt::black);
}

void setEnabledTextColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, color);
    widget->setPalette(palette);
}
