/*
 * Shows a flat table model as a read-only tree grid whose rows can be grouped by columns the user
 * drags into a box above it. GroupingModel rebuilds a tree of group nodes from the source on every
 * grouping change or source change. GroupingDelegate measures and paints wrapped cell text, and
 * GroupingGridView fills group rows across the viewport. GroupByBox draws the grouped columns as
 * buttons and turns drags on them into groupBy or ungroup calls. GroupingGrid owns the model, view
 * and box, keeps the grouped, hidden and width lists, and reapplies them to the header after each
 * model reset. Header drags reach it through an event filter on the header viewport.
 */
#include "widgets/GroupingGrid.h"

#include "widgets/CellTextLayout.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtMath>

#include <map>

namespace {

const QColor GroupRowBackground(0xFA, 0x80, 0x72);
const QColor GroupBoxBackground(0x47, 0x80, 0xBE);
const QColor HeaderBackground(0x85, 0xAA, 0xD3);

// Private role that data() answers with true for group rows and false for source rows, so the
// delegate and the view can tell the two apart through the index alone.
constexpr int GroupRowRole = Qt::UserRole + 0x4701;

// One function-local static shared by every grid and box; setGroupByPrompt writes it through this
// reference.
QString &promptText()
{
    static QString text = QStringLiteral("Drag a column header here to group by that column");
    return text;
}

// Inner margins of a cell's text, as the style draws it, and a little slack.
constexpr int TextHMargin = 4;
constexpr int TextVMargin = 3;

} // namespace

// ---- the grouped model ---------------------------------------------------------

// A tree over the flat source: one level of group rows per grouped column,
// the source rows under the innermost groups (or at the top without
// grouping). Every index's internal pointer is the node whose child it is.
class GroupingModel : public QAbstractItemModel
{
public:
    // A node holds either child groups or source rows, never both: split fills rows only at the
    // last grouping level. childCount and isGroup depend on this.
    struct Node
    {
        Node *parent = nullptr;
        // Position among the parent's groups; parent() uses it to rebuild this node's index.
        int rowInParent = 0;
        // The grouped source column this node stands for, or -1 for the root.
        int column = -1;
        QString value;
        std::vector<std::unique_ptr<Node>> groups;
        // Source row numbers, in source order, shown directly under this node.
        std::vector<int> rows;
    };

    explicit GroupingModel(GroupingGrid *grid) : m_grid(grid) {}

