/*
 * Drives the real main window with simulated mouse and keyboard input, on a fixture database with
 * plan Red, plan Busy or plan Big loaded, and checks what the user would see and what the store
 * holds afterwards. Each test builds a Program, loads a plan through the access struct, then acts
 * by clicking nodes, pressing toolbar buttons, picking colours or answering dialogs through
 * handlers set with onModal. It then compares chart nodes, toolbar states, grid rows, stored rows
 * read through the fixture's own connection, and the messages, errors, dialogs and addresses the
 * ScriptedPlatform recorded. init gives every test a fresh platform, so records never carry over
 * between tests or data rows. Several tests run a second connection (BusyWriter, OtherConnection,
 * StatementHook) that writes or locks the same database file while the window reads, to show that
 * each read sees one committed state. The export tests read back the written file and measure its
 * pixels.
 */
#include "tests/interaction/PlannerWindow.h"

#include "planner/AddTestingGuidelineUnit.h"
#include "planner/NewPlanUnit.h"
#include "planner/OrderUnit.h"
#include "planner/SearchResultsModel.h"
#include "planner/SpreadsheetModel.h"
#include "store/Values.h"
#include "store/Statements.h"
#include "tests/support/BusyWriter.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"
#include "tests/support/Looks.h"
#include "tests/support/StatementHook.h"
#include "ui_AddTestingGuidelineUnit.h"
#include "widgets/CheckListBox.h"
#include "widgets/GroupingGrid.h"
#include "widgets/MultiRowTabWidget.h"
#include "widgets/RankListBox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>

#include <sqlite3.h>

using namespace plannerwindow;

namespace {

// The text the tests expect in the platform's messages whenever a database statement fails, as
// with the refusing trigger or the locked store; it ends with whatever the build defines as the
// support contact, so the comparison holds for any build.
const QString DatabaseMessage =
    QStringLiteral("Something went wrong! Please contact ") + QStringLiteral(KORVANE_SUPPORT_CONTACT);

// Every stored colour, to show that nothing was written.
QString storedColours(Fixture &fx)
{
    // Joins id and colour of every plan, test and tag into one string, with the three tables split
    // by '|'. Comparing the string before and after an action shows that no colour row changed. In
    // SQLite a NULL joined with || gives NULL, so if any of the three tables held no rows the
    // whole result would be NULL; with BaseRows each table has rows.
    return fx.scalar(QStringLiteral(
        "SELECT (SELECT group_concat(id || marked_color) FROM emulation_plan) || '|' || "
        "(SELECT group_concat(id || marked_color) FROM testing_guideline) || '|' || "
        "(SELECT group_concat(id || tag_color) FROM testing_guideline_tags)"));
}

// A plan too big for the window: forty tests under one technique, one of
// them with a very long name.
QString bigPlanRows()
{
    // Only id, name and colour are given for plan Big; every other column takes its table default.
    QString sql = QStringLiteral("INSERT INTO emulation_plan (id, name, marked_color) VALUES "
                                 "('emulation-plan--BIG', 'Big', '#C0DCC0');\n");
    // Forty tests. The ids are padded to two digits (i = 7 gives testing-guideline--BIG07), so
    // they sort as text in the order they were made.
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("testing-guideline--BIG%1").arg(i, 2, 10, QLatin1Char('0'));
        // Test 20 alone gets a 300-character name, which makes its node far wider than the others;
        // the rest are named "Big test N".
        const QString name = i == 20 ? QString(300, QLatin1Char('W')) : QStringLiteral("Big test %1").arg(i);
        // Every test is linked to the shell technique, T1059, so all forty hang under one
        // technique node and the diagram grows beyond the window in both directions. %3 serves as
        // both order number and link key suffix (db-key--B0 to db-key--B39). Test 39 alone is
        // magenta, the others cyan, so the export test can find the bottom test by colour. The
        // name is inserted without quoting, which holds because neither name form contains a
        // quote.
        sql += QStringLiteral("INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, framework, order_no, "
                              "marked_color) VALUES ('emulation-plan--BIG', '%1', '%2', 'MITRE', '%3', '%4');\n"
                              "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, "
                              "fk_attack_external_id, id) VALUES ('%1', 'attack-pattern--shell', 'T1059', 'db-key--B%3');\n")
                   .arg(id, name, QString::number(i), i == 39 ? QStringLiteral("#FF00FF") : QStringLiteral("#00FFFF"));
    }
    // One script of statements; Program runs it after BaseRows on the same fixture.
    return sql;
}

// Share of the pixels of a box of the picture that have the colour.
double shareOfColour(const QImage &picture, const QRect &box, const QColor &color)
{
    // Only the part of the box that lies in the picture is read, so a node partly outside the
    // picture is measured on its visible part alone.
    const QRect inside = box.intersected(picture.rect());
    // Nothing of the box is in the picture; returning 0 here also keeps the division below from
    // dividing by zero.
    if (inside.isEmpty())
        return 0;
    // Counts exact matches only: QColor::rgb forces full alpha on both sides, so alpha plays no
    // part, but anti-aliased edge pixels and text pixels never match, which is why callers ask for
    // a share above 0.3 rather than all of it.
    int matching = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (QColor(picture.pixel(x, y)).rgb() == color.rgb())
                ++matching;
    // The share of matching pixels, from 0 to 1; a 50 by 20 box with 600 matching pixels gives 600
    // / 1000 = 0.6.
    return double(matching) / (inside.width() * inside.height());
}

// fk_attack_id=fk_attack_external_id of a test's links, sorted.
QStringList linkPairs(Fixture &fx, const QString &testId)
{
    // Each row is "attack id=external id". ORDER BY 1 sorts on that joined text, so two lists
    // compare equal whatever order the links were inserted in. IS also matches a NULL id, where =
    // would not.
    store::Query q(QStringLiteral("SELECT fk_attack_id || '=' || fk_attack_external_id FROM testing_guideline_technique"
                                  " WHERE fk_testing_guideline_id IS :ID ORDER BY 1"),
                   &fx.connection());
    // Index 0 is the query's only placeholder, :ID.
    q.bind(0, testId);
    q.open();
    QStringList pairs;
    // One string per link row; a test with no links gives an empty list.
    for (int r = 0; r < q.rowCount(); ++r)
        pairs << q.value(r, 0);
    return pairs;
}

// The editor's list of chosen techniques that no tactic list offers, its
// tab clicked; none when there is no such list.
CheckListBox *otherTechniques(QDialog &editor)
{
    // Both are looked up by object name, and either may be missing from the dialog passed in.
    auto *list = editor.findChild<CheckListBox *>(QStringLiteral("CheckListBoxOtherTechniques"));
    auto *tabs = editor.findChild<MultiRowTabWidget *>(QStringLiteral("RzPageControlTechniques"));
    // The last tab of the technique tabs is taken to be the one holding this list; clicking it
    // brings the list's rows on screen, so the mouse clicks of tickRow land on them. Without the
    // tab widget the list is returned but no tab is clicked.
    if (list && tabs)
        QTest::mouseClick(tabs->tabButton(tabs->count() - 1), Qt::LeftButton);
    // Null when the dialog has no such list; one caller then records no rows, the other fails on
    // QVERIFY.
    return list;
}

// The user's click on a row and Space, which toggles its check box.
void tickRow(CheckListBox *list, const QString &text)
{
    // The row must match its whole text exactly, e.g. "Group Z", not a part of it.
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    // On failure QVERIFY2 records the failure and returns from this helper only; the test that
    // called it goes on running.
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    // Scrolled into view first, because a click at a row's rectangle outside the viewport would
    // not reach the row.
    list->scrollToItem(found.first());
    // The click makes the row current, so the Space that follows acts on that row and not on
    // whichever row was current before.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    QTest::keyClick(list, Qt::Key_Space);
}

// Plan Busy: forty tests, each under a technique of its own and with a tag.
// Test 0 sorts first and test 39 last in both layouts (by technique number,
// by order number).
const QString PlanBusy = QStringLiteral("emulation-plan--BUSY");
// Used both as the expected count of nodes, grid rows and list rows and, as BusyTests - 1, for the
// index of the last test.
constexpr int BusyTests = 40;

// Two-digit ids: busyTestId(7) is testing-guideline--BUSY07, and ids sort as text in the tests'
// own order.
QString busyTestId(int i)
{
    return QStringLiteral("testing-guideline--BUSY%1").arg(i, 2, 10, QLatin1Char('0'));
}

// busyTestName(7) is "Busy test 07"; the padding keeps the names unique and sorting by number as
// text.
QString busyTestName(int i)
{
    return QStringLiteral("Busy test %1").arg(i, 2, 10, QLatin1Char('0'));
}

QString busyPlanRows()
{
    // The plan has an author and a colour but no dates; all other columns take table defaults.
    QString sql = QStringLiteral("INSERT INTO emulation_plan (id, created_by_ref, name, marked_color) VALUES "
                                 "('emulation-plan--BUSY', 'identity--author', 'Busy', '#C0DCC0');\n");
    // For each i the padded number n gives a technique of its own (attack-pattern--busy07 with
    // external id T5007 for i = 7), a test linked to it through the key db-key--BL07, and a tag
    // "tag 07". Every technique is in the discovery phase, so the editor's discovery list holds
    // all forty. order_no is i unpadded, so order and technique number sort the tests alike.
    for (int i = 0; i < BusyTests; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        sql += QStringLiteral(
                   "INSERT INTO sdos_object (id, type, name, x_mitre_platforms_windows) VALUES "
                   "('attack-pattern--busy%1', 'attack-pattern', 'Technique %1', 'true');\n"
                   "INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES "
                   "('attack-pattern--busy%1', 'mitre-attack', 'T50%1', 'https://attack.mitre.org/techniques/T50%1');\n"
                   "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES "
                   "('attack-pattern--busy%1', 'mitre-attack', 'discovery');\n"
                   "INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description, framework, "
                   "implementation, revoked, test_completed, order_no, marked_color) VALUES ('emulation-plan--BUSY', "
                   "'%2', '%3', 'd', 'MITRE', 'i', 'false', 'false', '%4', '#00FFFF');\n"
                   "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, "
                   "fk_attack_external_id, id) VALUES ('%2', 'attack-pattern--busy%1', 'T50%1', 'db-key--BL%1');\n"
                   "INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) VALUES "
                   "('%2', 'tag %1', '#FF0000', 'db-key--BT%1');\n")
                   .arg(n, busyTestId(i), busyTestName(i), QString::number(i));
    }
    // Program runs this after BaseRows, so plans Red and Blue are stored beside plan Busy.
    return sql;
}

// Every node of the diagram in the chart's order: depth, text and id.
QStringList diagramOutline(const Program &p)
{
    // One line per node, e.g. a node at depth 2 with text "x" and id "y" gives "..x <y>". Group
    // nodes have no data and show "<>". The list as a whole is compared to tell one layout from
    // another and to show that a rebuild left the diagram unchanged.
    QStringList lines;
    for (const OrgChartNode *node : p.nodes([](const OrgChartNode *) { return true; }))
        lines << QString(node->level(), QLatin1Char('.')) + node->text() + QStringLiteral(" <") + Program::idOf(node)
                     + QLatin1Char('>');
    return lines;
}

