/*
 * Draws a tree of nodes as a diagram that grows left to right: each level is a column as wide as
 * its widest visible node, and each parent is centred beside the stack of its children, joined to
 * them by a bus line. The chart owns its roots and every node owns its children through unique
 * pointers; nodes call back into the chart when they change. The chart keeps three caches rebuilt
 * on demand: the pre-order list of all nodes, the layout with node rectangles and the full diagram
 * size, and the measured size of each text. Edits only mark these dirty and ask for a repaint;
 * ensureLayout rebuilds the layout before painting, hit tests and geometry queries. Diagram and
 * viewport coordinates are linked by the scroll offset and a zoom factor that, with zoom on,
 * shrinks the whole diagram to fit the viewport.
 */
#include "widgets/OrgChart.h"

#include "widgets/TextColor.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

const QColor BackgroundColor(0xEE, 0xEE, 0xEE);
const QColor LineColor(Qt::black);
const QColor SelectionColor(0, 120, 215);
const QColor ButtonFrameColor(96, 96, 96);

// Room between a node's frame and its text.
constexpr int PaddingX = 6;
constexpr int PaddingY = 6;
// Distance between a node's outline and its selection ring; repaints of a node reach this far plus
// 2 so the ring's width is covered.
constexpr int SelectionGap = 3;
// Each line is drawn on its own, centred across the node; trailing blanks count toward its width,
// as they do in horizontalAdvance when textBlockSize measures it.
constexpr int LineFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextIncludeTrailingSpaces
                          | Qt::TextSingleLine;

// Lines are broken by CR LF; a lone CR or LF breaks a line as well. Each
// line keeps its blanks, so that it is measured and centred with them.
QStringList textLines(const QString &text)
{
    QString shown = text;
    // CR LF is replaced first: "a\r\nb" becomes "a\nb" and two lines, whereas replacing CR first
    // would give "a\n\nb" and an empty line between them.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // split keeps empty parts, so a leading or trailing break adds an empty line and an empty text
    // is one empty line.
    return shown.split(QLatin1Char('\n'));
}

// The outline of a node shape within r; the fill, both bevel rings and the selection ring are all
// drawn from it.
QPainterPath shapePath(OrgChartNode::Shape shape, const QRectF &r)
{
    QPainterPath path;
    switch (shape) {
    case OrgChartNode::Shape::Rectangle:
        path.addRect(r);
        break;
    case OrgChartNode::Shape::Diamond: {
        const QPointF c = r.center();
        path.moveTo(r.left(), c.y());
        path.lineTo(c.x(), r.top());
        path.lineTo(r.right(), c.y());
        path.lineTo(c.x(), r.bottom());
        path.closeSubpath();
        break;
    }
    case OrgChartNode::Shape::RoundRect: {
        // The corner radius is a quarter of the shorter side: an 80 by 40 node rounds its corners
        // by 10.
        const qreal radius = std::min(r.width(), r.height()) / 4.0;
        path.addRoundedRect(r, radius, radius);
        break;
    }
    }
    return path;
}

