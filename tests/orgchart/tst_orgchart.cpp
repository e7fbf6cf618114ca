/*
 * Exercises the OrgChart widget through Qt Test: box sizes for text, column and row layout, tree
 * indexing, deletion reports, selection, mouse handling, collapse buttons, zoom to fit and
 * painting. buildSmallTree gives six nodes, each carrying a heap QString label as data, and
 * DeletionLog frees those labels from nodeDeleting. A test that builds that tree therefore
 * connects a log first and declares it before the chart, so the log outlives the chart's own final
 * reports. Each data-driven slot has a _data twin whose columns its QFETCH calls read in the same
 * order, and mouse or scroll tests show the widget first so the viewport has a real size.
 */
#include "widgets/OrgChart.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

using Shape = OrgChartNode::Shape;

namespace {

// R ── A ── A1
//   │    └─ A2
//   └─ B ── B1
// Every node carries a QString* with its label as data.
struct SmallTree
{
    // Nodes keyed by their one- or two-letter label, the same string stored as the node's data.
    std::map<QString, OrgChartNode *> nodes;
    // Uses at() rather than the map's operator[], so an unknown label throws std::out_of_range
    // instead of quietly inserting a null node.
    OrgChartNode *operator[](const QString &label) const { return nodes.at(label); }
};

// Parents are added before their children because add looks each parent up in the map; an empty
// parent label passes nullptr and makes a root.
SmallTree buildSmallTree(OrgChart &chart)
{
    SmallTree tree;
    auto add = [&](const QString &parent, const QString &label, const QString &text) {
        OrgChartNode *p = parent.isEmpty() ? nullptr : tree[parent];
        // Each node gets a newly allocated QString, which stays alive until a DeletionLog's
        // handler deletes it on nodeDeleting.
        tree.nodes[label] = chart.addChild(p, text, Qt::white, Shape::Rectangle, new QString(label));
    };
    // The spaced and CR LF texts give boxes of different sizes; B1's single character stays at the
    // least box size.
    add({}, "R", "  Plan  ");
    add("R", "A", "  Command and Scripting Interpreter  \r\n  (T1059)  ");
    add("A", "A1", "  Test one  \r\n  [Atomic]  ");
    add("A", "A2", "  Test two  \r\n  []  ");
    add("R", "B", "  Phishing  \r\n  (T1566)  ");
    add("B", "B1", "x");
    return tree;
}

// Frees the labels the way an owner frees its node data, and records them.
struct DeletionLog
{
    QStringList labels;
    void connectTo(OrgChart &chart)
    {
        // The lambda captures this, so the log must outlive the chart; using the chart as context
        // ends the connection when the chart goes.
        QObject::connect(&chart, &OrgChart::nodeDeleting, &chart, [this](OrgChartNode *node) {
            auto *label = static_cast<QString *>(node->data());
            labels << (label ? *label : QStringLiteral("<none>"));
            delete label;
            node->setData(nullptr);
        });
    }
};

// toPoint rounds to the nearest pixel, and QColor built from a QRgb ignores alpha, so comparisons
// are between opaque colours.
QColor pixel(const QImage &image, QPointF p)
{
    return QColor(image.pixel(p.toPoint()));
}

// A failing QVERIFY only returns from this helper; the calling test keeps running. processEvents
// lets the show and resize events take effect before any geometry is read.
void showChart(OrgChart &chart, QSize size)
{
    chart.resize(size);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs these slots in declaration order, feeding each X_data's rows to X.
class TestOrgChart : public QObject
{
    Q_OBJECT
private slots:
    void nodeGrowsToFitText_data();
    void nodeGrowsToFitText();
    void layoutOfSmallTree();
    void newTextLaysOutAgain();
    void nodesInAbsoluteOrder();
    void deletionReportsEveryNodeOnce_data();
    void deletionReportsEveryNodeOnce();
    void firstNodeAddedIsSelected();
    void mouseSelects_data();
    void mouseSelects();
    void buttonCollapsesAndExpands();
    void zoomFitsWithoutEnlarging_data();
    void zoomFitsWithoutEnlarging();
    void paintsWholeDiagramFromTopLeft_data();
    void paintsWholeDiagramFromTopLeft();
};

// Shape travels as an int and is cast back with Shape(shape); longestLine is the line the box must
// be wide enough for, and leastSize rows only check the minimum size.
void TestOrgChart::nodeGrowsToFitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("longestLine");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("leastSize");

    // The leading and trailing spaces count in horizontalAdvance, so they widen the box too.
    const QString longLine = QStringLiteral("  Exfiltration Over Alternative Protocol with a long name  ");
    QTest::newRow("short text keeps the least size") << "x" << int(Shape::Rectangle) << "x" << 1 << true;
    QTest::newRow("tag group diamond keeps the least size")
        << "Tags" << int(Shape::Diamond) << "Tags" << 1 << true;
    QTest::newRow("long line widens, never wraps")
        << longLine << int(Shape::Rectangle) << longLine << 1 << false;
    QTest::newRow("CR LF breaks the line")
        << longLine + "\r\n  (T1048)  " << int(Shape::Rectangle) << longLine << 2 << false;
    QTest::newRow("second line the longer one")
        << "  (T1048)  \r\n" + longLine << int(Shape::RoundRect) << longLine << 2 << false;
    // All five lines are one character wide, so only the height grows here.
    QTest::newRow("many lines heighten")
        << "a\r\nb\r\nc\r\nd\r\ne" << int(Shape::Rectangle) << "a" << 5 << false;
    QTest::newRow("long text in a diamond")
        << longLine << int(Shape::Diamond) << longLine << 1 << false;
}

// A sibling holding just the longest line must come out equally wide, so the width depends on the
// widest line alone. Diamonds need twice the text extent in each direction. The height bound is
// lines times line spacing minus one leading: with spacing 16 and leading 1, two lines need 31.
void TestOrgChart::nodeGrowsToFitText()
{
    QFETCH(QString, text);
    QFETCH(int, shape);
    QFETCH(QString, longestLine);
    QFETCH(int, lines);
    QFETCH(bool, leastSize);

    OrgChart chart;
    OrgChartNode *root = chart.addRoot("root");
    OrgChartNode *node = chart.addChild(root, text, Qt::white, Shape(shape));
    // The same shape holding the longest line alone must be just as wide.
    OrgChartNode *alone = chart.addChild(root, longestLine, Qt::white, Shape(shape));
    // Collapsed children get empty rects (as buttonCollapsesAndExpands asserts), so the tree is
    // opened before sizes are read.
    chart.fullExpand();

    const QSize size = node->rect().size();
    if (leastSize) {
        QCOMPARE(size, QSize(OrgChart::NodeWidth, OrgChart::NodeHeight));
        return;
    }
    const QFontMetrics metrics(chart.font());
    const int factor = Shape(shape) == Shape::Diamond ? 2 : 1;
    QVERIFY(size.width() >= OrgChart::NodeWidth);
    QVERIFY(size.height() >= OrgChart::NodeHeight);
    QVERIFY2(size.width() >= factor * metrics.horizontalAdvance(longestLine),
             qPrintable(QString("width %1").arg(size.width())));
    QVERIFY2(size.height() >= factor * lines * metrics.lineSpacing() - metrics.leading(),
             qPrintable(QString("height %1").arg(size.height())));
    QCOMPARE(size.width(), alone->rect().width());
    // One line leaves the height at NodeHeight, which shows a long line widens the box rather than
    // wrapping.
    if (lines == 1)
        QCOMPARE(size.height(), OrgChart::NodeHeight);   // not wrapped
    if (lines > 2)
        QVERIFY(size.height() > OrgChart::NodeHeight);
}

void TestOrgChart::layoutOfSmallTree()
{
    DeletionLog log;   // outlives the chart, which reports its nodes when destroyed
    OrgChart chart;
    log.connectTo(chart);
    SmallTree t = buildSmallTree(chart);
    chart.fullExpand();

    const QRect r = t["R"]->rect(), a = t["A"]->rect(), a1 = t["A1"]->rect(), a2 = t["A2"]->rect(),
                b = t["B"]->rect(), b1 = t["B1"]->rect();

    // Columns from the left edge rightwards, one per level, 16 apart.
    QCOMPARE(r.left(), OrgChart::IndentX);
    // Siblings share a column; A and B start at the same x.
    QCOMPARE(a.left(), b.left());
    QCOMPARE(a1.left(), a2.left());
    QCOMPARE(a1.left(), b1.left());
    // QRect::right() is left + width - 1, hence the +1 before adding the gap.
    QCOMPARE(a.left(), r.right() + 1 + OrgChart::IndentX);
    // The level-2 column starts after the widest level-1 box, so columns line up by level across
    // different subtrees.
    QCOMPARE(a1.left(), std::max(a.right(), b.right()) + 1 + OrgChart::IndentX);

    // Children stacked top to bottom, 16 apart; the next subtree 16 below.
    QCOMPARE(a2.top(), a1.bottom() + 1 + OrgChart::IndentY);
    QCOMPARE(b1.top(), a2.bottom() + 1 + OrgChart::IndentY);
    // The first leaf sits at the top margin; parents are centred on their children, so leaves set
    // the vertical extent.
    QCOMPARE(a1.top(), OrgChart::IndentY);

    // A parent centred on the block of its children's subtrees.
    auto middle = [](int top, int bottom) { return (top + bottom + 1) / 2.0; };
    // middle() is the centre of a pixel span: top 16 and bottom 55 give 36.0. The one-pixel
    // tolerance allows for integer rounding when centring.
    QVERIFY(qAbs(middle(a.top(), a.bottom()) - middle(a1.top(), a2.bottom())) <= 1);
    QVERIFY(qAbs(middle(b.top(), b.bottom()) - middle(b1.top(), b1.bottom())) <= 1);
    QVERIFY(qAbs(middle(r.top(), r.bottom()) - middle(a1.top(), b1.bottom())) <= 1);

    // No two boxes overlap.
    const QList<QRect> all{r, a, a1, a2, b, b1};
    // Six boxes give fifteen pairs, each checked once.
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j)
            QVERIFY2(!all[i].intersects(all[j]), qPrintable(QString("boxes %1 and %2").arg(i).arg(j)));

