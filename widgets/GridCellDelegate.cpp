#include "widgets/GridCellDelegate.h"

#include <QPainter>

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

GridCellDelegate::GridCellDelegate(const Colors &colors, QObject *parent)
    : QStyledItemDelegate(parent), m_colors(colors)
{
}

QString GridCellDelegate::drawnText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QColor background = m_colors.cell;
    QColor text = m_colors.cellText;
    if (option.state & QStyle::State_Selected) {
        const bool focused = option.widget && option.widget->hasFocus();
        background = focused ? m_colors.selected : m_colors.inactiveSelected;
        text = focused ? m_colors.selectedText : m_colors.inactiveSelectedText;
    } else {
        const QVariant ownBackground = index.data(Qt::BackgroundRole);
        if (ownBackground.canConvert<QColor>() && ownBackground.value<QColor>().isValid())
            background = ownBackground.value<QColor>();
        const QVariant ownText = index.data(Qt::ForegroundRole);
        if (ownText.canConvert<QColor>() && ownText.value<QColor>().isValid())
            text = ownText.value<QColor>();
    }

    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(text);
    painter->setFont(option.font);
    painter->setClipRect(option.rect);
    painter->drawText(option.rect.adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin),
                      TextFlags, drawnText(index.data(Qt::DisplayRole).toString()));
    painter->restore();
}

int GridCellDelegate::cellHeight(const QFont &font, int width, const QString &text)
{
    return cellHeight(QFontMetrics(font), width, text);
}

int GridCellDelegate::cellHeight(const QFontMetrics &metrics, int width, const QString &text)
{
    const int textWidth = width > 2 * HorizontalMargin ? width - 2 * HorizontalMargin : 1 << 20;
    const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), TextFlags,
                                              text.isEmpty() ? QStringLiteral(" ") : drawnText(text));
    return bounds.height() + 2 * VerticalMargin;
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = drawnText(index.data(Qt::DisplayRole).toString());
    const QFontMetrics metrics(option.font);
    const int width = option.rect.width() > 2 * HorizontalMargin ? option.rect.width() - 2 * HorizontalMargin
                                                                 : 1 << 20;
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), TextFlags,
                                              text.isEmpty() ? QStringLiteral(" ") : text);
    return {bounds.width() + 2 * HorizontalMargin, cellHeight(option.font, option.rect.width(), text)};
}
