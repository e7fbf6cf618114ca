#include "widgets/HtmlListBox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int RowMargin = 2;

class HtmlDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString markup = opt.text;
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
        prepare(doc, opt.text, opt);
        return QSize(availableWidth(opt), int(doc.size().height()) + 2 * RowMargin);
    }

private:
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
        doc.setDocumentMargin(1);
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
    addItem(rowMarkup(text, colorText, block));
}

QString HtmlListBox::rowMarkup(const QString &text, const QString &colorText, Block block)
{
    // The colour text comes from the database too and goes into a style
    // attribute: anything but a colour could end the attribute or bring in
    // a picture of its own (background:url(...)).
    static const QRegularExpression colorPattern(QStringLiteral("\\A#[0-9A-Fa-f]{6}\\z"));
    const QString element = block == Block::Paragraph ? QStringLiteral("p") : QStringLiteral("div");
    const QString style = colorPattern.match(colorText).hasMatch()
                              ? QStringLiteral(" style=\"background:") + colorText + QLatin1Char('"')
                              : QString();
    return QLatin1Char('<') + element + style + QLatin1Char('>') + text.toHtmlEscaped() + QStringLiteral("</")
           + element + QLatin1Char('>');
}

int HtmlListBox::selectedRow() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.constFirst());
}
