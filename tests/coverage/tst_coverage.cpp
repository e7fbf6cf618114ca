/*
 * Drives the program's coverage view through its real windows against a small database built row
 * by row, and checks the group and plan drop-downs, the three technique lists, the bar chart and
 * the Add missing button. Rows writes knowledge-base and planner rows through store::Query on the
 * fixture's connection before Program creates the windows, so start-up reads them. Tests then pick
 * a group and a plan as a user does, through Program::choose, which sets the index and emits
 * activated. ScriptedPlatform records messages, errors, questions and modal dialogs, and a handler
 * set with onModal before a click answers the dialog that click opens. MainFormTestAccess reads
 * and sets private state of TMainForm, and OtherConnection opens a second connection to the same
 * file.
 */
#include "planner/AboutUnit.h"
#include "planner/KorvaneData.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "store/Query.h"
#include "tests/support/Fixture.h"
#include "tests/support/ListRows.h"
#include "tests/support/Program.h"
#include "tests/support/ScriptedPlatform.h"
#include "widgets/OrgChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QValueAxis>
#include <QtTest>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <functional>
#include <memory>

using testsupport::Fixture;

// Reads and sets TMainForm members the tests cannot reach through its widgets: which plan the
// coverage view shows, and whether the planner has a plan loaded.
struct MainFormTestAccess
{
    // Empty while the coverage view shows no plan: a plan chosen before any group leaves it empty,
    // and a plan found gone clears it again (checkGonePlanDropped).
    static QString coveragePlanId(const TMainForm &form) { return form.FCoverageViewPlanID; }
    static QString coveragePlanName(const TMainForm &form) { return form.FCoverageViewPlanName; }
    // A plan loaded in the planner view: its diagram built.
    static void loadInPlanner(TMainForm &form, const QString &planId)
    {
        // The diagram is built first and the flag set after it, so planLoaded reports true only
        // for a plan whose diagram this call built; tests read the diagram's node count right
        // after this call to compare it with the count after an add.
        form.RebuildPlanDiagram(planId, QString());
        form.FPlanLoaded = true;
    }
    // False after a delete in the planner and after a redraw that found the loaded plan gone;
    // these tests compare it with that state.
    static bool planLoaded(const TMainForm &form) { return form.FPlanLoaded; }
    // The value FPlansCount holds; addTestForMissing expects 0 when no diagram was ever built, and
    // the count taken anew after the planner's diagram is rebuilt for its own plan.
    static int testsCount(const TMainForm &form) { return form.FPlansCount; }
};

namespace {

// Rows of a small knowledge base and of the planner's own tables.
class Rows
{
public:
    // Only a reference is kept, so the fixture must outlive the Rows; every insert runs on the
    // fixture's open connection, which writes to the same file the program reads.
    explicit Rows(Fixture &fixture) : m_fixture(fixture) {}

    // Every other helper that adds a knowledge-base object goes through this insert; the id is the
    // key that references, kill-chain phases and relationships point back to.
    void object(const QString &id, const QString &type, const QString &name)
    {
        // Values are bound by position in the order the placeholders appear; the placeholder names
        // only tell the reader which value goes where.
        run("INSERT INTO sdos_object (id, type, name) VALUES (:ID, :TYPE, :NAME);", {id, type, name});
    }
    // Every reference gets the same url. A second reference of one object adds a second row, which
    // the first list then shows as a second entry of that technique (the case "two technique
    // numbers listed twice").
    void reference(const QString &objectId, const QString &source, const QString &number)
    {
        run("INSERT INTO external_references (fk_object_id, source_name, external_id, url)"
            " VALUES (:OBJ, :SRC, :NUM, 'https://example.org/');",
            {objectId, source, number});
    }
    // A mitre-attack reference whose external_id is NULL; the case "two technique numbers listed
    // twice" expects it to add no entry to any list.
    void referenceWithoutNumber(const QString &objectId)
    {
        run("INSERT INTO external_references (fk_object_id, source_name, external_id)"
            " VALUES (:OBJ, 'mitre-attack', NULL);",
            {objectId});
    }
    // A technique with its "mitre-attack" reference.
    void technique(const QString &id, const QString &name, const QString &number,
                   const QString &tactic = QStringLiteral("execution"))
    {
        // Stored as an attack-pattern object with one mitre-attack reference, which gives the
        // "Name (number)" text the lists show.
        object(id, "attack-pattern", name);
        reference(id, "mitre-attack", number);
        // An empty tactic writes no kill_chain_phases row, leaving the technique outside every
        // tactic list of the test editor, as addWithTechniqueTheEditorLacks needs.
        if (!tactic.isEmpty())
            run("INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name)"
                " VALUES (:OBJ, 'mitre-attack', :PHASE);",
                {id, tactic});
    }
    // Groups are sdos_object rows of type intrusion-set; startUpFillsDropDowns checks that objects
    // of other types stay out of the group drop-down.
    void group(const QString &id, const QString &name) { object(id, "intrusion-set", name); }
    // The counter makes each relationship id unique within this Rows object; a second Rows on the
    // same fixture would start again at relationship--1.
    void uses(const QString &source, const QString &target)
    {
        run("INSERT INTO relationship (id, relationship_type, source_ref, target_ref)"
            " VALUES (:ID, 'uses', :SRC, :TGT);",
            {QStringLiteral("relationship--%1").arg(++m_relationships), source, target});
    }
    // A plan with an empty description and a fixed marked colour; the plan drop-down shows its
    // name and holds its id as item data.
    void plan(const QString &id, const QString &name)
    {
        run("INSERT INTO emulation_plan (id, name, description, marked_color) VALUES (:ID, :NAME, '', '#C0DCC0');",
            {id, name});
    }
    // The completed flag is stored as given. The coverage view counts a test as done only for the
    // exact text true, as the case "tested only through exactly true" shows with five near
    // spellings. The id is also the test's name, since :ID stands in both places, and every test
    // gets order number 1.
    void test(const QString &planId, const QString &id, const QString &completed = QStringLiteral("false"))
    {
        run("INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, test_completed, revoked, order_no,"
            " marked_color, framework, description, implementation)"
            " VALUES (:PLAN, :ID, :ID, :DONE, 'false', '1', '#A6CAF0', 'MITRE', 'd', 'i');",
            {planId, id, completed});
    }
    // The external id is stored as given, so a link can carry the number in another letter case or
    // another number than the technique's own reference; the second list then shows the link's
    // number. Link ids count up from 1 within this Rows.
    void link(const QString &testId, const QString &techniqueId, const QString &number)
    {
        run("INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id)"
            " VALUES (:TEST, :TECH, :NUM, :ID);",
            {testId, techniqueId, number, QStringLiteral("db-key--%1").arg(++m_links)});
    }

    // One group, "Alpha", that uses three techniques; one plan, "Plan One".
    void standard()
    {
        // Techniques 1 to 3 are the ones Alpha uses; all four get the default execution tactic.
        technique("attack-pattern--1", "Credential Dumping", "T1003");
        technique("attack-pattern--2", "Spearphishing", "T1566");
        technique("attack-pattern--3", "Command Shell", "T1059");
        // A fourth technique Alpha does not use, so a plan can hold a technique outside the
        // group's list and the first bar stays at 3.
        technique("attack-pattern--9", "Alien Technique", "T1999");
        group("intrusion-set--alpha", "Alpha");
        // With Alpha chosen the first bar therefore reads 3, whatever plan is chosen with it.
        for (const char *t : {"attack-pattern--1", "attack-pattern--2", "attack-pattern--3"})
            uses("intrusion-set--alpha", t);
        // Plan One starts without tests; each case adds its own.
        plan("emulation-plan--one", "Plan One");
    }

    // standard(), Plan One with a completed test of T1003, and "Plan Two"
    // with a completed test of a technique the group does not use.
    void standardWithTwoPlans()
    {
        // Everything standard() writes, then the two plans' tests below.
        standard();
        plan("emulation-plan--two", "Plan Two");
        // Plan Two's only test is completed and links only the technique Alpha does not use,
        // T1999.
        test("emulation-plan--two", "testing-guideline--other", "true");
        link("testing-guideline--other", "attack-pattern--9", "T1999");
        // Plan One's test is completed and links T1003, so with Alpha and Plan One the bars read
        // 3, 1, 1: three associated, one planned, one tested.
        test("emulation-plan--one", "testing-guideline--1", "true");
        link("testing-guideline--1", "attack-pattern--1", "T1003");
    }

private:
    // A new statement per call, each value bound to the placeholder at its index; rows added after
    // the Program started land in the same file, which planListIsAsAtStartUp relies on.
    void run(const char *sql, const QStringList &values)
    {
        store::Query query(QString::fromUtf8(sql), &m_fixture.connection());
        for (int i = 0; i < values.size(); ++i)
            query.bind(i, values[i]);
        query.execSQL();
    }

    // The fixture the rows are written into; not owned.
    Fixture &m_fixture;
    // Counters for relationship and link ids; they only grow, so ids stay distinct within one
    // Rows.
    int m_relationships = 0;
    int m_links = 0;
};

// The program's windows, created as at start-up.
class Program : public testsupport::Program
{
public:
    // Widgets are looked up by object name through the base class; these tests depend on the
    // form's names, so renaming a widget there makes the lookups here fail.
    template<typename T> T *control(const char *name) const { return find<T>(name); }
    QComboBox *groupBox() const { return control<QComboBox>("RzComboBoxGroup"); }
    QComboBox *planBox() const { return control<QComboBox>("RzComboBoxPlan"); }
    QListWidget *totalList() const { return control<QListWidget>("RzListBoxTotalTechniques"); }
    QListWidget *inPlanList() const { return control<QListWidget>("RzListBoxInPlan"); }
    QListWidget *notInPlanList() const { return control<QListWidget>("CheckListBoxNotInPlan"); }
    QPushButton *addButton() const { return control<QPushButton>("RzButtonAddMissing"); }
    // The chart is reached through the view the form names ChartTechniquesVsPlanned.
    QChart *chart() const { return control<QChartView>("ChartTechniquesVsPlanned")->chart(); }
    // The chart may hold other series; only the one named SeriesPlanCoverage holds the coverage
    // bars.
    QStackedBarSeries *series() const
    {
        for (QAbstractSeries *s : chart()->series()) {
            if (s->objectName() == QLatin1String("SeriesPlanCoverage"))
                return qobject_cast<QStackedBarSeries *>(s);
        }
        // qFatal ends the whole run rather than failing one test, and it does not return, so no
        // value follows it.
        qFatal("no bar series");
    }

    // The main window shown on its coverage tab.
    void showCoverage() const
    {
        // Shown before the tab switch, so the later pixel grabs and scene geometry read a laid-out
        // window on the coverage tab.
        main->show();
        control<QTabWidget>("RzPageControlViews")->setCurrentWidget(control<QWidget>("TabSheetCoverage"));
        // A failure here returns from this helper only, not from the test that called it.
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }

