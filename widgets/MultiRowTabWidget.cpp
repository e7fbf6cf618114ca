/*
 * Builds a tab widget from a header of checkable tab buttons above a stack of pages, both kept in
 * the same order so that one index names a tab and its page. The header's flow layout places the
 * tabs left to right and wraps them onto further rows, and it reports a height for any width, so
 * the header grows by a row when the tabs no longer fit. An exclusive button group keeps at most
 * one tab checked; a click on a tab is turned into the index of the checked tab and handed to
 * select(). select() checks the tab, switches the stack and emits currentChanged only when the
 * page index really changed. Each tab paints itself through the style as a tab of a top tab bar,
 * in its own text colour if one is set.
 */
#include "widgets/MultiRowTabWidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

// One tab, drawn by the style as a tab of a tab bar.
class MultiRowTab final : public QAbstractButton
{
public:
    explicit MultiRowTab(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Checkable so that the exclusive group can keep one tab checked; the checked state is
        // what initOption turns into the selected look.
        setCheckable(true);
        // Takes focus by the Tab key only; a click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        // The tab keeps its size hint; the flow layout places every item at its hint and never
        // stretches it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Invalid until setTabTextColor sets it; while invalid, the label keeps the palette's own
    // colour.
    QColor textColor;

    // Measures the label with mnemonics shown, adds the style's tab padding on each axis and lets
    // the style grow that to a full tab, as a tab bar measures its tabs.
    QSize sizeHint() const override
    {
        QStyleOptionTab option;
        initOption(option);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
        const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                         QSize(text.width() + hframe, text.height() + vframe), this);
    }

protected:
    // Draws frame and label with the same option that sizeHint measures, so the painted tab fits
    // the size it asked for.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionTab option;
        initOption(option);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }

private:
    // Every tab is described as a middle tab of a top tab bar with no selected neighbour, so tabs
    // look alike whatever row they land in.
    void initOption(QStyleOptionTab &option) const
    {
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.text = text();
        option.position = QStyleOptionTab::Middle;
        option.selectedPosition = QStyleOptionTab::NotAdjacent;
        option.documentMode = false;
        if (isChecked())
            option.state |= QStyle::State_Selected;
        if (isDown())
            option.state |= QStyle::State_Sunken;
        // The colour goes into both the window text role and the button's foreground role, so the
        // label takes it whichever of the two the style reads.
        if (textColor.isValid()) {
            option.palette.setColor(QPalette::WindowText, textColor);
            option.palette.setColor(foregroundRole(), textColor);
        }
        option.rect = rect();
    }
};

namespace {

// Lays its items out left to right, wrapping onto further rows.
class FlowLayout final : public QLayout
{
public:
    // Tabs touch: no margins around them and no spacing between tabs or rows.
    explicit FlowLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    // The layout owns its layout items and deletes them; the tab widgets in them belong to the
    // header widget.
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value gives nullptr past the end, which tells QLayout there are no more items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // Out of range gives nullptr, which is what ends the destructor's loop once the list is
        // empty.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the wrapping without placing anything, only to learn how tall the rows would be at this
    // width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The hint is the largest width and the largest height among the items, so the header never
    // asks for more than one tab's width; its real height comes from heightForWidth.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items in order at their size hints; an item that would pass the right edge starts
    // a new row below the tallest item of the current one, unless it is first in its row, so a tab
    // wider than the rect still gets a row of its own. Example: width 100 and three tabs 40 wide
    // and 20 high: the third would end at 120, so it starts row two at 20, and the height returned
    // is 40.
    int arrange(const QRect &rect, bool place) const
    {
        int x = rect.x(), y = rect.y(), rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            if (x + hint.width() > rect.right() + 1 && x > rect.x()) {
                x = rect.x();
                y += rowHeight;
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width();
            rowHeight = std::max(rowHeight, hint.height());
        }
        // Height from the rect's top: the last row's top plus that row's height.
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

MultiRowTabWidget::MultiRowTabWidget(QWidget *parent)
    : QWidget(parent)
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("MultiRowTabHeader"));
    // The flow layout installs itself on the header by taking it as parent.
    new FlowLayout(m_header);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("MultiRowTabPages"));
    // Only the pages get a frame; the header has none.
    m_stack->setFrameShape(QFrame::StyledPanel);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // The group has already checked the clicked tab; the loop finds it in m_tabs and selects that
    // index, so the page follows the tab. The button id is not used.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) {
        for (int i = 0; i < m_tabs.size(); ++i)
            if (m_tabs[i]->isChecked())
                select(i);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    // The stack takes all spare height; the header keeps the height its flow layout needs.
    layout->addWidget(m_stack, 1);
}