// Strokes the outline of a shape in two colours: the upper-left half (above
// the diagonal from the lower-left to the upper-right corner; for a diamond
// the upper half) light, the rest dark, which gives the raised look.
void strokeBevel(QPainter &painter, OrgChartNode::Shape shape, const QRectF &r,
                 const QColor &light, const QColor &dark)
{
    // A rectangle is stroked as two open polylines meeting at its lower-left and upper-right
    // corners; square caps and miter joins close those corners.
    if (shape == OrgChartNode::Shape::Rectangle) {
        const QPointF upperLeft[] = {{r.left(), r.bottom()}, r.topLeft(), r.topRight()};
        const QPointF lowerRight[] = {r.topRight(), r.bottomRight(), {r.left(), r.bottom()}};
        painter.setPen(QPen(light, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPolyline(upperLeft, 3);
        painter.setPen(QPen(dark, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPolyline(lowerRight, 3);
        return;
    }
    const QPainterPath outline = shapePath(shape, r);
    // The clip halves reach 2 beyond r, so the part of the 1-pixel stroke that lies outside the
    // outline is not cut off.
    const QRectF around = r.adjusted(-2, -2, 2, 2);
    QPainterPath upperLeft;
    QPainterPath lowerRight;
    if (shape == OrgChartNode::Shape::Diamond) {
        // A diamond's edges run diagonally: the two upper ones are lit.
        upperLeft.addRect(QRectF(around.left(), around.top(), around.width(), around.height() / 2));
        lowerRight.addRect(QRectF(around.left(), around.center().y(), around.width(), around.height() / 2));
    } else {
        // The triangle above the diagonal from the lower-left to the upper-right corner;
        // lowerRight is the triangle below it.
        upperLeft.moveTo(around.bottomLeft());
        upperLeft.lineTo(around.topLeft());
        upperLeft.lineTo(around.topRight());
        upperLeft.closeSubpath();
        lowerRight.moveTo(around.topRight());
        lowerRight.lineTo(around.bottomRight());
        lowerRight.lineTo(around.bottomLeft());
        lowerRight.closeSubpath();
    }

    painter.setBrush(Qt::NoBrush);
    // Each clip intersects the current one, so save and restore keep the second half's clip from
    // being cut by the first and give the caller its clip back.
    painter.save();
    painter.setClipPath(upperLeft, Qt::IntersectClip);
    painter.setPen(QPen(light, 1.0));
    painter.drawPath(outline);
    painter.restore();
    painter.save();
    painter.setClipPath(lowerRight, Qt::IntersectClip);
    painter.setPen(QPen(dark, 1.0));
    painter.drawPath(outline);
    painter.restore();
}

} // namespace

// ---- OrgChartNode ----------------------------------------------------------

OrgChartNode::OrgChartNode(OrgChart *chart, OrgChartNode *parent)
    : m_chart(chart), m_parent(parent)
{
}

// Children are freed by their unique pointers.
OrgChartNode::~OrgChartNode() = default;

// nullptr for an index out of range.
OrgChartNode *OrgChartNode::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return m_children[size_t(index)].get();
}

// Linear search for this node among its parent's children or, for a root, among the chart's roots.
int OrgChartNode::index() const
{
    const auto &siblings = m_parent ? m_parent->m_children : m_chart->m_roots;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto &node) { return node.get() == this; });
    return int(it - siblings.begin());
}

// Counts the parents up to a root, so a root is level 0.
int OrgChartNode::level() const
{
    int level = 0;
    for (const OrgChartNode *n = m_parent; n; n = n->m_parent)
        ++level;
    return level;
}

// A new text may change the node's size, so the cached size and the layout are both dropped.
void OrgChartNode::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_sizeValid = false;
    m_chart->geometryChanged();
}

// A colour leaves sizes alone, so only the node's own area is repainted.
void OrgChartNode::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_chart->nodeChanged(this);
}

void OrgChartNode::setShape(Shape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    m_sizeValid = false;
    m_chart->geometryChanged();
}

void OrgChartNode::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // A node without children looks the same either way, so no relayout; the flag is kept and
    // decides whether later children show.
    if (!hasChildren())
        return;
    // A selected node that disappears hands the selection to the node that
    // hid it.
    if (!expanded && m_chart->m_selected) {
        // Walks up from the selected node's parent: if this node is one of its ancestors, the
        // selection would be hidden and moves here. The selected node itself is not compared, so
        // collapsing it keeps it selected.
        for (OrgChartNode *n = m_chart->m_selected->m_parent; n; n = n->m_parent) {
            if (n == this) {
                m_chart->setSelected(this);
                break;
            }
        }
    }
    m_chart->geometryChanged();
}

void OrgChartNode::expandAll()
{
    // Walks the subtree with an explicit stack instead of recursion, setting the flags directly so
    // that the layout is rebuilt once at the end.
    std::vector<OrgChartNode *> pending{this};
    bool changed = false;
    while (!pending.empty()) {
        OrgChartNode *n = pending.back();
        pending.pop_back();
        if (!n->m_expanded) {
            n->m_expanded = true;
            // Only opening a node with children changes the diagram, so only that asks for a
            // relayout.
            changed = changed || n->hasChildren();
        }
        for (const auto &c : n->m_children)
            pending.push_back(c.get());
    }
    if (changed)
        m_chart->geometryChanged();
}

// Visible when every ancestor is expanded; the node's own flag does not count.
bool OrgChartNode::isVisible() const
{
    for (const OrgChartNode *n = m_parent; n; n = n->m_parent) {
        if (!n->m_expanded)
            return false;
    }
    return true;
}