    // The user picks an item of a drop-down.
    static void choose(QComboBox *box, const QString &text)
    {
        // findText compares the whole text, so the name must match exactly; a missing item fails
        // with the text in the message.
        const int index = box->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, the signal a user's pick emits, so it is
        // emitted by hand with the same index. Picking the item already current still emits it,
        // which checkMarksEnableTheButton uses to recompute without a change.
        emit box->activated(index);
    }
    void chooseGroup(const QString &text) const { choose(groupBox(), text); }
    void choosePlan(const QString &text) const { choose(planBox(), text); }

    // The bars as the chart shows them, left to right.
    QList<int> bars() const
    {
        // Empty when the series has no bar sets, as before a group and a plan are both chosen or
        // after a chosen plan is found gone.
        QList<int> values;
        const QList<QBarSet *> sets = series()->barSets();
        // Each set holds one slot per category, and set i is meant to fill only slot i; any other
        // nonzero slot is only warned about, not failed.
        for (int i = 0; i < sets.size(); ++i) {
            // Each bar stands alone in its own category.
            for (int j = 0; j < sets[i]->count(); ++j) {
                if (j != i && sets[i]->at(j) != 0)
                    qWarning("bar %d shows in category %d", i, j);
            }
            // Read left to right as associated, planned and tested (barLabels). With
            // standardWithTwoPlans, Alpha and Plan One: set 0 reads 3 at slot 0, set 1 reads 1 at
            // slot 1, set 2 reads 1 at slot 2, giving {3, 1, 1}.
            values << int(sets[i]->at(i));
        }
        return values;
    }
    // The numbers the chart shows, left to right, each with where it is
    // drawn (view coordinates).
    struct ShownNumber
    {
        // The shown text, which parses whole as an integer.
        QString text;
        // Where the text is drawn, in view coordinates.
        QRectF rect;
    };
    QList<ShownNumber> shownNumbers() const
    {
        // The same chart view series() and chart() reach.
        auto *view = control<QChartView>("ChartTechniquesVsPlanned");
        QList<ShownNumber> result;
        // Every item of the scene is looked at, whatever drew it; rich and simple text items are
        // the two kinds whose text is read.
        for (QGraphicsItem *item : view->scene()->items()) {
            QString text;
            if (auto *rich = dynamic_cast<QGraphicsTextItem *>(item))
                text = rich->toPlainText();
            else if (auto *simple = dynamic_cast<QGraphicsSimpleTextItem *>(item))
                text = simple->text();
            // Only text that parses whole as an integer counts, so titles and category labels drop
            // out; an empty text fails to parse too.
            bool number = false;
            text.toInt(&number);
            // Hidden or fully transparent items are skipped as not shown.
            if (!number || !item->isVisible() || item->opacity() == 0)
                continue;
            // The item's scene rect mapped into view coordinates; a rect that runs past the
            // viewport is left out, so a number drawn partly or wholly outside the visible area is
            // not counted.
            const QRectF rect = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
            if (QRectF(view->viewport()->rect()).contains(rect))
                result << ShownNumber{text, rect};
        }
        // Sorted by centre x, the left-to-right order bars() uses, so shown[k] pairs with bar k in
        // verifyValuesAboveBars.
        std::sort(result.begin(), result.end(),
                  [](const ShownNumber &a, const ShownNumber &b) { return a.rect.center().x() < b.rect.center().x(); });
        return result;
    }

    // Each bar's value is written just above it, in dark pixels, and no
    // other number is shown.
    void verifyValuesAboveBars(const QList<int> &values) const
    {
        // Lets pending layout and repaint run, so the labels sit where they are drawn for the
        // current counts.
        QCoreApplication::processEvents();
        auto *view = control<QChartView>("ChartTechniquesVsPlanned");
        const QList<ShownNumber> shown = shownNumbers();
        QStringList seen;
        for (const ShownNumber &n : shown)
            seen << n.text;
        QStringList expected;
        for (int v : values)
            expected << QString::number(v);
        // The same numbers in the same order and no others: a label left over from an earlier
        // choice would show as an extra number.
        QVERIFY2(seen == expected, qPrintable(QStringLiteral("shown: %1, expected: %2").arg(seen.join(' '), expected.join(' '))));

        // The view as drawn, for the dark-pixel count below.
        const QImage image = view->grab().toImage();
        // The plot area mapped from chart to scene to view coordinates.
        const QRectF plot = view->mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
        // Half a bar's width: the plot width shared among the bars, times the series' bar width
        // ratio, halved. A 600 px plot with three bars and a ratio of 0.5 gives 600 / 3 * 0.5 / 2
        // = 50 px.
        const qreal halfBar = plot.width() / values.size() * series()->barWidth() / 2;
        for (int k = 0; k < values.size(); ++k) {
            // The top of bar k, which sits at category x = k; the value is clamped at 100 because
            // the value axis stops there (countAboveHundredKeepsTheAxis), so a cut-off bar's top
            // is the plot's top.
            const QPointF top = view->mapFromScene(
                chart()->mapToScene(chart()->mapToPosition(QPointF(k, std::min(values[k], 100)), series())));
            // shown has one entry per value here, because the text comparison above passed; on a
            // failure QVERIFY2 had already returned.
            const QRectF rect = shown[k].rect;
            const QString where = QStringLiteral("bar %1: top %2,%3, value drawn at %4,%5 %6x%7")
                                      .arg(k).arg(top.x()).arg(top.y()).arg(rect.x()).arg(rect.y())
                                      .arg(rect.width()).arg(rect.height());
            // The number's centre lies within half a bar of the bar's centre line.
            QVERIFY2(std::abs(rect.center().x() - top.x()) < halfBar, qPrintable(where));
            // Above the bar's top (smaller y) but with its bottom less than 25 px above it; for a
            // bar of 0 the top is the base line, so its 0 sits just above the base.
            QVERIFY2(rect.center().y() < top.y() && rect.bottom() > top.y() - 25, qPrintable(where));
            // Counts pixels darker than grey 100 inside the label's rect, clipped to the image; at
            // least five show that the number is really painted in a dark colour and not merely
            // placed.
            int dark = 0;
            const QRect pixels = rect.toAlignedRect().intersected(image.rect());
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    dark += qGray(image.pixel(x, y)) < 100;
            QVERIFY2(dark >= 5, qPrintable(where));
        }
    }

    // Labels of the first horizontal category axis; empty when the chart has none.
    QStringList barLabels() const
    {
        for (QAbstractAxis *axis : chart()->axes(Qt::Horizontal)) {
            if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
                return categories->categories();
        }
        return {};
    }
};

// Row texts in the order the list shows them.
QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// Only rows in the Qt::Checked state; unchecked and partly checked rows are left out.
QStringList checkedTexts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            result << list->item(i)->text();
    }
    return result;
}

// Item texts in drop-down order, without their item data.
QStringList itemTexts(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

// Clicks the check box of a row, as the user does.
void check(QListWidget *list, const QString &text, bool checked = true)
{
    // Only the first exact match is used: where two rows share a text, as in "same technique
    // number twice", only the first can be checked through this helper.
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    QListWidgetItem *item = found.first();
    // Already in the wanted state: no click, since a click would toggle it away.
    if ((item->checkState() == Qt::Checked) == checked)
        return;
    // Scrolled into view first, so the row's rect lies inside the viewport and the click lands on
    // it.
    list->scrollToItem(item);
    // Builds the style option an item view paints a checkable row with, so subElementRect returns
    // the box where the style draws the indicator.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = item->checkState();
    option.text = item->text();
    option.font = list->font();
    option.widget = list;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // Clicking the indicator's centre goes through the list's own mouse handling, as a user's
    // click does, instead of setting the state directly.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    // Fails when the computed rect missed the indicator and the state did not change.
    QVERIFY2((item->checkState() == Qt::Checked) == checked, qPrintable("check box of " + text + " not hit"));
}

// Answers the test editor as the user does: the required texts, then OK.
void confirmEditor(QDialog &editor, const QString &name)
{
    // The editor's fields are found by object name; if any is missing the test fails before
    // anything is typed.
    auto *nameEdit = editor.findChild<QLineEdit *>(QStringLiteral("RzEditName"));
    auto *description = editor.findChild<QPlainTextEdit *>(QStringLiteral("RzMemoDescription"));
    auto *implementation = editor.findChild<QPlainTextEdit *>(QStringLiteral("RzMemoImplementation"));
    auto *ok = editor.findChild<QPushButton *>(QStringLiteral("RzButtonCreate"));
    QVERIFY(nameEdit && description && implementation && ok);
    // keyClicks sends a key event per character, so the editor sees typing as from a user.
    QTest::keyClicks(nameEdit, name);
    QTest::keyClicks(description, QStringLiteral("What it does"));
    QTest::keyClicks(implementation, QStringLiteral("How it is done"));
    // OK is clicked last; whether the editor then closes is up to it:
    // addWithNothingCheckedWritesNothing sees it refuse, and addIntoAPlanDeletedElsewhere sees it
    // stay open after a failed save.
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Chooses the group and the plan in the coverage view, checks the texts in
// its third list and adds a test for them, answering the editor as the user
// does. Returns the checked rows of the editor's list of the chosen
// techniques that no tactic list offers.
QStringList addForCheckedTechniques(Program &program, testsupport::ScriptedPlatform &platform, const QString &group,
                                    const QString &plan, const QStringList &texts, const QString &testName)
{
    // The same steps as showCoverage, without waiting for the window to be exposed.
    program.main->show();
    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(program.control<QWidget>("TabSheetCoverage"));
    // Group first, then plan; the second pick completes the pair and fills the lists.
    program.chooseGroup(group);
    program.choosePlan(plan);
    for (const QString &text : texts)
        check(program.notInPlanList(), text);
    QStringList shownOther;
    // The handler runs inside the modal dialog the Add missing click opens; it reads the
    // other-techniques list first, while the editor is still open, and then confirms.
    platform.onModal([&](QDialog &editor) {
        // An editor without that list leaves the result empty.
        if (auto *other = editor.findChild<QListWidget *>(QStringLiteral("CheckListBoxOtherTechniques")))
            shownOther = checkedTexts(other);
        confirmEditor(editor, testName);
    });
    QTest::mouseClick(program.addButton(), Qt::LeftButton);
    // Filled only if the editor opened; callers compare it with the techniques no tactic list
    // offers.
    return shownOther;
}

using RowsSetup = std::function<void(Rows &)>;

} // namespace

// Lets the coverage data rows carry a setup function as a test column.
Q_DECLARE_METATYPE(RowsSetup)

class TestCoverage : public QObject
{
    Q_OBJECT

private slots:
    void startUpFillsDropDowns();
    void startUpFailureKeepsItemsAlreadyAdded();
    void groupAloneFillsFirstList();
    void planAloneChangesNothing();
    void coverage_data();
    void coverage();
    void countAboveHundredKeepsTheAxis();
    void planListIsAsAtStartUp();
    void nonGroupTechniquesDrawnRed();
    void checkMarksEnableTheButton();
    void failedChangeKeepsTheShownChoice_data();
    void failedChangeKeepsTheShownChoice();
    void addTestForMissing_data();
    void addTestForMissing();
    void addWithNothingCheckedWritesNothing();
    void addWithTechniqueTheEditorLacks();
    void addIntoAPlanDeletedInThePlanner();
    void addIntoAPlanDeletedElsewhere_data();
    void addIntoAPlanDeletedElsewhere();
    void addWhileThePlannerPlanIsGone_data();
    void addWhileThePlannerPlanIsGone();
    void realGroupAgainstPlan();
    void realGroupTechniquesOutsideTheTacticLists();
    void listsShownFromTheTop_data();
    void listsShownFromTheTop();
    void inPlanRowsShowWhole();
    void choiceWhileAnotherProgramWrites();
};

void TestCoverage::startUpFillsDropDowns()
{
    // The rows must be written before the Program is made, because the drop-downs are filled at
    // start-up.
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    // Plan B is stored before Plan A, so the expected order shows the stored order and not a sort
    // by name.
    rows.plan("emulation-plan--b", "Plan B");
    rows.plan("emulation-plan--a", "Plan A");
    rows.group("intrusion-set--z", "Zeta");
    rows.group("intrusion-set--y", "Ypsilon");
    // Objects of types other than intrusion-set must not reach the group drop-down.
    rows.object("malware--m", "malware", "Not a group");
    rows.object("attack-pattern--t", "attack-pattern", "Not a group either");

    testsupport::ScriptedPlatform platform;
    Program program;

    QVERIFY(platform.messages.isEmpty());
    // In the order stored, not sorted, nothing chosen.
    QCOMPARE(itemTexts(program.planBox()), QStringList({"Plan B", "Plan A"}));
    // Item data holds the stored id, the text only the name.
    QCOMPARE(program.planBox()->itemData(0).toString(), QString("emulation-plan--b"));
    QCOMPARE(program.planBox()->itemData(1).toString(), QString("emulation-plan--a"));
    QCOMPARE(itemTexts(program.groupBox()), QStringList({"Zeta", "Ypsilon"}));
    QCOMPARE(program.groupBox()->itemData(0).toString(), QString("intrusion-set--z"));
    // Nothing chosen and neither drop-down editable: the user can only pick a stored name.
    QCOMPARE(program.planBox()->currentIndex(), -1);
    QCOMPARE(program.groupBox()->currentIndex(), -1);
    QVERIFY(!program.planBox()->isEditable());
    QVERIFY(!program.groupBox()->isEditable());

    // No bar sets at all before a pair is chosen.
    QCOMPARE(program.series()->count(), 0);
    QCOMPARE(program.totalList()->count(), 0);
    QCOMPARE(program.inPlanList()->count(), 0);
    QCOMPARE(program.notInPlanList()->count(), 0);
    QVERIFY(!program.addButton()->isEnabled());
    QCOMPARE(program.chart()->title(), QString("Associated Techniques vs Planned"));
    QVERIFY(!program.chart()->legend()->isVisible());
}

void TestCoverage::startUpFailureKeepsItemsAlreadyAdded()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.plan("emulation-plan--a", "Plan A");
    // Dropping sdos_object makes the group query fail at start-up while emulation_plan stays
    // readable.
    fixture.exec("DROP TABLE sdos_object;");

    testsupport::ScriptedPlatform platform;
    Program program;

    // The failure is reported as one message to the user, with no error record.
    QCOMPARE(platform.messages.size(), 1);
    QVERIFY(platform.errors.isEmpty());
    // Plans read before the failure stay listed, with none chosen; the group drop-down stays
    // empty.
    QCOMPARE(itemTexts(program.planBox()), QStringList({"Plan A"}));
    QCOMPARE(program.planBox()->currentIndex(), -1);
    QCOMPARE(program.groupBox()->count(), 0);
}

