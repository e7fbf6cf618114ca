#include "widgets/HtmlListBox.h"

#include "widgets/CellTextLayout.h"
#include "widgets/TextColor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int RowMargin = 2;
constexpr int DocumentMargin = 1;

// What a row was made of, beside its markup.
constexpr int TextRole = Qt::UserRole;
constexpr int ColorRole = Qt::UserRole + 1;
constexpr int BlockRole = Qt::UserRole + 2;
// A text this long may be taller than a row shows; a shorter one is drawn
// whole without measuring it first.
constexpr qsizetype LongText = 4096;

class HtmlDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString markup = shownMarkup(opt, index);
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Background, selection and focus, without the text.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QTextDocument doc;
        prepare(doc, markup, opt);
        painter->save();
        painter->translate(opt.rect.topLeft() + QPoint(RowMargin, RowMargin));
        const QRect clip(0, 0, opt.rect.width() - 2 * RowMargin, opt.rect.height() - 2 * RowMargin);
        painter->setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette = opt.palette;
        if (opt.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QTextDocument doc;
        prepare(doc, shownMarkup(opt, index), opt);
        return QSize(availableWidth(opt), int(doc.size().height()) + 2 * RowMargin);
    }

private:
    // The row's markup, for no more of a long text than the row shows: the
    // lines a grid cell as wide would show, and "…" when the text goes on.
    static QString shownMarkup(const QStyleOptionViewItem &opt, const QModelIndex &index)
    {
        const QString text = index.data(TextRole).toString();
        if (text.size() <= LongText)
            return index.data(Qt::DisplayRole).toString();
        const CellTextLayout shown(text, opt.font, textWidth(opt));
        if (!shown.isCut())
            return index.data(Qt::DisplayRole).toString();
        return HtmlListBox::rowMarkup(text.left(shown.shownLength()) + QChar(0x2026), index.data(ColorRole).toString(),
                                      HtmlListBox::Block(index.data(BlockRole).toInt()));
    }

    static int textWidth(const QStyleOptionViewItem &opt)
    {
        return std::max(1, availableWidth(opt) - 2 * RowMargin - 2 * DocumentMargin);
    }

    // Rows take the width of the list's viewport.
    static int availableWidth(const QStyleOptionViewItem &opt)
    {
        if (const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget))
            return view->viewport()->width();
        return opt.rect.width();
    }

    static void prepare(QTextDocument &doc, const QString &markup, const QStyleOptionViewItem &opt)
    {
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(DocumentMargin);
        doc.setHtml(markup);
        doc.setTextWidth(std::max(1, availableWidth(opt) - 2 * RowMargin));
    }
};

} // namespace

HtmlListBox::HtmlListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setItemDelegate(new HtmlDelegate(this));
}

void HtmlListBox::addColoredText(const QString &text, const QString &colorText, Block block)
{
    auto *item = new QListWidgetItem(rowMarkup(text, colorText, block));
    item->setData(TextRole, text);
    item->setData(ColorRole, colorText);
    item->setData(BlockRole, int(block));
    addItem(item);
}

QString HtmlListBox::rowMarkup(const QString &text, const QString &colorText, Block block)
{
    // The colour text comes from the database too and goes into a style
    // attribute: anything but a colour could end the attribute or bring in
    // a picture of its own (background:url(...)).
    static const QRegularExpression colorPattern(QStringLiteral("\\A#[0-9A-Fa-f]{6}\\z"));
    const QString element = block == Block::Paragraph ? QStringLiteral("p") : QStringLiteral("div");
    // The text keeps its blanks, tabs and line breaks; on a colour, it is
    // written in the colour that reads on it.
    QString style = QStringLiteral("white-space:pre-wrap");
    if (colorPattern.match(colorText).hasMatch())
        style += QStringLiteral(";background:") + colorText + QStringLiteral(";color:")
                 + textColorOn(QColor::fromString(colorText)).name(QColor::HexRgb).toUpper();
    // Each line break (CR LF, CR or LF) is one break, a first or last one
    // included, as the diagram shows them.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList escaped;
    for (const QString &line : lines.split(QLatin1Char('\n')))
        escaped << line.toHtmlEscaped();
    return QLatin1Char('<') + element + QStringLiteral(" style=\"") + style + QStringLiteral("\">")
           + escaped.join(QStringLiteral("<br />")) + QStringLiteral("</") + element + QLatin1Char('>');
}

int HtmlListBox::selectedRow() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.constFirst());
}