QRect OrgChartNode::rect() const
{
    m_chart->ensureLayout();
    // A hidden node's m_rect keeps whatever an earlier layout left there, so it is answered with
    // an empty rectangle; a visible one gets diagram coordinates.
    return isVisible() ? m_rect : QRect();
}

// ---- OrgChart: nodes ---------------------------------------------------------

OrgChart::OrgChart(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    QFont nodeFont(QStringLiteral("Tahoma"));
    nodeFont.setPixelSize(11);
    // Node text is measured and drawn in the widget's font; setting another font later goes
    // through changeEvent, which drops the cached sizes.
    setFont(nodeFont);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BackgroundColor);
    pal.setColor(QPalette::Base, BackgroundColor);
    setPalette(pal);
    // paintEvent fills the exposed area with the background itself, so the viewport neither fills
    // nor is erased first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

OrgChart::~OrgChart()
{
    // Announces every node through nodeDeleting before clearing the roots frees them.
    for (const auto &root : m_roots)
        deleteSubtree(root.get());
    m_roots.clear();
}

OrgChartNode *OrgChart::addChild(OrgChartNode *parent, const QString &text,
                                 const QColor &color, Shape shape, void *data)
{
    // A parent from another chart is refused with nullptr; a null parent makes a new root, and the
    // node goes last among its siblings.
    if (parent && parent->m_chart != this)
        return nullptr;
    auto owned = std::unique_ptr<OrgChartNode>(new OrgChartNode(this, parent));
    OrgChartNode *node = owned.get();
    node->m_text = text;
    node->m_color = color;
    node->m_shape = shape;
    node->m_data = data;
    (parent ? parent->m_children : m_roots).push_back(std::move(owned));
    // Taken before the count grows, so only the node that makes an empty chart non-empty is
    // selected here.
    const bool first = m_count == 0;
    ++m_count;
    // Marks the order and the layout dirty; the node gets its position at the next ensureLayout.
    structureChanged();
    if (first)
        setSelected(node);
    return node;
}

// Reports the node and its descendants (descendants first) and counts them
// out; the caller frees the subtree afterwards in one go.
void OrgChart::deleteSubtree(OrgChartNode *node)
{
    // Descendants are reported before their parent, so each nodeDeleting still finds its parent
    // alive.
    for (const auto &c : node->m_children)
        deleteSubtree(c.get());
    emit nodeDeleting(node);
    // Clears the selection without a signal; the callers compare with the selection they had
    // before and emit selectionChanged once.
    if (m_selected == node)
        m_selected = nullptr;
    --m_count;
}

void OrgChart::removeNode(OrgChartNode *node)
{
    if (!node || node->m_chart != this)
        return;
    // The subtree is reported while it is still whole; erasing the node from its siblings
    // afterwards frees it and everything below it.
    OrgChartNode *const selectedBefore = m_selected;
    deleteSubtree(node);
    // The parent is read while the node is still alive, since erase is what frees it.
    auto &siblings = node->m_parent ? node->m_parent->m_children : m_roots;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [node](const auto &n) { return n.get() == node; }));
    structureChanged();
    if (m_selected != selectedBefore)
        emit selectionChanged(m_selected);
}

void OrgChart::clear()
{
    if (m_roots.empty())
        return;
    OrgChartNode *const selectedBefore = m_selected;
    for (const auto &root : m_roots)
        deleteSubtree(root.get());
    m_roots.clear();
    // The count is reset directly rather than through deleteSubtree's decrements alone.
    m_count = 0;
    m_selected = nullptr;
    structureChanged();
    // selectionChanged is emitted only if something was selected before.
    if (selectedBefore)
        emit selectionChanged(nullptr);
}

OrgChartNode *OrgChart::root(int index) const
{
    if (index < 0 || index >= rootCount())
        return nullptr;
    return m_roots[size_t(index)].get();
}

// Indexes all nodes, hidden ones included, in pre-order: a node, then each child subtree in turn.
// The list is rebuilt only after a structural change, and nodes are pushed in reverse so the stack
// pops them first to last. Example: roots A and B, A with children A1 and A2, give A, A1, A2, B,
// so index 2 is A2.
OrgChartNode *OrgChart::nodeAtIndex(int index) const
{
    if (m_orderDirty) {
        m_order.clear();
        m_order.reserve(size_t(m_count));
        std::vector<OrgChartNode *> pending;
        for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
            pending.push_back(it->get());
        while (!pending.empty()) {
            OrgChartNode *n = pending.back();
            pending.pop_back();
            m_order.push_back(n);
            for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                pending.push_back(it->get());
        }
        m_orderDirty = false;
    }
    if (index < 0 || index >= int(m_order.size()))
        return nullptr;
    return m_order[size_t(index)];
}