void TestCoverage::groupAloneFillsFirstList()
{
    // No plan stored at all.
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.technique("attack-pattern--1", "Credential Dumping", "T1003");
    rows.technique("attack-pattern--2", "Spearphishing", "T1566");
    rows.group("intrusion-set--alpha", "Alpha");
    // Uses stored in the reverse of the expected order, so the list order comes from sorting by
    // name, not from storage.
    rows.uses("intrusion-set--alpha", "attack-pattern--2");
    rows.uses("intrusion-set--alpha", "attack-pattern--1");

    testsupport::ScriptedPlatform platform;
    Program program;
    // No plan stored at all, so only the group can be chosen.
    QCOMPARE(program.planBox()->count(), 0);

    program.chooseGroup("Alpha");
    QCOMPARE(texts(program.totalList()),
             QStringList({"Credential Dumping (T1003)", "Spearphishing (T1566)"}));
    QCOMPARE(program.inPlanList()->count(), 0);
    QCOMPARE(program.notInPlanList()->count(), 0);
    QCOMPARE(program.series()->count(), 0);
    // A group alone fills the first list but sets no plan, and no bars are drawn.
    QVERIFY(MainFormTestAccess::coveragePlanId(*program.main).isEmpty());
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(platform.errors.isEmpty());
}

void TestCoverage::planAloneChangesNothing()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    rows.test("emulation-plan--one", "testing-guideline--1");
    rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
    rows.plan("emulation-plan--two", "Plan Two");
    rows.test("emulation-plan--two", "testing-guideline--2", "true");
    rows.link("testing-guideline--2", "attack-pattern--2", "T1566");
    rows.link("testing-guideline--2", "attack-pattern--9", "T1999");

    testsupport::ScriptedPlatform platform;
    Program program;

    // A plan alone, before any group, changes nothing shown and sets no plan.
    program.choosePlan("Plan One");
    QCOMPARE(program.totalList()->count(), 0);
    QCOMPARE(program.inPlanList()->count(), 0);
    QCOMPARE(program.series()->count(), 0);
    QVERIFY(MainFormTestAccess::coveragePlanId(*program.main).isEmpty());

    // The group completes the choice: the whole view shows the pair.
    program.chooseGroup("Alpha");
    QCOMPARE(MainFormTestAccess::coveragePlanId(*program.main), QString("emulation-plan--one"));
    QCOMPARE(MainFormTestAccess::coveragePlanName(*program.main), QString("Plan One"));
    // Three Alpha techniques; Plan One's test links T1003 and keeps its default false flag, so one
    // planned and none tested.
    QCOMPARE(program.bars(), QList<int>({3, 1, 0}));
    QCOMPARE(texts(program.inPlanList()), QStringList({"Credential Dumping (T1003)"}));
    QCOMPARE(texts(program.notInPlanList()), QStringList({"Command Shell (T1059)", "Spearphishing (T1566)"}));

    // From then on every change recomputes the whole view.
    program.choosePlan("Plan Two");
    QCOMPARE(MainFormTestAccess::coveragePlanId(*program.main), QString("emulation-plan--two"));
    // Plan Two's completed test links T1566 and T1999: two planned, and both tested, since the
    // test is completed; T1999 counts though Alpha does not use it.
    QCOMPARE(program.bars(), QList<int>({3, 2, 2}));
    QCOMPARE(program.series()->count(), 3);
    QCOMPARE(program.barLabels(), QStringList({"Associated Techniques", "Planned", "Tested"}));
    QCOMPARE(texts(program.inPlanList()), QStringList({"Alien Technique (T1999)", "Spearphishing (T1566)"}));
    QCOMPARE(texts(program.notInPlanList()), QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)"}));
    // Shown only now, so the label checks read a laid-out window.
    program.showCoverage();
    program.verifyValuesAboveBars({3, 2, 2});
    // verifyValuesAboveBars fails inside a helper, whose QVERIFY returned only from there; the
    // test must stop here itself.
    if (QTest::currentTestFailed())
        return;
    program.choosePlan("Plan One");
    QCOMPARE(program.bars(), QList<int>({3, 1, 0}));
    // The planned bar keeps its colour through a recompute.
    QCOMPARE(program.series()->barSets().at(1)->color(), QColor("#DB7093"));
    // The values written above the bars follow the new counts, and the
    // bars when the window changes size.
    program.verifyValuesAboveBars({3, 1, 0});
    if (QTest::currentTestFailed())
        return;
    // A resize moves the bars; the labels must move with them.
    program.main->resize(program.main->size() + QSize(120, 90));
    program.verifyValuesAboveBars({3, 1, 0});
}

