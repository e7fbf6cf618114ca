/*
 * Checks how the main window builds its plan diagram from the database. Each test writes a fixture
 * database where the program looks for it, starts the program through Program, and builds plans
 * through the private hooks in MainFormTestAccess. It then compares an outline of every chart node
 * with expected lines built from the fixture. The cases cover both layouts with tags shown or
 * hidden, a plan with no tests, an empty plan id, bad stored colours, failing statements and
 * closing the window. After a failed build the tests check that the old diagram, selection, plan
 * row and test count are kept and every diagram statement is closed.
 */
#include "planner/AboutUnit.h"
#include "planner/KorvaneData.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "platform/Platform.h"
#include "store/Values.h"
#include "tests/support/Fixture.h"
#include "tests/support/Program.h"
#include "tests/support/ScriptedPlatform.h"
#include "widgets/OrgChart.h"

#include <QImage>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

#include <memory>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;

// Reaches the main window's private diagram state.
struct MainFormTestAccess
{
    static OrgChart *chart(TMainForm &f) { return f.PlanDiagram; }
    static OrgChartNode *firstNode(TMainForm &f) { return f.FFirstNode; }
    // Calls the rebuild directly, outside the guard, with an empty second argument;
    // Program::rebuild wraps this call in the error-box guard.
    static void rebuild(TMainForm &f, const QString &planID) { f.RebuildPlanDiagram(planID, QString()); }
    // Calls the technique-centred builder directly, so the switch button's Tag is never consulted.
    static void techniqueView(TMainForm &f, const QString &planID) { f.LoadPlanTechniqueView(planID, QString()); }
    static void testView(TMainForm &f, const QString &planID) { f.LoadPlanTestView(planID, QString()); }
    // Sets the flag that decides whether each test gets a "Tags" group; builds read it afresh, so
    // it can change between builds.
    static void setShowTags(TMainForm &f, bool show) { f.FShowTags = show; }
    // The planRowAndTestCount test shows this holds the number of tests across all plans, counted
    // at the start of each build.
    static qint32 plansCount(TMainForm &f) { return f.FPlansCount; }
    static int switchViewTag(TMainForm &f) { return f.SwitchViewTag(); }
    // The eleven fields of the loaded plan's row, in the order of the table.
    static QStringList planFields(TMainForm &f)
    {
        // Same order as the emulation_plan columns in the fixture's insert, so a row can be
        // compared with one QStringList.
        return {f.FEmulationPlanBundle,   f.FEmulationPlanID,       f.FEmulationPlanCreatedByRef,
                f.FEmulationPlanName,     f.FEmulationPlanDescription, f.FEmulationPlanCreated,
                f.FEmulationPlanModified, f.FEmulationPlanStartDate, f.FEmulationPlanEndDate,
                f.FEmulationPlanRevoked,  f.FEmulationPlanMarkedColor};
    }
    // The eight statements a diagram build uses; the tests require that each is closed after a
    // build, whether it succeeded or failed.
    static QList<const store::Query *> diagramStatements(TMainForm &f)
    {
        return {&f.FDQueryListAllTestsCount,          &f.FDQueryGetPlanDetails,
                &f.FDQueryGetPlanTechniques,          &f.FDQueryGetTechniqueFromExternalID,
                &f.FDQueryGetTestsForTechniques,      &f.FDQueryGetPlanGuidelines,
                &f.FDQueryGetTestingGuidelineIDAndName, &f.FDQueryGetTags};
    }
};

using Access = MainFormTestAccess;