// The test name each test node shows, by the test's id, and each id once per
// node.
QList<std::pair<QString, QString>> testNodeNames(const Program &p)
{
    // Nodes whose id starts with the test prefix; in the technique layout a test linked to two
    // techniques gives two entries. The name is the text before the first CRLF, trimmed, so "
    // Scan  \r\n  [MITRE]  " gives "Scan".
    QList<std::pair<QString, QString>> names;
    for (const OrgChartNode *node :
         p.nodes([](const OrgChartNode *n) { return Program::idOf(n).startsWith(QLatin1String(store::TestIdPrefix)); }))
        names.append({Program::idOf(node), node->text().section(QStringLiteral("\r\n"), 0, 0).trimmed()});
    return names;
}

// The tests grid's rows: id and name.
QList<std::pair<QString, QString>> gridRows(const Program &p)
{
    // The model of the tests grid, read by the model's own column constants; rows come in the
    // order the model holds them.
    const QAbstractItemModel *model = p.find<QTableView>("cxGridSpreadsheet")->model();
    QList<std::pair<QString, QString>> rows;
    // Each row as a pair of id and name, so the callers can sort both this and testNodeNames by id
    // and compare the two.
    for (int r = 0; r < model->rowCount(); ++r)
        rows.append({model->index(r, SpreadsheetModel::ID).data().toString(),
                     model->index(r, SpreadsheetModel::Name).data().toString()});
    return rows;
}

} // namespace

// Each private slot is one test, run by QtTest with init before it and cleanup after it; a slot
// with a matching _data slot runs once per data row.
class TestInteraction : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPlatform> platform;

    // Maps a data row's node kind to one node of plan Red as loaded. "unknown technique" is a node
    // that carries data but no id: the link to T9999, whose technique the store does not hold.
    // Through QList::value it returns null when no such node exists, which clickRules catches with
    // QVERIFY.
    static OrgChartNode *nodeFor(Program &p, const QString &kind)
    {
        // The plan node, the root of the diagram.
        if (kind == QLatin1String("plan"))
            return Access::firstNode(*p.main);
        if (kind == QLatin1String("technique"))
            return p.nodeOf(QStringLiteral("attack-pattern--shell"));
        if (kind == QLatin1String("unknown technique")) {
            const auto found = p.nodes([](const OrgChartNode *n) { return n->data() && Program::idOf(n).isEmpty(); });
            return found.value(0);
        }
        if (kind == QLatin1String("test"))
            return p.nodeOf(TestScan);
        if (kind == QLatin1String("tags"))
            return p.groupNode();
        if (kind == QLatin1String("tag"))
            return p.nodeOf(QStringLiteral("db-key--G1"));
        // Any other kind ends the whole test run, not only this test.
        qFatal("unknown node kind");
    }