void TestCoverage::coverage_data()
{
    QTest::addColumn<RowsSetup>("setup");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("total");
    QTest::addColumn<QStringList>("inPlan");
    QTest::addColumn<QStringList>("notInPlan");
    QTest::addColumn<QList<int>>("bars");

    // Alpha's three techniques, in the name order every list uses.
    const QStringList all = {"Command Shell (T1059)", "Credential Dumping (T1003)", "Spearphishing (T1566)"};

    // A test with no links: nothing planned, so all three are missing.
    QTest::newRow("plan without links")
        << RowsSetup([](Rows &rows) { rows.test("emulation-plan--one", "testing-guideline--1"); }) << QString("Alpha") << all
        << QStringList() << all << QList<int>({3, 0, 0});

    // Empty group: the first list is empty, yet Plan One's completed test of T1003 still counts in
    // the planned and tested bars, giving 0, 1, 1.
    QTest::newRow("group without techniques")
        << RowsSetup([](Rows &rows) {
               rows.group("intrusion-set--empty", "Empty");
               rows.test("emulation-plan--one", "testing-guideline--1", "true");
               rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
           }) << QString("Empty")
        << QStringList() << QStringList({"Credential Dumping (T1003)"}) << QStringList() << QList<int>({0, 1, 1});

    // T1999 and T1566 planned: both in the second list, and T1566 leaves the third; the test is
    // not completed, so none tested.
    QTest::newRow("plan technique the group does not use")
        << RowsSetup([](Rows &rows) {
               rows.test("emulation-plan--one", "testing-guideline--1");
               rows.link("testing-guideline--1", "attack-pattern--9", "T1999");
               rows.link("testing-guideline--1", "attack-pattern--2", "T1566");
           }) << QString("Alpha")
        << all << QStringList({"Alien Technique (T1999)", "Spearphishing (T1566)"})
        << QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)"}) << QList<int>({3, 2, 0});

    // T1003 is linked by three tests and T1059 by one: two distinct techniques planned. T1003
    // counts as tested once, through test 2; T1059 does not, since test 3 is not completed: 3, 2,
    // 1.
    QTest::newRow("technique of several tests counts once")
        << RowsSetup([](Rows &rows) {
               rows.test("emulation-plan--one", "testing-guideline--1", "false");
               rows.test("emulation-plan--one", "testing-guideline--2", "true");
               rows.test("emulation-plan--one", "testing-guideline--3", "false");
               rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
               rows.link("testing-guideline--2", "attack-pattern--1", "T1003");
               rows.link("testing-guideline--3", "attack-pattern--1", "T1003");
               rows.link("testing-guideline--3", "attack-pattern--3", "T1059");
           }) << QString("Alpha")
        << all << QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)"})
        << QStringList({"Spearphishing (T1566)"}) << QList<int>({3, 2, 1});

    // Five near spellings of true for T1003 and one exact true for T1999: both count as planned,
    // only T1999 as tested, so 3, 2, 1.
    QTest::newRow("tested only through exactly true")
        << RowsSetup([](Rows &rows) {
               const char *flags[] = {"True", "TRUE", "1", "", "true "};
               int n = 0;
               for (const char *flag : flags) {
                   const QString id = QStringLiteral("testing-guideline--%1").arg(++n);
                   rows.test("emulation-plan--one", id, QString::fromLatin1(flag));
                   rows.link(id, "attack-pattern--1", "T1003");
               }
               rows.test("emulation-plan--one", "testing-guideline--done", "true");
               rows.link("testing-guideline--done", "attack-pattern--9", "T1999");
           }) << QString("Alpha")
        << all << QStringList({"Alien Technique (T1999)", "Credential Dumping (T1003)"})
        << QStringList({"Command Shell (T1059)", "Spearphishing (T1566)"}) << QList<int>({3, 2, 1});

    // Plan Two's completed test of T1003 leaves Plan One's view as if Plan One had no tests.
    QTest::newRow("tests of other plans do not count")
        << RowsSetup([](Rows &rows) {
               rows.plan("emulation-plan--two", "Plan Two");
               rows.test("emulation-plan--two", "testing-guideline--1", "true");
               rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
           }) << QString("Alpha")
        << all << QStringList() << all << QList<int>({3, 0, 0});

    // Command Shell gets a second mitre-attack number and a capec one; Spearphishing a
    // mitre-attack row with no number. Only mitre-attack rows with a number make entries: Command
    // Shell twice, Spearphishing once, four associated, each its own missing entry.
    QTest::newRow("two technique numbers listed twice")
        << RowsSetup([](Rows &rows) {
               rows.reference("attack-pattern--3", "mitre-attack", "T1059.001");
               rows.reference("attack-pattern--3", "capec", "CAPEC-1");
               rows.referenceWithoutNumber("attack-pattern--2");
           }) << QString("Alpha")
        << QStringList({"Command Shell (T1059)", "Command Shell (T1059.001)", "Credential Dumping (T1003)",
                        "Spearphishing (T1566)"})
        << QStringList()
        << QStringList({"Command Shell (T1059)", "Command Shell (T1059.001)", "Credential Dumping (T1003)",
                        "Spearphishing (T1566)"})
        << QList<int>({4, 0, 0});

    // A duplicate reference row gives the same text twice; the associated count is 4, so equal
    // rows are not merged.
    QTest::newRow("same technique number twice")
        << RowsSetup([](Rows &rows) { rows.reference("attack-pattern--1", "mitre-attack", "T1003"); }) << QString("Alpha")
        << QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)", "Credential Dumping (T1003)",
                        "Spearphishing (T1566)"})
        << QStringList()
        << QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)", "Credential Dumping (T1003)",
                        "Spearphishing (T1566)"})
        << QList<int>({4, 0, 0});

    // Malware used by Alpha stays out of the lists though it has a mitre-attack number: only
    // attack-pattern objects count. Beta's use of T1999 does not reach Alpha.
    QTest::newRow("group uses more than techniques")
        << RowsSetup([](Rows &rows) {
               rows.object("malware--m", "malware", "Some Malware");
               rows.reference("malware--m", "mitre-attack", "S0001");
               rows.uses("intrusion-set--alpha", "malware--m");
               rows.group("intrusion-set--beta", "Beta");
               rows.uses("intrusion-set--beta", "attack-pattern--9");
           }) << QString("Alpha")
        << all << QStringList() << all << QList<int>({3, 0, 0});

    // The link's t1566 still matches Alpha's T1566: Spearphishing leaves the third list, and the
    // second list shows the link's own spelling.
    QTest::newRow("letter case ignored against the plan")
        << RowsSetup([](Rows &rows) {
               // The plan's link carries the number in lower case.
               rows.test("emulation-plan--one", "testing-guideline--1");
               rows.link("testing-guideline--1", "attack-pattern--2", "t1566");
           }) << QString("Alpha")
        << all << QStringList({"Spearphishing (t1566)"})
        << QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)"}) << QList<int>({3, 1, 0});

    // T1193 matches no number of Alpha's: it counts as planned and shows with the link's number,
    // while all three of Alpha's techniques stay missing.
    QTest::newRow("other technique number than the group's")
        << RowsSetup([](Rows &rows) {
               rows.test("emulation-plan--one", "testing-guideline--1");
               rows.link("testing-guideline--1", "attack-pattern--2", "T1193");
           }) << QString("Alpha")
        << all << QStringList({"Spearphishing (T1193)"}) << all << QList<int>({3, 1, 0});
}

void TestCoverage::coverage()
{
    QFETCH(RowsSetup, setup);
    QFETCH(QString, group);
    QFETCH(QStringList, total);
    QFETCH(QStringList, inPlan);
    QFETCH(QStringList, notInPlan);
    QFETCH(QList<int>, bars);

    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    // The standard rows first, then the case's own, which refer to them.
    rows.standard();
    setup(rows);

    testsupport::ScriptedPlatform platform;
    Program program;
    // Shown before choosing, so verifyValuesAboveBars reads drawn geometry.
    program.showCoverage();
    program.chooseGroup(group);
    program.choosePlan("Plan One");

    QVERIFY(platform.messages.isEmpty());
    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(texts(program.totalList()), total);
    QCOMPARE(texts(program.inPlanList()), inPlan);
    QCOMPARE(texts(program.notInPlanList()), notInPlan);
    // A freshly filled third list has nothing checked.
    QCOMPARE(checkedTexts(program.notInPlanList()), QStringList());
    QCOMPARE(program.bars(), bars);
    QCOMPARE(program.barLabels(), QStringList({"Associated Techniques", "Planned", "Tested"}));
    const QList<QBarSet *> sets = program.series()->barSets();
    QCOMPARE(sets.size(), 3);
    // Each bar has its own fixed colour, left to right.
    QCOMPARE(sets[0]->color(), QColor("#FA8072"));
    QCOMPARE(sets[1]->color(), QColor("#DB7093"));
    QCOMPARE(sets[2]->color(), QColor("#CD5C5C"));
    // Every set's value labels use a bold font.
    for (QBarSet *set : sets)
        QVERIFY(set->labelFont().bold());
    program.verifyValuesAboveBars(bars);
    if (QTest::currentTestFailed())
        return;
    // Every item of the third list can be checked.
    for (int i = 0; i < program.notInPlanList()->count(); ++i)
        QVERIFY(program.notInPlanList()->item(i)->flags() & Qt::ItemIsUserCheckable);
}

void TestCoverage::countAboveHundredKeepsTheAxis()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.group("intrusion-set--alpha", "Alpha");
    rows.plan("emulation-plan--one", "Plan One");
    rows.test("emulation-plan--one", "testing-guideline--1", "true");
    // 120 Alpha techniques, every even one linked to Plan One's completed test: 120 associated, 60
    // planned, 60 tested.
    for (int i = 0; i < 120; ++i) {
        const QString id = QStringLiteral("attack-pattern--%1").arg(i);
        const QString number = QStringLiteral("T%1").arg(1000 + i);
        rows.technique(id, QStringLiteral("Technique %1").arg(1000 + i), number);
        rows.uses("intrusion-set--alpha", id);
        if (i % 2 == 0)
            rows.link("testing-guideline--1", id, number);
    }

    testsupport::ScriptedPlatform platform;
    Program program;
    program.showCoverage();
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    // Lets the chart lay out before its items are read.
    QCoreApplication::processEvents();

    QCOMPARE(program.bars(), QList<int>({120, 60, 60}));
    // The cut-off bar has its value just above the plot.
    program.verifyValuesAboveBars({120, 60, 60});
    if (QTest::currentTestFailed())
        return;
    // The 60 odd techniques are the missing ones.
    QCOMPARE(program.notInPlanList()->count(), 60);
    const QList<QAbstractAxis *> axes = program.chart()->axes(Qt::Vertical);
    // One vertical axis, hidden and fixed at 0 to 100: a count above 100 cuts its bar off rather
    // than rescaling the others.
    QCOMPARE(axes.size(), 1);
    auto *valueAxis = qobject_cast<QValueAxis *>(axes.first());
    QVERIFY(valueAxis);
    QVERIFY(!valueAxis->isVisible());
    QCOMPARE(valueAxis->min(), 0.0);
    QCOMPARE(valueAxis->max(), 100.0);
}

// The view after it found its plan gone: the plan is listed no more, none is
// chosen, nothing is shown for it and Add missing is off.
void checkGonePlanDropped(const Program &program, const QStringList &plansLeft)
{
    // plansLeft is what the plan drop-down should still hold, in order.
    QCOMPARE(itemTexts(program.planBox()), plansLeft);
    QCOMPARE(program.planBox()->currentIndex(), -1);
    QCOMPARE(MainFormTestAccess::coveragePlanId(*program.main), QString());
    // An empty list means the series holds no bar sets.
    QCOMPARE(program.bars(), QList<int>());
    QCOMPARE(program.inPlanList()->count(), 0);
    QCOMPARE(program.notInPlanList()->count(), 0);
    QVERIFY(!program.addButton()->isEnabled());
}

void TestCoverage::planListIsAsAtStartUp()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    rows.plan("emulation-plan--gone", "Plan Gone");
    rows.test("emulation-plan--gone", "testing-guideline--1", "true");
    rows.link("testing-guideline--1", "attack-pattern--1", "T1003");

    testsupport::ScriptedPlatform platform;
    Program program;

    // Changes after start-up: a new plan, and the other one deleted with its test.
    rows.plan("emulation-plan--new", "Plan New");
    // Made through the fixture's connection after start-up; the plan drop-down is not filled
    // again.
    fixture.exec("DELETE FROM emulation_plan WHERE id = 'emulation-plan--gone';"
                 "DELETE FROM testing_guideline WHERE id = 'testing-guideline--1';"
                 "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id = 'testing-guideline--1';");

    // Still as at start-up: the new plan absent, the deleted one listed.
    QCOMPARE(itemTexts(program.planBox()), QStringList({"Plan One", "Plan Gone"}));
    program.chooseGroup("Alpha");
    // The deleted plan, once chosen, is named and offered no more.
    program.choosePlan("Plan Gone");
    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(platform.messages, QStringList({"The plan \"Plan Gone\" is no longer in the database."}));
    checkGonePlanDropped(program, {"Plan One"});

    // The plan still stored shows as before.
    program.choosePlan("Plan One");
    // No further message for a plan still stored.
    QCOMPARE(platform.messages.size(), 1);
    QCOMPARE(MainFormTestAccess::coveragePlanId(*program.main), QString("emulation-plan--one"));
}