void OrgChart::setSelected(OrgChartNode *node)
{
    // A node of another chart is ignored; null clears the selection, and the same node again emits
    // nothing.
    if (node && node->m_chart != this)
        return;
    if (node == m_selected)
        return;
    m_selected = node;
    // The whole viewport is repainted, since both the old and the new ring change.
    viewport()->update();
    emit selectionChanged(node);
}

void OrgChart::fullExpand()
{
    for (const auto &root : m_roots)
        root->expandAll();
}

// ---- OrgChart: layout ----------------------------------------------------------

void OrgChart::structureChanged()
{
    m_orderDirty = true;
    geometryChanged();
}

void OrgChart::geometryChanged()
{
    // If already dirty, a repaint is pending and the layout will be rebuilt once, so nothing more
    // is needed.
    if (m_layoutDirty)
        return;
    m_layoutDirty = true;
    viewport()->update();
}

void OrgChart::nodeChanged(const OrgChartNode *node)
{
    // With a layout pending the whole viewport is repainting anyway, and a hidden node has nothing
    // on screen.
    if (m_layoutDirty || !node->isVisible())
        return;
    // The node's area is widened by the selection gap plus 2, so its selection ring is repainted
    // too.
    viewport()->update(toViewport(node->m_rect).adjusted(-SelectionGap - 2, -SelectionGap - 2,
                                                         SelectionGap + 2, SelectionGap + 2));
}

void OrgChart::ensureLayout() const
{
    // Const so that const queries can bring the layout up to date; the layout is a cache of the
    // node tree.
    if (m_layoutDirty)
        const_cast<OrgChart *>(this)->doLayout();
}

// Cached by text, so equal texts are measured once; the cache is cleared on a font change. The
// width is the widest line; the height is one line's height plus one line spacing per further
// line. Example: three lines, height 13 and spacing 14, give 13 + 2 × 14 = 41.
QSize OrgChart::textBlockSize(const QString &text) const
{
    const auto cached = m_textSizes.constFind(text);
    if (cached != m_textSizes.constEnd())
        return *cached;
    const QFontMetrics metrics(font());
    const QStringList lines = textLines(text);
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSize size(width, metrics.height() + int(lines.size() - 1) * metrics.lineSpacing());
    m_textSizes.insert(text, size);
    return size;
}

QSize OrgChart::nodeSize(OrgChartNode *node) const
{
    // The size stays in the node until its text, its shape or the font changes, then nodeSize
    // measures it again.
    if (!node->m_sizeValid) {
        const QSize text = textBlockSize(node->m_text);
        int w = text.width() + 2 * PaddingX;
        int h = text.height() + 2 * PaddingY;
        // Example: a 60 by 13 text block in a diamond needs 2 × 60 + 12 = 132 by 2 × 13 + 12 = 38,
        // before the minimum node size applies.
        if (node->m_shape == Shape::Diamond) {
            // The text must fit the rectangle inscribed in the diamond, which
            // is half as wide and half as high.
            w = 2 * text.width() + 2 * PaddingX;
            h = 2 * text.height() + 2 * PaddingY;
        }
        node->m_size = QSize(std::max(NodeWidth, w), std::max(NodeHeight, h));
        node->m_sizeValid = true;
    }
    return node->m_size;
}