namespace {

// Expected text of the message hook on a database failure, built from the support contact macro as
// the program builds it.
const QString DatabaseMessage =
    QStringLiteral("Something went wrong! Please contact ") + QStringLiteral(KORVANE_SUPPORT_CONTACT);

// Values stored in the switch button's "Tag" property; 0 is the value at start-up, as chartAtStart
// checks.
enum Layout { TechniqueCentred = 0, TestCentred = 1 };

// The three objects of start-up, made in the program's order.
struct Program : testsupport::Program
{
    // The window's chart pointer; it is valid only while main is alive.
    OrgChart *chart() const { return Access::chart(*main); }
    // Builds as the window's handlers do: through the guard that shows an
    // escaping failure in the error box.
    void rebuild(const QString &planID, Layout layout)
    {
        // The rebuild picks its layout from this property, so it must be set before the call.
        main->findChild<QToolButton *>(QStringLiteral("BitBtnSwitchView"))->setProperty("Tag", int(layout));
        // A failure that escapes the rebuild is caught here and shown in the error box, which
        // ScriptedPlatform records in errors.
        platform::guarded(main.get(), [&] { Access::rebuild(*main, planID); });
    }
};

// Three techniques of the knowledge base, a plan with four tests and another
// plan with one:
//   T2 "Dump"     order 1,  framework empty, linked to T1003, no tags
//   T1 "Recon"    order 2,  linked to T1003, T1059 and T1566, two tags
//   T4 "Ghost"    order 9,  linked to T9999, a number no technique carries
//   T3 "Unlinked" order 10, no links, one tag
const char *const FixtureRows = R"SQL(
INSERT INTO sdos_object (id, type, name) VALUES
  ('attack-pattern--A', 'attack-pattern', 'Command and Scripting Interpreter'),
  ('attack-pattern--B', 'attack-pattern', 'Phishing'),
  ('attack-pattern--C', 'attack-pattern', 'OS Credential Dumping'),
  ('intrusion-set--G', 'intrusion-set', 'Group with a technique number');
INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES
  ('attack-pattern--A', 'mitre-attack', 'T1059', 'https://attack.mitre.org/techniques/T1059'),
  ('attack-pattern--B', 'mitre-attack', 'T1566', 'https://attack.mitre.org/techniques/T1566'),
  ('attack-pattern--C', 'mitre-attack', 'T1003', 'https://attack.mitre.org/techniques/T1003'),
  ('intrusion-set--G', 'mitre-attack', 'T1003', 'https://example.org');
INSERT INTO emulation_plan (fk_bundle_id, id, created_by_ref, name, description, created, modified,
                            start_date, end_date, revoked, marked_color) VALUES
  ('bundle--1', 'emulation-plan--P1', 'identity--I', 'Plan One', 'First plan', '2019-01-08T14:05:09Z',
   '2019-02-01T10:00:00Z', '2019-03-01T08:00:00Z', '2019-03-31T18:00:00Z', 'false', '#C0DCC0'),
  ('bundle--1', 'emulation-plan--P2', 'identity--I', 'Plan Two', '', '', '', '', '', 'false', '#c0dcc0'),
  ('bundle--1', 'emulation-plan--P3', 'identity--I', 'Empty Plan', '', '', '', '', '', 'true', '#FF0000');
INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, framework, order_no, marked_color) VALUES
  ('emulation-plan--P1', 'testing-guideline--T1', 'Recon', 'Atomic', '2', '#A6CAF0'),
  ('emulation-plan--P1', 'testing-guideline--T2', 'Dump', '', '1', '#FFFF00'),
  ('emulation-plan--P1', 'testing-guideline--T3', 'Unlinked', 'Manual', '10', '#00FF00'),
  ('emulation-plan--P1', 'testing-guideline--T4', 'Ghost', 'Custom', '9', '#123456'),
  ('emulation-plan--P2', 'testing-guideline--T5', 'Elsewhere', 'Atomic', '0', '#A6CAF0');
INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id) VALUES
  ('testing-guideline--T1', 'attack-pattern--A', 'T1059', 'db-key--L1'),
  ('testing-guideline--T1', 'attack-pattern--B', 'T1566', 'db-key--L2'),
  ('testing-guideline--T1', 'attack-pattern--C', 'T1003', 'db-key--L3'),
  ('testing-guideline--T2', 'attack-pattern--C', 'T1003', 'db-key--L4'),
  ('testing-guideline--T4', 'attack-pattern--missing', 'T9999', 'db-key--L5'),
  ('testing-guideline--T5', 'attack-pattern--A', 'T1059', 'db-key--L6');
INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) VALUES
  ('testing-guideline--T1', 'red', '#FF0000', 'db-key--G1'),
  ('testing-guideline--T1', ' blue team ', '#0000ff', 'db-key--G2'),
  ('testing-guideline--T3', 'x', '#808080', 'db-key--G3'),
  ('testing-guideline--T5', 'other', '#808080', 'db-key--G4');
)SQL";