void TestCoverage::nonGroupTechniquesDrawnRed()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    rows.test("emulation-plan--one", "testing-guideline--1");
    rows.link("testing-guideline--1", "attack-pattern--9", "T1999");
    rows.link("testing-guideline--1", "attack-pattern--1", "t1003"); // a group technique, other case

    testsupport::ScriptedPlatform platform;
    Program program;
    program.main->show();
    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(
        program.control<QWidget>("TabSheetCoverage"));
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    QListWidget *list = program.inPlanList();
    // Sorted by name: the technique Alpha does not use comes first.
    QCOMPARE(texts(list), QStringList({"Alien Technique (T1999)", "Credential Dumping (t1003)"}));

    const QColor red("#CD5C5C");
    // A colour counts as reddish when its red channel is above 150 and more than 60 above both
    // green and blue; the red used here, #CD5C5C, is 205, 92, 92 and passes.
    const auto isReddish = [](QColor c) { return c.red() > 150 && c.red() - c.green() > 60 && c.red() - c.blue() > 60; };
    // What a row shows: its background at the far right, and whether any of its text is red.
    struct Row
    {
        QColor background;
        bool redText;
        int height;
    };
    // Processes events, grabs the viewport as drawn and reads the row at the given index.
    const auto row = [&](int index) {
        QCoreApplication::processEvents();
        const QImage image = list->viewport()->grab().toImage();
        const QRect rect = list->visualItemRect(list->item(index));
        // The background is sampled two pixels inside the row's right edge, beyond the text.
        Row r{image.pixelColor(rect.right() - 2, rect.center().y()), false, rect.height()};
        // Red text is any reddish pixel, left of the last four columns, that differs from that
        // background.
        for (int x = rect.left(); x < rect.right() - 4; ++x) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                if (isReddish(image.pixelColor(x, y)) && image.pixelColor(x, y) != r.background)
                    r.redText = true;
            }
        }
        return r;
    };

    // Row 1 current, so row 0 is drawn unselected: the non-group technique shows red text on the
    // base colour.
    list->setCurrentRow(1);
    Row alien = row(0);
    QCOMPARE(alien.height, 13);
    QCOMPARE(alien.background, list->palette().color(QPalette::Base));
    QVERIFY(alien.redText);
    Row dumping = row(1);
    // The group technique, though selected, does not get the red background, and its text is not
    // red.
    QVERIFY(dumping.background != red);
    QVERIFY(!dumping.redText);

    // Now row 0 is selected: its background turns the red itself, while row 1, unselected, shows
    // the base colour and no red text.
    list->setCurrentRow(0);
    alien = row(0);
    QCOMPARE(alien.background, red);
    dumping = row(1);
    QCOMPARE(dumping.background, list->palette().color(QPalette::Base));
    QVERIFY(!dumping.redText);
}

void TestCoverage::checkMarksEnableTheButton()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();

    testsupport::ScriptedPlatform platform;
    Program program;
    program.main->show();
    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(
        program.control<QWidget>("TabSheetCoverage"));
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    QListWidget *list = program.notInPlanList();
    QPushButton *button = program.addButton();
    QVERIFY(!button->isEnabled());

    // The button follows whether any row is checked: on with one or two checked, off once the last
    // is unchecked.
    check(list, "Spearphishing (T1566)");
    QVERIFY(button->isEnabled());
    check(list, "Command Shell (T1059)");
    check(list, "Spearphishing (T1566)", false);
    QVERIFY(button->isEnabled());
    check(list, "Command Shell (T1059)", false);
    QVERIFY(!button->isEnabled());

    // Recomputing removes the marks but leaves the button as it was.
    check(list, "Command Shell (T1059)");
    // Picking Alpha again emits activated and recomputes, though the choice is unchanged.
    program.chooseGroup("Alpha");
    QCOMPARE(list->count(), 3);
    QCOMPARE(checkedTexts(list), QStringList());
    QVERIFY(button->isEnabled());
}

void TestCoverage::failedChangeKeepsTheShownChoice_data()
{
    QTest::addColumn<bool>("planChanged"); // else the group
    QTest::addColumn<bool>("locked");      // another program holds the lock; else a table is missing
    QTest::newRow("group, a table missing") << false << false;
    QTest::newRow("plan, a table missing") << true << false;
    QTest::newRow("plan, another program holding the lock") << true << true;
}

// A recompute that fails shows nothing anew: the drop-downs go back to the
// group and the plan the chart and the lists show, and Add missing adds to
// that plan.
void TestCoverage::failedChangeKeepsTheShownChoice()
{
    QFETCH(bool, planChanged);
    QFETCH(bool, locked);

    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standardWithTwoPlans();
    // Beta uses only T1999, so a switch to Beta would change every list.
    rows.group("intrusion-set--beta", "Beta");
    rows.uses("intrusion-set--beta", "attack-pattern--9");

    testsupport::ScriptedPlatform platform;
    Program program;
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    QCOMPARE(program.bars(), QList<int>({3, 1, 1}));
    const QStringList total = texts(program.totalList());
    const QStringList inPlan = texts(program.inPlanList());
    const QStringList notInPlan = texts(program.notInPlanList());
    // A check placed before the failure must still be there after it.
    check(program.notInPlanList(), "Spearphishing (T1566)");

    // A second connection to the same file, standing for another program.
    testsupport::OtherConnection other(fixture.path());
    if (locked) {
        // An exclusive transaction makes the program's reads fail with the lock; the empty result
        // shows the statement ran.
        QCOMPARE(other.exec("BEGIN EXCLUSIVE;"), QString());
        // A 200 ms busy timeout on the program's own connection, so its read gives up quickly
        // instead of waiting on the lock.
        sqlite3_busy_timeout(program.main->FDConnection.handle(), 200);
    } else {
        // Renaming the table makes the recompute fail with no such table.
        fixture.exec("ALTER TABLE testing_guideline RENAME TO testing_guideline_away;");
    }
    if (planChanged)
        program.choosePlan("Plan Two");
    else
        program.chooseGroup("Beta");

    // The failure is reported once to the user and once as an error record.
    QCOMPARE(platform.messages.size(), 1);
    QVERIFY(platform.messages.first().startsWith("Something went wrong! Please contact "));
    QCOMPARE(platform.errors.size(), 1);
    // The error record carries the SQLite message for the case.
    QVERIFY2(platform.errors.first().contains(locked ? "database is locked" : "no such table"),
             qPrintable(platform.errors.first()));
    // The drop-downs, the chart and the lists name one group and one plan.
    QCOMPARE(program.groupBox()->currentText(), QString("Alpha"));
    QCOMPARE(program.planBox()->currentText(), QString("Plan One"));
    QCOMPARE(MainFormTestAccess::coveragePlanId(*program.main), QString("emulation-plan--one"));
    QCOMPARE(MainFormTestAccess::coveragePlanName(*program.main), QString("Plan One"));
    QCOMPARE(program.bars(), QList<int>({3, 1, 1}));
    QCOMPARE(texts(program.totalList()), total);
    QCOMPARE(texts(program.inPlanList()), inPlan);
    QCOMPARE(texts(program.notInPlanList()), notInPlan);
    // Even the check mark is kept.
    QCOMPARE(checkedTexts(program.notInPlanList()), QStringList({"Spearphishing (T1566)"}));

    // Once the store can be read again, Add missing adds the checked
    // technique to the plan the lists show.
    if (locked)
        QCOMPARE(other.exec("ROLLBACK;"), QString());
    else
        fixture.exec("ALTER TABLE testing_guideline_away RENAME TO testing_guideline;");
    // Only records made from here on are checked.
    platform.clearRecords();
    QString caption;
    platform.onModal([&](QDialog &editor) {
        caption = editor.windowTitle();
        confirmEditor(editor, "After the failure");
    });
    QTest::mouseClick(program.addButton(), Qt::LeftButton);
    QVERIFY2(platform.errors.isEmpty(), qPrintable(platform.errors.join('\n')));
    // The editor's caption names the plan the lists show, not the one picked in the failed change.
    QCOMPARE(caption, QString("Add Testing Guideline (Plan One)"));
    QCOMPARE(fixture.scalar("SELECT fk_emulation_plan_id FROM testing_guideline WHERE name = 'After the failure';"),
             QString("emulation-plan--one"));
    // The new test's one link is the technique checked before the failure.
    QCOMPARE(fixture.scalar("SELECT fk_attack_external_id FROM testing_guideline_technique WHERE"
                            " fk_testing_guideline_id IN (SELECT id FROM testing_guideline WHERE name = 'After the failure');"),
             QString("T1566"));

    // And a new choice shows the new pair.
    if (planChanged)
        program.choosePlan("Plan Two");
    else
        program.chooseGroup("Beta");
    QVERIFY(platform.errors.isEmpty());
    // The same pick that failed now shows the new pair.
    QCOMPARE(program.planBox()->currentText(), planChanged ? QString("Plan Two") : QString("Plan One"));
    QCOMPARE(program.groupBox()->currentText(), planChanged ? QString("Alpha") : QString("Beta"));
}

void TestCoverage::addTestForMissing_data()
{
    QTest::addColumn<QString>("plannerPlan"); // empty: no plan loaded in the planner
    QTest::addColumn<QString>("orderNo");       // one more than the tests counted at the last diagram build

    QTest::newRow("no plan in the planner") << QString() << "1";
    // Plan Two loaded in the planner: the new test gets order number 3, by the rule the column
    // states.
    QTest::newRow("another plan in the planner") << "emulation-plan--two" << "3";
}

void TestCoverage::addTestForMissing()
{
    QFETCH(QString, plannerPlan);
    QFETCH(QString, orderNo);

    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standardWithTwoPlans();

    testsupport::ScriptedPlatform platform;
    Program program;
    // Loads a plan straight into the planner, without the load dialog.
    if (!plannerPlan.isEmpty())
        MainFormTestAccess::loadInPlanner(*program.main, plannerPlan);
    auto *diagram = program.control<OrgChart>("PlanDiagram");
    // Nodes counted before the add, to compare with after the rebuild.
    const int diagramNodes = diagram->count();
    program.main->show();
    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(
        program.control<QWidget>("TabSheetCoverage"));
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    QCOMPARE(program.bars(), QList<int>({3, 1, 1}));

    check(program.notInPlanList(), "Spearphishing (T1566)");
    check(program.notInPlanList(), "Command Shell (T1059)");
    QString caption;
    platform.onModal([&](QDialog &editor) {
        caption = editor.windowTitle();
        confirmEditor(editor, "Missing techniques");
    });
    // The click opens the editor modally; the handler set above types and confirms.
    QTest::mouseClick(program.addButton(), Qt::LeftButton);

    // One modal dialog, the editor, recorded by class name.
    QCOMPARE(platform.modalDialogs, QStringList({"TAddTestingGuidelineForm"}));
    QVERIFY(platform.errors.isEmpty());
    QVERIFY(platform.messages.isEmpty());
    // A caption without READ ONLY: the editor opened for writing.
    QVERIFY(!caption.contains("READ ONLY"));

    // The new test went into the plan chosen here, with the checked techniques.
    const QString id = fixture.scalar("SELECT id FROM testing_guideline WHERE name = 'Missing techniques';");
    // A generated id with the test-guideline prefix.
    QVERIFY(id.startsWith("testing-guideline--"));
    QCOMPARE(fixture.scalar("SELECT fk_emulation_plan_id FROM testing_guideline WHERE id = '" + id + "';"),
             QString("emulation-plan--one"));
    // The order number follows the data column's rule.
    QCOMPARE(fixture.scalar("SELECT order_no FROM testing_guideline WHERE id = '" + id + "';"), orderNo);
    // The links in id order: the two checked techniques, each with its number.
    QCOMPARE(fixture.scalar("SELECT group_concat(fk_attack_id || '=' || fk_attack_external_id, ' ') FROM"
                            " (SELECT * FROM testing_guideline_technique WHERE fk_testing_guideline_id = '"
                            + id + "' ORDER BY fk_attack_id);"),
             QString("attack-pattern--2=T1566 attack-pattern--3=T1059"));
    // Plan Two keeps its one test.
    QCOMPARE(fixture.count("testing_guideline", "fk_emulation_plan_id = 'emulation-plan--two'"), 1);
    // The add leaves the planner's loaded state as it was.
    QCOMPARE(MainFormTestAccess::planLoaded(*program.main), !plannerPlan.isEmpty());
    if (plannerPlan.isEmpty()) {
        // Nothing is built in the planner view.
        QCOMPARE(diagram->count(), 0);
        QCOMPARE(MainFormTestAccess::testsCount(*program.main), 0);
    } else {
        // The planner's diagram is built again for its own plan, which the
        // new test does not belong to; the tests are counted anew.
        QCOMPARE(diagram->rootCount(), 1);
        QCOMPARE(diagram->root()->text().trimmed(), QString("Plan Two"));
        QCOMPARE(diagram->count(), diagramNodes);
        QCOMPARE(MainFormTestAccess::testsCount(*program.main), 3);
    }

    // The view is recomputed: the techniques left the third list for the second.
    QCOMPARE(program.bars(), QList<int>({3, 3, 1}));
    QCOMPARE(texts(program.inPlanList()),
             QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)", "Spearphishing (T1566)"}));
    QCOMPARE(texts(program.notInPlanList()), QStringList());
}

