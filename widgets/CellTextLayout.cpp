#include "widgets/CellTextLayout.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// Wider than any cell: lines of their own length.
constexpr qreal Unbounded = 1 << 24;

// A paragraph longer than this is laid out a piece of about this many
// characters at a time. Wrapping a word wider than the line costs about the
// square of the piece's length, so the pieces are kept short.
constexpr qsizetype PieceLength = 1024;
// A piece that holds no whole line grows up to this length; a line longer
// still (characters that take no room) is taken as this long a piece lays
// it out.
constexpr qsizetype LongestPiece = 64 * 1024;
// How far the text is searched for the character that sets its direction.
constexpr qsizetype DirectionScan = 64 * 1024;

const QChar Ellipsis(0x2026);

// A piece of a paragraph as laid out: a tab is a blank, as painted text
// shows it without tab stops.
QString pieceText(QStringView piece)
{
    QString text = piece.toString();
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// Where the first line break of `text` (CR or LF) is; -1 when there is none.
qsizetype lineBreakIn(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r'))
            return i;
    return -1;
}

} // namespace

CellTextLayout::CellTextLayout(const QString &text, const QFont &font, qreal width, QPaintDevice *device,
                               qreal maxHeight, qreal drawnTo)
    : m_option(Qt::AlignLeft | Qt::AlignTop)
{
    // Blanks first; within a word only where nothing else fits on the line.
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Every paragraph runs in the direction that the text's first strong
    // character gives, as it would were the text laid out in one piece.
    m_option.setTextDirection(QStringView(text).left(DirectionScan).isRightToLeft() ? Qt::RightToLeft
                                                                                   : Qt::LeftToRight);
    const bool unbounded = width <= 0;
    const qreal lineWidth = unbounded ? Unbounded : width;
    const qreal leading = QFontMetricsF(font, device).leading();
    // An empty text takes the line of one blank.
    const QStringView all = text.isEmpty() ? QStringView(u" ") : QStringView(text);

    qsizetype pos = 0;
    qreal y = 0;
    for (;;) {
        // The piece from pos: the rest of its paragraph when its end is in
        // reach, else a stretch of it, of which the last line is dropped
        // (what follows the stretch could end that line elsewhere) and laid
        // out again as the start of the next piece.
        qsizetype length = unbounded ? LongestPiece : PieceLength;
        QTextLayout *layout = nullptr;
        qsizetype lineBreak = -1;
        bool paragraphEnds = false;
        int created = 0;
        int shown = 0;
        bool full = false;
        for (;;) {
            const QStringView stretch = all.mid(pos, std::min(length, all.size() - pos));
            lineBreak = lineBreakIn(stretch);
            paragraphEnds = lineBreak >= 0 || pos + stretch.size() == all.size();
            layout = newPiece(pieceText(lineBreak >= 0 ? stretch.left(lineBreak) : stretch), font, device);
            layout->beginLayout();
            qreal pieceY = y;
            qreal yBeforeLast = y;
            created = 0;
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(lineWidth);
                const qreal top = m_lineCount + created > 0 ? pieceY + leading : pieceY;
                if (m_lineCount + created > 0 && (top + line.height() > maxHeight || top >= drawnTo)) {
                    // Below what the cell shows, or below what is drawn:
                    // every line before it is shown.
                    full = true;
                    m_cut = top + line.height() > maxHeight;
                    break;
                }
                line.setPosition(QPointF(0, top));
                yBeforeLast = pieceY;
                pieceY = top + line.height();
                ++created;
            }
            layout->endLayout();
            if (full || paragraphEnds) {
                shown = created;
                y = pieceY;
                break;
            }
            if (created > 1 || length >= LongestPiece) {
                shown = created > 1 ? created - 1 : created;
                y = created > 1 ? yBeforeLast : pieceY;
                break;
            }
            // Not one whole line in the stretch: a longer one.
            m_pieces.pop_back();
            length *= 2;
        }
        m_pieces.back().lines = shown;
        m_lineCount += shown;
        if (shown > 0) {
            const QTextLine lastShown = layout->lineAt(shown - 1);
            m_shownLength = pos + lastShown.textStart() + lastShown.textLength();
        }
        if (full)
            break;
        if (!paragraphEnds && unbounded) {
            // A line of its own length longer than the longest piece: the
            // rest of it lies beyond any cell's width.
            pos += length;
            lineBreak = lineBreakIn(all.mid(pos));
            if (lineBreak < 0)
                break;
        } else if (!paragraphEnds) {
            const QTextLine lastShown = layout->lineAt(shown - 1);
            pos += lastShown.textStart() + lastShown.textLength();
            continue;
        }
        if (lineBreak < 0)
            break; // the end of the text
        // Past the line break; a text that ends with one ends with an empty line.
        pos += lineBreak + 1;
        if (all[pos - 1] == QLatin1Char('\r') && pos < all.size() && all[pos] == QLatin1Char('\n'))
            ++pos;
    }
    m_height = y;
    if (!m_cut)
        m_shownLength = text.size();

    if (m_cut)
        endWithEllipsis(font, device, lineWidth);
    for (const Piece &piece : m_pieces)
        for (int l = 0; l < piece.lines; ++l)
            m_width = std::max(m_width, piece.layout->lineAt(l).naturalTextWidth());
}