// Three passes: collect the visible nodes in pre-order with each level's widest node, fix every
// column's left edge, then compute subtree heights from the bottom up and place the subtrees from
// the top down.
void OrgChart::doLayout()
{
    // Cleared first, because updateScrollBars at the end calls ensureLayout, which would lay out
    // again while the flag was still set.
    m_layoutDirty = false;
    m_visible.clear();
    m_visible.reserve(size_t(m_count));

    // Visible nodes in order, and the widest node of every level.
    std::vector<int> columnWidth;
    std::vector<std::pair<OrgChartNode *, int>> pending;
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
        pending.emplace_back(it->get(), 0);
    while (!pending.empty()) {
        auto [n, level] = pending.back();
        pending.pop_back();
        m_visible.push_back(n);
        if (int(columnWidth.size()) <= level)
            columnWidth.resize(size_t(level) + 1, 0);
        // nodeSize also fills m_size, which the later passes read directly.
        columnWidth[size_t(level)] = std::max(columnWidth[size_t(level)], nodeSize(n).width());
        // Children of a collapsed node are not pushed, so they take no room and keep their old
        // rectangles.
        if (n->m_expanded) {
            for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                pending.emplace_back(it->get(), level + 1);
        }
    }

    // One entry more than there are levels: m_columnX[level] is a column's left edge and
    // m_columnX[level + 1] where the next one starts. With an indent of 20 and widths 100 and 80
    // the edges are 20, 140 and 240.
    m_columnX.assign(columnWidth.size() + 1, IndentX);
    for (size_t level = 0; level < columnWidth.size(); ++level)
        m_columnX[level + 1] = m_columnX[level] + columnWidth[level] + IndentX;

    // Height of every visible subtree: the node or the stack of its child
    // subtrees, whichever is higher. Children come after their parent in
    // m_visible, so a backward pass sees them first.
    for (auto it = m_visible.rbegin(); it != m_visible.rend(); ++it) {
        OrgChartNode *n = *it;
        int block = 0;
        if (n->m_expanded && n->hasChildren()) {
            for (const auto &c : n->m_children)
                block += c->m_subtreeHeight;
            // n children have n - 1 gaps of IndentY between their subtrees.
            block += IndentY * (n->childCount() - 1);
        }
        // Example: a node 40 high with two child subtrees 30 high and a gap of 10 gets a subtree
        // height of 70.
        n->m_subtreeHeight = std::max(n->m_size.height(), block);
    }

    // Places a subtree in the band that starts at top: the node and the stack
    // of its children both centred in it.
    struct Placer
    {
        const std::vector<int> &columnX;
        // The node sits in its level's column, centred in the band of its subtree height; its
        // children's stack, also centred in that band, is laid out band after band with IndentY
        // between them.
        void place(OrgChartNode *n, int level, int top) const
        {
            const QSize size = n->m_size;
            n->m_rect = QRect(QPoint(columnX[size_t(level)], top + (n->m_subtreeHeight - size.height()) / 2),
                              size);
            if (!n->m_expanded || !n->hasChildren())
                return;
            int block = IndentY * (n->childCount() - 1);
            for (const auto &c : n->m_children)
                block += c->m_subtreeHeight;
            // Example: a band 100 high and a children's stack 70 high put the first child 15 below
            // the band's top.
            int y = top + (n->m_subtreeHeight - block) / 2;
            for (const auto &c : n->m_children) {
                place(c.get(), level + 1, y);
                y += c->m_subtreeHeight + IndentY;
            }
        }
    } placer{m_columnX};

    // Roots stack downward with IndentY above the first and between each; after the loop y is the
    // diagram's full height.
    int y = IndentY;
    int right = 0;
    for (const auto &root : m_roots) {
        placer.place(root.get(), 0, y);
        y += root->m_subtreeHeight + IndentY;
    }
    for (const OrgChartNode *n : m_visible)
        right = std::max(right, n->m_rect.right() + 1);
    // The full size reaches IndentX past the rightmost node; an empty chart is 0 by 0.
    m_fullSize = m_roots.empty() ? QSize(0, 0) : QSize(right + IndentX, y);

    updateScrollBars();
}

void OrgChart::updateScrollBars()
{
    ensureLayout();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const QSize area = viewport()->size();
    // With zoom on, the whole diagram is scaled into the viewport, so there is nothing to scroll
    // and both ranges are 0; otherwise a range is how far the diagram exceeds the viewport.
    if (m_zoom) {
        h->setRange(0, 0);
        v->setRange(0, 0);
    } else {
        h->setRange(0, std::max(0, m_fullSize.width() - area.width()));
        v->setRange(0, std::max(0, m_fullSize.height() - area.height()));
    }
    // At least 1, also for a viewport of zero size.
    h->setPageStep(std::max(1, area.width()));
    v->setPageStep(std::max(1, area.height()));
}

// ---- OrgChart: geometry --------------------------------------------------------

int OrgChart::FullWidth() const
{
    ensureLayout();
    return m_fullSize.width();
}

int OrgChart::FullHeight() const
{
    ensureLayout();
    return m_fullSize.height();
}