// Short word for each shape, used in outline lines; any value not listed gives an empty string.
QString shapeName(OrgChartNode::Shape shape)
{
    switch (shape) {
    case OrgChartNode::Shape::Rectangle: return QStringLiteral("rect");
    case OrgChartNode::Shape::Diamond: return QStringLiteral("diamond");
    case OrgChartNode::Shape::RoundRect: return QStringLiteral("round");
    }
    return {};
}

// Every node in the chart's order: indent by level, text, colour text,
// shape, data id ("-" for a node without data).
QStringList outline(const OrgChart &chart)
{
    // One line per node, in the chart's index order, which places children after their parent.
    QStringList lines;
    for (int i = 0; i < chart.count(); ++i) {
        const OrgChartNode *node = chart.nodeAtIndex(i);
        // Assumes every node's data is a TKorvaneData or null; tag group nodes carry none and
        // print "-".
        const auto *data = static_cast<const TKorvaneData *>(node->data());
        // The colour goes through store's round trip, which writes upper-case hex: the tag stored
        // as "#0000ff" prints as "#0000FF".
        lines << QString(node->level() * 2, QLatin1Char(' ')) + node->text() + QStringLiteral(" | ")
                     + store::ColorToHex(store::fromQColor(node->color())) + QStringLiteral(" | ")
                     + shapeName(node->shape()) + QStringLiteral(" | ")
                     + (data ? QStringLiteral("<%1>").arg(data->ID) : QStringLiteral("-"));
    }
    return lines;
}

// Only nodes with children count; a leaf never makes this false, so a chart with no nodes gives
// true.
bool allExpanded(const OrgChart &chart)
{
    for (int i = 0; i < chart.count(); ++i) {
        const OrgChartNode *node = chart.nodeAtIndex(i);
        if (node->hasChildren() && !node->isExpanded())
            return false;
    }
    return true;
}

// Expected outline lines of the fixture's nodes.
const QString Plan = QStringLiteral("  Plan One   | #C0DCC0 | rect | <emulation-plan--P1>");
// The technique node text is two spaces, the name, two spaces, CRLF, two spaces and the number in
// parentheses. Its colour is always #FF8C00. A null or empty id both print as "<>".
QString technique(int level, const QString &name, const QString &number, const QString &id)
{
    return QString(level * 2, QLatin1Char(' ')) + QStringLiteral("  ") + name + QStringLiteral("  \r\n  (") + number
           + QStringLiteral(")   | #FF8C00 | rect | ") + (id.isNull() ? QStringLiteral("<>") : QStringLiteral("<%1>").arg(id));
}
// The framework goes in square brackets, so Dump's empty framework prints as "[]".
QString test(int level, const QString &name, const QString &framework, const QString &color, const QString &id)
{
    return QString(level * 2, QLatin1Char(' ')) + QStringLiteral("  ") + name + QStringLiteral("  \r\n  [") + framework
           + QStringLiteral("]   | ") + color + QStringLiteral(" | rect | <") + id + QLatin1Char('>');
}
// The tag group is a grey diamond with the bare text "Tags" and no data.
QString tagGroup(int level)
{
    return QString(level * 2, QLatin1Char(' ')) + QStringLiteral("Tags | #C0C0C0 | diamond | -");
}
// Tags are round rectangles whose text keeps its own spaces, e.g. " blue team ".
QString tag(int level, const QString &text, const QString &color, const QString &id)
{
    return QString(level * 2, QLatin1Char(' ')) + text + QStringLiteral(" | ") + color + QStringLiteral(" | round | <")
           + id + QLatin1Char('>');
}

// Recon has tags, so in the technique-centred layout it brings its tag group each time it appears
// under a technique.
QStringList recon(int level, bool tags)
{
    QStringList lines{test(level, "Recon", "Atomic", "#A6CAF0", "testing-guideline--T1")};
    if (tags)
        lines << tagGroup(level + 1) << tag(level + 2, "red", "#FF0000", "db-key--G1")
              << tag(level + 2, " blue team ", "#0000FF", "db-key--G2");
    return lines;
}