    void setSource(QAbstractItemModel *source)
    {
        // The whole swap sits inside one reset, so the view never sees the old tree together with
        // the new source.
        beginResetModel();
        // Drops every connection from the old source to this model, so its later signals no longer
        // rebuild this tree.
        if (m_source)
            m_source->disconnect(this);
        m_source = source;
        clearTree();
        if (m_source) {
            // If the source dies first, the model drops its pointer and empties itself instead of
            // reading freed memory.
            connect(m_source, &QObject::destroyed, this, [this] {
                beginResetModel();
                m_source = nullptr;
                clearTree();
                endResetModel();
            });
            // Any change of the flat table rebuilds the tree whole.
            connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
                beginResetModel();
                clearTree();
            });
            connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
                build();
                endResetModel();
            });
            // Row, layout and data changes all rebuild the full tree, because any of them can move
            // rows between groups.
            for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
                connect(m_source, signal, this, [this] { regroup(); });
            connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] { regroup(); });
            connect(m_source, &QAbstractItemModel::dataChanged, this, [this] { regroup(); });
            build();
        }
        endResetModel();
    }

    QAbstractItemModel *source() const { return m_source; }

    void regroup()
    {
        beginResetModel();
        clearTree();
        build();
        endResetModel();
    }

    // Visits every group index depth-first, each parent before its children, all in column 0.
    void forEachGroup(const std::function<void(const QModelIndex &)> &visit) const
    {
        forEachGroupUnder(&m_root, QModelIndex(), visit);
    }

    bool isGroup(const QModelIndex &index) const
    {
        // The internal pointer is the parent node, so a parent that has groups means the index
        // names a group rather than a source row.
        return index.isValid() && !node(index)->groups.empty();
    }

    const Node *groupNode(const QModelIndex &index) const
    {
        // Null for invalid indexes and source rows; otherwise the child node at the index's row.
        return isGroup(index) ? node(index)->groups[size_t(index.row())].get() : nullptr;
    }

    int sourceRow(const QModelIndex &index) const
    {
        if (!index.isValid() || isGroup(index))
            return -1;
        const Node *parent = node(index);
        // The bounds check keeps out a stale row number, returning -1 instead of indexing past the
        // vector.
        return index.row() < int(parent->rows.size()) ? parent->rows[size_t(index.row())] : -1;
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        // Null when parent is a source row, so source rows never have children.
        const Node *n = childrenOf(parent);
        if (!n || row < 0 || column < 0 || column >= columnCount() || row >= childCount(n))
            return QModelIndex();
        // Stores the parent node, not the child, as the internal pointer; group nodes are found
        // again from it through groups[row].
        return createIndex(row, column, const_cast<Node *>(n));
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid())
            return QModelIndex();
        const Node *n = node(child);
        // Indexes whose parent node is the root are top-level.
        if (n == &m_root)
            return QModelIndex();
        // The parent row is always built in column 0, the column that owns the tree's children.
        return createIndex(n->rowInParent, 0, n->parent);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Only column 0 has children, as the tree view expects.
        if (parent.column() > 0)
            return 0;
        const Node *n = childrenOf(parent);
        return n ? childCount(n) : 0;
    }

    int columnCount(const QModelIndex & = QModelIndex()) const override
    {
        return m_source ? m_source->columnCount() : 0;
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid())
            return QVariant();
        if (const Node *group = groupNode(index)) {
            switch (role) {
            case GroupRowRole:
                return true;
            case Qt::DisplayRole:
                // Group text is shown only in column 0, which applyColumnStates spans across the
                // row.
                if (index.column() != 0)
                    return QVariant();
                // For example, a group on a column with caption "City" and value "Oslo" shows
                // "City : Oslo".
                return m_source->headerData(group->column, Qt::Horizontal).toString() + QStringLiteral(" : ")
                       + group->value;
            case Qt::BackgroundRole:
                return GroupRowBackground;
            case Qt::ForegroundRole:
                return QColor(Qt::white);
            default:
                return QVariant();
            }
        }
        const int row = sourceRow(index);
        if (row < 0)
            return QVariant();
        if (role == GroupRowRole)
            return false;
        // The link column's text and colour come from the grid's handler, not from the source
        // model.
        if (index.column() == m_grid->linkColumn()) {
            if (role == Qt::DisplayRole)
                return m_grid->linkText(row);
            if (role == Qt::ForegroundRole)
                return m_grid->linkColour();
        }
        // Any other role for a source row is read from the source cell in the same column.
        return m_source->index(row, index.column()).data(role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        return m_source ? m_source->headerData(section, orientation, role) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Every valid index is selectable but not editable.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    static Node *node(const QModelIndex &index) { return static_cast<Node *>(index.internalPointer()); }

    static int childCount(const Node *n)
    {
        // A node has either groups or rows, so this is its number of children in either case.
        return n->groups.empty() ? int(n->rows.size()) : int(n->groups.size());
    }

    // The node whose children are the rows under `parent`; null under a
    // source row.
    const Node *childrenOf(const QModelIndex &parent) const
    {
        // An invalid parent means the top level, whose children hang off the root.
        if (!parent.isValid())
            return &m_root;
        return groupNode(parent);
    }

    void clearTree()
    {
        // Destroying the groups frees the whole subtree, because each group owns its children.
        m_root.groups.clear();
        m_root.rows.clear();
    }

    void build()
    {
        clearTree();
        if (!m_source)
            return;
        const int count = m_source->rowCount();
        // Every source row in order, 0 to count-1, which split then divides.
        std::vector<int> rows(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r)
            rows[size_t(r)] = r;
        split(&m_root, std::move(rows), 0);
    }

    void split(Node *n, std::vector<int> rows, int level)
    {
        // Recursion ends once level passes the last grouped column; with no grouping, the root
        // itself receives every row.
        const QList<int> grouped = m_grid->groupedColumns();
        if (level >= grouped.size()) {
            n->rows = std::move(rows);
            return;
        }
        const int column = grouped[level];
        // Groups by ascending value; rows keep their order inside a group.
        std::map<QString, std::vector<int>> buckets;
        for (int r : rows)
            buckets[m_source->index(r, column).data(Qt::DisplayRole).toString()].push_back(r);
        for (auto &[value, members] : buckets) {
            auto child = std::make_unique<Node>();
            child->parent = n;
            // Buckets are visited in key order, so rowInParent follows ascending value.
            child->rowInParent = int(n->groups.size());
            child->column = column;
            child->value = value;
            // The child is split before it is appended, so its rowInParent equals groups.size() at
            // the moment of insertion.
            split(child.get(), std::move(members), level + 1);
            n->groups.push_back(std::move(child));
        }
    }

    void forEachGroupUnder(const Node *n, const QModelIndex &parent,
                           const std::function<void(const QModelIndex &)> &visit) const
    {
        for (size_t i = 0; i < n->groups.size(); ++i) {
            const QModelIndex group = index(int(i), 0, parent);
            visit(group);
            forEachGroupUnder(n->groups[i].get(), group, visit);
        }
    }

    GroupingGrid *m_grid;
    QAbstractItemModel *m_source = nullptr;
    Node m_root;
};