void OrgChart::setZoom(bool on)
{
    if (on == m_zoom)
        return;
    m_zoom = on;
    updateScrollBars();
    viewport()->update();
}

// The scale that fits the whole diagram into the viewport, never above 1, so zoom only shrinks.
// Example: an 800 by 400 diagram in a 400 by 300 viewport gives min(0.5, 0.75, 1) = 0.5. Zoom off,
// an empty diagram or an empty viewport give 1.
qreal OrgChart::zoomFactor() const
{
    ensureLayout();
    if (!m_zoom || m_fullSize.isEmpty())
        return 1.0;
    const QSize area = viewport()->size();
    if (area.isEmpty())
        return 1.0;
    const qreal fx = qreal(area.width()) / m_fullSize.width();
    const qreal fy = qreal(area.height()) / m_fullSize.height();
    return std::min({fx, fy, 1.0});
}

QSize OrgChart::contentSize() const
{
    const qreal f = zoomFactor();
    if (f >= 1.0)
        return m_fullSize;
    // Rounds half up and keeps at least 1 pixel: 801 × 0.5 = 400.5 gives 401.
    return QSize(std::max(1, int(std::floor(m_fullSize.width() * f + 0.5))),
                 std::max(1, int(std::floor(m_fullSize.height() * f + 0.5))));
}

// Adds the scroll offset and divides by the zoom factor, the reverse of toViewport.
QPointF OrgChart::toDiagram(const QPoint &viewportPos) const
{
    const qreal f = zoomFactor();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return (QPointF(viewportPos) + offset) / f;
}

QRect OrgChart::toViewport(const QRect &diagramRect) const
{
    const qreal f = zoomFactor();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPointF topLeft = QPointF(diagramRect.topLeft()) * f - offset;
    // The far corner is taken as top-left plus size, since QRect's bottomRight lies one pixel
    // inside; that pixel is taken off again after scaling.
    const QPointF bottomRight = QPointF(diagramRect.topLeft() + QPoint(diagramRect.width(), diagramRect.height())) * f - offset;
    return QRect(topLeft.toPoint(), bottomRight.toPoint() - QPoint(1, 1));
}

OrgChartNode *OrgChart::nodeAt(const QPoint &viewportPos) const
{
    ensureLayout();
    const QPointF p = toDiagram(viewportPos);
    // The first visible node whose rectangle holds the point wins.
    for (OrgChartNode *n : m_visible) {
        if (QRectF(n->m_rect).contains(p))
            return n;
    }
    return nullptr;
}

QRect OrgChart::visualRect(const OrgChartNode *node) const
{
    ensureLayout();
    if (!node || node->m_chart != this || !node->isVisible())
        return QRect();
    return toViewport(node->m_rect);
}

// A ButtonSize square centred on the middle of the node's right edge, half inside and half outside
// the node.
QRect OrgChart::buttonDiagramRect(const OrgChartNode *node) const
{
    const QRect &r = node->m_rect;
    return QRect(r.right() + 1 - ButtonSize / 2, r.top() + r.height() / 2 - ButtonSize / 2,
                 ButtonSize, ButtonSize);
}

QRect OrgChart::buttonRect(const OrgChartNode *node) const
{
    ensureLayout();
    if (!node || node->m_chart != this || !node->hasChildren() || !node->isVisible())
        return QRect();
    return toViewport(buttonDiagramRect(node));
}

const OrgChartNode *OrgChart::buttonAt(const QPointF &diagramPos) const
{
    // Reads the current layout, so callers run ensureLayout first.
    for (const OrgChartNode *n : m_visible) {
        if (n->hasChildren() && QRectF(buttonDiagramRect(n)).contains(diagramPos))
            return n;
    }
    return nullptr;
}

QSize OrgChart::sizeHint() const
{
    return QSize(400, 300);
}

// ---- OrgChart: painting --------------------------------------------------------

void OrgChart::PaintContentTo(QPainter &painter) const
{
    // Paints the whole diagram at the current zoom, without the scroll offset, so it can be drawn
    // onto another device.
    ensureLayout();
    const qreal f = zoomFactor();
    painter.save();
    painter.scale(f, f);
    const QRectF whole(QPointF(0, 0), QSizeF(m_fullSize));
    painter.fillRect(whole, BackgroundColor);
    // The clip is the whole diagram, so every node and line is drawn.
    paintDiagram(painter, whole);
    painter.restore();
}