// Techniques come in the order of their tests' order_no. T1003 comes from Dump (1), then T1059 and
// T1566 from Recon (2), then T9999 from Ghost (9). T1003 appears once, with Dump and then Recon
// under it. Unlinked has no link and never shows. The intrusion set that shares T1003 adds no
// node.
QStringList techniqueCentred(bool tags)
{
    return QStringList{Plan, technique(1, "OS Credential Dumping", "T1003", "attack-pattern--C"),
                       test(2, "Dump", "", "#FFFF00", "testing-guideline--T2")}
           + recon(2, tags) + QStringList{technique(1, "Command and Scripting Interpreter", "T1059", "attack-pattern--A")}
           + recon(2, tags) + QStringList{technique(1, "Phishing", "T1566", "attack-pattern--B")} + recon(2, tags)
           // A number that names no technique object: empty name, empty id.
           + QStringList{technique(1, "", "T9999", ""), test(2, "Ghost", "Custom", "#123456", "testing-guideline--T4")};
}

// Tests are sorted by order_no as numbers: Dump 1, Recon 2, Ghost 9, Unlinked 10. Compared as
// text, "10" would come before "2". Under Recon, its techniques follow link order L1, L2, L3, and
// its tag group comes after them. Plan Two's T5 never appears.
QStringList testCentred(bool tags)
{
    QStringList lines{Plan, test(1, "Dump", "", "#FFFF00", "testing-guideline--T2"),
                      technique(2, "OS Credential Dumping", "T1003", "attack-pattern--C"),
                      test(1, "Recon", "Atomic", "#A6CAF0", "testing-guideline--T1"),
                      technique(2, "Command and Scripting Interpreter", "T1059", "attack-pattern--A"),
                      technique(2, "Phishing", "T1566", "attack-pattern--B"),
                      technique(2, "OS Credential Dumping", "T1003", "attack-pattern--C")};
    if (tags)
        lines << tagGroup(2) << tag(3, "red", "#FF0000", "db-key--G1") << tag(3, " blue team ", "#0000FF", "db-key--G2");
    // The link to an id that names no object gives no technique node.
    lines << test(1, "Ghost", "Custom", "#123456", "testing-guideline--T4")
          << test(1, "Unlinked", "Manual", "#00FF00", "testing-guideline--T3");
    if (tags)
        lines << tagGroup(2) << tag(3, "x", "#808080", "db-key--G3");
    return lines;
}

} // namespace

// Each private slot is a QtTest case, run in declaration order; the _data slots supply rows to the
// slot of the same name.
class TestDiagram : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function, so each test starts without a leftover program
    // database.
    void cleanup();

    void chartAtStart();
    void layouts_data();
    void layouts();
    void planWithoutTests_data();
    void planWithoutTests();
    void planRowAndTestCount();
    void emptyPlanIdChangesNothing();
    void badStoredColour_data();
    void badStoredColour();
    void failingStatement_data();
    void failingStatement();
    void closingWithADiagram();
};

void TestDiagram::cleanup()
{
    testsupport::removeProgramDatabase();
}

void TestDiagram::chartAtStart()
{
    // The database is put where the program looks for it; this test adds no rows, so only the
    // start-up state is seen.
    Fixture db(Fixture::Place::BesideProgram);
    ScriptedPlatform platform;
    Program program;

    // Found by object name and then compared with the private member, so both routes reach the
    // same widget.
    OrgChart *chart = program.main->findChild<OrgChart *>(QStringLiteral("PlanDiagram"));
    QVERIFY(chart);
    QCOMPARE(chart, program.chart());
    QCOMPARE(chart->parentWidget()->objectName(), QStringLiteral("RzPanelDiagram"));
    QCOMPARE(chart->count(), 0);
    QVERIFY(!chart->selected());
    QVERIFY(!chart->zoom());
    QCOMPARE(chart->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(chart->font().pixelSize(), 11);
    QVERIFY(!Access::firstNode(*program.main));
    // Start-up shows the technique-centred layout (Tag 0), and no build has counted tests yet.
    QCOMPARE(program.main->findChild<QToolButton *>(QStringLiteral("BitBtnSwitchView"))->property("Tag"), QVariant(0));
    QCOMPARE(Access::plansCount(*program.main), 0);
}

void TestDiagram::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("showTags");
    QTest::addColumn<QStringList>("expected");

    // Four rows cover both layouts, each with tags shown and hidden.
    QTest::newRow("technique-centred, tags shown") << int(TechniqueCentred) << true << techniqueCentred(true);
    QTest::newRow("technique-centred, tags hidden") << int(TechniqueCentred) << false << techniqueCentred(false);
    QTest::newRow("test-centred, tags shown") << int(TestCentred) << true << testCentred(true);
    QTest::newRow("test-centred, tags hidden") << int(TestCentred) << false << testCentred(false);
}