int MultiRowTabWidget::addTab(QWidget *page, const QString &text)
{
    // The tab goes into the header, the group and m_tabs, and the page into the stack, each at the
    // end, so their indexes stay equal.
    auto *tab = new MultiRowTab(m_header);
    tab->setText(text);
    m_header->layout()->addWidget(tab);
    m_group->addButton(tab);
    m_tabs.append(tab);
    m_stack->addWidget(page);
    const int index = int(m_tabs.size()) - 1;
    // Only the first tab is checked here; later tabs leave the current page as it was.
    if (index == 0)
        select(0);
    return index;
}

void MultiRowTabWidget::removeTab(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    MultiRowTab *tab = m_tabs.takeAt(index);
    // Leaves the group before it is deleted.
    m_group->removeButton(tab);
    delete tab;
    QWidget *page = m_stack->widget(index);
    // removeWidget leaves the page alive; clearing its parent leaves the caller as its only owner.
    m_stack->removeWidget(page);
    page->setParent(nullptr);
    // The deleted tab may have been the checked one; re-selecting the stack's index, capped at the
    // last remaining tab, checks a tab again. With no tabs left the index is -1 and select does
    // nothing.
    select(std::min(m_stack->currentIndex(), int(m_tabs.size()) - 1));
}

int MultiRowTabWidget::count() const
{
    return int(m_tabs.size());
}

QWidget *MultiRowTabWidget::widget(int index) const
{
    return m_stack->widget(index);
}

int MultiRowTabWidget::currentIndex() const
{
    return m_tabs.isEmpty() ? -1 : m_stack->currentIndex();
}

QWidget *MultiRowTabWidget::currentWidget() const
{
    return m_stack->currentWidget();
}

void MultiRowTabWidget::setCurrentIndex(int index)
{
    if (index >= 0 && index < m_tabs.size())
        select(index);
}

// Every change of page goes through here: checking the tab makes the exclusive group uncheck the
// rest, and currentChanged is emitted only when the stack's index differed before, so selecting
// the current tab again is silent.
void MultiRowTabWidget::select(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    m_tabs[index]->setChecked(true);
    const bool changed = m_stack->currentIndex() != index;
    m_stack->setCurrentIndex(index);
    if (changed)
        emit currentChanged(index);
}

QString MultiRowTabWidget::tabText(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index]->text() : QString();
}

void MultiRowTabWidget::setTabText(int index, const QString &text)
{
    // An unchanged text returns early, so no relayout is started.
    if (index < 0 || index >= m_tabs.size() || m_tabs[index]->text() == text)
        return;
    m_tabs[index]->setText(text);
    // The tab's size hint follows its text; invalidating the header's layout and this widget's
    // geometry lets the rows wrap again for the new widths.
    m_tabs[index]->updateGeometry();
    m_header->layout()->invalidate();
    updateGeometry();
}

void MultiRowTabWidget::setTabTextColor(int index, const QColor &color)
{
    if (index >= 0 && index < m_tabs.size()) {
        // An invalid colour gives the tab back the palette's text colour.
        m_tabs[index]->textColor = color;
        m_tabs[index]->update();
    }
}

QWidget *MultiRowTabWidget::tabButton(int index) const
{
    // QList::value gives nullptr for an index out of range.
    return m_tabs.value(index);
}