void TestCoverage::addWithNothingCheckedWritesNothing()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();

    testsupport::ScriptedPlatform platform;
    Program program;
    program.main->show();
    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(
        program.control<QWidget>("TabSheetCoverage"));
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    check(program.notInPlanList(), "Spearphishing (T1566)");
    // Recomputing removes the mark; the button stays enabled and opens the
    // editor with nothing pre-selected. A confirmation without a technique is
    // refused there, and the editor is then cancelled.
    program.chooseGroup("Alpha");
    QVERIFY(program.addButton()->isEnabled());
    // confirmEditor types the name and texts but selects no technique.
    platform.onModal([&](QDialog &editor) { confirmEditor(editor, "Nothing selected"); });
    QTest::mouseClick(program.addButton(), Qt::LeftButton);

    QCOMPARE(platform.modalDialogs, QStringList({"TAddTestingGuidelineForm"}));
    // The editor's refusal, raised when OK is clicked with a required field empty.
    QCOMPARE(platform.messages, QStringList({"Complete the \"highlighted\" required field(s)"}));
    QVERIFY(platform.errors.isEmpty());
    // Nothing written to either table.
    QCOMPARE(fixture.count("testing_guideline"), 0);
    QCOMPARE(fixture.count("testing_guideline_technique"), 0);
    // Bars and the third list as before the press.
    QCOMPARE(program.bars(), QList<int>({3, 0, 0}));
    QCOMPARE(program.notInPlanList()->count(), 3);
}

// Plan One is chosen here and a technique checked; then it is deleted in
// the planner view. Add missing names it before the editor opens, so nothing
// is typed in vain, and the view offers it no more.
void TestCoverage::addIntoAPlanDeletedInThePlanner()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    // Plan One gets a creator reference to an identity row, and its test a tag, before the planner
    // deletes it.
    rows.object("identity--author", "identity", "Author");
    fixture.exec("UPDATE emulation_plan SET created_by_ref = 'identity--author';");
    rows.test("emulation-plan--one", "testing-guideline--1", "true");
    rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
    fixture.exec("INSERT INTO testing_guideline_tags VALUES ('testing-guideline--1', 'tag', '#FF0000', 'db-key--T1');");
    rows.plan("emulation-plan--two", "Plan Two");
    rows.test("emulation-plan--two", "testing-guideline--2");

    testsupport::ScriptedPlatform platform;
    Program program;
    program.main->show();
    // Waits for the window before clicking the labels.
    QVERIFY(QTest::qWaitForWindowExposed(program.main.get()));

    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(program.control<QWidget>("TabSheetCoverage"));
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    check(program.notInPlanList(), "Spearphishing (T1566)");
    QVERIFY(program.addButton()->isEnabled());

    // Loaded and deleted through the main window.
    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(program.control<QWidget>("TabSheetPlanner"));
    // The load dialog is expected to offer one plan, Plan One as the delete question below shows;
    // the handler clicks that row and then Load.
    platform.onModal([](QDialog &dialog) {
        auto *plans = dialog.findChild<QListWidget *>(QStringLiteral("RzListBoxPlans"));
        QVERIFY(plans && plans->count() == 1);
        QTest::mouseClick(plans->viewport(), Qt::LeftButton, {}, plans->visualItemRect(plans->item(0)).center());
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("RzButtonLoad")), Qt::LeftButton);
    });
    // Clicking the label opens the load dialog.
    QTest::mouseClick(program.control<QWidget>("RzLabelLoadExistingPlan"), Qt::LeftButton);
    QVERIFY(MainFormTestAccess::planLoaded(*program.main));
    // The confirmation question is answered yes.
    platform.answerYesNo(true);
    QTest::mouseClick(program.control<QWidget>("RzLabelDeletePlan"), Qt::LeftButton);
    QCOMPARE(platform.questions, QStringList({"Are you sure you wan to delete [Plan One] ?"}));
    // Only Plan Two remains, and the planner shows no plan.
    QCOMPARE(fixture.count("emulation_plan"), 1);
    QVERIFY(!MainFormTestAccess::planLoaded(*program.main));

    program.control<QTabWidget>("RzPageControlViews")->setCurrentWidget(program.control<QWidget>("TabSheetCoverage"));
    // The coverage view still shows Plan One with a technique checked when the button is pressed.
    QTest::mouseClick(program.addButton(), Qt::LeftButton);

    // Only the load dialog was modal: the editor never opened.
    QCOMPARE(platform.modalDialogs, QStringList({"TPlansForm"}));
    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(platform.messages, QStringList({"The plan \"Plan One\" is no longer in the database."}));
    // Plan Two's test remains; Plan One's went with its plan.
    QCOMPARE(fixture.count("testing_guideline"), 1);
    checkGonePlanDropped(program, {"Plan Two"});
}

void TestCoverage::addIntoAPlanDeletedElsewhere_data()
{
    QTest::addColumn<QString>("plannerPlan");
    QTest::addColumn<bool>("beforeThePress"); // else while the editor is open
    // Four rows: the planner's plan times when the deletion happens.
    for (const bool before : {false, true}) {
        const char *when = before ? "before the press" : "while the editor is open";
        QTest::addRow("the plan loaded in the planner, %s", when) << "emulation-plan--one" << before;
        QTest::addRow("another plan loaded in the planner, %s", when) << "emulation-plan--two" << before;
    }
}

// Plan One deleted by another process while the editor adds a test to it
// from this view: the save writes nothing and says so; once the editor is
// cancelled, this view offers Plan One no more, and the planner shows no
// plan when Plan One was its plan, and keeps its own plan otherwise. The
// same when it was deleted before the press, which then opens no editor.
void TestCoverage::addIntoAPlanDeletedElsewhere()
{
    QFETCH(QString, plannerPlan);
    QFETCH(bool, beforeThePress);
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    rows.test("emulation-plan--one", "testing-guideline--1", "true");
    rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
    rows.plan("emulation-plan--two", "Plan Two");
    rows.test("emulation-plan--two", "testing-guideline--2");
    rows.link("testing-guideline--2", "attack-pattern--9", "T1999");

    testsupport::ScriptedPlatform platform;
    Program program;
    // Loaded directly; the diagram node count is taken after it.
    MainFormTestAccess::loadInPlanner(*program.main, plannerPlan);
    auto *diagram = program.control<OrgChart>("PlanDiagram");
    const int diagramNodes = diagram->count();
    program.showCoverage();
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    check(program.notInPlanList(), "Spearphishing (T1566)");
    // Deletes Plan One's links, its test and its row through the fixture's connection, as another
    // process would.
    const auto deletePlanOne = [&] {
        fixture.exec("DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id = 'testing-guideline--1';"
                     "DELETE FROM testing_guideline WHERE id = 'testing-guideline--1';"
                     "DELETE FROM emulation_plan WHERE id = 'emulation-plan--one';");
    };
    bool openAfterOk = false;
    // Deletes the plan while the editor is open, confirms, notes whether the editor stayed open
    // after OK, then cancels it.
    platform.onModal([&](QDialog &editor) {
        deletePlanOne();
        confirmEditor(editor, "Into the void");
        openAfterOk = editor.isVisible();
        QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("RzButtonCancel")), Qt::LeftButton);
    });
    // Deleted before the press: the handler stays set, but the editor should never open.
    if (beforeThePress)
        deletePlanOne();
    QTest::mouseClick(program.addButton(), Qt::LeftButton);

    QVERIFY2(platform.errors.isEmpty(), qPrintable(platform.errors.join('\n')));
    if (beforeThePress) {
        // The gone plan is found before the editor opens, so no dialog is recorded.
        QCOMPARE(platform.messages, QStringList({"The plan \"Plan One\" is no longer in the database."}));
        QCOMPARE(platform.modalDialogs, QStringList());
    } else {
        // The save reports that nothing was saved.
        QCOMPARE(platform.messages,
                 QStringList({"The plan \"Plan One\" is no longer in the database; nothing was saved."}));
        // The editor was still open after OK.
        QVERIFY(openAfterOk);
    }
    // Only Plan Two's test remains; nothing was written.
    QCOMPARE(fixture.count("testing_guideline"), 1);
    // Named once, by the editor, and offered here no more.
    checkGonePlanDropped(program, {"Plan Two"});
    if (plannerPlan == QLatin1String("emulation-plan--one")) {
        // No longer shown, as after a load that found the plan gone.
        QVERIFY(!MainFormTestAccess::planLoaded(*program.main));
        QCOMPARE(diagram->count(), 0);
    } else {
        // Plan Two, loaded in the planner, keeps its diagram as before.
        QVERIFY(MainFormTestAccess::planLoaded(*program.main));
        QCOMPARE(diagram->root()->text().trimmed(), QString("Plan Two"));
        QCOMPARE(diagram->count(), diagramNodes);
    }
}

void TestCoverage::addWhileThePlannerPlanIsGone_data()
{
    QTest::addColumn<QString>("change"); // what another process does to Plan Two, loaded in the planner
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("errors");

    const QStringList gone{"The plan \"Plan Two\" is no longer in the database."};
    // Plan Two with its test and links.
    QTest::newRow("deleted whole")
        << "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id = 'testing-guideline--other';"
           "DELETE FROM testing_guideline WHERE fk_emulation_plan_id = 'emulation-plan--two';"
           "DELETE FROM emulation_plan WHERE id = 'emulation-plan--two';"
        << gone << QStringList();
    // Only the plan row: its test and links stay.
    QTest::newRow("its row deleted alone") << "DELETE FROM emulation_plan WHERE id = 'emulation-plan--two';" << gone
                                           << QStringList();
    // Not gone: the planner's redraw fails, and this view is recomputed all the same.
    QTest::newRow("its colour unreadable")
        << "UPDATE emulation_plan SET marked_color = '#GGGGGG' WHERE id = 'emulation-plan--two';" << QStringList()
        << QStringList{"'$GGGGGG' is not a valid integer value"};
}