CellTextLayout::~CellTextLayout() = default;

QTextLayout *CellTextLayout::newPiece(const QString &text, const QFont &font, QPaintDevice *device)
{
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    layout->setTextOption(m_option);
    layout->setCacheEnabled(true);
    m_pieces.push_back(Piece{std::move(layout), 0});
    return m_pieces.back().layout.get();
}

// Replaces the last line shown by its text and "…", cut short where both
// would not fit in the line.
void CellTextLayout::endWithEllipsis(const QFont &font, QPaintDevice *device, qreal lineWidth)
{
    Piece *last = &m_pieces.back();
    if (last->lines == 0)
        last = &m_pieces[m_pieces.size() - 2];
    const QTextLine line = last->layout->lineAt(last->lines - 1);
    const qreal top = line.y();
    QString kept = last->layout->text().mid(line.textStart(), line.textLength());
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    --last->lines;
    if (m_pieces.back().lines == 0)
        m_pieces.pop_back();

    QTextOption option = m_option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    for (;;) {
        QTextLayout *layout = newPiece(kept + Ellipsis, font, device);
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine first = layout->createLine();
        first.setLineWidth(lineWidth);
        first.setPosition(QPointF(0, top));
        const bool fits = !layout->createLine().isValid();
        layout->endLayout();
        if (fits || kept.isEmpty()) {
            m_pieces.back().lines = 1;
            return;
        }
        // The first line held this much of the text: keep one character less
        // for the ellipsis, and never half a surrogate pair.
        kept.truncate(std::max(0, first.textLength() - 1));
        m_pieces.pop_back();
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
}

void CellTextLayout::draw(QPainter *painter, const QPointF &topLeft) const
{
    // Only the lines within the painter's clip: a tall cell is mostly out
    // of sight.
    const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
    for (const Piece &piece : m_pieces) {
        for (int l = 0; l < piece.lines; ++l) {
            const QTextLine line = piece.layout->lineAt(l);
            const qreal top = topLeft.y() + line.y();
            if (clip.isNull() || (top < clip.bottom() && top + line.height() > clip.top()))
                line.draw(painter, topLeft);
        }
    }
}

void CellTextLayout::paintCell(QPainter *painter, const QString &text, const QFont &font, qreal width,
                               const QRect &cell, const QPointF &topLeft, const QWidget *widget)
{
    QRect shown = cell;
    if (const auto *view = qobject_cast<const QAbstractScrollArea *>(widget))
        shown &= view->viewport()->rect();
    painter->save();
    painter->setClipRect(shown);
    const CellTextLayout layout(text, font, width, nullptr, MaxHeight, shown.bottom() + 1 - topLeft.y());
    layout.draw(painter, topLeft);
    painter->restore();
}

CellTextHeights::CellTextHeights(const QFont &font, QPaintDevice *device)
    : m_font(font), m_device(device)
{
    // The characters the font draws itself at its own line height, and the
    // widest of them, a pixel more for what kerning might add.
    const QFontMetricsF metrics(m_font, m_device);
    for (char16_t c = 0x20; c <= 0xFF; ++c) {
        const bool control = c >= 0x7F && c < 0xA0;
        if (!control && metrics.inFont(QChar(c))) {
            m_drawnAlike[c] = true;
            m_widestCharacter = std::max(m_widestCharacter, metrics.horizontalAdvance(QChar(c)) + 1);
        }
    }
    // A tab is laid out as a blank.
    m_drawnAlike[u'\t'] = m_drawnAlike[u' '];
}

qreal CellTextHeights::height(const QString &text, qreal width, qreal maxHeight)
{
    const qsizetype widestLine = width > 0 ? qsizetype(width / m_widestCharacter) : std::numeric_limits<qsizetype>::max();
    int lines = 1;
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '\n' || u == '\r') {
            if (u == '\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++lines;
            lineLength = 0;
        } else if (u > 0xFF || !m_drawnAlike[u] || ++lineLength > widestLine) {
            // A line that may wrap, or characters another font may draw at
            // another width or height.
            return CellTextLayout(text, m_font, width, m_device, maxHeight).height();
        }
    }
    if (qreal(lines) * QFontMetricsF(m_font, m_device).lineSpacing() > maxHeight)
        return CellTextLayout(text, m_font, width, m_device, maxHeight).height();
    auto known = m_linesHeight.constFind(lines);
    if (known == m_linesHeight.cend()) {
        const QStringList blankLines(lines, QStringLiteral(" "));
        known = m_linesHeight.insert(lines, CellTextLayout(blankLines.join(QLatin1Char('\n')), m_font, 0, m_device).height());
    }
    return *known;
}