void TestDiagram::layouts()
{
    QFETCH(int, layout);
    QFETCH(bool, showTags);
    QFETCH(QStringList, expected);

    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    Program program;
    OrgChart &chart = *program.chart();

    // A diagram of the other layout with its last node selected comes first.
    program.rebuild(QStringLiteral("emulation-plan--P1"), layout == TechniqueCentred ? TestCentred : TechniqueCentred);
    // The last node is selected so the check that a build moves the selection back to the root
    // means something.
    chart.setSelected(chart.nodeAtIndex(chart.count() - 1));
    QVERIFY(chart.selected() != chart.root());

    Access::setShowTags(*program.main, showTags);
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));

    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(outline(chart), expected);
    // After a build there is one root, which is also the window's first node, it is selected, and
    // every node with children is expanded.
    QCOMPARE(chart.rootCount(), 1);
    QCOMPARE(Access::firstNode(*program.main), chart.root());
    QCOMPARE(chart.selected(), chart.root());
    QVERIFY(allExpanded(chart));
    for (const store::Query *statement : Access::diagramStatements(*program.main))
        QVERIFY(!statement->isOpen());

    // The builders themselves do not look at the shown layout.
    program.main->findChild<QToolButton *>(QStringLiteral("BitBtnSwitchView"))->setProperty("Tag", 1 - layout);
    if (layout == TechniqueCentred)
        Access::techniqueView(*program.main, QStringLiteral("emulation-plan--P1"));
    else
        Access::testView(*program.main, QStringLiteral("emulation-plan--P1"));
    QCOMPARE(outline(chart), expected);
}

void TestDiagram::planWithoutTests_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("technique-centred") << int(TechniqueCentred);
    QTest::newRow("test-centred") << int(TestCentred);
}

void TestDiagram::planWithoutTests()
{
    QFETCH(int, layout);
    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    Program program;

    // P1 is built first so that building P3 must clear the old nodes.
    program.rebuild(QStringLiteral("emulation-plan--P1"), TechniqueCentred);
    program.rebuild(QStringLiteral("emulation-plan--P3"), Layout(layout));

    QVERIFY(platform.errors.isEmpty());
    // P3 has no tests, so only the plan node remains; its stored #FF0000 shows through.
    QCOMPARE(outline(*program.chart()),
             QStringList{QStringLiteral("  Empty Plan   | #FF0000 | rect | <emulation-plan--P3>")});
    QCOMPARE(program.chart()->selected(), program.chart()->root());
}

void TestDiagram::planRowAndTestCount()
{
    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    Program program;

    program.rebuild(QStringLiteral("emulation-plan--P1"), TechniqueCentred);
    const QStringList planOne{"bundle--1", "emulation-plan--P1", "identity--I", "Plan One", "First plan",
                              "2019-01-08T14:05:09Z", "2019-02-01T10:00:00Z", "2019-03-01T08:00:00Z",
                              "2019-03-31T18:00:00Z", "false", "#C0DCC0"};
    QCOMPARE(Access::planFields(*program.main), planOne);
    // Every test of every plan, not the plans and not this plan's tests.
    QCOMPARE(Access::plansCount(*program.main), 5);

    // Counted afresh at the start of every build, whichever plan it shows.
    db.exec(QStringLiteral("DELETE FROM testing_guideline WHERE id IN ('testing-guideline--T5', 'testing-guideline--T4');"));
    program.rebuild(QStringLiteral("emulation-plan--P2"), TestCentred);
    const QStringList planTwo{"bundle--1", "emulation-plan--P2", "identity--I", "Plan Two", "", "", "", "", "",
                              "false", "#c0dcc0"};
    QCOMPARE(Access::planFields(*program.main), planTwo);
    QCOMPARE(Access::plansCount(*program.main), 3);
    // P2's only test, T5, is gone, so the chart holds just the plan node.
    QCOMPARE(program.chart()->count(), 1);
}