// Plan Two is loaded in the planner and this view adds a test to Plan One;
// meanwhile another process deletes Plan Two. The test is stored in Plan One
// once; the planner names Plan Two as gone and shows no plan; this view is
// recomputed whatever became of the planner's redraw.
void TestCoverage::addWhileThePlannerPlanIsGone()
{
    QFETCH(QString, change);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, errors);

    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standardWithTwoPlans();

    testsupport::ScriptedPlatform platform;
    Program program;
    // Plan Two in the planner, Plan One in the coverage view.
    MainFormTestAccess::loadInPlanner(*program.main, "emulation-plan--two");
    program.showCoverage();
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    check(program.notInPlanList(), "Spearphishing (T1566)");
    // The change is made before the press, through the fixture's connection.
    fixture.exec(change);
    platform.onModal([&](QDialog &editor) { confirmEditor(editor, "Added"); });
    QTest::mouseClick(program.addButton(), Qt::LeftButton);

    // Errors and messages exactly as the data row expects.
    QCOMPARE(platform.errors, errors);
    QCOMPARE(platform.messages, messages);
    // The test is stored once, in Plan One.
    QCOMPARE(fixture.count("testing_guideline", "name = 'Added'"), 1);
    QCOMPARE(fixture.count("testing_guideline", "name = 'Added' AND fk_emulation_plan_id = 'emulation-plan--one'"), 1);
    // Where Plan Two is named gone, the planner shows no plan and its diagram is empty.
    if (!messages.isEmpty()) {
        QVERIFY(!MainFormTestAccess::planLoaded(*program.main));
        QCOMPARE(program.control<OrgChart>("PlanDiagram")->count(), 0);
    }
    // Recomputed: the technique left the third list for the second, unchecked.
    QCOMPARE(program.bars(), QList<int>({3, 2, 1}));
    QCOMPARE(texts(program.inPlanList()), QStringList({"Credential Dumping (T1003)", "Spearphishing (T1566)"}));
    QCOMPARE(texts(program.notInPlanList()), QStringList({"Command Shell (T1059)"}));
    QCOMPARE(checkedTexts(program.notInPlanList()), QStringList());
}

void TestCoverage::addWithTechniqueTheEditorLacks()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    // A technique under none of the editor's tactics.
    rows.technique("attack-pattern--4", "Untacticed", "T1444", QString());
    rows.uses("intrusion-set--alpha", "attack-pattern--4");
    rows.test("emulation-plan--one", "testing-guideline--unlinked"); // a framework to choose

    testsupport::ScriptedPlatform platform;
    Program program;
    // T1566 has the default execution tactic; T1444 has none.
    const QStringList shownOther = addForCheckedTechniques(program, platform, "Alpha", "Plan One",
                                                           {"Spearphishing (T1566)", "Untacticed (T1444)"},
                                                           "Both techniques");

    QVERIFY(platform.errors.isEmpty());
    QVERIFY(platform.messages.isEmpty());
    QCOMPARE(platform.modalDialogs, QStringList({"TAddTestingGuidelineForm"}));
    // Only the technique without a tactic shows checked in the editor's other list.
    QCOMPARE(shownOther, QStringList({"Untacticed (T1444)"}));
    // Both are stored, each with its number.
    QCOMPARE(fixture.scalar("SELECT group_concat(fk_attack_id || '=' || fk_attack_external_id, ' ') FROM"
                            " (SELECT * FROM testing_guideline_technique ORDER BY fk_attack_id);"),
             QString("attack-pattern--2=T1566 attack-pattern--4=T1444"));
    // The view is recomputed: both left the third list.
    QCOMPARE(texts(program.notInPlanList()), QStringList({"Command Shell (T1059)", "Credential Dumping (T1003)"}));
}

// The knowledge base built from the shared data, as the program's database.
void installRealKnowledgeBase()
{
    // The knowledge base built from the shared data.
    const QString knowledgeBase = testsupport::realKnowledgeBasePath();
    QVERIFY2(QFile::exists(knowledgeBase), qPrintable("the knowledge base is missing: " + knowledgeBase));
    // Removes any database at the program's path, then copies the knowledge base there.
    testsupport::removeProgramDatabase();
    QVERIFY(QFile::copy(knowledgeBase, testsupport::programDatabasePath()));
    // Readable and writable by the owner, so the program can write to it whatever permissions came
    // with the copy.
    QFile(testsupport::programDatabasePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestCoverage::realGroupAgainstPlan()
{
    // QVERIFY in the helper returns only from it, so the test checks for a failure itself.
    installRealKnowledgeBase();
    if (QTest::currentTestFailed())
        return;

    // APT29 and half of its techniques (every other, by technique number) in a plan.
    store::Connection connection;
    connection.open(testsupport::programDatabasePath());
    store::Query group(QStringLiteral("SELECT id FROM sdos_object WHERE type IS 'intrusion-set' AND name IS 'APT29';"),
                       &connection);
    group.open();
    // Exactly one APT29 group in the knowledge base.
    QCOMPARE(group.rowCount(), 1);
    const QString groupId = group.field("id");
    // The techniques the group uses, one row per mitre-attack reference, ordered by number;
    // columns are id, name and number.
    store::Query techniques(QStringLiteral(
                                "SELECT o.id, o.name, r.external_id FROM sdos_object o"
                                " JOIN external_references r ON r.fk_object_id = o.id AND r.source_name = 'mitre-attack'"
                                " WHERE o.type = 'attack-pattern' AND o.id IN"
                                " (SELECT target_ref FROM relationship WHERE source_ref = :G)"
                                " ORDER BY r.external_id;"),
                            &connection);
    techniques.bind(0, groupId);
    techniques.open();
    QVERIFY(techniques.rowCount() > 10);
    // A plan with a completed test r1 and an open test r2.
    connection.exec("INSERT INTO emulation_plan (id, name) VALUES ('emulation-plan--real', 'Real Plan');"
                    "INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, test_completed, order_no)"
                    " VALUES ('emulation-plan--real', 'testing-guideline--r1', 'one', 'true', '1'),"
                    " ('emulation-plan--real', 'testing-guideline--r2', 'two', 'false', '2');");
    QStringList planned;
    QStringList expectedMissing;
    int completed = 0;
    for (int i = 0; i < techniques.rowCount(); ++i) {
        const QString text = techniques.value(i, 1) + " (" + techniques.value(i, 2) + ")";
        // Odd rows stay out of the plan; even rows are linked, those at multiples of 4 to the
        // completed test. With 14 rows: 7 planned (0, 2, ..., 12) and 4 completed (0, 4, 8, 12).
        if (i % 2) {
            expectedMissing << text;
            continue;
        }
        planned << text;
        const bool done = i % 4 == 0;
        completed += done;
        // The program's own insert statement, bound in order with the test id, technique id,
        // number and a link id.
        store::Query link(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTechniques), &connection);
        link.bind(0, done ? "testing-guideline--r1" : "testing-guideline--r2");
        link.bind(1, techniques.value(i, 0));
        link.bind(2, techniques.value(i, 2));
        link.bind(3, QStringLiteral("db-key--%1").arg(i));
        link.execSQL();
    }
    // Closed before the Program opens the same file.
    connection.close();

    testsupport::ScriptedPlatform platform;
    Program program;
    QVERIFY(platform.messages.isEmpty());
    // The knowledge base holds more than a hundred groups.
    QVERIFY(program.groupBox()->count() > 100);
    program.chooseGroup("APT29");
    program.choosePlan("Real Plan");
    QVERIFY(platform.errors.isEmpty());

    // Bars from the query: all rows, the planned ones and the completed ones.
    QCOMPARE(program.bars(), QList<int>({int(techniques.rowCount()), int(planned.size()), completed}));
    // Both sides are sorted: the order of the second and third lists is not checked here.
    planned.sort(Qt::CaseSensitive);
    QStringList shownPlanned = texts(program.inPlanList());
    shownPlanned.sort(Qt::CaseSensitive);
    QCOMPARE(shownPlanned, planned);
    QStringList missing = texts(program.notInPlanList());
    missing.sort(Qt::CaseSensitive);
    expectedMissing.sort(Qt::CaseSensitive);
    QCOMPARE(missing, expectedMissing);
    // The first list is in order of technique name.
    const QStringList total = texts(program.totalList());
    // The text up to its last " (", the technique's name without its number.
    const auto name = [](const QString &text) { return text.left(text.lastIndexOf(" (")); };
    // Compared by name only; entries sharing a name, one technique with several numbers, may come
    // in any order.
    for (int i = 1; i < total.size(); ++i)
        QVERIFY2(name(total[i - 1]) <= name(total[i]), qPrintable(total[i - 1] + " / " + total[i]));
}

// On the shipped knowledge base APT28 leads to techniques of tactics the
// test editor has no list for. Handed over from here they are stored, and the
// test opens again from the diagram and is stored again with the same links.
void TestCoverage::realGroupTechniquesOutsideTheTacticLists()
{
    installRealKnowledgeBase();
    if (QTest::currentTestFailed())
        return;
    store::Connection connection;
    connection.open(testsupport::programDatabasePath());
    // A plan and one unlinked test with a framework set, in the copy of the knowledge base.
    connection.exec("INSERT INTO emulation_plan (id, name, marked_color)"
                    " VALUES ('emulation-plan--real', 'Real Plan', '#C0DCC0');"
                    "INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, framework, order_no, marked_color)"
                    " VALUES ('emulation-plan--real', 'testing-guideline--unlinked', 'unlinked', 'MITRE', '1',"
                    " '#A6CAF0');");
    // APT28's techniques, those of the editor's tactics last.
    store::Query techniques(
        QStringLiteral("SELECT o.name || ' (' || r.external_id || ')', o.id IN (SELECT fk_object_id FROM"
                       "  kill_chain_phases WHERE phase_name IN ('initial-access', 'execution', 'persistence',"
                       "  'privilege-escalation', 'defense-evasion', 'credential-access', 'discovery',"
                       "  'lateral-movement', 'collection', 'exfiltration', 'command-and-control')) AS offered"
                       " FROM sdos_object o"
                       " JOIN external_references r ON r.fk_object_id = o.id AND r.source_name = 'mitre-attack'"
                       " WHERE o.type = 'attack-pattern' AND r.external_id IS NOT NULL AND o.id IN"
                       " (SELECT target_ref FROM relationship WHERE source_ref ="
                       "  (SELECT id FROM sdos_object WHERE type = 'intrusion-set' AND name = 'APT28'))"
                       " ORDER BY offered, 1;"),
        &connection);
    // Ordered by offered and then by text: rows whose technique has none of the listed tactics
    // come first.
    techniques.open();
    QStringList outside;
    // Collects those leading rows; the loop stops at the first offered one.
    for (int r = 0; r < techniques.rowCount() && techniques.value(r, 1) == "0"; ++r)
        outside << techniques.value(r, 0);
    // More than three outside, and at least one offered.
    QVERIFY2(outside.size() > 3 && outside.size() < techniques.rowCount(), qPrintable(outside.join(", ")));
    // Besides those, one technique the lists offer.
    const QStringList handedOver = QStringList(outside) << techniques.value(techniques.rowCount() - 1, 0);
    // All stored links as id=number, sorted, to compare before and after the second save.
    const auto links = [&connection] {
        store::Query q(QStringLiteral("SELECT fk_attack_id || '=' || fk_attack_external_id FROM"
                                      " testing_guideline_technique ORDER BY 1;"),
                       &connection);
        q.open();
        QStringList pairs;
        for (int r = 0; r < q.rowCount(); ++r)
            pairs << q.value(r, 0);
        return pairs;
    };

    testsupport::ScriptedPlatform platform;
    Program program;
    QStringList shownOther =
        addForCheckedTechniques(program, platform, "APT28", "Real Plan", handedOver, "APT28 outside the lists");
    QVERIFY2(platform.errors.isEmpty(), qPrintable(platform.errors.join('\n')));
    QVERIFY(platform.messages.isEmpty());
    // The editor shows exactly the outside techniques checked in its other list; both sides are in
    // text order.
    shownOther.sort();
    QCOMPARE(shownOther, outside);
    const QStringList stored = links();
    // One link per handed-over technique.
    QCOMPARE(stored.size(), handedOver.size());

    // Reopened from the diagram and stored again as it stands.
    MainFormTestAccess::loadInPlanner(*program.main, "emulation-plan--real");
    program.control<QTabWidget>("RzPageControlViews")->setCurrentIndex(0);
    auto *diagram = program.control<OrgChart>("PlanDiagram");
    store::Query added(QStringLiteral("SELECT id FROM testing_guideline WHERE name = 'APT28 outside the lists';"),
                       &connection);
    added.open();
    // Finds the new test's node by the id its TKorvaneData holds; nodes without data are skipped.
    OrgChartNode *testNode = nullptr;
    for (int i = 0; i < diagram->count() && !testNode; ++i) {
        const auto *data = static_cast<const TKorvaneData *>(diagram->nodeAtIndex(i)->data());
        if (data && data->ID == added.field("id"))
            testNode = diagram->nodeAtIndex(i);
    }
    QVERIFY(testNode);
    // The reopened editor is confirmed at once with what it loaded.
    platform.onModal([](QDialog &editor) {
        QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("RzButtonCreate")), Qt::LeftButton);
    });
    // A double click on the node opens the editor for that test.
    QTest::mouseDClick(diagram->viewport(), Qt::LeftButton, {}, diagram->visualRect(testNode).center());
    QVERIFY2(platform.errors.isEmpty(), qPrintable(platform.errors.join('\n')));
    // Two editor sessions: the add, and the reopen from the diagram.
    QCOMPARE(platform.modalDialogs, QStringList({"TAddTestingGuidelineForm", "TAddTestingGuidelineForm"}));
    // The second save keeps exactly the same links, those outside the tactic lists included.
    QCOMPARE(links(), stored);
}

