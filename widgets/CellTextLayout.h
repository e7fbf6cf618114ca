#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <QHash>

#include <array>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class QRect;
class QWidget;

// A grid cell's text laid out within a width, top-aligned and left-aligned:
// lines end at line breaks (CR LF, CR or LF) and wrap at blanks, and a word
// wider than the width is broken wherever it must, so that every character
// shows within the width. A tab shows as a blank; an empty text takes one
// line.
//
// A cell shows at most maxHeight pixels of its text: the lines that would
// come below are not laid out, and the last line shown ends in "…". The
// cost of a layout is that of the lines it shows, however long the text: a
// long paragraph is laid out a piece at a time, each piece a few lines long,
// so that one unbroken run of a million characters costs what its first
// lines cost.
class CellTextLayout
{
public:
    // The most a cell shows of its text: taller than a screen shows of one
    // row at once, so a row is cut only where no screen would show it.
    static constexpr qreal MaxHeight = 2160;

    // A width of 0 or less lays every line out at its own length. The font
    // is measured on `device` (its resolution), or on the screen. Lines that
    // begin below `drawnTo` are not laid out (for painting the part of a
    // cell in sight); the text is measured only when none are left out.
    CellTextLayout(const QString &text, const QFont &font, qreal width, QPaintDevice *device = nullptr,
                   qreal maxHeight = MaxHeight, qreal drawnTo = MaxHeight);
    ~CellTextLayout();
    CellTextLayout(const CellTextLayout &) = delete;
    CellTextLayout &operator=(const CellTextLayout &) = delete;

    // The height of the lines shown, the font's leading between two lines.
    qreal height() const { return m_height; }
    // The width of the widest line shown.
    qreal width() const { return m_width; }
    // The number of lines shown.
    int lineCount() const { return m_lineCount; }
    // Whether the text goes on below the last line shown.
    bool isCut() const { return m_cut; }
    // How much of the text the lines shown hold, from its start: all of it
    // unless it is cut.
    qsizetype shownLength() const { return m_shownLength; }

    // Draws the lines with the painter's pen, the first line's top left at
    // topLeft; lines outside the painter's clip are left out.
    void draw(QPainter *painter, const QPointF &topLeft) const;

    // Paints a cell's text with the painter's pen, its first line's top left
    // at topLeft, within `cell` of an item view (`widget`, as a style option
    // names it): only the lines in the part of the cell that the view's
    // viewport shows are laid out and drawn.
    static void paintCell(QPainter *painter, const QString &text, const QFont &font, qreal width, const QRect &cell,
                          const QPointF &topLeft, const QWidget *widget);

private:
    // One piece of a paragraph laid out, of which the first `lines` lines
    // are shown.
    struct Piece
    {
        std::unique_ptr<QTextLayout> layout;
        int lines = 0;
    };

    QTextLayout *newPiece(const QString &text, const QFont &font, QPaintDevice *device);
    void endWithEllipsis(const QFont &font, QPaintDevice *device, qreal lineWidth);

    QTextOption m_option;
    std::vector<Piece> m_pieces;
    qreal m_height = 0;
    qreal m_width = 0;
    int m_lineCount = 0;
    qsizetype m_shownLength = 0;
    bool m_cut = false;
};

// The heights of cells' texts in one font on one device, as CellTextLayout
// gives them, laid out only where a text may wrap or be drawn by other
// fonts. Most cells hold a few short lines (a name, technique numbers, tags):
// when every character is one the font draws itself and no line could reach
// the edge of its room even were all its characters the widest, the text is
// as tall as that many lines of the font, measured once per count.
class CellTextHeights
{
public:
    explicit CellTextHeights(const QFont &font, QPaintDevice *device = nullptr);

    const QFont &font() const { return m_font; }
    // The height of the lines `text` takes in `width` (0 or less: lines of
    // their own length), at most maxHeight of them.
    qreal height(const QString &text, qreal width, qreal maxHeight = CellTextLayout::MaxHeight);

private:
    QFont m_font;
    QPaintDevice *m_device;
    std::array<bool, 0x100> m_drawnAlike{};
    qreal m_widestCharacter = 1;
    QHash<int, qreal> m_linesHeight; // a line count to the height of that many lines
};