// ---- cells ---------------------------------------------------------------------

namespace {

// Wraps every cell's text at its column's width (at blanks, a word wider
// than the column wherever it must) and measures the row from it; the view
// asks only for the rows it lays out on screen.
class GroupingDelegate : public QStyledItemDelegate
{
public:
    explicit GroupingDelegate(QTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // oneLine is one text line plus both vertical margins; a font 16 pixels high gives 22.
        const QFontMetrics metrics(option.font);
        const int oneLine = metrics.height() + 2 * TextVMargin;
        if (index.data(GroupRowRole).toBool())
            return QSize(m_view->header()->sectionSize(index.column()), oneLine + 4);
        int width = m_view->header()->sectionSize(index.column());
        // The first visible column holds the tree indentation, so its text area shrinks by one
        // indentation per ancestor plus one for the root decoration.
        if (m_view->header()->visualIndex(index.column()) == firstVisibleVisualIndex()) {
            int depth = 0;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                ++depth;
            // With two grouped columns and an indentation of 20, a source row has depth 2: 100 +
            // 60 wide from applyColumnStates, less 40 + 20, leaves 100 for text.
            width -= depth * m_view->indentation() + (m_view->rootIsDecorated() ? m_view->indentation() : 0);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return QSize(width, oneLine);
        // Wraps at the text width, which is the cell width less both horizontal margins and at
        // least 1, so the measured height matches what paint draws.
        const CellTextLayout layout(text, option.font, qMax(1, width - 2 * TextHMargin));
        // The height is never below one line; a fractional layout height is rounded up.
        return QSize(width, qMax(oneLine, qCeil(layout.height()) + 2 * TextVMargin));
    }

    // Group rows as the style draws them; a cell's background, selection and
    // focus frame as the style draws them, and its text laid out as measured.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Group rows keep the default elided single-line drawing, with the colours from
        // initStyleOption.
        if (index.data(GroupRowRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The text as measured: the style option's text has each LF turned
        // into a line separator, which would make a CR LF two line breaks.
        const QString text = index.data(Qt::DisplayRole).toString();
        // The text is cleared so the style draws only the background, selection and focus, and the
        // text is drawn once, below.
        cell.text.clear();
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (text.isEmpty())
            return;

        // Follows the style's choice of palette group: disabled first, then active or inactive
        // window.
        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (cell.state & QStyle::State_Active)  ? QPalette::Normal
                                                                                  : QPalette::Inactive;
        const QPalette::ColorRole role =
            cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setPen(cell.palette.color(group, role));
        // The wrap width repeats sizeHint's, measured from the rect actually given.
        CellTextLayout::paintCell(painter, text, cell.font, qMax(1, cell.rect.width() - 2 * TextHMargin), cell.rect,
                                  cell.rect.topLeft() + QPoint(TextHMargin, TextVMargin), cell.widget);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Top-left alignment and no eliding let wrapped text start on the first line and show in
        // full.
        option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        option->textElideMode = Qt::ElideNone;
        if (index.data(GroupRowRole).toBool()) {
            option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            // White text, selected or not, on the group background colour from data().
            option->palette.setColor(QPalette::Text, Qt::white);
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
            return;
        }
        // Only the link column colours its text: it is drawn as a link.
        const QVariant foreground = index.data(Qt::ForegroundRole);
        // Any valid foreground gets underlined, including one the source model supplies for an
        // ordinary column.
        if (foreground.isValid()) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, foreground.value<QColor>());
        }
    }

private:
    int firstVisibleVisualIndex() const
    {
        const QHeaderView *header = m_view->header();
        for (int v = 0; v < header->count(); ++v)
            if (!header->isSectionHidden(header->logicalIndex(v)))
                return v;
        // Falls back to 0 when every section is hidden.
        return 0;
    }

