#include "widgets/TextColor.h"

QColor textColorOn(const QColor &background)
{
    const int sum = background.red() + background.green() + background.blue();
    return sum <= 384 ? QColor(Qt::white) : QColor(Qt::black);
}