    // The diagram's size: the boxes and the outer margins.
    QCOMPARE(chart.FullWidth(), std::max({a1.right(), a2.right(), b1.right()}) + 1 + OrgChart::IndentX);
    // B1 is the lowest leaf, so the diagram ends one margin below it.
    QCOMPARE(chart.FullHeight(), b1.bottom() + 1 + OrgChart::IndentY);
    // At zoom factor 1 the drawn size equals the laid-out size.
    QCOMPARE(chart.contentSize(), QSize(chart.FullWidth(), chart.FullHeight()));
}

void TestOrgChart::newTextLaysOutAgain()
{
    DeletionLog log;   // outlives the chart, which reports its nodes when destroyed
    OrgChart chart;
    log.connectTo(chart);
    SmallTree t = buildSmallTree(chart);
    chart.fullExpand();
    const QRect before = t["B"]->rect();
    const int leavesBefore = t["B1"]->rect().left();
    const int widthBefore = chart.FullWidth();

    // setText lays the chart out again at once; no fullExpand is called before the geometry is
    // checked.
    t["B"]->setText("  Phishing for information with a much longer name than before  \r\n  (T1598)  ");
    QVERIFY(t["B"]->rect().width() > before.width());
    QCOMPARE(t["B"]->rect().left(), before.left());
    // The leaves move right by exactly B's new width minus A's, because the level-1 column is as
    // wide as its widest box, which was A before.
    QCOMPARE(t["B1"]->rect().left() - leavesBefore, t["B"]->rect().width() - t["A"]->rect().width());
    QVERIFY(chart.FullWidth() > widthBefore);

    // Short text shrinks B back to the least size and the leaves return, so the layout shrinks as
    // well as grows.
    t["B"]->setText("B");
    QCOMPARE(t["B"]->rect().size(), QSize(OrgChart::NodeWidth, OrgChart::NodeHeight));
    QCOMPARE(t["B1"]->rect().left(), leavesBefore);
}