    QTreeView *m_view;
};

} // namespace

// ---- the view --------------------------------------------------------------------

GroupingGridView::GroupingGridView(QWidget *parent)
    : QTreeView(parent)
{
}

// The background is filled across the viewport before the default drawing, so a group row's colour
// also covers the space past its last column.
void GroupingGridView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(GroupRowRole).toBool())
        painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), GroupRowBackground);
    QTreeView::drawRow(painter, option, index);
}

// ---- the grouping box ------------------------------------------------------------

GroupByBox::GroupByBox(GroupingGrid *grid)
    : QWidget(grid), m_grid(grid)
{
    setAutoFillBackground(false);
    // paintEvent fills the whole rect, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString GroupByBox::prompt() const
{
    return promptText();
}

QSize GroupByBox::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    // Tall enough for two bold lines plus padding, with a fixed preferred width.
    return QSize(200, QFontMetrics(bold).height() * 2 + 12);
}

QSize GroupByBox::minimumSizeHint() const
{
    return sizeHint();
}

// Buttons run left to right in grouping order: 8 pixels in, each as wide as its bold caption plus
// 20, with 8-pixel gaps, centred vertically. paintEvent, hit testing and drop positions all use
// these rects.
std::vector<QRect> GroupByBox::buttonRects() const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    std::vector<QRect> rects;
    int x = 8;
    const int h = metrics.height() + 8;
    const int y = (height() - h) / 2;
    const QAbstractItemModel *source = m_grid->sourceModel();
    for (int column : m_grid->groupedColumns()) {
        const QString caption = source ? source->headerData(column, Qt::Horizontal).toString() : QString();
        const int w = metrics.horizontalAdvance(caption) + 20;
        rects.emplace_back(x, y, w, h);
        x += w + 8;
    }
    return rects;
}

QRect GroupByBox::buttonRect(int column) const
{
    // indexOf gives the button's place, since buttonRects follows groupedColumns in the same
    // order.
    const int i = m_grid->groupedColumns().indexOf(column);
    if (i < 0)
        return QRect();
    return buttonRects()[size_t(i)];
}

// Counts the buttons whose centre lies left of x. For example, with centres at 40 and 120, x = 80
// gives 1 and x = 200 gives 2, the end.
int GroupByBox::insertPositionAt(int x) const
{
    const std::vector<QRect> rects = buttonRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (x < rects[i].center().x())
            return int(i);
    return int(rects.size());
}

void GroupByBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), GroupBoxBackground);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    const QList<int> grouped = m_grid->groupedColumns();
    if (grouped.isEmpty()) {
        // While nothing is grouped, the shared prompt is drawn instead of buttons.
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, promptText());
        return;
    }
    const std::vector<QRect> rects = buttonRects();
    const QAbstractItemModel *source = m_grid->sourceModel();
    for (size_t i = 0; i < rects.size(); ++i) {
        painter.fillRect(rects[i], HeaderBackground);
        painter.setPen(Qt::white);
        painter.drawRect(rects[i].adjusted(0, 0, -1, -1));
        // grouped[i] matches rects[i], because both come from groupedColumns in the same order.
        const QString caption = source ? source->headerData(grouped[int(i)], Qt::Horizontal).toString() : QString();
        painter.drawText(rects[i], Qt::AlignCenter, caption);
    }
}

void GroupByBox::mousePressEvent(QMouseEvent *event)
{
    // Cleared on every press, so a press off the buttons or with another button arms no drag.
    m_pressedColumn = -1;
    if (event->button() != Qt::LeftButton)
        return;
    const QList<int> grouped = m_grid->groupedColumns();
    const std::vector<QRect> rects = buttonRects();
    // Rects never overlap, since each starts after the last one's end, so at most one matches.
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            m_pressedColumn = grouped[int(i)];
            m_pressPos = event->position().toPoint();
        }
    }
}

void GroupByBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Read and reset first, so a release never acts twice on one press.
    const int column = m_pressedColumn;
    m_pressedColumn = -1;
    if (column < 0 || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // A movement shorter than the platform's drag distance counts as a click and does nothing.
    if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return; // a click, not a drag
    if (!rect().contains(pos))
        m_grid->ungroup(column); // dragged out of the box
    else
        m_grid->groupBy(column, insertPositionAt(pos.x()));
}

// ---- the grid ---------------------------------------------------------------------

QList<QPointer<GroupingGrid>> &GroupingGrid::allGrids()
{
    // QPointer entries turn null when a grid is destroyed; the destructor also removes its own
    // entry.
    static QList<QPointer<GroupingGrid>> grids;
    return grids;
}

// Changes the prompt for every grid at once and repaints each live grid's box.
void GroupingGrid::setGroupByPrompt(const QString &text)
{
    promptText() = text;
    for (const QPointer<GroupingGrid> &grid : allGrids())
        if (grid)
            grid->m_box->update();
}

QString GroupingGrid::groupByPrompt()
{
    return promptText();
}

// The model is created with this grid as its source of grouping, link and column settings, so the
// grid must outlive it; the unique_ptr member ensures that.
GroupingGrid::GroupingGrid(QWidget *parent)
    : QWidget(parent), m_model(std::make_unique<GroupingModel>(this))
{
    m_box = new GroupByBox(this);
    m_box->setObjectName(QStringLiteral("groupByBox"));
    m_view = new GroupingGridView(this);
    m_view->setModel(m_model.get());
    m_view->setItemDelegate(new GroupingDelegate(m_view));
    // Rows vary in height, so each row's height comes from the delegate's sizeHint.
    m_view->setUniformRowHeights(false);
    m_view->setWordWrap(true);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(false);
    // Root decoration stays off until something is grouped; applyColumnStates switches it.
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(true);
    m_view->setAllColumnsShowFocus(true);

    QHeaderView *header = m_view->header();
    // Sections can neither move nor be clicked, so a press on the header serves only to resize or
    // to start a grouping drag through the event filter.
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Header presses and releases reach eventFilter before the header handles them.
    header->viewport()->installEventFilter(this);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #85AAD3; color: white;"
                                         " font-weight: bold; padding: 3px 4px; border: none;"
                                         " border-right: 1px solid white; }"));

    QPalette palette = m_view->palette();
    // Only the active and inactive groups are set; disabled colours stay the style's own.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Highlight, HeaderBackground);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_view->setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_box);
    layout->addWidget(m_view, 1);

    connect(m_view, &QTreeView::clicked, this, &GroupingGrid::onClicked);
    // Connected after setModel, so the view handles each reset first, and then hidden columns,
    // widths and group spans are reapplied.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &GroupingGrid::applyColumnStates);
    allGrids().append(this);
}

