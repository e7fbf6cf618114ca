#include "widgets/CellTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Wider than any cell: lines of their own length.
constexpr qreal Unbounded = 1 << 24;

// The text as laid out: a line break of any kind ends the line, a tab is a
// blank (as painted text shows it without tab stops), an empty text is one
// blank line.
QString laidOutText(QString text)
{
    if (text.isEmpty())
        return QStringLiteral(" ");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

} // namespace

CellTextLayout::CellTextLayout(const QString &text, const QFont &font, qreal width, QPaintDevice *device)
    : m_layout(laidOutText(text), font, device)
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Blanks first; within a word only where nothing else fits on the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    const qreal lineWidth = width > 0 ? width : Unbounded;
    const qreal leading = QFontMetricsF(font, device).leading();
    qreal y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (line.lineNumber() > 0)
            y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
        m_width = std::max(m_width, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_height = y;
}

void CellTextLayout::draw(QPainter *painter, const QPointF &topLeft) const
{
    m_layout.draw(painter, topLeft);
}