void TestCoverage::listsShownFromTheTop_data()
{
    // After the list was scrolled to its end for group Alpha and Plan One,
    // the group and the plan chosen next.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("plan");
    // Three cases for each of the three lists: nine rows.
    for (const char *list : {"RzListBoxTotalTechniques", "RzListBoxInPlan", "CheckListBoxNotInPlan"}) {
        QTest::addRow("%s, another group", list) << list << "Beta" << "Plan One";
        QTest::addRow("%s, another plan", list) << list << "Alpha" << "Plan Two";
        QTest::addRow("%s, the same group again", list) << list << "Alpha" << "Plan One";
    }
}

void TestCoverage::listsShownFromTheTop()
{
    QFETCH(QString, list);
    QFETCH(QString, group);
    QFETCH(QString, plan);
    // Two groups of forty techniques each, more than a list shows at once,
    // some with names wider than the list. Plan One holds the first twenty
    // of Alpha's, Plan Two the first of Alpha's and twenty of Beta's.
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.group("intrusion-set--alpha", "Alpha");
    rows.group("intrusion-set--beta", "Beta");
    rows.plan("emulation-plan--one", "Plan One");
    rows.plan("emulation-plan--two", "Plan Two");
    rows.test("emulation-plan--one", "testing-guideline--one");
    rows.test("emulation-plan--two", "testing-guideline--two");
    // Techniques 00 to 39 for Alpha, 40 to 79 for Beta; every fifth gets a long name, so the lists
    // scroll sideways.
    for (int i = 0; i < 80; ++i) {
        const QString id = QStringLiteral("attack-pattern--%1").arg(i);
        // Two-digit zero-padded numbers keep name order equal to index order.
        QString name = QStringLiteral("Technique %1").arg(i, 2, 10, QLatin1Char('0'));
        if (i % 5 == 4)
            name += QStringLiteral(" with a name far wider than the list that shows it");
        const QString number = QStringLiteral("T%1").arg(1000 + i);
        rows.technique(id, name, number);
        rows.uses(i < 40 ? QStringLiteral("intrusion-set--alpha") : QStringLiteral("intrusion-set--beta"), id);
        // Plan One: Alpha's first twenty.
        if (i < 20)
            rows.link("testing-guideline--one", id, number);
        // Plan Two: technique 0 and Beta's 40 to 59.
        if (i == 0 || (i >= 40 && i < 60))
            rows.link("testing-guideline--two", id, number);
    }

    testsupport::ScriptedPlatform platform;
    Program program;
    program.showCoverage();
    program.choosePlan("Plan One");
    program.chooseGroup("Alpha");
    auto *shown = program.control<QListWidget>(qPrintable(list));
    // At least twenty rows in each list for Alpha and Plan One: forty associated, twenty planned,
    // twenty missing.
    QVERIFY(shown->count() >= 20);
    QCoreApplication::processEvents();
    // The user scrolls to the end of the list, down and sideways.
    for (QScrollBar *bar : {shown->verticalScrollBar(), shown->horizontalScrollBar()}) {
        QVERIFY(bar->maximum() > 0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    }
    QCoreApplication::processEvents();
    // The row at the top left is no longer the first, so the scroll took effect.
    QVERIFY(shown->indexAt(QPoint(2, 2)).row() > 0);

    program.choosePlan(plan);
    program.chooseGroup(group);
    QCoreApplication::processEvents();
    // The list shows its first technique in its top left corner.
    QVERIFY(shown->count() > 0);
    const QString first = shown->item(0)->text();
    const QString top = shown->indexAt(QPoint(2, 2)).data().toString();
    QVERIFY2(shown->indexAt(QPoint(2, 2)).row() == 0,
             qPrintable(QStringLiteral("at the top: %1; first: %2").arg(top, first)));
    // Row 0 at the viewport's origin: scrolled back both down and sideways.
    QCOMPARE(shown->visualItemRect(shown->item(0)).topLeft(), QPoint(0, 0));
}

// "Techniques in Plan" draws its rows itself, each one line high: a row
// wider than the list is scrolled to sideways, its whole text shown.
void TestCoverage::inPlanRowsShowWhole()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.group("intrusion-set--alpha", "Alpha");
    rows.plan("emulation-plan--one", "Plan One");
    rows.test("emulation-plan--one", "testing-guideline--one");
    // One short name and two wider than the list.
    const QStringList names = {QStringLiteral("Rootkit"),
                               QStringLiteral("Path Interception by PATH Environment Variable and a name far wider "
                                              "than the list"),
                               QStringLiteral("Exfiltration Over Asymmetric Encrypted Non-C2 Protocol as well")};
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("attack-pattern--%1").arg(i);
        const QString number = QStringLiteral("T%1").arg(1000 + i);
        rows.technique(id, names[i], number);
        rows.uses(QStringLiteral("intrusion-set--alpha"), id);
        rows.link("testing-guideline--one", id, number);
    }
    testsupport::ScriptedPlatform platform;
    Program program;
    program.showCoverage();
    program.choosePlan("Plan One");
    program.chooseGroup("Alpha");
    QListWidget *list = program.inPlanList();
    QCOMPARE(list->count(), 3);
    QCoreApplication::processEvents();

    // Finds the Rootkit row, whose ink right edge is the yardstick.
    int shortRow = -1;
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text().startsWith(QLatin1String("Rootkit")))
            shortRow = r;
    QVERIFY(shortRow >= 0);
    const QString shortText = list->item(shortRow)->text();
    const int shortRight = testsupport::rowInkRight(list, shortRow);
    QVERIFY(shortRight > 0);
    for (int r = 0; r < list->count(); ++r) {
        if (r == shortRow)
            continue;
        const QString text = list->item(r)->text();
        // One line high, as the list draws its rows.
        QCOMPARE(list->visualItemRect(list->item(r)).height(), list->visualItemRect(list->item(shortRow)).height());
        // How much wider the row's text is than Rootkit's, by advance width.
        const qreal wider = testsupport::textAdvance(list, text) - testsupport::textAdvance(list, shortText);
        // The row must not fit: its text would end past the viewport.
        QVERIFY2(shortRight + wider > list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 fits the list").arg(text)));
        const int right = testsupport::rowInkRight(list, r);
        // Drawn ink must reach where the whole text ends, within 2 px; with Rootkit's ink to 60 px
        // and a text 400 px wider, ink must reach at least 458 px.
        QVERIFY2(right >= shortRight + wider - 2,
                 qPrintable(QStringLiteral("%1: ink to %2 px, its whole text to %3 px (the list %4 px wide)")
                                .arg(text).arg(right).arg(shortRight + wider).arg(list->viewport()->width())));
    }
}

// Another program holds the write lock with a change not yet committed: the
// view's reads go on beside it, and it can commit afterwards.
void TestCoverage::choiceWhileAnotherProgramWrites()
{
    Fixture fixture(Fixture::Place::BesideProgram);
    Rows rows(fixture);
    rows.standard();
    rows.test("emulation-plan--one", "testing-guideline--1", "true");
    rows.link("testing-guideline--1", "attack-pattern--1", "T1003");
    testsupport::ScriptedPlatform platform;
    Program program;
    program.showCoverage();
    testsupport::OtherConnection writer(fixture.path());
    // BEGIN IMMEDIATE takes the write lock, and the insert stays uncommitted.
    QCOMPARE(writer.exec("BEGIN IMMEDIATE; INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, id) "
                         "VALUES ('testing-guideline--1', 'elsewhere', 'db-key--elsewhere');"),
             QString());
    // Times the two picks together.
    QElapsedTimer took;
    took.start();
    program.chooseGroup("Alpha");
    program.choosePlan("Plan One");
    // Under three seconds: the reads did not wait on the lock.
    QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(platform.messages, QStringList());
    QCOMPARE(platform.errors, QStringList());
    // The uncommitted tag makes no difference; the view shows Plan One's planned technique.
    QCOMPARE(texts(program.inPlanList()), QStringList({"Credential Dumping (T1003)"}));
    QVERIFY(program.notInPlanList()->count() > 0);
    // The writer can still commit after the view's reads.
    QCOMPARE(writer.exec("COMMIT;"), QString());
}

// The full application main, since the tests show windows and grab pixels.
QTEST_MAIN(TestCoverage)
#include "tst_coverage.moc"