private slots:
    // Runs once before all tests, so settings saved by earlier runs (such as the shown layout) do
    // not change what a test starts from.
    void initTestCase() { resetSettings(); }
    // A fresh platform for each test and each data row, so its records of messages, errors,
    // dialogs and addresses start empty.
    void init() { platform = std::make_unique<ScriptedPlatform>(); }
    void cleanup() { platform.reset(); }

    // ---- click rules --------------------------------------------------------------

    void clickRules_data()
    {
        // The node clicked first, to set the state the second click starts from; empty for no
        // first click.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("deleteOn");
        QTest::addColumn<bool>("copyOn");
        QTest::addColumn<bool>("colourOn");
        // The expected picker colour; stored colours such as #c0dcc0 and #C0DCC0 parse to the same
        // QColor, so their case does not matter here.
        QTest::addColumn<QString>("picker"); // empty: as the click before left it

        // A test turns on delete, copy and the picker, and the picker shows Scan's stored #1a2b3c.
        QTest::newRow("test") << "" << "test" << true << true << true << "#1a2b3c";
        // The plan node turns delete and copy off but shows the plan's stored colour, kept as
        // #c0dcc0.
        QTest::newRow("plan") << "test" << "plan" << false << false << true << "#C0DCC0";
        QTest::newRow("tag") << "test" << "tag" << false << false << true << "#FF0000";
        // A technique has no colour of its own: the picker goes off and keeps the colour the
        // previous click showed.
        QTest::newRow("technique") << "test" << "technique" << false << false << false << "";
        QTest::newRow("unknown technique") << "test" << "unknown technique" << false << false << false << "";
        // The Tags node changes nothing: after a test, copy and the picker stay on and only delete
        // goes off; after a technique the picker stays off; after a tag only the picker stays on.
        // Its colour is always the one left before.
        QTest::newRow("Tags after a test") << "test" << "tags" << false << true << true << "";
        QTest::newRow("Tags after a technique") << "technique" << "tags" << false << false << false << "";
        QTest::newRow("Tags after a tag") << "tag" << "tags" << false << false << true << "";
    }

    void clickRules()
    {
        QFETCH(QString, before);
        QFETCH(QString, kind);
        QFETCH(bool, deleteOn);
        QFETCH(bool, copyOn);
        QFETCH(bool, colourOn);
        QFETCH(QString, picker);

        // Plan Red in the technique layout.
        Program p;
        p.load();
        // Taken before any click, so the final comparison also covers the first click.
        const QString colours = storedColours(*p.fixture);
        if (!before.isEmpty())
            p.click(nodeFor(p, before));
        // What the first click left the picker showing, expected again for the kinds that leave
        // the picker alone.
        const QColor pickerBefore = p.picker()->color();

        OrgChartNode *node = nodeFor(p, kind);
        QVERIFY(node);
        p.click(node);
        // The click must select the node itself, not a node near it.
        QCOMPARE(p.chart()->selected(), node);
        QCOMPARE(p.button("BitBtnDeleteTest")->isEnabled(), deleteOn);
        QCOMPARE(p.button("BitBtnCopyTest")->isEnabled(), copyOn);
        QCOMPARE(p.picker()->isEnabled(), colourOn);
        QCOMPARE(p.picker()->color(), picker.isEmpty() ? pickerBefore : QColor(picker));
        // Showing a node's colour stores nothing.
        QCOMPARE(storedColours(*p.fixture), colours);
        QVERIFY(platform->errors.isEmpty());
    }

    void clickOnTheBackgroundKeepsTheSelection()
    {
        Program p;
        p.load();
        OrgChartNode *test = p.nodeOf(TestScan);
        p.click(test);
        // A point 3 pixels inside the viewport's bottom-right corner, checked to hold no node
        // before it is used.
        const QPoint empty(p.chart()->viewport()->width() - 3, p.chart()->viewport()->height() - 3);
        QVERIFY(!p.chart()->nodeAt(empty));
        // A click there must neither clear the selection nor turn the test's delete button off.
        QTest::mouseClick(p.chart()->viewport(), Qt::LeftButton, {}, empty);
        QCOMPARE(p.chart()->selected(), test);
        QVERIFY(p.button("BitBtnDeleteTest")->isEnabled());

        // A double-click there acts on the selected node.
        p.click(p.nodeOf(QStringLiteral("attack-pattern--dump")));
        QTest::mouseDClick(p.chart()->viewport(), Qt::LeftButton, {}, empty);
        QCOMPARE(platform->openedAddresses, QStringList{"https://attack.mitre.org/techniques/T1003"});
    }

    // ---- double-click ---------------------------------------------------------------

    void doubleClickOpensNothingElse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("addresses");
        // Only a technique with a stored address opens one; the technique the store lacks, a tag
        // and the Tags node open nothing and show no dialog.
        QTest::newRow("technique") << "technique" << QStringList{"https://attack.mitre.org/techniques/T1059"};
        QTest::newRow("unknown technique") << "unknown technique" << QStringList{};
        QTest::newRow("tag") << "tag" << QStringList{};
        QTest::newRow("Tags") << "tags" << QStringList{};
    }

    void doubleClickOpensNothingElse()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, addresses);
        Program p;
        p.load();
        // The double-click must not bring up any modal dialog or error either.
        p.doubleClick(nodeFor(p, kind));
        QCOMPARE(platform->openedAddresses, addresses);
        QVERIFY(platform->modalDialogs.isEmpty());
        QVERIFY(platform->errors.isEmpty());
    }

    void doubleClickEditsTheTest_data()
    {
        // Whether the editor is left with its OK button or its Cancel button.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void doubleClickEditsTheTest()
    {
        QFETCH(bool, confirm);
        Program p;
        p.load();
        OrgChartNode *test = p.nodeOf(TestScan);
        p.click(test);
        QString shownName;
        // Runs inside the modal dialog the double-click opens: it records the shown name, types a
        // new one and closes the editor with the chosen button.
        platform->onModal([&](QDialog &dialog) {
            // A reference cast, so a dialog of any other class throws std::bad_cast instead of
            // being handled.
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            shownName = editor.ui->RzEditName->text();
            editor.ui->RzEditName->setText(QStringLiteral("Scan edited"));
            QTest::mouseClick(confirm ? editor.ui->RzButtonCreate : editor.ui->RzButtonCancel, Qt::LeftButton);
        });
        p.doubleClick(test);
        // Exactly one dialog, and of the test editor's class.
        QCOMPARE(platform->modalDialogs, QStringList{"TAddTestingGuidelineForm"});
        QCOMPARE(shownName, QStringLiteral("Scan"));
        QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
        QVERIFY(platform->errors.isEmpty());
        // After OK the diagram is built again, so the plan node is selected and both occurrences
        // of Scan (under T1059 and T1003) show the new name. Node text is the name padded with two
        // spaces, CRLF, then the framework in brackets, padded likewise.
        if (confirm) {
            // Rebuilt: the plan node selected, every occurrence renamed.
            QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
            QCOMPARE(p.nodesOf(TestScan).size(), 2);
            for (OrgChartNode *node : p.nodesOf(TestScan))
                QCOMPARE(node->text(), QStringLiteral("  Scan edited  \r\n  [MITRE]  "));
        } else {
            // After Cancel the same node object is still selected, which shows that the diagram
            // was not built again.
            QCOMPARE(p.chart()->selected(), test); // not rebuilt
            QCOMPARE(test->text(), QStringLiteral("  Scan  \r\n  [MITRE]  "));
        }
    }

    // A test whose links no tactic list of the editor offers opens from the
    // diagram all the same: saved untouched it keeps every link, and a link
    // unchecked in the editor is gone.
    void doubleClickReopensLinksNoListOffers_data()
    {
        // True: a new test made through a group; false: Beta, whose T9999 link has no technique in
        // the store.
        QTest::addColumn<bool>("throughGroup"); // else Beta, linked to a technique the knowledge base lacks
        QTest::addColumn<QString>("keptRow");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("linksAfterUncheck");
        // Group Z leads to both the shell technique and Gather Victim Info, so the new test is
        // linked to both; recon is the one no tactic list shows.
        QTest::newRow("saved through a group")
            << true << "Gather Victim Info (T1591)"
            << QStringList{"attack-pattern--recon=T1591", "attack-pattern--shell=T1059"}
            << QStringList{"attack-pattern--shell=T1059"};
        QTest::newRow("technique gone from the knowledge base")
            << false << "T9999" << QStringList{"attack-pattern--none=T9999", "attack-pattern--shell=T1059"}
            << QStringList{"attack-pattern--shell=T1059"};
    }

    void doubleClickReopensLinksNoListOffers()
    {
        QFETCH(bool, throughGroup);
        QFETCH(QString, keptRow);
        QFETCH(QStringList, links);
        QFETCH(QStringList, linksAfterUncheck);
        // A group that leads to a technique of the shell's tactic and to one
        // of a tactic the editor has no list for.
        Program p(QStringLiteral(
            "INSERT INTO sdos_object (id, type, name) VALUES ('intrusion-set--z', 'intrusion-set', 'Group Z'),"
            " ('attack-pattern--recon', 'attack-pattern', 'Gather Victim Info');"
            "INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES"
            " ('attack-pattern--recon', 'mitre-attack', 'T1591', 'https://attack.mitre.org/techniques/T1591');"
            "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES"
            " ('attack-pattern--recon', 'mitre-attack', 'reconnaissance');"
            "INSERT INTO relationship (id, relationship_type, source_ref, target_ref) VALUES"
            " ('relationship--1', 'uses', 'intrusion-set--z', 'attack-pattern--shell'),"
            " ('relationship--2', 'uses', 'intrusion-set--z', 'attack-pattern--recon');"));
        // Plan Red, technique layout.
        p.load();
        // Beta by default; replaced by the new test's id when the test is made through the group.
        QString testId = TestBeta;
        if (throughGroup) {
            platform->onModal([&](QDialog &dialog) {
                auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
                // Name, description and implementation are typed, since the editor is left with
                // its Create button.
                QTest::keyClicks(editor.ui->RzEditName, QStringLiteral("Through Group Z"));
                QTest::keyClicks(editor.ui->RzMemoDescription, QStringLiteral("d"));
                QTest::keyClicks(editor.ui->RzMemoImplementation, QStringLiteral("i"));
                // One step down in the approach box; the test expects that to select "Groups",
                // which shows the group list.
                QTest::keyClick(editor.ui->RzComboBoxApproach, Qt::Key_Down); // "Groups"
                tickRow(editor.ui->CheckListBoxIntrusionSet, QStringLiteral("Group Z"));
                QTest::mouseClick(editor.ui->RzButtonCreate, Qt::LeftButton);
            });
            p.press("BitBtnAddTest");
            // The new test's id is read back by its name, since the program chooses it.
            testId = p.fixture->scalar(QStringLiteral("SELECT id FROM testing_guideline WHERE name = 'Through Group Z'"));
            QVERIFY(!testId.isEmpty());
        }
        // Before any edit: through the group both techniques were linked; Beta holds its two links
        // from BaseRows.
        QCOMPARE(linkPairs(*p.fixture, testId), links);

        // Opened again from the diagram and saved as it stands.
        QStringList shownKept;
        // Records each row of the other-techniques list with "[x] " before the checked ones, then
        // saves without changing anything.
        platform->onModal([&](QDialog &dialog) {
            CheckListBox *kept = otherTechniques(dialog);
            for (int r = 0; kept && r < kept->count(); ++r)
                shownKept << (kept->isChecked(r) ? "[x] " : "") + kept->text(r);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("RzButtonCreate")), Qt::LeftButton);
        });
        p.doubleClick(p.nodeOf(testId));
        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        // Saving untouched keeps both links, the one no tactic list offers included.
        QCOMPARE(linkPairs(*p.fixture, testId), links);
        // Exactly one row, checked: the technique no tactic list offers.
        QCOMPARE(shownKept, QStringList{"[x] " + keptRow});

        // Opened again, the kept technique unchecked.
        platform->onModal([&](QDialog &dialog) {
            CheckListBox *kept = otherTechniques(dialog);
            QVERIFY(kept);
            // Clicking the kept row and pressing Space unchecks it before saving.
            tickRow(kept, keptRow);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("RzButtonCreate")), Qt::LeftButton);
        });
        p.doubleClick(p.nodeOf(testId));
        QVERIFY(platform->errors.isEmpty());
        // Through the group three editors were opened (create and two edits); for Beta two.
        QCOMPARE(platform->modalDialogs.size(), throughGroup ? 3 : 2);
        // The unchecked link is gone; the shell link stays.
        QCOMPARE(linkPairs(*p.fixture, testId), linksAfterUncheck);
    }

    void doubleClickEditsThePlan_data()
    {
        // Whether the plan editor is left with Create ("Update") or Cancel.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Update") << true;
        QTest::newRow("Cancel") << false;
    }

    void doubleClickEditsThePlan()
    {
        QFETCH(bool, confirm);
        Program p;
        p.load();
        // Switching to the test layout first lets the final check show that a rebuild after the
        // edit kept the test layout.
        p.press("BitBtnSwitchView"); // the rebuild keeps the shown layout
        // Renamed behind the window's back: only a rebuild shows it.
        p.fixture->exec(QStringLiteral("UPDATE emulation_plan SET name = 'Red renamed' WHERE id = 'emulation-plan--RED';"));
        QString shownName;
        platform->onModal([&](QDialog &dialog) {
            // The plan dialog is reached through object names only, not through its class.
            auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("RzEditName"));
            shownName = name->text();
            name->setText(QStringLiteral("Red edited"));
            QTest::mouseClick(dialog.findChild<QPushButton *>(confirm ? "RzButtonCreate" : "RzButtonCancel"),
                              Qt::LeftButton);
        });
        p.doubleClick(Access::firstNode(*p.main));
        QCOMPARE(platform->modalDialogs, QStringList{"TNewPlanForm"});
        // The editor reads the plan from the store, so it shows the outside rename and not the
        // node's text.
        QCOMPARE(shownName, QStringLiteral("Red renamed"));
        QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
        QVERIFY(platform->errors.isEmpty());
        // After Create the node shows the new name; after Cancel it still shows "Red", not "Red
        // renamed", so Cancel built nothing.
        QCOMPARE(Access::firstNode(*p.main)->text(),
                 confirm ? QStringLiteral("  Red edited  ") : QStringLiteral("  Red  "));
        QCOMPARE(p.nodeOf(TestScan)->parent(), Access::firstNode(*p.main)); // test-centred still
    }

    // Test Scan is deleted by another process after the diagram was built,
    // or while its editor is open. Whichever window opens the editor on it,
    // no error box speaks of an unreadable colour: the test is named as gone
    // and the opener shows what is stored now.
    void editorOnATestDeletedElsewhere_data()
    {
        // Which window opens the editor: the diagram by double-click, the order dialog by its View
        // Test button, or the search grid by its link cell.
        QTest::addColumn<QString>("opener"); // diagram, arrange or search
        QTest::addColumn<bool>("whileOpen"); // else before the editor opens
        QTest::addColumn<bool>("wholePlan"); // plan Red deleted with all its tests
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("dialogs");

        // The message when the test is found gone as the editor is about to open.
        const QString gone = QStringLiteral("The test \"Scan\" is no longer in the database.");
        // The message when the test is found gone as the open editor saves.
        const QString notSaved = QStringLiteral("The test \"Scan\" is no longer in the database; nothing was saved.");
        const QString planGone = QStringLiteral("The plan \"Red\" is no longer in the database.");
        const QString editor = QStringLiteral("TAddTestingGuidelineForm");
        const QString order = QStringLiteral("TOrderForm");
        // Deleted before the double-click: the editor never opens, so no dialog is recorded.
        QTest::newRow("diagram") << "diagram" << false << false << QStringList{gone} << QStringList{};
        QTest::newRow("diagram, while open") << "diagram" << true << false << QStringList{notSaved}
                                             << QStringList{editor};
        // One fault, one message: the plan's.
        QTest::newRow("diagram, whole plan") << "diagram" << false << true << QStringList{planGone}
                                             << QStringList{};
        QTest::newRow("diagram, whole plan while open")
            << "diagram" << true << true
            << QStringList{QStringLiteral("The plan \"Red\" is no longer in the database; nothing was saved.")}
            << QStringList{editor};
        // The order dialog is opened; the editor it would open is not, since the test is already
        // gone.
        QTest::newRow("arrange") << "arrange" << false << false << QStringList{gone} << QStringList{order};
        QTest::newRow("arrange, while open") << "arrange" << true << false << QStringList{notSaved}
                                             << QStringList{order, editor};
        // From the search grid the message names no test.
        QTest::newRow("search") << "search" << false << false
                                << QStringList{QStringLiteral("The test is no longer in the database.")}
                                << QStringList{};
    }

    void editorOnATestDeletedElsewhere()
    {
        QFETCH(QString, opener);
        QFETCH(bool, whileOpen);
        QFETCH(bool, wholePlan);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, dialogs);
        // Plan Red, technique layout.
        Program p;
        p.load();
        // DeleteRed deletes the whole plan with its tests, links and tags; DeleteScan deletes Scan
        // alone.
        const QString deletion = QString::fromLatin1(wholePlan ? DeleteRed : DeleteScan);
        // While open: the user edits, presses OK, reads the message and cancels.
        const auto editAfterDeletion = [&](QDialog &dialog) {
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            QTest::keyClicks(editor.ui->RzEditName, QStringLiteral(" edited"));
            // The fixture's connection is not the window's, so this stands for another process
            // writing to the same file.
            p.fixture->exec(deletion);
            QTest::mouseClick(editor.ui->RzButtonCreate, Qt::LeftButton);
            QVERIFY(editor.isVisible());
            QTest::mouseClick(editor.ui->RzButtonCancel, Qt::LeftButton);
        };

        if (opener == QLatin1String("diagram")) {
            // The last occurrence of Scan, here the one under T1003.
            OrgChartNode *scan = p.nodesOf(TestScan).last();
            p.click(scan);
            // The handler is set before the double-click that opens the editor; otherwise the
            // deletion comes first and the double-click finds the test gone.
            if (whileOpen)
                platform->onModal(editAfterDeletion);
            else
                p.fixture->exec(deletion);
            p.doubleClick(scan);
        } else if (opener == QLatin1String("arrange")) {
            QStringList listed;
            // The order dialog's handler clicks the first row, which must be Scan, presses View
            // Test and then Create to apply the order.
            platform->onModal([&](QDialog &dialog) {
                auto *list = dialog.findChild<RankListBox *>(QStringLiteral("RzRankListBoxOrder"));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
                QCOMPARE(list->item(0)->text(), QStringLiteral("Scan"));
                // An onModal inside a handler sets the handler for the next dialog, which is the
                // editor that View Test opens from the order dialog.
                if (whileOpen)
                    platform->onModal(editAfterDeletion);
                else
                    p.fixture->exec(deletion);
                QTest::mouseClick(dialog.findChild<QPushButton *>("RzButtonViewTest"), Qt::LeftButton);
                // Read after View Test, so the list shows what the dialog holds once the deleted
                // test is found gone.
                for (int i = 0; i < list->count(); ++i)
                    listed << list->item(i)->text();
                QTest::mouseClick(dialog.findChild<QPushButton *>("RzButtonCreate"), Qt::LeftButton);
            });
            p.press("BitBtnSort");
            // The list shows the tests still stored; Apply numbers those.
            QCOMPARE(listed, QStringList{"Beta"});
            QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT order_no FROM testing_guideline WHERE id = '") + TestBeta
                                       + "'"),
                     QStringLiteral("0"));
        } else {
            // The search tab is made current before typing, since the search box and grid belong
            // to it.
            p.find<QTabWidget>("RzPageControlViews")->setCurrentWidget(p.find<QWidget>("TabSheetSearch"));
            auto *box = p.find<QLineEdit>("cxButtonEditAllEventsSearchText");
            QTest::keyClicks(box, QStringLiteral("Scan"));
            QTest::keyClick(box, Qt::Key_Return);
            // The deletion comes after the search, so the grid still lists Scan when its link is
            // clicked.
            p.fixture->exec(deletion);
            auto *grid = p.find<GroupingGrid>("cxGridSearch");
            const QAbstractItemModel *model = grid->model();
            int found = -1;
            // Looks for the row for Scan whose match was found in its Name column; -1 means no
            // such row.
            for (int r = 0; r < model->rowCount() && found < 0; ++r)
                if (model->index(r, SearchResultsModel::ObjectId).data().toString() == TestScan
                    && model->index(r, SearchResultsModel::SourceColumn).data().toString() == QLatin1String("Name"))
                    found = r;
            QVERIFY(found >= 0);
            // The Ref column holds the link that opens the editor.
            const QModelIndex link = model->index(found, SearchResultsModel::Ref);
            // Scrolled into view so the click lands on the cell.
            grid->view()->scrollTo(link);
            QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->visualRect(link).center());
        }

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->messages, messages);
        QCOMPARE(platform->modalDialogs, dialogs);
        // The deletion has reached the store; no step of the window wrote Scan back.
        QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline"), QStringLiteral("id = '") + TestScan + "'"), 0);
        // The search opener leaves the diagram alone, so nothing below is checked for it.
        if (opener == QLatin1String("search"))
            return; // the planner view is another tab's business
        // With the whole plan deleted, the window shows no plan: an empty chart, no plan id and
        // Add Test off.
        if (wholePlan) {
            // No longer shown, as after a load that found the plan gone.
            QCOMPARE(p.chart()->count(), 0);
            QVERIFY(Access::planID(*p.main).isEmpty());
            QVERIFY(!p.button("BitBtnAddTest")->isEnabled());
        } else {
            // Rebuilt without the test.
            QVERIFY(p.nodesOf(TestScan).isEmpty());
            QVERIFY(!p.nodesOf(TestBeta).isEmpty());
            QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
        }
    }

    // ---- colours ------------------------------------------------------------------------

    void recolouringATestRecoloursEveryOccurrence_data()
    {
        // True switches to the test layout first, where each test shows once.
        QTest::addColumn<bool>("testCentred");
        QTest::addColumn<int>("occurrences");
        // Folds the branch of the first occurrence before the pick, to show that a hidden node is
        // recoloured too.
        QTest::addColumn<bool>("collapseOne"); // one occurrence hidden in a collapsed branch meanwhile
        // In the technique layout Scan shows twice, under T1059 and T1003.
        QTest::newRow("technique-centred") << false << 2 << false;
        QTest::newRow("technique-centred, one occurrence collapsed") << false << 2 << true;
        QTest::newRow("test-centred") << true << 1 << false;
    }

    void recolouringATestRecoloursEveryOccurrence()
    {
        QFETCH(bool, testCentred);
        QFETCH(int, occurrences);
        QFETCH(bool, collapseOne);
        // Plan Red in the technique layout.
        Program p;
        p.load();
        if (testCentred)
            p.press("BitBtnSwitchView");
        // Changed behind the window's back: the refresh shows it.
        p.fixture->exec(QStringLiteral("UPDATE testing_guideline SET name = 'Scan v2', framework = 'Caldera' "
                                       "WHERE id = 'testing-guideline--SCAN';"));
        // nodesOf counts hidden nodes as well, so this count holds before and after folding.
        QCOMPARE(p.nodesOf(TestScan).size(), occurrences);
        OrgChartNode *collapsed = nullptr;
        if (collapseOne) {
            // The user folds the technique above the first occurrence with its button.
            collapsed = p.nodesOf(TestScan).first()->parent();
            QTest::mouseClick(p.chart()->viewport(), Qt::LeftButton, {}, p.chart()->buttonRect(collapsed).center());
            QVERIFY(!collapsed->isExpanded());
            QVERIFY(!p.nodesOf(TestScan).first()->isVisible());
        }
        // The colour is picked for the last occurrence, so the folded first one is changed only
        // through the refresh.
        p.click(p.nodesOf(TestScan).last());
        // Queues the colour in the platform and triggers "More colors..."; the queued colour is
        // what the picker's dialog then returns.
        p.pickColor(*platform, QColor(0x12, 0x34, 0x56));
        if (collapsed) {
            // The branch is unfolded again so the refreshed node can be checked on screen.
            QTest::mouseClick(p.chart()->viewport(), Qt::LeftButton, {}, p.chart()->buttonRect(collapsed).center());
            QVERIFY(p.nodesOf(TestScan).first()->isVisible());
        }

        // Stored in #rrggbb form, e.g. QColor(0x12, 0x34, 0x56) as "#123456".
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM testing_guideline WHERE id = '") + TestScan
                                   + QStringLiteral("'")),
                 QStringLiteral("#123456"));
        // Every occurrence, the one that was hidden included, shows the new colour and the outside
        // rename.
        for (OrgChartNode *node : p.nodesOf(TestScan)) {
            QCOMPARE(node->color(), QColor(0x12, 0x34, 0x56));
            QCOMPARE(node->text(), QStringLiteral("  Scan v2  \r\n  [Caldera]  "));
        }
        // Beta, under the same shell technique, keeps its colour on screen and in the store.
        for (OrgChartNode *node : p.nodesOf(TestBeta))
            QCOMPARE(node->color(), QColor(0x00, 0xFF, 0x00));
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM testing_guideline WHERE id = '") + TestBeta
                                   + QStringLiteral("'")),
                 QStringLiteral("#00FF00"));
        QVERIFY(platform->errors.isEmpty());
    }

    void unreadableStoredColourEndsTheRefresh()
    {
        // Plan Red, technique layout.
        Program p;
        p.load();
        // Beta's stored colour is made empty, an unreadable value for the refresh after the next
        // pick.
        p.fixture->exec(QStringLiteral("UPDATE testing_guideline SET marked_color = '' WHERE id = 'testing-guideline--BETA';"));
        p.click(p.nodeOf(TestScan));
        p.pickColor(*platform, QColor(0x12, 0x34, 0x56));
        // The refresh reports exactly one error, with the text the colour parse gives for the
        // empty value.
        QCOMPARE(platform->errors, QStringList{"'$' is not a valid integer value"});
        // Stored, and the test's nodes before the unreadable one refreshed.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM testing_guideline WHERE id = '") + TestScan
                                   + QStringLiteral("'")),
                 QStringLiteral("#123456"));
        // Scan's nodes come before the unreadable Beta node in the refresh, so they already show
        // the new colour.
        for (OrgChartNode *node : p.nodesOf(TestScan))
            QCOMPARE(node->color(), QColor(0x12, 0x34, 0x56));

        // The next refresh reads afresh.
        p.fixture->exec(QStringLiteral("UPDATE testing_guideline SET marked_color = '#0000FF' WHERE id = 'testing-guideline--BETA';"));
        p.pickColor(*platform, QColor(0x65, 0x43, 0x21));
        QCOMPARE(platform->errors.size(), 1);
        // Beta's nodes show the stored #0000FF, which shows that the refresh read the store again
        // rather than keeping what the failed refresh held.
        for (OrgChartNode *node : p.nodesOf(TestBeta))
            QCOMPARE(node->color(), QColor(0x00, 0x00, 0xFF));
    }

    // A test deleted by another process after the diagram was built: a colour
    // picked for it is stored nowhere and the test is named as gone; a gone
    // test elsewhere in the diagram does not keep the others from showing
    // their new colour.
    void recolouringATestDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QStringList>("messages");
        // Scan is deleted while selected: nothing is saved and the test is named as gone.
        QTest::newRow("the recoloured test")
            << TestScan << QStringList{"The test \"Scan\" is no longer in the database; nothing was saved."};
        // Beta is deleted while Scan is recoloured: no message, and Scan gets its colour.
        QTest::newRow("another test") << TestBeta << QStringList{};
    }

    void recolouringATestDeletedElsewhere()
    {
        QFETCH(QString, deleted);
        QFETCH(QStringList, messages);
        // Plan Red, technique layout.
        Program p;
        p.load();
        // The last occurrence of Scan is selected before the deletion, so the pick targets a test
        // that may be gone.
        OrgChartNode *scan = p.nodesOf(TestScan).last();
        p.click(scan);
        // The same delete script serves both rows: Scan's id is swapped for the deleted test's id,
        // e.g. Beta's.
        p.fixture->exec(QString::fromLatin1(DeleteScan).replace(TestScan, deleted));
        p.pickColor(*platform, QColor(0x12, 0x34, 0x56));

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->messages, messages);
        // The test stays deleted; no step of the window wrote it back.
        QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline"), QStringLiteral("id = '") + deleted + "'"), 0);
        // Recolouring the gone test builds the diagram again without it and selects the plan node.
        if (deleted == TestScan) {
            // Rebuilt without it.
            QVERIFY(p.nodesOf(TestScan).isEmpty());
            QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
            return;
        }
        // Otherwise Scan's colour is stored and every one of its nodes shows it.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM testing_guideline WHERE id = '") + TestScan
                                   + "'"),
                 QStringLiteral("#123456"));
        for (OrgChartNode *node : p.nodesOf(TestScan))
            QCOMPARE(node->color(), QColor(0x12, 0x34, 0x56));
        // The gone test's nodes keep what they showed until the next build.
        QVERIFY(!p.nodesOf(TestBeta).isEmpty());
        // Beta's nodes are not refreshed after Beta's deletion; they keep Beta's name, framework
        // and green until the next build.
        for (OrgChartNode *node : p.nodesOf(TestBeta)) {
            QCOMPARE(node->text(), QStringLiteral("  Beta  \r\n  [MITRE]  "));
            QCOMPARE(node->color(), QColor(0x00, 0xFF, 0x00));
        }
    }

    // The plan, or a tag, deleted by another process after the diagram was
    // built (alone, with its test or with its whole plan), or a test with its
    // whole plan: a colour picked
    // for it is stored nowhere and it is named as gone; the diagram then
    // shows what is stored, or no plan when the plan is gone.
    void recolouringAPlanOrTagDeletedElsewhere_data()
    {
        // The id of the node clicked before the colour is picked.
        QTest::addColumn<QString>("picked");   // the node the colour is picked for
        QTest::addColumn<QString>("deletion"); // what the other process runs
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("planShown");

        // One row shows that a plan whose row alone was deleted, without its tests, counts as gone
        // just as a wholly deleted one.
        const QString planNotSaved = QStringLiteral("The plan \"Red\" is no longer in the database; nothing was saved.");
        const QString tagNotSaved = QStringLiteral("The tag \"red tag\" is no longer in the database; nothing was saved.");
        const QString tag = QStringLiteral("db-key--G1");
        // planShown false means the window must end showing no plan at all.
        QTest::newRow("the plan, whole") << PlanRed << QString::fromLatin1(DeleteRed) << QStringList{planNotSaved}
                                         << false;
        QTest::newRow("the plan, its row alone")
            << PlanRed << QStringLiteral("DELETE FROM emulation_plan WHERE id = '") + PlanRed + "';"
            << QStringList{planNotSaved} << false;
        QTest::newRow("a tag, alone") << tag << QStringLiteral("DELETE FROM testing_guideline_tags WHERE id = '") + tag + "';"
                                      << QStringList{tagNotSaved} << true;
        QTest::newRow("a tag, with its test") << tag << QString::fromLatin1(DeleteScan) << QStringList{tagNotSaved}
                                              << true;
        // One fault, one message: the plan's.
        QTest::newRow("a tag, with its whole plan") << tag << QString::fromLatin1(DeleteRed)
                                                    << QStringList{planNotSaved} << false;
        // A test whose whole plan is gone is reported through the plan, not through the test.
        QTest::newRow("a test, with its whole plan") << TestScan << QString::fromLatin1(DeleteRed)
                                                     << QStringList{planNotSaved} << false;
    }

    void recolouringAPlanOrTagDeletedElsewhere()
    {
        QFETCH(QString, picked);
        QFETCH(QString, deletion);
        QFETCH(QStringList, messages);
        QFETCH(bool, planShown);
        // Plan Red, technique layout.
        Program p;
        p.load();
        // The first node of the picked id: the plan node, the first "red tag" node, or the first
        // occurrence of Scan.
        p.click(p.nodesOf(picked).first());
        // Deleted after the click, so the node is still selected when the colour is picked.
        p.fixture->exec(deletion);
        p.pickColor(*platform, QColor(0x12, 0x34, 0x56));

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->messages, messages);
        // No plan row and no tag row holds the picked colour afterwards, so nothing was saved
        // anywhere.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT (SELECT count(*) FROM emulation_plan WHERE marked_color = "
                                                  "'#123456') + (SELECT count(*) FROM testing_guideline_tags WHERE "
                                                  "tag_color = '#123456')")),
                 QStringLiteral("0"));
        // With the plan gone the window shows no plan: empty chart, no plan id, no plan colour and
        // Add Test off.
        if (!planShown) {
            // No longer shown, as after a load that found the plan gone.
            QCOMPARE(p.chart()->count(), 0);
            QVERIFY(Access::planID(*p.main).isEmpty());
            QVERIFY(Access::planMarkedColor(*p.main).isEmpty());
            QVERIFY(!p.button("BitBtnAddTest")->isEnabled());
            return;
        }
        // Rebuilt as stored: the tag is gone from every test it was under,
        // the other tag keeps its colour.
        QVERIFY(p.nodesOf(picked).isEmpty());
        QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
        for (OrgChartNode *node : p.nodesOf(QStringLiteral("db-key--G2")))
            QCOMPARE(node->color(), QColor(0x00, 0x00, 0xFF));
    }

    void recolouringATagRecoloursOnlyItsNode()
    {
        Program p;
        p.load();
        // "red tag" belongs to Scan, and Scan shows twice in the technique layout, so its tag
        // shows twice.
        const auto tagNodes = p.nodesOf(QStringLiteral("db-key--G1"));
        QCOMPARE(tagNodes.size(), 2);
        // Only the first node of the tag is selected and recoloured.
        p.click(tagNodes.first());
        p.pickColor(*platform, QColor(0x22, 0x88, 0x44));
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT tag_color FROM testing_guideline_tags WHERE id = 'db-key--G1'")),
                 QStringLiteral("#228844"));
        QCOMPARE(tagNodes.first()->color(), QColor(0x22, 0x88, 0x44));
        // The other node of the same tag is not refreshed and keeps the old red until the next
        // build.
        QCOMPARE(tagNodes.last()->color(), QColor(0xFF, 0x00, 0x00)); // until the next build
        // The other tag of the same test is stored unchanged.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT tag_color FROM testing_guideline_tags WHERE id = 'db-key--G2'")),
                 QStringLiteral("#0000FF"));
    }

    void planColourStoredAndKeptByTheNextBuild()
    {
        Program p;
        p.load();
        // The plan node is selected, so the pick goes to the plan.
        p.click(Access::firstNode(*p.main));
        p.pickColor(*platform, QColor(0x34, 0x56, 0x78));
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM emulation_plan WHERE id = '") + PlanRed
                                   + QStringLiteral("'")),
                 QStringLiteral("#345678"));
        // The window keeps the plan's colour in its own field beside the stored row.
        QCOMPARE(Access::planMarkedColor(*p.main), QStringLiteral("#345678"));
        QCOMPARE(Access::firstNode(*p.main)->color(), QColor(0x34, 0x56, 0x78));

        // Show/Hide Tags builds the diagram again; the plan node must keep the picked colour
        // through the build.
        p.press("BitBtnShowHideTags"); // a build
        QCOMPARE(Access::firstNode(*p.main)->color(), QColor(0x34, 0x56, 0x78));
    }

    void afterABuildThePickerRecoloursThePlan()
    {
        Program p;
        p.load();
        // Selecting Scan puts its #1a2b3c in the picker.
        p.click(p.nodeOf(TestScan));
        // The build selects the plan node but leaves the picker showing Scan's colour.
        p.press("BitBtnShowHideTags"); // rebuilt: the plan node selected, the picker unchanged
        QCOMPARE(p.picker()->color(), QColor(0x1A, 0x2B, 0x3C));
        // The next pick goes to the plan, which is selected, not to Scan, whose colour the picker
        // showed.
        p.pickColor(*platform, QColor(0x99, 0x00, 0x11));
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM emulation_plan WHERE id = '") + PlanRed
                                   + QStringLiteral("'")),
                 QStringLiteral("#990011"));
        // Scan's stored colour is left as it was.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT marked_color FROM testing_guideline WHERE id = '") + TestScan
                                   + QStringLiteral("'")),
                 QStringLiteral("#1a2b3c"));
    }

    void colourPickedOnTheTagsNodeIsStoredNowhere()
    {
        Program p;
        p.load();
        const QString colours = storedColours(*p.fixture);
        // Scan first, so the picker is on when the Tags node is clicked.
        p.click(p.nodeOf(TestScan));
        p.click(p.groupNode());
        // A colour picked while the Tags node is selected.
        p.pickColor(*platform, QColor(0x01, 0x02, 0x03));
        QCOMPARE(storedColours(*p.fixture), colours);
        // The Tags node keeps its fixed grey and no stored colour changes.
        QCOMPARE(p.groupNode()->color(), QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(platform->errors.isEmpty());
    }

    void failedColourUpdateChangesNothing()
    {
        // A trigger that makes every update of emulation_plan fail with an error.
        Program p(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON emulation_plan "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        p.load();
        p.click(Access::firstNode(*p.main));
        p.pickColor(*platform, QColor(0x34, 0x56, 0x78));
        // One database message and one recorded error for the failed update.
        QCOMPARE(platform->messages, QStringList{DatabaseMessage});
        QCOMPARE(platform->errors.size(), 1);
        // The plan's colour in the window and on its node stays as stored, in the stored lower
        // case, so a failed update shows nothing new.
        QCOMPARE(Access::planMarkedColor(*p.main), QStringLiteral("#c0dcc0"));
        QCOMPARE(Access::firstNode(*p.main)->color(), QColor(0xC0, 0xDC, 0xC0));
    }

    // ---- toolbar -------------------------------------------------------------------------

    // Another program commits again and again with no pause (a script, a
    // second Korvane saving in a loop) while the user presses: each press
    // reads what it shows in one state of the store, waits for the lock once
    // and gets through.
    void pressesBesideAProgramWritingWithoutAPause_data()
    {
        QTest::addColumn<QString>("press");
        // Switch View builds the diagram again; Refresh reloads the tests grid; "editor" opens
        // test 07 in the test editor by double-click.
        QTest::newRow("Switch View") << "Switch View";
        QTest::newRow("Refresh of the tests grid") << "Refresh";
        QTest::newRow("a test opened in the editor") << "editor";
    }

    void pressesBesideAProgramWritingWithoutAPause()
    {
        QFETCH(QString, press);
        // Plan Busy, with forty tests, is large enough for a read to cross several commits of the
        // writer.
        Program p(busyPlanRows());
        p.load(PlanBusy);
        // The technique layout as loaded, compared later to show that a grid refresh leaves the
        // diagram alone.
        const QStringList techniqueLayout = diagramOutline(p);
        QCOMPARE(gridRows(p).size(), BusyTests);
        // Renamed before the writer starts, so each press must show the new name.
        p.fixture->exec(QStringLiteral("UPDATE testing_guideline SET name = 'Renamed' WHERE id IS '%1';")
                            .arg(busyTestId(7)));
        // The tests grid's tab is made current for the Refresh row so the grid's refresh button
        // can be pressed.
        if (press == QLatin1String("Refresh"))
            p.find<QTabWidget>("RzPageControlViews")->setCurrentWidget(p.find<QWidget>("TabSheetExcel"));

        // Five presses, each waiting for the lock once, take a moment; a
        // wait for every statement takes seconds (or fails).
        constexpr int Presses = 5;
        // Five presses must together finish within 2000 ms.
        constexpr qint64 BoundMs = 2000;
        QString editorName;
        QStringList editorChecked;
        int editorListed = 0;
        {
            // The writer commits on the same file for as long as it lives; leaving this block
            // stops it.
            testsupport::BusyWriter writer(p.fixture->path());
            QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
            // The commit count before the presses, to show the writer went on committing while
            // they ran.
            const int commitsBefore = writer.commits();
            QElapsedTimer pressing;
            pressing.start();
            for (int i = 0; i < Presses; ++i) {
                if (press == QLatin1String("Switch View")) {
                    p.press("BitBtnSwitchView");
                } else if (press == QLatin1String("Refresh")) {
                    p.press("BitBtnRefreshSpreadsheet");
                } else {
                    // Each opening records the editor's name field, the number of rows in the
                    // discovery list and the checked rows of that list, clearing the earlier
                    // opening's checked rows first.
                    platform->onModal([&](QDialog &editor) {
                        editorName = editor.findChild<QLineEdit *>(QStringLiteral("RzEditName"))->text();
                        auto *list = editor.findChild<CheckListBox *>(QStringLiteral("CheckListBox_discovery"));
                        editorListed = list->count();
                        editorChecked.clear();
                        for (int r = 0; r < list->count(); ++r)
                            if (list->isChecked(r))
                                editorChecked << list->text(r);
                    });
                    // The double-click on test 07's node opens the editor through the handler
                    // above.
                    p.doubleClick(p.nodeOf(busyTestId(7)));
                }
                // Checked after every press, so a failed read shows at the press where it
                // happened.
                QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
                QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
            }
            const qint64 pressed = pressing.elapsed();
            // The message names the count of presses and the time they took.
            QVERIFY2(pressed < BoundMs, qPrintable(QStringLiteral("%1 presses took %2 ms").arg(Presses).arg(pressed)));
            // It went on writing meanwhile.
            QVERIFY(writer.waitForCommits(1));
            QVERIFY(writer.commits() > commitsBefore + 1);
            QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        }

        // Five presses from the technique layout end in the test layout, whose tag is 1 here.
        if (press == QLatin1String("Switch View")) {
            QCOMPARE(Access::switchViewTag(*p.main), 1);
            // In the test layout each of the forty tests shows once under the plan node, and test
            // 07 shows the new name.
            const auto names = testNodeNames(p);
            QCOMPARE(names.size(), BusyTests);
            QCOMPARE(names[7].second, QStringLiteral("Renamed"));
            QCOMPARE(Access::firstNode(*p.main)->childCount(), BusyTests);
        } else if (press == QLatin1String("Refresh")) {
            // The grid shows all forty tests with the new name, and the diagram is what was
            // loaded.
            QCOMPARE(gridRows(p).size(), BusyTests);
            QCOMPARE(gridRows(p)[7].second, QStringLiteral("Renamed"));
            QCOMPARE(diagramOutline(p), techniqueLayout);
        } else {
            // Five editors opened; the last shows the new name, forty discovery rows, and only
            // test 07's own technique checked.
            QCOMPARE(platform->modalDialogs.size(), Presses);
            QCOMPARE(editorName, QStringLiteral("Renamed"));
            QCOMPARE(editorListed, BusyTests);
            QCOMPARE(editorChecked, QStringList{QStringLiteral("Technique 07 (T5007)")});
        }
    }

    // Another program swaps the names of the first and the last test in one
    // transaction, every two milliseconds, while the diagram is built again
    // and again: every build shows a state that was stored, each name once,
    // and the grid beside it shows that same state.
    void buildsBesideAProgramSwappingTwoNames()
    {
        // Plan Busy, technique layout.
        Program p(busyPlanRows());
        p.load(PlanBusy);
        // One UPDATE swaps the names of test 00 and test 39: each row whose name is "Busy test 00"
        // gets "Busy test 39" and the other gets "Busy test 00".
        const QString swap = QStringLiteral("UPDATE testing_guideline SET name = CASE name WHEN '%1' THEN '%2' "
                                            "ELSE '%1' END WHERE id IN ('%3', '%4');")
                                 .arg(busyTestName(0), busyTestName(BusyTests - 1), busyTestId(0),
                                      busyTestId(BusyTests - 1));
        // The writer commits the swap repeatedly with 2 ms between commits.
        testsupport::BusyWriter writer(p.fixture->path(), swap.toUtf8(), 5000, std::chrono::milliseconds(2));
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        const int commitsBefore = writer.commits();
        // Thirty builds, each Switch View toggling the layout.
        constexpr int Builds = 30;
        for (int build = 0; build < Builds; ++build) {
            p.press("BitBtnSwitchView");
            // The test names shown by this build, one entry per test node.
            const auto names = testNodeNames(p);
            QSet<QString> distinct;
            for (const auto &[id, name] : names)
                distinct.insert(name);
            // A build that read the two tests across a swap would show one name twice, giving 39
            // distinct names instead of 40.
            QVERIFY2(distinct.size() == BusyTests && names.size() == BusyTests,
                     qPrintable(QStringLiteral("build %1 shows %2 names for %3 tests: %4 and %5")
                                    .arg(build).arg(distinct.size()).arg(names.size())
                                    .arg(names.first().second, names.last().second)));
            // The grid was read in the same state.
            auto byId = names;
            auto grid = gridRows(p);
            std::sort(byId.begin(), byId.end());
            std::sort(grid.begin(), grid.end());
            QCOMPARE(grid, byId);
            QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
            QVERIFY(platform->messages.isEmpty());
            // Waits for at least one commit, so each build falls after a new swap.
            writer.waitForCommits(1);
        }
        // The builds did fall among the other program's swaps.
        QVERIFY(writer.commits() >= commitsBefore + Builds);
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
    }

    // Another program takes the lock while a rebuild reads (Switch View, or
    // Show/Hide tags), or holds it from before the press, long enough for a
    // read to fail. The window then shows the whole plan as the button's
    // setting names it, beside the grid of the same plan, and never a part of
    // it; once the lock is gone the button works.
    void rebuildBesideAProgramHoldingTheLock_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("fromBeforeThePress"); // else taken once the build has read the plan's row
        // Each button is run with the lock taken during its build and with the lock held from
        // before its press.
        for (const char *button : {"BitBtnSwitchView", "BitBtnShowHideTags"}) {
            const QString name = QLatin1String(button) == QLatin1String("BitBtnSwitchView") ? QStringLiteral("Switch View")
                                                                                           : QStringLiteral("Show/Hide tags");
            QTest::newRow(qPrintable(name + QStringLiteral(", the lock taken once the plan's row is read")))
                << QString::fromLatin1(button) << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", the lock held from before the press")))
                << QString::fromLatin1(button) << true;
        }
    }

    void rebuildBesideAProgramHoldingTheLock()
    {
        QFETCH(QString, button);
        QFETCH(bool, fromBeforeThePress);
        // press() takes an object name as a C string.
        const QByteArray pressed = button.toLatin1();
        const bool switching = button == QLatin1String("BitBtnSwitchView");
        // The button's setting: the shown layout, or whether tags are shown.
        const auto setting = [&](const Program &p) {
            return switching ? Access::switchViewTag(*p.main) : int(Access::showTags(*p.main));
        };
        // Plan Busy, technique layout.
        Program p(busyPlanRows());
        p.load(PlanBusy);
        const int before = setting(p);
        const QStringList beforeOutline = diagramOutline(p);
        // The first press learns the other outline and must change the diagram; the second must
        // bring back the first outline and setting.
        p.press(pressed.constData());
        const QStringList afterOutline = diagramOutline(p);
        QVERIFY(afterOutline != beforeOutline);
        p.press(pressed.constData());
        QCOMPARE(diagramOutline(p), beforeOutline);
        QCOMPARE(setting(p), before);
        // The grid as it stands before the lock, to show that nothing below changes it.
        const auto grid = gridRows(p);
        QCOMPARE(grid.size(), BusyTests);
        QVERIFY(platform->errors.isEmpty());

        // On the window's own SQLite connection, a locked statement now waits at most 200 ms
        // before failing with "database is locked", so a held lock fails a read quickly.
        sqlite3_busy_timeout(p.main->FDConnection.handle(), 200);
        // A second connection to the same file, standing for another program.
        testsupport::OtherConnection other(p.fixture->path());
        std::optional<testsupport::StatementHook> hook;
        if (fromBeforeThePress)
            QCOMPARE(other.exec("BEGIN EXCLUSIVE;"), QString());
        else
            // The first statement after the plan's row and the test count.
            hook.emplace(p.main->FDConnection.handle(),
                         QByteArray(switching ? Statements::Shared::GetPlanTests
                                              : Statements::MainForm::FDQueryGetPlanTechniques),
                         [&] {
                             // The lock is taken at the first run only; a later run would try to
                             // take it again.
                             if (hook->runs() == 1)
                                 other.exec("BEGIN EXCLUSIVE;");
                         });
        p.press(pressed.constData());
        // The watched statement ran exactly once during the press.
        if (hook)
            QCOMPARE(hook->runs(), 1);
        // The hook is dropped so no later statement of the window is watched.
        hook.reset();

        // The whole plan as the setting names it: the former one when the
        // read failed, the new one when it got through.
        const bool changed = !fromBeforeThePress;
        // The outline is the whole plan as the setting names it: the other layout when the build
        // got through, the former one when it failed, never a part of either.
        QCOMPARE(diagramOutline(p), changed ? afterOutline : beforeOutline);
        QCOMPARE(setting(p) != before, changed);
        // The grid and the plan id stay as they were, and the plan's copy and delete labels stay
        // shown.
        QCOMPARE(gridRows(p), grid);
        QCOMPARE(Access::planID(*p.main), PlanBusy);
        QVERIFY(p.find<QLabel>("RzLabelCopyPlan")->isVisible());
        QVERIFY(p.find<QLabel>("RzLabelDeletePlan")->isVisible());
        if (fromBeforeThePress) {
            // A failed build shows the database message once and records one error naming the
            // locked database.
            QCOMPARE(platform->messages, QStringList{DatabaseMessage});
            QCOMPARE(platform->errors.size(), 1);
            QVERIFY2(platform->errors.first().contains(QLatin1String("database is locked")),
                     qPrintable(platform->errors.first()));
        } else {
            QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        }

        // The other connection lets go of the lock, so the next press runs freely.
        other.exec("ROLLBACK;");
        // Earlier records are cleared so the next check sees only what the last press recorded.
        platform->clearRecords();
        p.press(pressed.constData());
        QVERIFY(platform->errors.isEmpty());
        // The press toggles once more: the setting now differs from the start only if the locked
        // press did not change it.
        QCOMPARE(setting(p) != before, !changed);
        QCOMPARE(diagramOutline(p), changed ? beforeOutline : afterOutline);
    }

    // Another program moves a technique link from the first test to the
    // last and back, in one transaction each time, while the grid is
    // reloaded again and again: each reload shows the link on one of them.
    void gridRefreshBesideAProgramMovingALink()
    {
        // An extra link, db-key--MOVING, ties test 00 to technique T5020 as well.
        Program p(busyPlanRows() + QStringLiteral("INSERT INTO testing_guideline_technique (fk_testing_guideline_id,"
                                                  " fk_attack_id, fk_attack_external_id, id) VALUES ('%1',"
                                                  " 'attack-pattern--busy20', 'T5020', 'db-key--MOVING');")
                                       .arg(busyTestId(0)));
        p.load(PlanBusy);
        // The tests grid's tab is made current so its refresh button can be pressed.
        p.find<QTabWidget>("RzPageControlViews")->setCurrentWidget(p.find<QWidget>("TabSheetExcel"));
        // One UPDATE moves the link from test 00 to test 39 or back, whichever holds it.
        const QString move = QStringLiteral("UPDATE testing_guideline_technique SET fk_testing_guideline_id = CASE"
                                            " fk_testing_guideline_id WHEN '%1' THEN '%2' ELSE '%1' END"
                                            " WHERE id IS 'db-key--MOVING';")
                                 .arg(busyTestId(0), busyTestId(BusyTests - 1));
        const QAbstractItemModel *model = p.find<QTableView>("cxGridSpreadsheet")->model();
        // The techniques of a grid row, one per CRLF-separated line of its Technique cell.
        const auto techniques = [&](int row) {
            return model->index(row, SpreadsheetModel::Technique).data().toString().split(QStringLiteral("\r\n"));
        };
        testsupport::BusyWriter writer(p.fixture->path(), move.toUtf8(), 5000, std::chrono::milliseconds(2));
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        const int commitsBefore = writer.commits();
        constexpr int Reloads = 30;
        for (int reload = 0; reload < Reloads; ++reload) {
            p.press("BitBtnRefreshSpreadsheet");
            QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
            // All forty tests shown after every reload.
            QCOMPARE(model->rowCount(), BusyTests);
            // Row 0 is test 00 and row 39 test 39, given the grid's order.
            const bool onFirst = techniques(0).contains(QStringLiteral("T5020"));
            const bool onLast = techniques(BusyTests - 1).contains(QStringLiteral("T5020"));
            // Exactly one of the two rows must show T5020; both or neither means the reload mixed
            // two states of the store.
            QVERIFY2(onFirst != onLast, qPrintable(QStringLiteral("reload %1 shows the link on %2")
                                                       .arg(reload)
                                                       .arg(onFirst ? QStringLiteral("both tests")
                                                                    : QStringLiteral("neither test"))));
            // A new commit before each reload, so every reload runs beside a move.
            writer.waitForCommits(1);
        }
        QVERIFY(writer.commits() >= commitsBefore + Reloads);
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
    }

    // Another program moves a test's technique link to another technique and
    // back, changing the test's description with it, in one transaction each
    // time, while the test is opened in the editor again and again: each
    // opening shows a description and a technique that were stored together.
    void editorOpenedBesideAProgramMovingALink()
    {
        // Plan Busy, technique layout.
        Program p(busyPlanRows());
        p.load(PlanBusy);
        const QString test = busyTestId(7);
        // Test 07's description names the technique it is linked to, "with T5007", so the two can
        // be checked against each other.
        p.fixture->exec(
            QStringLiteral("UPDATE testing_guideline SET description = 'with T5007' WHERE id IS '%1';").arg(test));
        // One transaction flips both together: the description between "with T5007" and "with
        // T5008", and link db-key--BL07 between technique 07 and technique 08.
        const QString move =
            QStringLiteral("UPDATE testing_guideline SET description = CASE description WHEN 'with T5007' THEN"
                           " 'with T5008' ELSE 'with T5007' END WHERE id IS '%1';"
                           "UPDATE testing_guideline_technique SET"
                           " fk_attack_id = CASE fk_attack_external_id WHEN 'T5007' THEN 'attack-pattern--busy08'"
                           " ELSE 'attack-pattern--busy07' END,"
                           " fk_attack_external_id = CASE fk_attack_external_id WHEN 'T5007' THEN 'T5008' ELSE 'T5007' END"
                           " WHERE id IS 'db-key--BL07';")
                .arg(test);
        testsupport::BusyWriter writer(p.fixture->path(), move.toUtf8(), 5000, std::chrono::milliseconds(2));
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        const int commitsBefore = writer.commits();
        constexpr int Openings = 20;
        for (int opening = 0; opening < Openings; ++opening) {
            QString description;
            QStringList checked;
            // Each opening records the description and the checked rows of the discovery list.
            platform->onModal([&](QDialog &editor) {
                description = editor.findChild<QPlainTextEdit *>(QStringLiteral("RzMemoDescription"))->toPlainText();
                auto *list = editor.findChild<CheckListBox *>(QStringLiteral("CheckListBox_discovery"));
                for (int r = 0; r < list->count(); ++r)
                    if (list->isChecked(r))
                        checked << list->text(r);
            });
            p.doubleClick(p.nodeOf(test));
            QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
            // "with T5008".mid(5) is "T5008" and its right(2) is "08", so the one checked row must
            // be "Technique 08 (T5008)".
            const QString number = description.mid(5);
            QVERIFY2(checked == QStringList{QStringLiteral("Technique %1 (%2)").arg(number.right(2), number)},
                     qPrintable(QStringLiteral("opening %1: \"%2\" with %3")
                                    .arg(opening).arg(description, checked.join(QStringLiteral(", ")))));
            // A new commit before each opening, so every opening runs beside a move.
            writer.waitForCommits(1);
        }
        QVERIFY(writer.commits() >= commitsBefore + Openings);
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
    }

    void switchingTwiceReturnsToTheTechniqueLayout()
    {
        Program p;
        p.load();
        // True when the plan node has children and each child's id starts with the prefix or is
        // empty, as the Tags node's is.
        const auto rootChildrenPrefix = [&](const char *prefix) {
            OrgChartNode *root = Access::firstNode(*p.main);
            if (root->childCount() == 0)
                return false;
            for (int i = 0; i < root->childCount(); ++i)
                if (!Program::idOf(root->child(i)).startsWith(QLatin1String(prefix)) && !Program::idOf(root->child(i)).isEmpty())
                    return false;
            return true;
        };
        // The first press reaches the test layout, whose root children are tests; the second
        // returns to the technique layout.
        for (const char *prefix : {store::TestIdPrefix, store::TechniqueIdPrefix}) {
            // Selecting Scan turns delete and copy on before each switch.
            p.click(p.nodeOf(TestScan)); // delete and copy on
            p.press("BitBtnSwitchView");
            QVERIFY2(rootChildrenPrefix(prefix), prefix);
            // After each switch the plan node is selected, delete and copy are off, and the picker
            // shows the plan's colour.
            QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
            QVERIFY(!p.button("BitBtnDeleteTest")->isEnabled());
            QVERIFY(!p.button("BitBtnCopyTest")->isEnabled());
            QVERIFY(p.picker()->isEnabled());
            QCOMPARE(p.picker()->color(), QColor(0xC0, 0xDC, 0xC0));
        }
        // Back in the technique layout, Scan again shows under both of its techniques.
        QCOMPARE(p.nodesOf(TestScan).size(), 2);
    }

    void hidingTagsInTheTestLayout()
    {
        Program p;
        p.load();
        // The test layout, where each test shows once.
        p.press("BitBtnSwitchView");
        const auto tagNodes = [&] {
            return p.nodes([](const OrgChartNode *n) {
                       // Tags nodes and tag nodes; a tag's id carries the key prefix.
                       return Program::isGroup(n) || Program::idOf(n).startsWith(QLatin1String(store::KeyIdPrefix));
                   })
                .size();
        };
        // Scan's Tags node and its two tags make 3; Beta has no tags.
        QCOMPARE(tagNodes(), 3);
        p.press("BitBtnShowHideTags");
        QVERIFY(!Access::showTags(*p.main));
        QCOMPARE(tagNodes(), 0);
        // Hiding tags keeps the test layout: Scan once, directly under the plan node.
        QCOMPARE(p.nodesOf(TestScan).size(), 1); // still test-centred
        QCOMPARE(p.nodeOf(TestScan)->parent(), Access::firstNode(*p.main));
        p.press("BitBtnShowHideTags");
        QCOMPARE(tagNodes(), 3);
    }

    void fitButtonToggles()
    {
        Program p;
        p.load();
        QToolButton *fit = p.button("SpeedButtonFit");
        p.press("SpeedButtonFit");
        // zoom() reports whether the chart is fitted, and the button's checked state follows each
        // press.
        QVERIFY(p.chart()->zoom());
        QVERIFY(fit->isChecked());
        p.press("SpeedButtonFit");
        QVERIFY(!p.chart()->zoom());
        QVERIFY(!fit->isChecked());
    }

    // ---- picture export -------------------------------------------------------------

    void exportWritesTheWholeDiagram_data()
    {
        // Fitted, or at full size scrolled to the bottom-right corner, to show that the picture
        // does not depend on what the window shows.
        QTest::addColumn<bool>("fit");
        QTest::newRow("full size, scrolled to the far corner") << false;
        QTest::newRow("fitted") << true;
    }

    void exportWritesTheWholeDiagram()
    {
        QFETCH(bool, fit);
        // Plan Big is larger than the window both ways.
        Program p(bigPlanRows());
        p.load(QStringLiteral("emulation-plan--BIG"));
        OrgChart *chart = p.chart();
        // The size of the whole diagram at full scale.
        const QSize fullSize(chart->FullWidth(), chart->FullHeight());
        QVERIFY(fullSize.width() > chart->viewport()->width());
        QVERIFY(fullSize.height() > chart->viewport()->height());
        if (fit) {
            p.press("SpeedButtonFit");
        } else {
            chart->horizontalScrollBar()->setValue(chart->horizontalScrollBar()->maximum());
            chart->verticalScrollBar()->setValue(chart->verticalScrollBar()->maximum());
        }

        QTemporaryDir dir;
        // Named PNG but written as BMP, to show the format follows the exporter and not the file's
        // extension.
        const QString path = dir.filePath(QStringLiteral("diagram.png")); // named PNG, written BMP
        // The save dialog will answer with this path.
        platform->answerSave(path);
        p.press("BitBtnExportBMP");
        QVERIFY(platform->errors.isEmpty());
        QCOMPARE(platform->saveDialogs.size(), 1);
        // The dialog's title, its filter string and its overwrite prompt as the platform recorded
        // them.
        QCOMPARE(platform->saveDialogs[0].title, QStringLiteral("Save Exported Plan to PNG"));
        QCOMPARE(platform->saveDialogs[0].filter, QStringLiteral("BMP Files (*.BMP)|*.BMP"));
        QVERIFY(platform->saveDialogs[0].overwritePrompt);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // "BM" is the signature at the start of every BMP file.
        QCOMPARE(file.read(2), QByteArray("BM"));
        file.close();
        QImageReader reader(path);
        // Qt's reader also decides on the content, not on the extension.
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage picture = reader.read();
        if (fit) {
            // Fitted, the picture is no larger than the viewport and equals the chart's content
            // size, smaller than full size.
            QVERIFY(picture.width() <= chart->viewport()->width());
            QVERIFY(picture.height() <= chart->viewport()->height());
            QVERIFY(picture.width() < fullSize.width());
            QCOMPARE(picture.size(), chart->contentSize());
        } else {
            // At full size the picture holds the whole diagram, not only the scrolled view.
            QCOMPARE(picture.size(), fullSize);
        }

        // The top-left root, the far-right long test and the bottom test are
        // all there, in their colours.
        const qreal scale = chart->zoomFactor();
        // Both corners are scaled and rounded, so the box follows the node's place in a fitted
        // picture too.
        const auto box = [&](const OrgChartNode *node) {
            const QRect r = node->rect();
            return QRect(QPoint(qRound(r.left() * scale), qRound(r.top() * scale)),
                         QPoint(qRound(r.right() * scale), qRound(r.bottom() * scale)));
        };
        // The root, the wide test 20 far right and the last test 39 at the bottom each fill more
        // than 30% of their box in their own colour.
        QVERIFY(shareOfColour(picture, box(Access::firstNode(*p.main)), QColor(0xC0, 0xDC, 0xC0)) > 0.3);
        QVERIFY(shareOfColour(picture, box(p.nodeOf(QStringLiteral("testing-guideline--BIG20"))), QColor(0, 0xFF, 0xFF)) > 0.3);
        QVERIFY(shareOfColour(picture, box(p.nodeOf(QStringLiteral("testing-guideline--BIG39"))), QColor(0xFF, 0, 0xFF)) > 0.3);
    }

    void exportCancelledWritesNothing()
    {
        Program p;
        p.load();
        // The save dialog will be cancelled.
        platform->cancelSave();
        p.press("BitBtnExportBMP");
        // One dialog and no error when the export is cancelled.
        QCOMPARE(platform->saveDialogs.size(), 1);
        QVERIFY(platform->errors.isEmpty());
    }

    void exportThatCannotBeWrittenInFullKeepsTheOldPicture_data()
    {
        // 0 limits files to 4096 bytes; 1 allows all but the picture's last byte.
        QTest::addColumn<int>("shortBy"); // 0: room for the first 4 KiB only
        QTest::newRow("room for its start only") << 0;
        QTest::newRow("room for all but its last byte") << 1;
    }

    void exportThatCannotBeWrittenInFullKeepsTheOldPicture()
    {
        QFETCH(int, shortBy);
        Program p;
        p.load();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagram.bmp"));

        // The size the picture takes, from an export elsewhere.
        const QString elsewhere = dir.filePath(QStringLiteral("measure.bmp"));
        platform->answerSave(elsewhere);
        p.press("BitBtnExportBMP");
        QVERIFY(platform->errors.isEmpty());
        const qint64 pictureSize = QFileInfo(elsewhere).size();
        // Over 8192 bytes, so the 4096-byte limit cuts it well before its end.
        QVERIFY(pictureSize > 8192);
        QVERIFY(QFile::remove(elsewhere));

        // A file of other contents already at the target path.
        QByteArray old("BM an earlier picture");
        old += QByteArray(300, 'x');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
        }
        platform->answerSave(path);
        {
            // While this object lives, file writes are limited to the given size; a write past the
            // limit fails with EFBIG.
            testsupport::FileSizeLimit limit(shortBy ? rlim_t(pictureSize - shortBy) : 4096);
            QVERIFY(limit.active);
            p.press("BitBtnExportBMP");
        }
        // One error, naming the target path in native form and the system's text for EFBIG.
        QCOMPARE(platform->errors.size(), 1);
        const QString error = platform->errors[0];
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
        // The earlier file is left byte for byte as it was.
        QCOMPARE(testsupport::contentsOf(path), old);
        // The folder holds only the earlier file, so the failed export left no partial or
        // temporary file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("diagram.bmp")});

        // With room again the export replaces the old picture.
        platform->clearRecords();
        // With the limit gone, the same export replaces the earlier file with the full picture.
        platform->answerSave(path);
        p.press("BitBtnExportBMP");
        QVERIFY(platform->errors.isEmpty());
        // The new file has the size measured before, and its picture matches the chart's content
        // size.
        QCOMPARE(QFileInfo(path).size(), pictureSize);
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("bmp"));
        QCOMPARE(reader.read().size(), p.chart()->contentSize());
    }

    void exportToAnUnwritablePlaceShowsTheError()
    {
        Program p;
        p.load();
        QTemporaryDir dir;
        // A path inside a folder that does not exist.
        const QString path = dir.filePath(QStringLiteral("missing folder/diagram.bmp"));
        platform->answerSave(path);
        p.press("BitBtnExportBMP");
        // One error naming the file, and nothing created in the folder.
        QCOMPARE(platform->errors.size(), 1);
        QVERIFY2(platform->errors[0].contains(QStringLiteral("diagram.bmp")), qPrintable(platform->errors[0]));
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void disabledToolbarButtonsLookDisabled_data()
    {
        QTest::addColumn<QString>("button");
        // Every toolbar button that a loaded plan with a selected test turns on.
        for (const char *name : {"SpeedButtonFit", "BitBtnAddTest", "BitBtnDeleteTest", "BitBtnCopyTest",
                                 "BitBtnExportNavigator", "BitBtnExportBMP", "BitBtnSwitchView", "BitBtnSort",
                                 "BitBtnShowHideTags"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void disabledToolbarButtonsLookDisabled()
    {
        QFETCH(QString, button);
        // No plan loaded yet.
        Program p;
        QToolButton *b = p.button(button.toLatin1().constData());
        // At start no plan is loaded: the button is off.
        QVERIFY(!b->isEnabled());
        // The button's look while off, taken before the load.
        const QImage off = testsupport::pictureOf(b);
        // A plan loaded and a test chosen: every one of them is on.
        p.load();
        // Selecting Scan turns on the test's buttons as well as the plan's.
        p.click(p.nodeOf(TestScan));
        QVERIFY(b->isEnabled());
        const QImage on = testsupport::pictureOf(b);

        // The picture stands out when the button is on, and only faintly, in
        // grey, when it is off.
        const QColor background = testsupport::commonestColour(on, on.rect());
        QCOMPARE(testsupport::commonestColour(off, off.rect()), background);
        const double onContrast = testsupport::strongestContrast(on, on.rect(), background);
        const double offContrast = testsupport::strongestContrast(off, off.rect(), background);
        const int offChroma = testsupport::strongestChroma(off, off.rect());
        const QString shown = QStringLiteral("strongest contrast %1:1 on, %2:1 off; colour off %3")
                                  .arg(onContrast, 0, 'f', 2).arg(offContrast, 0, 'f', 2).arg(offChroma);
        // On, some pixel contrasts with the background by at least 3:1.
        QVERIFY2(onContrast >= 3, qPrintable(shown));
        // As faint as a disabled control's text.
        QVERIFY2(offContrast <= 2.5, qPrintable(shown));
        QVERIFY2(offChroma <= 16, qPrintable(shown));
    }

    void nodeTextReadableOnItsColour_data()
    {
        // Test Scan's stored colour, and whether text on it is white (else black).
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("white");
        // Channel sums set the text colour: #1A1AD6 sums to 26 + 26 + 214 = 266 and #808080 to
        // 384, both white; #808081 sums to 385 and #A6CAF0 to 608, both black. The border lies
        // between 384 and 385.
        QTest::newRow("dark blue") << "#1A1AD6" << true;
        QTest::newRow("black") << "#000000" << true;
        QTest::newRow("grey of sum 384") << "#808080" << true;
        QTest::newRow("grey of sum 385") << "#808081" << false;
        QTest::newRow("sky blue") << "#A6CAF0" << false;
        QTest::newRow("white") << "#FFFFFF" << false;
    }

    void nodeTextReadableOnItsColour()
    {
        QFETCH(QString, colour);
        QFETCH(bool, white);
        // Scan's colour is set in the fixture before the program starts, so the first build shows
        // it.
        Program p(QStringLiteral("UPDATE testing_guideline SET marked_color = '%1' WHERE id = '%2';")
                      .arg(colour, TestScan));
        p.load();
        OrgChart *chart = p.chart();
        const OrgChartNode *scan = p.nodeOf(TestScan);
        const QColor background(colour);
        QCOMPARE(scan->color(), background);

        // The tests grid writes its name cell in the same colour.
        const auto *grid = p.find<QTableView>("cxGridSpreadsheet");
        // Row 0 is Scan, the first test of plan Red.
        const QModelIndex name = grid->model()->index(0, SpreadsheetModel::Name);
        QCOMPARE(name.data().toString(), QStringLiteral("Scan"));
        // The grid's name cell uses the same text colour as the node.
        QCOMPARE(name.data(Qt::ForegroundRole).value<QColor>(), white ? QColor(Qt::white) : QColor(Qt::black));

        // The node's text, in the window and in the exported picture: every
        // pixel inside its frame (and clear of its expand button) that is not
        // the node's colour is on the side of the text colour, the farthest
        // of them that colour itself.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagram.bmp"));
        platform->answerSave(path);
        p.press("BitBtnExportBMP");
        QVERIFY(platform->errors.isEmpty());
        // Converted to 32-bit RGB so its pixels compare with the window's.
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!picture.isNull());
        // The window's picture is grabbed from the chart's viewport.
        const QImage window = chart->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // 4 pixels off every side to skip the node's frame, and the expand button's width plus 3
        // off the right side.
        const QMargins frame(4, 4, OrgChart::ButtonSize + 3, 4);
        // The window box uses the node's place in the viewport; the picture box uses its rectangle
        // in the diagram, unscaled since the chart is not fitted.
        const struct { const char *where; QImage image; QRect box; } shown[] = {
            {"window", window, chart->visualRect(scan).marginsRemoved(frame)},
            {"picture", picture, scan->rect().marginsRemoved(frame)},
        };
        const QColor text = white ? QColor(Qt::white) : QColor(Qt::black);
        // Every pixel that is not exactly the node's colour is counted as ink.
        for (const auto &[where, image, box] : shown) {
            QVERIFY2(image.rect().contains(box), where);
            int inked = 0, otherSide = 0;
            QColor farthest = background;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor pixel(image.pixel(x, y));
                    if (pixel.rgb() == background.rgb())
                        continue;
                    ++inked;
                    // Ink lighter than the background when the text should be dark, or darker when
                    // it should be white, counts as the wrong side.
                    if ((testsupport::luminance(pixel) > testsupport::luminance(background)) != white)
                        ++otherSide;
                    // The ink pixel of highest contrast with the background is kept, and should be
                    // the text colour itself.
                    if (testsupport::contrast(pixel, background) > testsupport::contrast(farthest, background))
                        farthest = pixel;
                }
            const QString found = QStringLiteral("%1: %2 text pixels, %3 on the wrong side, the farthest %4")
                                      .arg(QLatin1String(where)).arg(inked).arg(otherSide).arg(farthest.name());
            // More than 20 ink pixels shows that text was drawn; none may be on the wrong side;
            // and the farthest ink must be within a contrast of 1.25 of the text colour.
            QVERIFY2(inked > 20, qPrintable(found));
            QVERIFY2(otherSide == 0, qPrintable(found));
            QVERIFY2(testsupport::contrast(farthest, text) < 1.25, qPrintable(found));
        }
    }
};

// QTEST_MAIN makes the application object and runs every private slot; the moc file must be
// included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestInteraction)
#include "tst_interaction.moc"