void TestDiagram::emptyPlanIdChangesNothing()
{
    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    Program program;
    OrgChart &chart = *program.chart();

    program.rebuild(QStringLiteral("emulation-plan--P1"), TechniqueCentred);
    const QStringList before = outline(chart);
    const QStringList fields = Access::planFields(*program.main);
    OrgChartNode *root = chart.root();
    // Selecting node 3 lets the test see that the selection is left alone.
    OrgChartNode *selected = chart.nodeAtIndex(3);
    chart.setSelected(selected);
    // This new test would raise the count to 6 if any build ran, so the later count of 5 shows
    // that none did.
    db.exec(QStringLiteral("INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, order_no, marked_color)"
                           " VALUES ('emulation-plan--P1', 'testing-guideline--T9', 'Later', '0', '#FFFFFF');"));

    // All three entry points are called with an empty plan id; none may touch the chart, the plan
    // row or the count.
    program.rebuild(QString(), TestCentred);
    Access::techniqueView(*program.main, QString());
    Access::testView(*program.main, QString());

    QCOMPARE(chart.root(), root);
    QCOMPARE(chart.selected(), selected);
    QCOMPARE(outline(chart), before);
    QCOMPARE(Access::planFields(*program.main), fields);
    QCOMPARE(Access::plansCount(*program.main), 5);
    QVERIFY(platform.errors.isEmpty());
}

void TestDiagram::badStoredColour_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");

    // The three rows set a plan colour with invalid hex digits, an empty test colour, and a NULL
    // tag colour.
    const QString badPlan = QStringLiteral("UPDATE emulation_plan SET marked_color = '#GGGGGG' WHERE id = 'emulation-plan--P1';");
    const QString badTest = QStringLiteral("UPDATE testing_guideline SET marked_color = '' WHERE id = 'testing-guideline--T1';");
    const QString badTag = QStringLiteral("UPDATE testing_guideline_tags SET tag_color = NULL WHERE id = 'db-key--G2';");

    // The expected texts show the stored colour with '#' turned into '$', and an empty or NULL
    // colour as a bare '$'.
    QTest::newRow("plan, technique-centred") << int(TechniqueCentred) << badPlan << "'$GGGGGG' is not a valid integer value";
    QTest::newRow("plan, test-centred") << int(TestCentred) << badPlan << "'$GGGGGG' is not a valid integer value";
    QTest::newRow("test, technique-centred") << int(TechniqueCentred) << badTest << "'$' is not a valid integer value";
    QTest::newRow("test, test-centred") << int(TestCentred) << badTest << "'$' is not a valid integer value";
    QTest::newRow("tag, technique-centred") << int(TechniqueCentred) << badTag << "'$' is not a valid integer value";
    QTest::newRow("tag, test-centred") << int(TestCentred) << badTag << "'$' is not a valid integer value";
}

// A build that fails leaves the diagram it would have replaced whole, with
// the plan's row and the test count it was built with: never a part of the
// plan.
void TestDiagram::badStoredColour()
{
    QFETCH(int, layout);
    QFETCH(QString, sql);
    QFETCH(QString, error);

    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    Program program;
    OrgChart &chart = *program.chart();
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));
    const QStringList whole = outline(chart);
    const QStringList fields = Access::planFields(*program.main);
    OrgChartNode *root = chart.root();

    // T5 is deleted with the bad colour, so a count taken by the failed build would be 4; the
    // check below expects the kept 5.
    db.exec(sql + QStringLiteral("DELETE FROM testing_guideline WHERE id = 'testing-guideline--T5';"));
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));

    // Not a database failure: the error box alone.
    QCOMPARE(platform.errors, QStringList{error});
    QVERIFY(platform.messages.isEmpty());
    QCOMPARE(outline(chart), whole);
    QCOMPARE(chart.root(), root);
    QCOMPARE(chart.root(), Access::firstNode(*program.main));
    QVERIFY(allExpanded(chart));
    QCOMPARE(Access::planFields(*program.main), fields);
    QCOMPARE(Access::plansCount(*program.main), 5);
    for (const store::Query *statement : Access::diagramStatements(*program.main))
        QVERIFY(!statement->isOpen());

    // The chart stays usable: it paints, and the next build reads afresh.
    QImage image(chart.contentSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    chart.PaintContentTo(painter);
    painter.end();
    db.exec(QStringLiteral("UPDATE emulation_plan SET marked_color = '#C0DCC0';"
                           "UPDATE testing_guideline SET marked_color = '#A6CAF0' WHERE id = 'testing-guideline--T1';"
                           "UPDATE testing_guideline_tags SET tag_color = '#0000FF' WHERE id = 'db-key--G2';"));
    // Clears the recorded messages and errors so the checks below see only the next build.
    platform.clearRecords();
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));
    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(outline(chart), whole);
    QVERIFY(allExpanded(chart));
    // After the successful build the count picks up the deleted T5: 4.
    QCOMPARE(Access::plansCount(*program.main), 4);
}