void OrgChart::paintEvent(QPaintEvent *event)
{
    ensureLayout();
    QPainter painter(viewport());
    // Filled in viewport pixels before the transform, since the viewport does not fill itself.
    painter.fillRect(event->rect(), BackgroundColor);
    const qreal f = zoomFactor();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // A diagram point p lands at p × f - offset, the same mapping as toViewport.
    painter.translate(-offset);
    painter.scale(f, f);
    const QRectF exposed(QPointF(event->rect().topLeft()) + offset, QSizeF(event->rect().size()));
    // The exposed area in diagram coordinates; it is widened by 2 so that antialiased edges at its
    // border are drawn again.
    const QRectF clip(exposed.topLeft() / f, exposed.size() / f);
    paintDiagram(painter, clip.adjusted(-2, -2, 2, 2));
}

void OrgChart::paintDiagram(QPainter &painter, const QRectF &diagramClip) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font());

    // Connections are drawn first, so the nodes cover the ends of the lines.
    for (const OrgChartNode *n : m_visible) {
        if (!n->m_expanded || !n->hasChildren())
            continue;
        const int level = n->level();
        const int top = std::min(n->m_rect.center().y(), n->m_children.front()->m_rect.center().y());
        const int bottom = std::max(n->m_rect.center().y(), n->m_children.back()->m_rect.center().y());
        // The area a parent's lines take: from its right edge to its children's column, between
        // the highest and lowest centre of the parent and its first and last child; only lines
        // whose area meets the clip are drawn.
        const QRectF span(QPointF(n->m_rect.right(), top - LineWidth),
                          QPointF(m_columnX[size_t(level) + 1], bottom + LineWidth));
        if (span.intersects(diagramClip))
            paintConnections(painter, n);
    }
    const int margin = SelectionGap + 2;
    for (const OrgChartNode *n : m_visible) {
        if (QRectF(n->m_rect.adjusted(-margin, -margin, margin, margin)).intersects(diagramClip))
            paintNode(painter, n);
    }
}

// A line from the parent's right edge to a bus half an indent before the children's column, a
// branch from the bus to each child's left edge, and a vertical bus joining them.
void OrgChart::paintConnections(QPainter &painter, const OrgChartNode *node) const
{
    const QRect &r = node->m_rect;
    const int level = node->level();
    const qreal childLeft = m_columnX[size_t(level) + 1];
    const qreal bus = childLeft - IndentX / 2;
    const qreal y = r.top() + r.height() / 2;

    // Flat caps end the horizontal lines exactly at the node edges; the bus is lengthened below
    // instead to close the corners.
    painter.setPen(QPen(LineColor, LineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(r.right() + 1, y), QPointF(bus, y));
    qreal top = y;
    qreal bottom = y;
    for (const auto &c : node->m_children) {
        const QRect &cr = c->m_rect;
        const qreal cy = cr.top() + cr.height() / 2;
        painter.drawLine(QPointF(bus, cy), QPointF(cr.left(), cy));
        top = std::min(top, cy);
        bottom = std::max(bottom, cy);
    }
    // Reaches half a line width past the outermost branches so that the
    // corners are closed.
    if (bottom > top)
        painter.drawLine(QPointF(bus, top - LineWidth / 2.0), QPointF(bus, bottom + LineWidth / 2.0));
}

void OrgChart::paintNode(QPainter &painter, const OrgChartNode *node) const
{
    const QRectF r(node->m_rect);
    const Shape shape = node->m_shape;

    // The fill has no outline; the bevel rings draw the edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(node->m_color);
    painter.drawPath(shapePath(shape, r));

    // Two rings: the outer one white above, near black below; the inner one a
    // lighter and a darker shade of the node's colour.
    strokeBevel(painter, shape, r.adjusted(0.5, 0.5, -0.5, -0.5), Qt::white, QColor(64, 64, 64));
    // Half-pixel insets centre each 1-pixel ring on a row of pixels: the outer ring on the node's
    // outermost pixels, the inner ring one pixel further in.
    strokeBevel(painter, shape, r.adjusted(1.5, 1.5, -1.5, -1.5), node->m_color.lighter(150),
                node->m_color.darker(160));

    // The selection ring follows the node's shape, SelectionGap outside it.
    if (node == m_selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SelectionColor, 2.0));
        painter.drawPath(shapePath(shape, r.adjusted(-SelectionGap, -SelectionGap, SelectionGap, SelectionGap)));
    }

    // The text block centred both ways, each line centred in it, in the
    // colour that reads on the node's.
    painter.setPen(textColorOn(node->m_color));
    const QFontMetrics metrics(font());
    const QStringList lines = textLines(node->m_text);
    const int blockHeight = metrics.height() + int(lines.size() - 1) * metrics.lineSpacing();
    // Example: a 13-high text block in a node 40 high starts 13.5 below its top.
    qreal y = r.top() + (r.height() - blockHeight) / 2.0;
    for (const QString &line : lines) {
        painter.drawText(QRectF(r.left(), y, r.width(), metrics.height()), LineFlags, line);
        y += metrics.lineSpacing();
    }

    // The button is drawn last, over the node's right edge, and only for nodes with children.
    if (node->hasChildren())
        paintButton(painter, node);
}