GroupingGrid::~GroupingGrid()
{
    allGrids().removeAll(this);
    // The model is deleted with the members, before QWidget deletes the child view, so the view is
    // detached from it first.
    m_view->setModel(nullptr);
}

void GroupingGrid::setSourceModel(QAbstractItemModel *model)
{
    // Column numbers of the old source mean nothing for the new one, so grouping is cleared before
    // the tree is built.
    m_grouped.clear();
    m_model->setSource(model);
    m_box->update();
}

QAbstractItemModel *GroupingGrid::sourceModel() const
{
    return m_model->source();
}

QAbstractItemModel *GroupingGrid::model() const
{
    return m_model.get();
}

void GroupingGrid::setColumnWidth(int column, int width)
{
    // Stored so that applyColumnStates can reapply it after each reset, with the indentation added
    // to the first visible column.
    m_widths[column] = width;
    m_view->header()->resizeSection(column, width);
}

void GroupingGrid::setColumnHidden(int column, bool hidden)
{
    // Removed first, so the list never holds a column twice.
    m_hidden.removeAll(column);
    if (hidden)
        m_hidden.append(column);
    applyColumnStates();
}

bool GroupingGrid::isColumnHidden(int column) const
{
    // Reads the header, so a grouped column also reports hidden.
    return m_view->header()->isSectionHidden(column);
}

void GroupingGrid::setColumnGroupable(int column, bool groupable)
{
    m_notGroupable.removeAll(column);
    if (!groupable)
        m_notGroupable.append(column);
}

bool GroupingGrid::isColumnGroupable(int column) const
{
    // The link column can never be grouped, whatever the list says.
    return !m_notGroupable.contains(column) && column != m_linkColumn;
}

void GroupingGrid::setLinkColumn(int column, const QColor &colour, std::function<void(int, QString &)> displayText)
{
    m_linkColumn = column;
    m_linkColour = colour;
    m_linkText = std::move(displayText);
    m_view->viewport()->update();
}

QString GroupingGrid::linkText(int row) const
{
    QString text;
    // Without a handler, every link cell is empty.
    if (m_linkText)
        m_linkText(row, text);
    return text;
}

void GroupingGrid::groupBy(int column, int position)
{
    // Ignored without a source, for an out-of-range column or for a column that may not be
    // grouped.
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount() || !isColumnGroupable(column))
        return;
    const int existing = m_grouped.indexOf(column);
    if (existing >= 0) {
        m_grouped.removeAt(existing);
        // Moving a column later in the list shifts the target left once it is removed. Moving A in
        // [A, B, C] to position 2 removes A, makes the position 1, and gives [B, A, C].
        if (position > existing)
            --position;
    }
    // -1, or anything past the end, appends.
    if (position < 0 || position > m_grouped.size())
        position = int(m_grouped.size());
    m_grouped.insert(position, column);
    rebuild();
}

void GroupingGrid::ungroup(int column)
{
    // A column that is not grouped causes no rebuild.
    if (m_grouped.removeAll(column) > 0)
        rebuild();
}

void GroupingGrid::clearGrouping()
{
    if (m_grouped.isEmpty())
        return;
    m_grouped.clear();
    rebuild();
}

void GroupingGrid::rebuild()
{
    // regroup resets the model, which runs applyColumnStates through the modelReset connection
    // before the box repaints and the signal goes out.
    m_model->regroup();
    m_box->update();
    emit groupingChanged();
}