void TestOrgChart::nodesInAbsoluteOrder()
{
    DeletionLog log;   // outlives the chart, which reports its nodes when destroyed
    OrgChart chart;
    log.connectTo(chart);
    SmallTree t = buildSmallTree(chart);
    // R is expanded so that A and B are listed in order beneath it, while A and B themselves stay
    // collapsed.
    t["R"]->setExpanded(true);   // A and B stay collapsed: their children count all the same

    const QStringList expected{"R", "A", "A1", "A2", "B", "B1"};
    // Collapsed descendants still count, and nodeAtIndex lists nodes depth-first, each parent
    // before its children.
    QCOMPARE(chart.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(*static_cast<QString *>(chart.nodeAtIndex(i)->data()), expected[i]);
    // Out-of-range indices on either side give nullptr rather than asserting.
    QCOMPARE(chart.nodeAtIndex(-1), nullptr);
    QCOMPARE(chart.nodeAtIndex(expected.size()), nullptr);

    QCOMPARE(t["A2"]->parent(), t["A"]);
    // index() is the position among siblings and level() the depth, with the root at 0.
    QCOMPARE(t["A2"]->index(), 1);
    QCOMPARE(t["A2"]->level(), 2);
    QCOMPARE(t["R"]->child(1), t["B"]);
    QCOMPARE(chart.root(), t["R"]);

    // Removing A takes its two children with it: 6 - 3 = 3 nodes remain, and B renumbers to
    // sibling index 0.
    chart.removeNode(t["A"]);
    QCOMPARE(chart.count(), 3);
    QCOMPARE(chart.nodeAtIndex(1), t["B"]);
    QCOMPARE(chart.nodeAtIndex(2), t["B1"]);
    QCOMPARE(t["B"]->index(), 0);
}

void TestOrgChart::deletionReportsEveryNodeOnce_data()
{
    // Each expected list is in post-order: children before their parent, subtrees in sibling
    // order.
    QTest::addColumn<QString>("removed");     // a label, "clear" or "destroy"
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<bool>("selectionKept");   // A1 is selected beforehand

    QTest::newRow("leaf") << "A1" << QStringList{"A1"} << false;
    QTest::newRow("subtree, children first") << "A" << QStringList{"A1", "A2", "A"} << false;
    // Only removing B leaves A1, and with it the selection, in place.
    QTest::newRow("other subtree") << "B" << QStringList{"B1", "B"} << true;
    QTest::newRow("root") << "R" << QStringList{"A1", "A2", "A", "B1", "B", "R"} << false;
    QTest::newRow("clear") << "clear" << QStringList{"A1", "A2", "A", "B1", "B", "R"} << false;
    QTest::newRow("chart destroyed") << "destroy" << QStringList{"A1", "A2", "A", "B1", "B", "R"} << false;
}

void TestOrgChart::deletionReportsEveryNodeOnce()
{
    QFETCH(QString, removed);
    QFETCH(QStringList, reported);
    QFETCH(bool, selectionKept);

    DeletionLog log;
    QStringList stillInChart;
    auto chart = std::make_unique<OrgChart>();
    // Connected before the log, so Qt calls it first, while the label still exists; the log's
    // handler would free the label and null the data. A root has no parent, so for a root the
    // chart's own root list is checked at its index.
    QObject::connect(chart.get(), &OrgChart::nodeDeleting, chart.get(), [&](OrgChartNode *node) {
        // The node is still attached while it is reported.
        if (node->parent() && node->parent()->child(node->index()) == node)
            stillInChart << *static_cast<QString *>(node->data());
        else if (!node->parent() && node->chart()->root(node->index()) == node)
            stillInChart << *static_cast<QString *>(node->data());
    });
    log.connectTo(*chart);
    SmallTree t = buildSmallTree(*chart);
    chart->fullExpand();
    chart->setSelected(t["A1"]);
    // Created after setSelected, so it counts only changes caused by the removal.
    QSignalSpy selection(chart.get(), &OrgChart::selectionChanged);

    if (removed == "clear") {
        chart->clear();
    } else if (removed == "destroy") {
        // The destructor reports every node; after that nothing is left to inspect.
        chart.reset();
    } else {
        chart->removeNode(t[removed]);
    }

    QCOMPARE(log.labels, reported);
    QCOMPARE(stillInChart, reported);
    if (!chart)
        return;
    // SmallTree has six nodes.
    QCOMPARE(chart->count(), 6 - reported.size());
    if (selectionKept) {
        QCOMPARE(chart->selected(), t["A1"]);
        QCOMPARE(selection.count(), 0);
    } else {
        QCOMPARE(chart->selected(), nullptr);
        // A removed selection is cleared to nullptr with a single signal, not handed to another
        // node.
        QCOMPARE(selection.count(), 1);
        QCOMPARE(selection.at(0).at(0).value<OrgChartNode *>(), nullptr);
    }
    // What is left is laid out and painted without the removed nodes.
    QImage image(chart->contentSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    // Painting what is left must not reach the removed nodes.
    chart->PaintContentTo(painter);

    // A second clear has nothing left to report.
    log.labels.clear();
    // The first clear reports the nodes that remain; the second finds nothing, so the count stays
    // at 6 minus those already removed.
    chart->clear();
    chart->clear();
    QCOMPARE(log.labels.size(), 6 - reported.size());
    QCOMPARE(chart->count(), 0);
    QCOMPARE(chart->FullWidth(), 0);
    QCOMPARE(chart->FullHeight(), 0);
}

// Only the first node added to an empty chart becomes selected. Later roots and children leave the
// selection and emit nothing more, and after clear the next node added is selected again.
void TestOrgChart::firstNodeAddedIsSelected()
{
    OrgChart chart;
    QSignalSpy selection(&chart, &OrgChart::selectionChanged);
    QCOMPARE(chart.selected(), nullptr);

    OrgChartNode *root = chart.addRoot("  Plan  ");
    QCOMPARE(chart.selected(), root);
    OrgChartNode *child = chart.addChild(root, "child");
    chart.addRoot("second root");
    QCOMPARE(chart.selected(), root);
    QCOMPARE(selection.count(), 1);

    chart.setSelected(child);
    QCOMPARE(chart.selected(), child);
    chart.clear();
    QCOMPARE(chart.selected(), nullptr);
    OrgChartNode *again = chart.addRoot("  Other plan  ");
    QCOMPARE(chart.selected(), again);
}

void TestOrgChart::mouseSelects_data()
{
    // clicks and doubleClicks count the clicked and doubleClicked signals; clicked fires on the
    // background too, and the right button emits neither.
    QTest::addColumn<QString>("action");    // click, double, right
    QTest::addColumn<QString>("target");    // a label or "background"
    QTest::addColumn<bool>("scrolled");     // view scrolled to the far right and bottom
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("doubleClicks");

    QTest::newRow("click on a node") << "click" << "A2" << false << "A2" << 1 << 0;
    QTest::newRow("click on the background keeps the selection")
        << "click" << "background" << false << "R" << 1 << 0;
    QTest::newRow("click in a scrolled view") << "click" << "B1" << true << "B1" << 1 << 0;
    QTest::newRow("double click selects and reports once") << "double" << "B" << false << "B" << 1 << 1;
    QTest::newRow("double click on the background") << "double" << "background" << false << "R" << 1 << 1;
    QTest::newRow("right button selects nothing") << "right" << "A2" << false << "R" << 0 << 0;
}

void TestOrgChart::mouseSelects()
{
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(bool, scrolled);
    QFETCH(QString, selected);
    QFETCH(int, clicks);
    QFETCH(int, doubleClicks);

    DeletionLog log;   // outlives the chart, which reports its nodes when destroyed
    OrgChart chart;
    log.connectTo(chart);
    SmallTree t = buildSmallTree(chart);
    chart.fullExpand();
    // 200 by 150 is too small for the tree, which forces both scroll bars on.
    showChart(chart, scrolled ? QSize(200, 150) : QSize(800, 600));
    if (scrolled) {
        QVERIFY(chart.horizontalScrollBar()->maximum() > 0);
        QVERIFY(chart.verticalScrollBar()->maximum() > 0);
        chart.horizontalScrollBar()->setValue(chart.horizontalScrollBar()->maximum());
        chart.verticalScrollBar()->setValue(chart.verticalScrollBar()->maximum());
    }
    // R was the first node added, so it starts selected.
    QCOMPARE(chart.selected(), t["R"]);

    QPoint pos;
    if (target == "background") {
        // Near the viewport's top-right corner, which the test expects to be empty; nodeAt works
        // in viewport coordinates.
        pos = QPoint(chart.viewport()->width() - 3, 3);
        QCOMPARE(chart.nodeAt(pos), nullptr);
    } else {
        // visualRect maps a node's layout rect into the viewport, including the scroll offset, so
        // the click lands on the node after scrolling too.
        const QRect box = chart.visualRect(t[target]);
        QVERIFY(chart.viewport()->rect().contains(box));
        pos = box.center();
        QCOMPARE(chart.nodeAt(pos), t[target]);
    }

    QSignalSpy clickSpy(&chart, &OrgChart::clicked);
    QSignalSpy doubleSpy(&chart, &OrgChart::doubleClicked);
    QWidget *viewport = chart.viewport();
    if (action == "click") {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    } else if (action == "right") {
        QTest::mouseClick(viewport, Qt::RightButton, {}, pos);
    } else {
        // What the window system sends for a double click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
    }

    QCOMPARE(chart.selected(), t[selected]);
    QCOMPARE(clickSpy.count(), clicks);
    QCOMPARE(doubleSpy.count(), doubleClicks);
}

void TestOrgChart::buttonCollapsesAndExpands()
{
    DeletionLog log;   // outlives the chart, which reports its nodes when destroyed
    OrgChart chart;
    log.connectTo(chart);
    SmallTree t = buildSmallTree(chart);
    chart.fullExpand();
    showChart(chart, QSize(800, 600));

    // A leaf has no children, so it gets no button.
    QVERIFY(chart.buttonRect(t["A1"]).isEmpty());   // no children, no button
    QVERIFY(!chart.buttonRect(t["A"]).isEmpty());
    const QRect a1 = t["A1"]->rect();
    const QPoint a1Shown = chart.visualRect(t["A1"]).center();
    const QRect b = t["B"]->rect();
    const int height = chart.FullHeight();
    QSignalSpy selection(&chart, &OrgChart::selectionChanged);

    // A click in the button toggles A's expansion instead of selecting.
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, chart.buttonRect(t["A"]).center());
    QVERIFY(!t["A"]->isExpanded());
    QVERIFY(!t["A1"]->isVisible());
    // Hidden nodes get empty layout and view rects, and nodeAt no longer finds anything where A1
    // was drawn.
    QVERIFY(t["A1"]->rect().isEmpty());
    QVERIFY(chart.visualRect(t["A2"]).isEmpty());
    QCOMPARE(chart.nodeAt(a1Shown), nullptr);
    QVERIFY(chart.FullHeight() < height);
    // A's subtree shrinks to A's own height, so B moves up.
    QVERIFY(t["B"]->rect().top() < b.top());
    QCOMPARE(chart.selected(), t["R"]);   // the button selects nothing
    QCOMPARE(selection.count(), 0);
    QVERIFY(!chart.buttonRect(t["A"]).isEmpty());   // still there, to expand again

    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, chart.buttonRect(t["A"]).center());
    QVERIFY(t["A"]->isExpanded());
    // Expanding again gives back exactly the old geometry.
    QCOMPARE(t["A1"]->rect(), a1);
    QCOMPARE(t["B"]->rect(), b);
    QCOMPARE(chart.FullHeight(), height);

    // Collapsing the subtree of the selected node hands the selection up.
    chart.setSelected(t["A2"]);
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, chart.buttonRect(t["A"]).center());
    // The selection moves to A, the node whose subtree was collapsed.
    QCOMPARE(chart.selected(), t["A"]);

    // The whole tree opens again.
    t["R"]->setExpanded(false);
    // R's short text keeps the least box size, so the collapsed diagram is one box plus the top
    // and bottom margins.
    QCOMPARE(chart.FullHeight(), OrgChart::NodeHeight + 2 * OrgChart::IndentY);
    // fullExpand opens every level, the nested A included.
    chart.fullExpand();
    QCOMPARE(t["A1"]->rect(), a1);
}