void OrgChart::paintButton(QPainter &painter, const OrgChartNode *node) const
{
    const QRectF b = QRectF(buttonDiagramRect(node)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    // Antialiasing off so the square and its sign stay crisp; the sign is inset 2 from the frame,
    // and the vertical stroke makes it a plus while the node is collapsed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(ButtonFrameColor, 1.0));
    // drawRect of an integer rectangle covers one pixel more in each direction, so the rectangle
    // is shrunk by 1 to keep the frame within ButtonSize.
    painter.drawRect(buttonDiagramRect(node).adjusted(0, 0, -1, -1));
    const QPointF c = b.center();
    painter.setPen(QPen(Qt::black, 1.0));
    painter.drawLine(QPointF(b.left() + 2, c.y()), QPointF(b.right() - 2, c.y()));
    if (!node->m_expanded)
        painter.drawLine(QPointF(c.x(), b.top() + 2), QPointF(c.x(), b.bottom() - 2));
    painter.restore();
}

// ---- OrgChart: events ------------------------------------------------------------

void OrgChart::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Ranges and page steps follow the new viewport size; with zoom on the factor changes as well,
    // so everything is repainted.
    updateScrollBars();
    if (m_zoom)
        viewport()->update();
}

void OrgChart::scrollContentsBy(int, int)
{
    // The whole viewport is repainted rather than its pixels scrolled, since paintEvent draws from
    // the scroll bar values.
    viewport()->update();
}

void OrgChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Text sizes depend on the font, so the cache and every node's size are dropped, hidden
        // nodes included through the pre-order list.
        m_textSizes.clear();
        for (int i = 0; i < m_count; ++i)
            nodeAtIndex(i)->m_sizeValid = false;
        geometryChanged();
    }
    QAbstractScrollArea::changeEvent(event);
}

void OrgChart::handlePress(QMouseEvent *event)
{
    ensureLayout();
    const QPointF p = toDiagram(event->position().toPoint());
    // The button is tested before the node, so the half of the button that lies over the node
    // toggles it instead of selecting the node.
    if (const OrgChartNode *withButton = buttonAt(p)) {
        // buttonAt returns a const pointer to one of the chart's own nodes; toggling needs it
        // writable.
        auto *n = const_cast<OrgChartNode *>(withButton);
        n->setExpanded(!n->isExpanded());
        return;
    }
    // A press on a node selects it; a press on empty space leaves the selection as it is.
    if (OrgChartNode *n = nodeAt(event->position().toPoint()))
        setSelected(n);
}

void OrgChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    handlePress(event);
    // Marks a click for the release to report.
    m_clickPending = true;
    event->accept();
}

void OrgChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The release reports a click if a press on this chart came first and the release is still
    // inside the viewport.
    const bool click = m_clickPending && viewport()->rect().contains(event->position().toPoint());
    m_clickPending = false;
    if (click)
        emit clicked();
}

// The second press of a double click: a press on a button toggles it again;
// anywhere else it selects the node under the mouse and reports the double
// click. The release that follows is no click of its own.
void OrgChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Cleared so that the release after a double click emits no clicked.
    m_clickPending = false;
    ensureLayout();
    // On a button the second press toggles again like a single press and reports no double click.
    if (buttonAt(toDiagram(event->position().toPoint()))) {
        handlePress(event);
        return;
    }
    handlePress(event);
    emit doubleClicked();
}