void GroupingGrid::applyColumnStates()
{
    QHeaderView *header = m_view->header();
    m_view->setRootIsDecorated(!m_grouped.isEmpty());
    // The rows under groups are indented inside the first visible column; it
    // grows by that much so that its own content keeps its width.
    const int indent = m_grouped.isEmpty() ? 0 : int(m_grouped.size() + 1) * m_view->indentation();
    bool first = true;
    for (int visual = 0; visual < m_model->columnCount(); ++visual) {
        const int column = header->logicalIndex(visual);
        // Grouped columns are hidden, because their value is shown in the group rows.
        const bool hidden = m_hidden.contains(column) || m_grouped.contains(column);
        header->setSectionHidden(column, hidden);
        // Only columns with a recorded width are resized; others keep the header's current size.
        if (m_widths.contains(column))
            header->resizeSection(column, m_widths.value(column) + (!hidden && first ? indent : 0));
        if (!hidden)
            first = false;
    }
    // Each group row spans all columns, so its column-0 text runs across the row.
    m_model->forEachGroup([this](const QModelIndex &group) { m_view->setFirstColumnSpanned(group.row(), group.parent(), true); });
}

int GroupingGrid::sourceRow(const QModelIndex &index) const
{
    // Indexes from any other model answer -1.
    if (index.model() != m_model.get())
        return -1;
    return m_model->sourceRow(index);
}

bool GroupingGrid::isGroupRow(const QModelIndex &index) const
{
    return index.model() == m_model.get() && m_model->isGroup(index);
}

QString GroupingGrid::groupValue(const QModelIndex &index) const
{
    const auto *group = index.model() == m_model.get() ? m_model->groupNode(index) : nullptr;
    return group ? group->value : QString();
}

int GroupingGrid::groupColumn(const QModelIndex &index) const
{
    const auto *group = index.model() == m_model.get() ? m_model->groupNode(index) : nullptr;
    return group ? group->column : -1;
}

void GroupingGrid::onClicked(const QModelIndex &index)
{
    // Only clicks on a source row's link cell emit, carrying its source row.
    if (index.column() != m_linkColumn || isGroupRow(index))
        return;
    const int row = sourceRow(index);
    if (row >= 0)
        emit linkClicked(row);
}

bool GroupingGrid::eventFilter(QObject *watched, QEvent *event)
{
    QHeaderView *header = m_view->header();
    if (watched != header->viewport())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Every press clears any earlier armed drag first.
        m_dragSection = -1;
        if (mouse->button() != Qt::LeftButton)
            break;
        const int x = mouse->position().toPoint().x();
        const int section = header->logicalIndexAt(x);
        if (section < 0 || !isColumnGroupable(section))
            break;
        // Near a section's edge the press resizes the column instead.
        const int left = header->sectionViewportPosition(section);
        const int right = left + header->sectionSize(section);
        constexpr int Grip = 5;
        if (x - left < Grip || right - x < Grip)
            break;
        m_dragSection = section;
        // Kept in global coordinates, because the release is compared in global coordinates and
        // the drop target is the box.
        m_dragStart = header->viewport()->mapToGlobal(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseMove:
        // While a drag is armed, mouse moves are swallowed so the header does not act on them.
        if (m_dragSection >= 0)
            return true;
        break;
    case QEvent::MouseButtonRelease: {
        if (m_dragSection < 0)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = header->viewport()->mapToGlobal(mouse->position().toPoint());
        const bool dragged = (global - m_dragStart).manhattanLength() >= QApplication::startDragDistance();
        if (dragged)
            finishHeaderDrag(global);
        m_dragSection = -1;
        // The release is swallowed only after a real drag; a short click goes on to the header.
        return dragged;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void GroupingGrid::finishHeaderDrag(const QPoint &globalPos)
{
    const QPoint inBox = m_box->mapFromGlobal(globalPos);
    // A drop outside the box does nothing; inside, the column goes in at the position under the
    // pointer.
    if (m_box->rect().contains(inBox))
        groupBy(m_dragSection, m_box->insertPositionAt(inBox.x()));
}
