#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class OrgChart;
class QPainter;

// One box of an OrgChart. Nodes are made, owned and deleted by their chart;
// a handle stays valid until the node is removed or the chart is cleared.
class OrgChartNode
{
public:
    enum class Shape { Rectangle, Diamond, RoundRect };

    OrgChartNode(const OrgChartNode &) = delete;
    OrgChartNode &operator=(const OrgChartNode &) = delete;
    ~OrgChartNode();

    OrgChart *chart() const { return m_chart; }
    // nullptr for a root node.
    OrgChartNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    OrgChartNode *child(int index) const;
    // Position among the parent's children (or among the roots).
    int index() const;
    // 0 for a root, 1 for its children, ...
    int level() const;

    QString text() const { return m_text; }
    // A new text resizes the node to fit it (the chart lays itself out again).
    // "\r\n" breaks the text into lines; long lines are never wrapped.
    void setText(const QString &text);
    // The node's fill; its text is written in white on a dark fill and in
    // black on a light one (textColorOn).
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    Shape shape() const { return m_shape; }
    void setShape(Shape shape);

    // The caller's object for this node. The chart never dereferences or frees
    // it: whoever stores it frees it when OrgChart::nodeDeleting reports the
    // node (which happens for every node, whether removed, cleared or deleted
    // with the chart).
    void *data() const { return m_data; }
    void setData(void *data) { m_data = data; }

    // A collapsed node hides its descendants. New nodes start collapsed.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Expands the node and every descendant.
    void expandAll();
    // True when every ancestor is expanded, so the node is laid out and drawn.
    bool isVisible() const;

    // The node's box in diagram coordinates (unscaled, unscrolled, the
    // diagram's top-left corner at 0,0); an empty rectangle while hidden.
    QRect rect() const;

private:
    friend class OrgChart;
    OrgChartNode(OrgChart *chart, OrgChartNode *parent);

    OrgChart *m_chart;
    OrgChartNode *m_parent;
    std::vector<std::unique_ptr<OrgChartNode>> m_children;
    QString m_text;
    QColor m_color = Qt::white;
    Shape m_shape = Shape::Rectangle;
    void *m_data = nullptr;
    bool m_expanded = false;

    // Filled by the layout.
    QSize m_size;          // box size, valid while m_sizeValid
    bool m_sizeValid = false;
    int m_subtreeHeight = 0;
    QRect m_rect;          // diagram coordinates; empty while hidden
};