void TestDiagram::failingStatement_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("table");

    // Each fails once some nodes are read: after a test, after a technique.
    QTest::newRow("tags, technique-centred") << int(TechniqueCentred) << "testing_guideline_tags";
    QTest::newRow("tags, test-centred") << int(TestCentred) << "testing_guideline_tags";
    QTest::newRow("techniques, technique-centred") << int(TechniqueCentred) << "sdos_object";
    QTest::newRow("techniques, test-centred") << int(TestCentred) << "sdos_object";
}

void TestDiagram::failingStatement()
{
    QFETCH(int, layout);
    QFETCH(QString, table);

    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    Program program;
    OrgChart &chart = *program.chart();
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));
    const QStringList whole = outline(chart);
    chart.setSelected(chart.nodeAtIndex(chart.count() - 1));
    OrgChartNode *selected = chart.selected();

    // Renaming the table makes the statement that reads it fail with "no such table" during the
    // build.
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_away;").arg(table));
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));

    // The hook's message once, then the error box with SQLite's text; the
    // diagram as it was, its selection included.
    QCOMPARE(platform.messages, QStringList{DatabaseMessage});
    QCOMPARE(platform.errors.size(), 1);
    // On failure, QVERIFY2 prints the actual error text.
    QVERIFY2(platform.errors[0].contains(QStringLiteral("no such table: ") + table), qPrintable(platform.errors[0]));
    QCOMPARE(outline(chart), whole);
    QCOMPARE(chart.selected(), selected);
    QVERIFY(allExpanded(chart));
    for (const store::Query *statement : Access::diagramStatements(*program.main))
        QVERIFY(!statement->isOpen());

    // Restoring the name lets the next build succeed with the same fixture.
    db.exec(QStringLiteral("ALTER TABLE %1_away RENAME TO %1;").arg(table));
    platform.clearRecords();
    program.rebuild(QStringLiteral("emulation-plan--P1"), Layout(layout));
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(outline(chart), whole);
    // A successful build moves the selection back to the root, unlike the failed one above.
    QCOMPARE(chart.selected(), chart.root());
}

void TestDiagram::closingWithADiagram()
{
    // Closing the window deletes the nodes while the window is whole, and the
    // window's handler frees and clears the data of every one.
    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QString::fromUtf8(FixtureRows));
    ScriptedPlatform platform;
    // Held in a unique_ptr so the program can be destroyed in the middle of the test, while the
    // lambda's captured counters are still alive.
    auto program = std::make_unique<Program>();
    program->rebuild(QStringLiteral("emulation-plan--P1"), TechniqueCentred);
    int deleted = 0;
    int withData = 0; // seen after the window's own handler ran
    // The chart is the context object, so this connection ends when the chart is deleted. Qt calls
    // slots in the order they were connected, which is why this lambda runs after the window's
    // handler.
    QObject::connect(program->chart(), &OrgChart::nodeDeleting, program->chart(), [&](OrgChartNode *node) {
        ++deleted;
        withData += node->data() != nullptr;
    });
    // The node count must be read before the reset, since the chart is gone afterwards.
    const int nodes = program->chart()->count();
    // Destroying Program closes the window, which deletes every node and emits nodeDeleting once
    // per node.
    program.reset();
    QCOMPARE(deleted, nodes);
    QCOMPARE(withData, 0);
}

// QTEST_MAIN provides main(); the .moc include is needed because this Q_OBJECT class is defined in
// the .cpp file.
QTEST_MAIN(TestDiagram)
#include "tst_diagram.moc"