void TestOrgChart::zoomFitsWithoutEnlarging_data()
{
    // 30 branches of depth 1 give 61 nodes stacked tall; 2 branches of depth 12 give 14 columns
    // wide. scaled says the diagram exceeds the view at full size.
    QTest::addColumn<int>("branches");   // children of the root
    QTest::addColumn<int>("depth");      // length of the chain below each child
    QTest::addColumn<QSize>("view");
    QTest::addColumn<bool>("scaled");

    QTest::newRow("tall diagram") << 30 << 1 << QSize(500, 300) << true;
    QTest::newRow("wide diagram") << 2 << 12 << QSize(300, 400) << true;
    QTest::newRow("diagram that fits stays at full size") << 2 << 1 << QSize(800, 600) << false;
}

void TestOrgChart::zoomFitsWithoutEnlarging()
{
    QFETCH(int, branches);
    QFETCH(int, depth);
    QFETCH(QSize, view);
    QFETCH(bool, scaled);

    OrgChart chart;
    OrgChartNode *root = chart.addRoot("  Plan  ");
    OrgChartNode *last = root;
    // last ends as the deepest node of the last branch, the far corner of the diagram, used to
    // check hit testing after scaling.
    for (int i = 0; i < branches; ++i) {
        last = chart.addChild(root, QString("branch %1").arg(i));
        for (int d = 0; d < depth; ++d)
            last = chart.addChild(last, QString("level %1").arg(d + 2));
    }
    chart.fullExpand();
    showChart(chart, view);
    const QSize full(chart.FullWidth(), chart.FullHeight());
    QCOMPARE(chart.zoomFactor(), 1.0);
    QCOMPARE(chart.contentSize(), full);
    // Scroll bars appear exactly when the diagram does not fit.
    QCOMPARE(chart.horizontalScrollBar()->maximum() > 0 || chart.verticalScrollBar()->maximum() > 0, scaled);

    // processEvents lets the scroll bars and viewport settle after the zoom change.
    chart.setZoom(true);
    QCoreApplication::processEvents();
    QVERIFY(chart.zoom());
    const QSize area = chart.viewport()->size();
    // While fitting, the viewport takes the whole resized widget; no scroll bar takes room.
    QCOMPARE(area, view);   // no scroll bars while fitting
    QCOMPARE(chart.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(chart.verticalScrollBar()->maximum(), 0);
    // The laid-out size does not change; only the drawing scale does.
    QCOMPARE(QSize(chart.FullWidth(), chart.FullHeight()), full);

    const qreal f = chart.zoomFactor();
    const QSize content = chart.contentSize();
    if (!scaled) {
        QCOMPARE(f, 1.0);
        QCOMPARE(content, full);
    } else {
        QVERIFY(f < 1.0);
        QVERIFY(content.width() <= area.width() && content.height() <= area.height());
        // Fitted to one side, proportions kept.
        QVERIFY(content.width() >= area.width() - 1 || content.height() >= area.height() - 1);
        QVERIFY(qAbs(content.width() - full.width() * f) <= 1);
        QVERIFY(qAbs(content.height() - full.height() * f) <= 1);
    }
    // The mouse finds nodes where they are drawn.
    const QRect box = chart.visualRect(last);
    // visualRect scales node boxes by the same factor, and clicks map back through it.
    QVERIFY(qAbs(box.width() - last->rect().width() * f) <= 1);
    QCOMPARE(chart.nodeAt(box.center()), last);
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(chart.selected(), last);

    // Turning zoom off restores factor 1, the full content size and the scroll bars.
    chart.setZoom(false);
    QCoreApplication::processEvents();
    QCOMPARE(chart.zoomFactor(), 1.0);
    QCOMPARE(chart.contentSize(), full);
    QCOMPARE(chart.horizontalScrollBar()->maximum() > 0 || chart.verticalScrollBar()->maximum() > 0, scaled);
}

void TestOrgChart::paintsWholeDiagramFromTopLeft_data()
{
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<QSize>("view");

    // 300 by 200 forces scrolling at full size; 400 by 520 is fitted.
    QTest::newRow("full size, scrolled far right and down") << false << QSize(300, 200);
    QTest::newRow("fitted") << true << QSize(400, 520);
}

void TestOrgChart::paintsWholeDiagramFromTopLeft()
{
    QFETCH(bool, zoom);
    QFETCH(QSize, view);

    // Twelve branches of six columns, every node in a colour of its own.
    OrgChart chart;
    // 1 + 12 × 6 = 73 nodes, each paired with the colour it was given.
    std::vector<std::pair<OrgChartNode *, QColor>> colored;
    auto add = [&](OrgChartNode *parent, const QString &text) {
        const int n = int(colored.size());
        // Hue, saturation and value step with n: n = 0 gives (0, 120, 160) and n = 1 gives (37,
        // 131, 167). Going through rgb() makes the expected colour an opaque RGB value that
        // compares with pixels read back.
        const QColor color(QColor::fromHsv((n * 37) % 360, 120 + (n * 11) % 120, 160 + (n * 7) % 90).rgb());
        OrgChartNode *node = chart.addChild(parent, text, color);
        colored.emplace_back(node, color);
        return node;
    };
    OrgChartNode *root = add(nullptr, "P");
    for (int i = 0; i < 12; ++i) {
        // A branch is a numbered child plus a chain of five "t" nodes: six columns after the root.
        OrgChartNode *n = add(root, QString::number(i));
        for (int d = 0; d < 5; ++d)
            n = add(n, "t");
    }
    chart.fullExpand();
    showChart(chart, view);
    chart.setZoom(zoom);
    QCoreApplication::processEvents();

    const QSize size = chart.contentSize();
    if (zoom) {
        // For this tree in 400 by 520 the fitted factor lies between 0.5 and 1.
        QVERIFY(chart.zoomFactor() < 1.0 && chart.zoomFactor() > 0.5);
    } else {
        // Larger than the view in both directions, so scrolling changes what the view shows.
        QVERIFY(size.width() > view.width() && size.height() > view.height());
    }
    auto render = [&] {
        QImage image(size, QImage::Format_RGB32);
        // Magenta marks any pixel PaintContentTo leaves untouched.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        chart.PaintContentTo(painter);
        return image;
    };
    const QImage unscrolled = render();
    chart.horizontalScrollBar()->setValue(chart.horizontalScrollBar()->maximum());
    chart.verticalScrollBar()->setValue(chart.verticalScrollBar()->maximum());
    const QImage image = render();
    // PaintContentTo draws from the diagram's origin whatever the scroll position.
    QVERIFY(image == unscrolled);   // whatever the view shows

    // Painted edge to edge: the background where no node is.
    int unpainted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            unpainted += QColor(image.pixel(x, y)) == QColor(Qt::magenta);
    QCOMPARE(unpainted, 0);
    // The margins at both corners show the 0xEEEEEE background.
    QCOMPARE(pixel(image, {1, 1}), QColor(0xEE, 0xEE, 0xEE));
    QCOMPARE(pixel(image, {size.width() - 2.0, size.height() - 2.0}), QColor(0xEE, 0xEE, 0xEE));

    // Every node in its colour where the layout puts it, the last (bottom
    // right) one included, on the picture and in the scrolled view.
    const qreal f = chart.zoomFactor();
    const QImage shown = chart.viewport()->grab().toImage();
    const QPoint offset(chart.horizontalScrollBar()->value(), chart.verticalScrollBar()->value());
    QVERIFY(zoom || offset.x() > 0);
    for (const auto &[node, color] : colored) {
        // Eight pixels inside a box's top-left corner is expected to be its fill colour; the point
        // is scaled by the zoom factor.
        const QPointF inside = QPointF(node->rect().topLeft() + QPoint(8, 8)) * f;
        QCOMPARE(pixel(image, inside), color);
        // At full size the view is shifted by the scroll offset; zoomed rows skip the on-screen
        // check.
        const QPointF onScreen = inside - QPointF(offset) * (zoom ? 0 : 1);
        if (shown.rect().contains(onScreen.toPoint()) && !zoom)
            QCOMPARE(pixel(shown, onScreen), color);
    }
    const QPointF lastInside = QPointF(colored.back().first->rect().topLeft() + QPoint(8, 8)) * f;
    // After scrolling to the maximum, the bottom-right node is visible in the view.
    QVERIFY(zoom || shown.rect().contains((lastInside - QPointF(offset)).toPoint()));

    if (!zoom) {
        // The 2-pixel black line from a parent to its child, at full size.
        // Checked between the end of the parent's button and the child.
        const QRect parent = colored[1].first->rect();
        // The line leaves from the parent's vertical middle: top 16 and height 40 give y = 36,
        // black on rows 35 and 36 with background on 34 and 37.
        const int y = parent.top() + parent.height() / 2;
        const qreal x = parent.right() + 1 + OrgChart::ButtonSize / 2 + 2;
        QCOMPARE(pixel(image, {x, y - 2.0}), QColor(0xEE, 0xEE, 0xEE));
        QCOMPARE(pixel(image, {x, y - 1.0}), QColor(Qt::black));
        QCOMPARE(pixel(image, {x, qreal(y)}), QColor(Qt::black));
        QCOMPARE(pixel(image, {x, y + 1.0}), QColor(0xEE, 0xEE, 0xEE));
    }
}

// QTEST_MAIN supplies main() and the application object; the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestOrgChart)
#include "tst_orgchart.moc"