// A tree diagram that grows to the right: the roots in the left column, each
// level of children in a column of its own further right, the children of a
// node stacked from top to bottom and the node centred beside them. Every node
// with children carries a button that collapses or expands its subtree; the
// left mouse button selects one node.
//
// Additions and changes are cheap: the chart lays itself out once, the next
// time it is painted or asked for a geometry, however many nodes were added.
//
// Sizes: FullWidth()/FullHeight() are the laid-out diagram at full size.
// With zoom on the diagram is drawn scaled by zoomFactor() (at most 1), and
// contentSize() is the size it is then drawn at; PaintContentTo() paints at
// that same scale, so an image of contentSize() receives the whole diagram.
class OrgChart : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using Shape = OrgChartNode::Shape;

    static constexpr int IndentX = 16;     // between columns, and the outer margin
    static constexpr int IndentY = 16;     // between stacked subtrees, and the outer margin
    static constexpr int NodeWidth = 64;   // least width of a node
    static constexpr int NodeHeight = 40;  // least height of a node
    static constexpr int LineWidth = 2;
    static constexpr int ButtonSize = 9;

    explicit OrgChart(QWidget *parent = nullptr);
    // Deletes every node, reporting each through nodeDeleting. An owner whose
    // handler uses the owner's own members should clear() the chart in its
    // own destructor.
    ~OrgChart() override;

    // Adds a node as the last child of parent (a root when parent is nullptr).
    // The first node added to an empty chart becomes the selected node.
    OrgChartNode *addChild(OrgChartNode *parent, const QString &text,
                           const QColor &color = Qt::white,
                           Shape shape = Shape::Rectangle, void *data = nullptr);
    OrgChartNode *addRoot(const QString &text, const QColor &color = Qt::white,
                          Shape shape = Shape::Rectangle, void *data = nullptr)
    {
        return addChild(nullptr, text, color, shape, data);
    }
    // Deletes the node with its descendants; nodeDeleting reports each one,
    // descendants before their ancestors. A handler must not change the chart.
    void removeNode(OrgChartNode *node);
    // Deletes every node (reported one by one) and empties the selection.
    void clear();

    // Number of nodes, collapsed ones included.
    int count() const { return m_count; }
    int rootCount() const { return int(m_roots.size()); }
    OrgChartNode *root(int index = 0) const;
    // The node at an absolute position: every node in the chart's order
    // (parents before their children, siblings in order, collapsed subtrees
    // included); nullptr outside 0..count()-1.
    OrgChartNode *nodeAtIndex(int index) const;

    OrgChartNode *selected() const { return m_selected; }
    void setSelected(OrgChartNode *node);

    // Expands every node.
    void fullExpand();

    // The node drawn at a point of the viewport (scroll position and zoom
    // taken into account); nullptr over the background.
    OrgChartNode *nodeAt(const QPoint &viewportPos) const;
    // Where a node is drawn in the viewport; empty while it is hidden.
    QRect visualRect(const OrgChartNode *node) const;
    // Where a node's collapse/expand button is drawn in the viewport; empty
    // when the node has no children or is hidden.
    QRect buttonRect(const OrgChartNode *node) const;

    // Fit to window: the whole diagram scaled down evenly until it fits the
    // viewport; a diagram that fits already stays at full size. Off: full size
    // with scroll bars.
    void setZoom(bool on);
    bool zoom() const { return m_zoom; }
    // The scale the diagram is drawn at: 1 with zoom off or when it fits.
    qreal zoomFactor() const;

    // The laid-out diagram at full size (unscaled), outer margins included;
    // 0 for an empty chart.
    int FullWidth() const;
    int FullHeight() const;
    // The size the diagram is drawn at under the current zoom.
    QSize contentSize() const;
    // Paints the whole diagram, background included, with its top-left corner
    // at the painter's origin and at zoomFactor(), whatever part of it the
    // viewport shows.
    void PaintContentTo(QPainter &painter) const;

    QSize sizeHint() const override;

signals:
    // The left mouse button was clicked anywhere on the chart (after any
    // selection the press made).
    void clicked();
    void doubleClicked();
    // The selected node changed, by the mouse or by code (nullptr: none).
    void selectionChanged(OrgChartNode *current);
    // The node is about to be deleted; it is still in the chart.
    void nodeDeleting(OrgChartNode *node);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class OrgChartNode;

    void structureChanged();
    void geometryChanged();
    void nodeChanged(const OrgChartNode *node);
    void ensureLayout() const;
    void doLayout();
    void updateScrollBars();
    QSize textBlockSize(const QString &text) const;
    QSize nodeSize(OrgChartNode *node) const;
    QPointF toDiagram(const QPoint &viewportPos) const;
    QRect toViewport(const QRect &diagramRect) const;
    QRect buttonDiagramRect(const OrgChartNode *node) const;
    const OrgChartNode *buttonAt(const QPointF &diagramPos) const;
    void paintDiagram(QPainter &painter, const QRectF &diagramClip) const;
    void paintNode(QPainter &painter, const OrgChartNode *node) const;
    void paintConnections(QPainter &painter, const OrgChartNode *node) const;
    void paintButton(QPainter &painter, const OrgChartNode *node) const;
    void deleteSubtree(OrgChartNode *node);
    void handlePress(QMouseEvent *event);

    std::vector<std::unique_ptr<OrgChartNode>> m_roots;
    int m_count = 0;
    OrgChartNode *m_selected = nullptr;
    bool m_zoom = false;
    bool m_clickPending = false;

    // Layout state, rebuilt on demand.
    bool m_layoutDirty = false;
    mutable bool m_orderDirty = false;
    mutable std::vector<OrgChartNode *> m_order;   // all nodes in the chart's order
    std::vector<OrgChartNode *> m_visible;         // laid-out nodes in the chart's order
    std::vector<int> m_columnX;
    QSize m_fullSize;
    mutable QHash<QString, QSize> m_textSizes;
};
