/*
 * Drives the testing-guideline editor dialog through its own widgets, as a user would, and checks
 * both what it shows and what it writes to the testing_guideline, testing_guideline_technique and
 * testing_guideline_tags tables. Before each test function and each data row, init builds a fresh
 * store holding a small knowledge base and a ScriptedPlatform that collects the messages, errors
 * and opened addresses the form reports. A test gets its form from makeForm, which hands over the
 * fixture's connection, then calls Setup in new or edit mode and usually shows it. The namespace
 * helpers click rows, check boxes, tabs and combo items by mouse or keyboard, so the form's own
 * handlers run. The SQL helpers read results back through the same connection, binding the test
 * id.
 */
#include "planner/AddTestingGuidelineUnit.h"
#include "ui_AddTestingGuidelineUnit.h"

#include "platform/Platform.h"
#include "store/Values.h"
#include "tests/support/Fixture.h"
#include "tests/support/ListRows.h"
#include "tests/support/LongTexts.h"
#include "tests/support/Looks.h"
#include "tests/support/MemoTexts.h"
#include "tests/support/PipeTrap.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/StepTime.h"
#include "tests/support/Typing.h"
#include "widgets/CellTextLayout.h"
#include "widgets/CheckListBox.h"
#include "widgets/ColorButton.h"
#include "widgets/ColorPicker.h"
#include "widgets/HtmlListBox.h"
#include "widgets/MultiRowTabWidget.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTextDocument>

#include <memory>
#include <stdexcept>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;
using testsupport::retype;
using testsupport::typeText;
using Counts = QMap<QString, int>; // tactic -> checked rows

namespace {

// The seeded test that edit-mode tests open by default. Its row stores revoked as upper-case
// "TRUE" and test_completed as "true", order 7, colour #FF8000, two technique links (db-key--L1,
// L2) and two tags (db-key--T1, T2), which the tests later prove were replaced or kept.
const QString ExistingTest = QStringLiteral("testing-guideline--EXISTING");
// Plan A holds the EXISTING and OTHER tests. Deleting it in saveIntoADeletedPlanWritesNothing
// leaves only the CALDERA test.
const QString PlanA = QStringLiteral("emulation-plan--A");
// Plan B holds only the CALDERA test. Opening an edit with PlanB shows that an update writes the
// plan id it was handed, not the stored one.
const QString PlanB = QStringLiteral("emulation-plan--B");
// The one message a failed validation puts into sp->messages, quotes included. Tests compare the
// whole list, so a second message or a changed wording fails them.
const QString Message = QStringLiteral("Complete the \"highlighted\" required field(s)");
// Column names of the five memo fields. The memo tests read each one back with column() and expect
// the same saved text in every one.
const char *const MemoColumns[] = {"description", "implementation", "result", "detected_ioc", "lessons_learned"};
// The captions of the technique tabs, one per tactic, in their order.
const QStringList TacticCaptions = {"initial-access",   "execution",         "persistence", "privilege-escalation",
                                    "defense-evasion",  "credential-access", "discovery",   "lateral-movement",
                                    "collection",       "exfiltration",      "command-and-control"};

// A small knowledge base: techniques under one and under several tactics,
// every platform mix, a group, a tool and a malware sharing one name,
// Atomic tests for two techniques, and three stored tests.
const char KnowledgeBase[] = R"SQL(
INSERT INTO sdos_object (id, type, name, x_mitre_platforms_windows, x_mitre_platforms_macOS, x_mitre_platforms_linux) VALUES
 ('attack-pattern--phishing', 'attack-pattern', 'Phishing',             'true',  'true',  'true'),
 ('attack-pattern--valid',    'attack-pattern', 'Valid Accounts',       'true',  'false', 'false'),
 ('attack-pattern--shell',    'attack-pattern', 'Command Shell',        'false', 'false', 'true'),
 ('attack-pattern--agent',    'attack-pattern', 'Launch Agent',         NULL,    'true',  NULL),
 ('attack-pattern--odd',      'attack-pattern', 'Odd Platforms',        'True',  'TRUE',  NULL),
 ('attack-pattern--dump',     'attack-pattern', 'Credential Dumping',   'true',  'false', 'false'),
 ('attack-pattern--remote',   'attack-pattern', 'Remote Services',      'true',  'false', 'true'),
 ('attack-pattern--exfil',    'attack-pattern', 'Exfiltration Over C2', 'false', 'true',  'false'),
 ('attack-pattern--hidden',   'attack-pattern', 'Hidden Technique',     'true',  'true',  'true'),
 ('attack-pattern--twin-a',   'attack-pattern', 'Twin',                 'true',  'false', 'false'),
 ('attack-pattern--twin-b',   'attack-pattern', 'Twin',                 'true',  'false', 'false'),
 ('intrusion-set--aptx',      'intrusion-set',  'APT-X',                NULL, NULL, NULL),
 ('intrusion-set--empty',     'intrusion-set',  'Empty Group',          NULL, NULL, NULL),
 ('intrusion-set--cobalt',    'intrusion-set',  'Cobalt',               NULL, NULL, NULL),
 ('tool--cobalt',             'tool',           'Cobalt',               NULL, NULL, NULL),
 ('malware--cobalt',          'malware',        'Cobalt',               NULL, NULL, NULL),
 ('tool--mimikatz',           'tool',           'Mimikatz',             NULL, NULL, NULL),
 ('tool--local',              'tool',           'Local Tool',           NULL, NULL, NULL);

INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES
 ('attack-pattern--phishing', 'mitre-attack', 'T1566', 'https://attack.mitre.org/techniques/T1566'),
 ('attack-pattern--phishing', 'capec',        'CAPEC-163', 'https://capec.mitre.org/163.html'),
 ('attack-pattern--valid',    'mitre-attack', 'T1078', 'https://attack.mitre.org/techniques/T1078'),
 ('attack-pattern--shell',    'mitre-attack', 'T1059', 'https://attack.mitre.org/techniques/T1059'),
 ('attack-pattern--agent',    'mitre-attack', 'T1543', 'https://attack.mitre.org/techniques/T1543'),
 ('attack-pattern--odd',      'mitre-attack', 'T1999', 'javascript:alert(1)'),
 ('attack-pattern--dump',     'mitre-attack', 'T1003', 'https://attack.mitre.org/techniques/T1003'),
 ('attack-pattern--remote',   'mitre-attack', 'T1021', 'https://attack.mitre.org/techniques/T1021'),
 ('attack-pattern--exfil',    'mitre-attack', 'T1041', 'https://attack.mitre.org/techniques/T1041'),
 ('attack-pattern--hidden',   'mitre-attack', 'T1888', 'https://attack.mitre.org/techniques/T1888'),
 ('attack-pattern--twin-a',   'mitre-attack', 'T1111', 'https://attack.mitre.org/techniques/T1111/a'),
 ('attack-pattern--twin-b',   'mitre-attack', 'T1111', 'https://attack.mitre.org/techniques/T1111/b'),
 ('intrusion-set--aptx',      'mitre-attack', 'G0001', 'https://attack.mitre.org/groups/G0001'),
 ('intrusion-set--cobalt',    'mitre-attack', 'G0002', 'https://attack.mitre.org/groups/G0002'),
 ('tool--mimikatz',           'mitre-attack', 'S0002', 'https://attack.mitre.org/software/S0002'),
 ('tool--local',              'mitre-attack', 'S0900', 'file:///etc/passwd');

INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES
 ('attack-pattern--phishing', 'mitre-attack', 'initial-access'),
 ('attack-pattern--valid',    'mitre-attack', 'initial-access'),
 ('attack-pattern--valid',    'mitre-attack', 'persistence'),
 ('attack-pattern--valid',    'mitre-attack', 'privilege-escalation'),
 ('attack-pattern--valid',    'mitre-attack', 'defense-evasion'),
 ('attack-pattern--shell',    'mitre-attack', 'execution'),
 ('attack-pattern--agent',    'mitre-attack', 'persistence'),
 ('attack-pattern--odd',      'mitre-attack', 'discovery'),
 ('attack-pattern--dump',     'mitre-attack', 'credential-access'),
 ('attack-pattern--remote',   'mitre-attack', 'lateral-movement'),
 ('attack-pattern--exfil',    'mitre-attack', 'exfiltration'),
 ('attack-pattern--twin-a',   'mitre-attack', 'execution'),
 ('attack-pattern--twin-b',   'mitre-attack', 'lateral-movement');

INSERT INTO relationship (id, relationship_type, source_ref, target_ref) VALUES
 ('relationship--1', 'uses', 'intrusion-set--aptx',   'attack-pattern--phishing'),
 ('relationship--2', 'uses', 'intrusion-set--aptx',   'attack-pattern--hidden'),
 ('relationship--3', 'uses', 'intrusion-set--aptx',   'tool--mimikatz'),
 ('relationship--4', 'uses', 'intrusion-set--empty',  'tool--local'),
 ('relationship--5', 'uses', 'intrusion-set--cobalt', 'attack-pattern--remote'),
 ('relationship--6', 'uses', 'tool--cobalt',          'attack-pattern--shell'),
 ('relationship--7', 'uses', 'malware--cobalt',       'attack-pattern--agent'),
 ('relationship--8', 'uses', 'tool--mimikatz',        'attack-pattern--dump');

INSERT INTO atomic_attack (id, fk_attack_external_id, display_name) VALUES
 ('atomic--1', 'T1566', 'Phishing'),
 ('atomic--2', 'T1003', 'OS Credential Dumping');

INSERT INTO emulation_plan (id, name, marked_color) VALUES
 ('emulation-plan--A', 'Plan A', '#C0DCC0'),
 ('emulation-plan--B', 'Plan B', '#C0DCC0');

INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description, framework, implementation, result,
                               detected_ioc, lessons_learned, revoked, test_completed, order_no, marked_color) VALUES
 ('emulation-plan--A', 'testing-guideline--EXISTING', 'Existing test', 'The description', 'mitre',
  'The implementation', 'The result', 'The IOCs', 'The lessons', 'TRUE', 'true', '7', '#FF8000'),
 ('emulation-plan--A', 'testing-guideline--OTHER', 'Other', 'd', 'MITRE', 'i', '', '', '', 'false', 'false', '3',
  '#A6CAF0'),
 ('emulation-plan--B', 'testing-guideline--CALDERA', 'Caldera test', 'd', 'Caldera', 'i', '', '', '', 'false',
  'false', '4', '#A6CAF0');

INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id) VALUES
 ('testing-guideline--EXISTING', 'attack-pattern--valid', 'T1078', 'db-key--L1'),
 ('testing-guideline--EXISTING', 'attack-pattern--dump',  'T1003', 'db-key--L2');

INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) VALUES
 ('testing-guideline--EXISTING', 'red tag', '#FF0000', 'db-key--T1'),
 ('testing-guideline--EXISTING', 'a=b <b>x</b>', '#00FF00', 'db-key--T2');
)SQL";

// Validation marks a label through its WindowText colour. Only exact (255, 0, 0) counts as marked,
// so any other tint reads as unmarked.
bool isRed(const QLabel *label)
{
    // Reads the label's palette rather than its style sheet, so a form that marked labels only
    // through a style sheet would read as unmarked here.
    return label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

// Clicks the centre of a widget with the left button, as the user would.
void click(QWidget *widget)
{
    // A hidden widget fails the test, with its object name as the message. QTest would still
    // deliver the click to it, which no user could do.
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
    // With no position given, QTest clicks the widget's centre.
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Clicks a check box as the user does (at the left of its indicator).
void clickCheckBox(QWidget *box)
{
    // Six pixels from the left edge at half height, where the indicator of a left-aligned check
    // box lies. The centre could fall on the caption instead.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Chooses an item of a drop-down list with the keyboard.
void chooseItem(QComboBox *box, int index)
{
    // Home first sets index 0 whatever was chosen before, so exactly index Down presses reach the
    // item; index 2 is Home, Down, Down. Keys go through the box's own handling, so the form's
    // change handlers fire as they do for a user.
    QTest::keyClick(box, Qt::Key_Home);
    // One Down press per step past the first item.
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    // Confirms that the keyboard walk ended on the wanted item rather than trusting the number of
    // presses.
    QCOMPARE(box->currentIndex(), index);
}

// Exact, case-sensitive search by display text. It returns the first matching row, or -1, which
// every caller turns into a failure that names the text. Where two rows share a text, only the
// first can be reached by name.
int rowOf(const QListWidget *list, const QString &text)
{
    // Walks every row from the top.
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text() == text)
            return r;
    // No row has that text.
    return -1;
}

// Scrolls first: visualItemRect of a row outside the viewport lies outside it, and a click there
// would hit nothing. The centre of the row's rectangle is in viewport coordinates, as the click on
// list->viewport() needs.
QPoint rowPoint(QListWidget *list, int row)
{
    // Scrolls the row into view.
    list->scrollToItem(list->item(row));
    // The centre of the row's rectangle.
    return list->visualItemRect(list->item(row)).center();
}

// Selects a row by a single click on its text area, without toggling its check box.
void clickRow(QListWidget *list, const QString &text)
{
    // Finds the row by its exact text.
    const int row = rowOf(list, text);
    // An absent row fails the test and names the text.
    QVERIFY2(row >= 0, qPrintable(text));
    // The click goes to the viewport, because item views take their mouse input there and not on
    // the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowPoint(list, row));
}

// Double-clicks a row, as the reference-page tests need.
void doubleClickRow(QListWidget *list, const QString &text)
{
    // Finds the row by its exact text.
    const int row = rowOf(list, text);
    // An absent row fails the test and names the text.
    QVERIFY2(row >= 0, qPrintable(text));
    // What the desktop sends for a double click: press, release, double click, release.
    const QPoint at = rowPoint(list, row);
    // The first press and release, which select the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The second press and the double-click event.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // The closing release of the sequence.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Clicks the check box of a row.
void toggleRow(QListWidget *list, const QString &text)
{
    // Finds the row by its exact text.
    const int row = rowOf(list, text);
    // An absent row fails the test and names the text.
    QVERIFY2(row >= 0, qPrintable(text));
    // The item whose check state is compared after the click.
    QListWidgetItem *item = list->item(row);
    // Brings the row into view, so its rectangle lies inside the viewport.
    list->scrollToItem(item);
    // Builds the style option an item view builds for a checkable row, so that the style computes
    // the same indicator rectangle it paints. A click anywhere else on the row would only select
    // it.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    // Without HasCheckIndicator, the style would report no indicator rectangle for the row.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = item->checkState();
    option.text = item->text();
    option.font = list->font();
    option.widget = list;
    // The indicator's rectangle, in the same viewport coordinates as option.rect.
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // The state before the click. Comparing with it afterwards proves the indicator was hit,
    // whichever way the row was set.
    const Qt::CheckState before = item->checkState();
    // Clicks the centre of the indicator.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    // A miss usually means the click landed on the text. The message names the row.
    QVERIFY2(item->checkState() != before, qPrintable(QStringLiteral("check box of ") + text + " not hit"));
}

// The rows of a list, checked ones marked "[x] ", sorted.
QStringList rows(const QListWidget *list)
{
    // Builds one line per row, with "[x] " on checked rows.
    QStringList result;
    for (int r = 0; r < list->count(); ++r)
        result.append((list->item(r)->checkState() == Qt::Checked ? QStringLiteral("[x] ") : QString())
                      + list->item(r)->text());
    // Sorting is case-sensitive by code point, so '[' (0x5B) sorts after capitals: "Launch Agent
    // (T1543)" comes before "[x] Valid Accounts (T1078)". Expected lists in the tests are written
    // in this order.
    result.sort();
    // The sorted rows, which tests compare with fixed lists.
    return result;
}

// The markup of a tag row: a paragraph (added on the tab) or a division
// (loaded), its blanks kept, on the tag's colour with the text in white on a
// dark colour (red, green and blue adding up to at most 384), else in black.
QString tagRow(const char *element, const QString &color, const QString &escapedText)
{
    // The colour is parsed from the same text the row's markup carries.
    const QColor c = QColor::fromString(color);
    // The worked numbers: "#808080" adds up to 128 * 3 = 384 and gets white text, while "#808081"
    // adds up to 385 and gets black, as tagTextReadsOnItsColour checks by pixels.
    const QString text = c.red() + c.green() + c.blue() <= 384 ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000");
    // %1 appears twice, so the opening and closing elements match. escapedText is inserted
    // unchanged, so callers pass text already escaped, such as "&lt;b&gt;" for "<b>".
    return QStringLiteral("<%1 style=\"white-space:pre-wrap;background:%2;color:%3\">%4</%1>")
        .arg(QLatin1String(element), color, text, escapedText);
}

} // namespace

// Each private slot is one test function run by QTEST_MAIN. A slot ending in _data supplies the
// rows of its namesake. Test functions share no state beyond the members below, which init and
// cleanup rebuild around every run.
class TestEditor : public QObject
{
    Q_OBJECT

private:
    // The store for the current run, its connection handed to every form made here and read by
    // every SQL helper. Rebuilt by init, so a test's writes are gone before the next one starts.
    std::unique_ptr<Fixture> fx;
    // Records what the form hands to the platform layer (messages, errors, opened addresses).
    // Tests also queue colours for the colour dialog and a modal action through it.
    std::unique_ptr<ScriptedPlatform> sp;

    // Makes a form without showing it. Setup is left to the caller.
    std::unique_ptr<TAddTestingGuidelineForm> makeForm()
    {
        // The form is owned by the returned pointer, so it is destroyed when the test function
        // ends.
        auto form = std::make_unique<TAddTestingGuidelineForm>();
        // Set before any Setup call, because Setup reads the knowledge base and the stored test
        // through this connection. emptyKnowledgeBase shows the lists follow whatever store it
        // points at.
        form->FConnectionObj = &fx->connection();
        // The caller then chooses new or edit mode through Setup.
        return form;
    }

    // Opens the editor for a new test. total is the number of tests the plan already holds;
    // newModeOpensEmptyAndNumbersTheTest shows order_no becomes total + 1, so the default 3 gives
    // order 4.
    std::unique_ptr<TAddTestingGuidelineForm> openNew(int total = 3, const QString &planId = PlanA,
                                                      const QString &planName = QStringLiteral("Plan A"))
    {
        // A form holding the fixture's connection.
        auto form = makeForm();
        // The true flag selects new mode. A new test has no id or name yet, so both are empty.
        form->Setup(true, QString(), QString(), planId, planName, total);
        // Shown, so that clicks reach it and tactic() clicks tabs rather than setting them.
        form->show();
        return form;
    }

    // Opens a stored test for editing. The count passed is 0: editReplacesTheTestUnderItsId shows
    // an update keeps the stored order_no (7), so edit mode does not use it.
    std::unique_ptr<TAddTestingGuidelineForm> openEdit(const QString &id = ExistingTest,
                                                       const QString &name = QStringLiteral("Existing test"),
                                                       const QString &planId = PlanA)
    {
        // A form holding the fixture's connection.
        auto form = makeForm();
        // The false flag selects edit mode; the id and name name the stored test.
        form->Setup(false, id, name, planId, QStringLiteral("Plan A"), 0);
        // Shown, so that clicks reach it.
        form->show();
        return form;
    }

    // The existing test opened with its name changed, or a new test filled in;
    // either way with a technique ticked and a tag added, ready to save.
    std::unique_ptr<TAddTestingGuidelineForm> openAndChange(bool edit)
    {
        // The shared starting point of the cancel, deleted-plan and failed-save tests. Whatever a
        // later save writes, or fails to write, comes from these edits.
        auto form = edit ? openEdit() : openNew();
        // An edited test gets " changed" after its name, so a saved rename is visible.
        if (edit)
            typeText(form->ui->RzEditName, " changed");
        else
            fillRequired(*form);
        // Phishing is not linked to the existing test, so a save that went through would add
        // T1566.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // The tag controls live on the Tags page, which must be current for click() to find the
        // Add button visible.
        form->ui->RzPageControlMain->setCurrentWidget(form->ui->TabSheetTags);
        // Types the tag's text.
        typeText(form->ui->EditTagValue, "tag");
        // Adds one tag. Edit mode then shows three tags and new mode one, as
        // saveIntoADeletedPlanWritesNothing checks.
        click(form->ui->RzButtonAddColorTag);
        // The form, left open with its changes unsaved.
        return form;
    }

    // The technique list of a tactic, its tab clicked when the window is shown.
    static CheckListBox *tactic(TAddTestingGuidelineForm &form, const QString &name)
    {
        // Tab i belongs to the i-th name of KillChainPhaseNames, so the name's index is both the
        // tab and the list's Tag. An unknown name gives -1.
        const int index = int(KillChainPhaseNames.indexOf(name));
        // The tab widget that holds one tab per tactic.
        MultiRowTabWidget *tabs = form.ui->RzPageControlTechniques;
        // A real click needs a shown window. The Definition page is made current first, so the
        // technique tab bar is visible and receives it.
        if (form.isVisible()) {
            form.ui->RzPageControlMain->setCurrentWidget(form.ui->TabSheetDefinition);
            // Clicks the tactic's tab button, as the user does.
            QTest::mouseClick(tabs->tabButton(index), Qt::LeftButton);
            // A click that did not switch tabs only warns here. init turns that warning into a
            // failure of the running test.
            if (tabs->currentIndex() != index)
                qWarning("tab %s not chosen by its click", qPrintable(name));
        } else {
            // A hidden form receives no clicks, so the tab is chosen directly.
            tabs->setCurrentIndex(index);
        }
        // The first check list on the tab's page is taken as the tactic's list.
        CheckListBox *list = tabs->widget(index)->findChild<CheckListBox *>();
        // Each tactic list carries its tab's index in a "Tag" property. A mismatch means this
        // tab's list answers for another tactic; the warning fails the test through init.
        if (list->property("Tag").toInt() != index)
            qWarning("list of %s carries the wrong Tag", qPrintable(name));
        // The tactic's list, its tab current.
        return list;
    }

    // Tab texts in tab order, including the "other" tab when present. Counts appear in these
    // captions.
    static QStringList tabCaptions(TAddTestingGuidelineForm &form)
    {
        // The captions, built one per tab.
        QStringList captions;
        for (int i = 0; i < form.ui->RzPageControlTechniques->count(); ++i)
            captions.append(form.ui->RzPageControlTechniques->tabText(i));
        // All captions, the last one "other" when that tab exists.
        return captions;
    }

    // The captions expected when the given tactics have those counts.
    static QStringList captionsWith(const QMap<QString, int> &counts)
    {
        // One caption per tactic, in tab order.
        QStringList captions;
        for (const QString &name : TacticCaptions)
            captions.append(counts.value(name) > 0 ? QStringLiteral("%1 (%2)").arg(name).arg(counts.value(name)) : name);
        // Any "other" tab is appended by the caller.
        return captions;
    }

    // Fills the required texts of a new test.
    static void fillRequired(TAddTestingGuidelineForm &form, const QString &name = QStringLiteral("New test"))
    {
        // Fills the three texts validation requires and leaves the framework on its first listed
        // item, which is "Caldera" with the seeded tests.
        typeText(form.ui->RzEditName, name);
        // The description memo.
        typeText(form.ui->RzMemoDescription, QStringLiteral("What it does"));
        // The implementation memo. A save still needs a ticked technique.
        typeText(form.ui->RzMemoImplementation, QStringLiteral("How it is done"));
    }

    // The Create/Update button, pressed through click(), so a hidden button fails the test.
    void pressOk(TAddTestingGuidelineForm &form) { click(form.ui->RzButtonCreate); }

    // The first column of every row of a query on a test's id.
    QStringList values(const char *sql, const QString &testId)
    {
        // Runs one query through the fixture's connection. It must name one bound parameter, which
        // gets the test id.
        store::Query q(QString::fromLatin1(sql), &fx->connection());
        // The test id fills the only parameter, by position.
        q.bind(0, testId);
        // Runs the query.
        q.open();
        // The first column of each row, in query order.
        QStringList result;
        for (int r = 0; r < q.rowCount(); ++r)
            result.append(q.value(r, 0));
        // The callers' SQL fixes the row order.
        return result;
    }

    // A test's link numbers, sorted, e.g. {"T1003", "T1078"} for the existing test.
    QStringList links(const QString &testId)
    {
        // IS compares like = here but also matches NULL. ORDER BY makes the comparison independent
        // of insertion order.
        return values("SELECT fk_attack_external_id FROM testing_guideline_technique "
                      "WHERE fk_testing_guideline_id IS :ID ORDER BY fk_attack_external_id",
                      testId);
    }

    // fk_attack_id=fk_attack_external_id of a test's links, sorted.
    QStringList linkPairs(const QString &testId)
    {
        // ORDER BY 1 sorts by the joined text, so "attack-pattern--dump=T1003" comes before
        // "attack-pattern--valid=T1078", and "=T1003" before "=T1003.001".
        return values("SELECT fk_attack_id || '=' || fk_attack_external_id FROM testing_guideline_technique "
                      "WHERE fk_testing_guideline_id IS :ID ORDER BY 1",
                      testId);
    }

    // The list of the chosen techniques that no tactic list offers, its tab
    // (the last) clicked when the window is shown.
    static CheckListBox *otherList(TAddTestingGuidelineForm &form)
    {
        // The technique tabs.
        MultiRowTabWidget *tabs = form.ui->RzPageControlTechniques;
        // The "other" tab is always the last one.
        const int index = tabs->count() - 1;
        // As in tactic(), the tab is clicked only when the window is shown.
        if (form.isVisible()) {
            form.ui->RzPageControlMain->setCurrentWidget(form.ui->TabSheetDefinition);
            // Clicks the last tab's button.
            QTest::mouseClick(tabs->tabButton(index), Qt::LeftButton);
        }
        // Found by object name anywhere in the form.
        auto *list = form.findChild<CheckListBox *>(QStringLiteral("CheckListBoxOtherTechniques"));
        // The named list must exist and be the one on the last tab. qFatal aborts the whole run,
        // not only the current test.
        if (!list || tabs->widget(index)->findChild<CheckListBox *>() != list)
            qFatal("no list of the other techniques on the last tab");
        // The list of techniques no tactic list offers.
        return list;
    }

    // The id of the test a save just created.
    QString newTestId()
    {
        // Any id but the three seeded ones. The query reads one value, so each test that calls
        // this saves at most one new test.
        return fx->scalar(QStringLiteral("SELECT id FROM testing_guideline WHERE id NOT IN "
                                         "('testing-guideline--EXISTING', 'testing-guideline--OTHER', "
                                         "'testing-guideline--CALDERA')"));
    }

    // One column of a test's row, found by name.
    QString column(const QString &testId, const QString &name)
    {
        // Reads the whole row, so one helper serves every column.
        store::Query q(QStringLiteral("SELECT * FROM testing_guideline WHERE id IS :ID"), &fx->connection());
        // The test id fills the query's only parameter.
        q.bind(0, testId);
        // Runs the query.
        q.open();
        // The column's value, as text.
        return q.field(name);
    }

    // Every column of a test's row, in the table's order; their names in
    // `columns`.
    QStringList storedRow(const QString &testId, QStringList *columns = nullptr)
    {
        // SELECT * keeps the table's own column order, which storedRow and its callers compare
        // position by position.
        store::Query q(QStringLiteral("SELECT * FROM testing_guideline WHERE id IS :ID"), &fx->connection());
        // The test id fills the query's only parameter.
        q.bind(0, testId);
        // Runs the query.
        q.open();
        QStringList row;
        // Any row count but one gives an empty list, which the callers' size comparison then
        // catches.
        if (q.rowCount() == 1)
            for (int c = 0; c < q.fieldNames().size(); ++c)
                row.append(q.value(0, c));
        // The column names are filled even when no row was found.
        if (columns)
            *columns = q.fieldNames();
        // The row's values, in the table's column order.
        return row;
    }

    // (tag, colour) of a test's tag rows in the order they were written.
    QStringList tags(const QString &testId)
    {
        // rowid follows the order the rows were inserted, which is the order the form wrote the
        // tags. addingTags relies on it for "order kept".
        store::Query q(QStringLiteral("SELECT tag, tag_color FROM testing_guideline_tags "
                                      "WHERE fk_testing_guideline_id IS :ID ORDER BY rowid"),
                       &fx->connection());
        // The test id fills the query's only parameter.
        q.bind(0, testId);
        q.open();
        // One "tag|colour" entry per tag row.
        QStringList result;
        for (int r = 0; r < q.rowCount(); ++r)
            result.append(q.value(r, 0) + QLatin1Char('|') + q.value(r, 1));
        // The tags in written order.
        return result;
    }

private slots:
    void init()
    {
        // A new store for every test function and data row.
        fx = std::make_unique<Fixture>();
        // Loads the knowledge base and the three stored tests into it.
        fx->exec(QString::fromUtf8(KnowledgeBase));
        // A fresh recorder, so messages, errors and opened addresses start empty.
        sp = std::make_unique<ScriptedPlatform>();
        // Turns the two warnings tactic() raises into failures of the running test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("not chosen by its click|carries the wrong Tag")));
    }

    void cleanup()
    {
        // The recorder goes first, then the store, the reverse of their creation in init.
        sp.reset();
        fx.reset();
    }

    // ---- opening ------------------------------------------------------------------

    void newModeOpensEmptyAndNumbersTheTest_data()
    {
        // The count of tests the plan holds, handed to Setup.
        QTest::addColumn<int>("total");
        // The order number the new test must be saved with.
        QTest::addColumn<QString>("orderNo");
        // Zero existing tests gives order 1.
        QTest::newRow("no test yet") << 0 << "1";
        // The order is one more than the count: 57 gives 58.
        QTest::newRow("57 tests") << 57 << "58";
    }

    void newModeOpensEmptyAndNumbersTheTest()
    {
        QFETCH(int, total);
        QFETCH(QString, orderNo);

        // Setup runs without show(): the opening state is read from the hidden form, and execModal
        // shows it later.
        auto form = makeForm();
        form->Setup(true, QString(), QString(), PlanB, QStringLiteral("Plan B"), total);
        auto &ui = *form->ui;

        // The title carries the plan name handed to Setup.
        QCOMPARE(form->windowTitle(), QStringLiteral("Add Testing Guideline (Plan B)"));
        QCOMPARE(ui.RzButtonCreate->text(), QStringLiteral("Create"));
        QVERIFY(!ui.RzPanelNA->isHidden());
        QCOMPARE(ui.RzLabelNA->text(), QStringLiteral("[NOT AVAILABLE FOR NEW TESTS]"));
        QCOMPARE(ui.RzPageControlMain->currentWidget(), ui.TabSheetDefinition);
        QCOMPARE(ui.CardPanelMain->currentWidget(), ui.CardTechniques);
        QCOMPARE(ui.RzComboBoxApproach->currentText(), QStringLiteral("Techniques"));
        // All eleven tactics, no counts, and no "other" tab.
        QCOMPARE(tabCaptions(*form), TacticCaptions);
        QCOMPARE(ui.RzPageControlTechniques->currentIndex(), 0);
        // No row is selected, so the Atomic button is off.
        QVERIFY(!ui.RzButtonA->isEnabled());
        QVERIFY(ui.RzEditName->text().isEmpty());
        // The default mark colour of a new test, which the save writes as "#A6CAF0" below.
        QCOMPARE(ui.scColorButton->color(), QColor(0xA6, 0xCA, 0xF0));
        QCOMPARE(ui.HtListBoxTags->count(), 0);
        QVERIFY(!ui.RzButtonRemoveColorTag->isEnabled());
        QVERIFY(!ui.CheckBoxTestCompleted->isChecked());
        QVERIFY(!ui.CheckBoxRevoked->isChecked());
        QStringList frameworks;
        for (int i = 0; i < ui.RzComboBoxFrameworks->count(); ++i)
            frameworks.append(ui.RzComboBoxFrameworks->itemText(i));
        // One entry per framework text the stored tests hold, "MITRE" and "mitre" apart, followed
        // by "--add new--". "Caldera" comes first and is chosen.
        QCOMPARE(frameworks, (QStringList{"Caldera", "MITRE", "mitre", "--add new--"}));
        QCOMPARE(ui.RzComboBoxFrameworks->currentIndex(), 0);
        // The custom framework field is on only while "--add new--" is chosen.
        QVERIFY(!ui.RzEditCustomFramework->isEnabled());

        // Run through the opener's protocol: shown modally, confirmed by the user.
        ui.CheckBoxTestCompleted->setChecked(true); // covered: must not count
        // The action runs while the modal loop is open, so the form is shown and takes clicks.
        // Create ends the loop with Accepted.
        sp->onModal([&](QDialog &) {
            fillRequired(*form);
            toggleRow(tactic(*form, QStringLiteral("initial-access")), QStringLiteral("Phishing (T1566)"));
            pressOk(*form);
        });
        // platform::execModal goes through the scripted platform, which runs the queued action.
        QCOMPARE(platform::execModal(*form), int(QDialog::Accepted));
        // A save that went through reports nothing.
        QVERIFY(sp->messages.isEmpty());

        // The only test that is not one of the three seeded ones.
        const QString id = newTestId();
        // New ids start with this prefix.
        QVERIFY(id.startsWith(QStringLiteral("testing-guideline--")));
        // 19 characters of "testing-guideline--" plus 36, the length of a UUID written with
        // hyphens.
        QCOMPARE(id.size(), qsizetype(19 + 36));
        // Saved under the plan handed to Setup, here B.
        QCOMPARE(column(id, "fk_emulation_plan_id"), PlanB);
        // The order computed from the count.
        QCOMPARE(column(id, "order_no"), orderNo);
        // The first listed framework.
        QCOMPARE(column(id, "framework"), QStringLiteral("Caldera"));
        // Flags are written as lower-case "true"/"false", the only spelling editModeFlags reads
        // back as checked.
        QCOMPARE(column(id, "revoked"), QStringLiteral("false"));
        // The checked box written as false is the "must not count" case above.
        QCOMPARE(column(id, "test_completed"), QStringLiteral("false"));
        // The button's default colour.
        QCOMPARE(column(id, "marked_color"), QStringLiteral("#A6CAF0"));
        // A memo left untouched stores an empty text.
        QCOMPARE(column(id, "result"), QString());
        // The one technique ticked.
        QCOMPARE(links(id), QStringList{"T1566"});
        // A test without tags writes no tag row.
        QCOMPARE(fx->count("testing_guideline_tags", QStringLiteral("fk_testing_guideline_id IS '%1'").arg(id)), 0);
    }

    void editModeLoadsTheStoredTest()
    {
        // Opens the existing test for editing.
        auto form = openEdit();
        auto &ui = *form->ui;
        // The title carries the test's name instead of the plan's.
        QCOMPARE(form->windowTitle(), QStringLiteral("Edit Testing Guideline (Existing test)"));
        QCOMPARE(ui.RzButtonCreate->text(), QStringLiteral("Update"));
        // The panel saying a part is not available shows for new tests only.
        QVERIFY(ui.RzPanelNA->isHidden());
        // The name as stored.
        QCOMPARE(ui.RzEditName->text(), QStringLiteral("Existing test"));
        // The description as stored.
        QCOMPARE(ui.RzMemoDescription->toPlainText(), QStringLiteral("The description"));
        // The implementation as stored.
        QCOMPARE(ui.RzMemoImplementation->toPlainText(), QStringLiteral("The implementation"));
        // The result, on the Testing page.
        QCOMPARE(ui.RzMemoTestResults->toPlainText(), QStringLiteral("The result"));
        // The detected IOCs, on the Testing page.
        QCOMPARE(ui.RzMemoDetectedIOC->toPlainText(), QStringLiteral("The IOCs"));
        // The lessons learned, on the Testing page.
        QCOMPARE(ui.RzMemoLessonsLearned->toPlainText(), QStringLiteral("The lessons"));
        // "mitre" is stored; the first item equal to it without regard to case is chosen.
        QCOMPARE(ui.RzComboBoxFrameworks->currentText(), QStringLiteral("MITRE"));
        // The stored marked_color "#FF8000".
        QCOMPARE(ui.scColorButton->color(), QColor(0xFF, 0x80, 0x00));
        // The stored "true" checks the box.
        QVERIFY(ui.CheckBoxTestCompleted->isChecked());
        QVERIFY(!ui.CheckBoxRevoked->isChecked()); // "TRUE" is not "true"

        // Valid Accounts sits under four tactics and Credential Dumping under one, so five tabs
        // carry a count of 1.
        QCOMPARE(tabCaptions(*form),
                 captionsWith({{"initial-access", 1}, {"persistence", 1}, {"privilege-escalation", 1},
                               {"defense-evasion", 1}, {"credential-access", 1}}));
        // Both rows of the persistence list, the linked one checked.
        QCOMPARE(rows(tactic(*form, "persistence")),
                 (QStringList{"Launch Agent (T1543)", "[x] Valid Accounts (T1078)"}));

        // Both stored tags.
        QCOMPARE(ui.HtListBoxTags->count(), 2);
        // Loaded tags are divisions, while tags added on the tab are paragraphs.
        QCOMPARE(ui.HtListBoxTags->item(0)->text(), tagRow("div", "#FF0000", "red tag"));
        // The stored text "a=b <b>x</b>" is shown escaped, so it reads as text, not bold.
        QCOMPARE(ui.HtListBoxTags->item(1)->text(), tagRow("div", "#00FF00", "a=b &lt;b&gt;x&lt;/b&gt;"));
        // No tag is selected yet, so Remove is off.
        QVERIFY(!ui.RzButtonRemoveColorTag->isEnabled());
    }

    void editModeFlags_data()
    {
        // The text stored in both flag columns.
        QTest::addColumn<QString>("stored");
        // Whether both boxes load checked.
        QTest::addColumn<bool>("checked");
        // Only the exact lower-case "true" checks a box.
        QTest::newRow("true") << "true" << true;
        // Case matters: upper-case "TRUE" loads unchecked.
        QTest::newRow("TRUE") << "TRUE" << false;
        // An empty text loads unchecked.
        QTest::newRow("empty") << "" << false;
        // "false" loads unchecked.
        QTest::newRow("false") << "false" << false;
    }

    void editModeFlags()
    {
        // The stored text.
        QFETCH(QString, stored);
        // Whether the boxes must load checked.
        QFETCH(bool, checked);
        // One named value, V, fills both flag columns.
        store::Query set(QStringLiteral("UPDATE testing_guideline SET revoked = :V, test_completed = :V WHERE id IS :ID"),
                         &fx->connection());
        // Binds the stored text.
        set.bind("V", stored);
        // Binds the existing test's id.
        set.bind("ID", ExistingTest);
        // Stores both flags before the editor opens.
        set.execSQL();

        // Opens the test with the flags just stored.
        auto form = openEdit();
        // The test-completed box follows the stored text.
        QCOMPARE(form->ui->CheckBoxTestCompleted->isChecked(), checked);
        // The revoked box follows the same text.
        QCOMPARE(form->ui->CheckBoxRevoked->isChecked(), checked);
        // Saves without a change.
        pressOk(*form);
        // A save that went through closes the window.
        QVERIFY(!form->isVisible());
        // The save normalises: what loaded checked is written "true", anything else "false", so
        // "TRUE" and "" both become "false".
        const QString written = checked ? QStringLiteral("true") : QStringLiteral("false");
        // The written revoked flag.
        QCOMPARE(column(ExistingTest, "revoked"), written);
        // The written completed flag.
        QCOMPARE(column(ExistingTest, "test_completed"), written);

        // The boxes are the user's to change.
        auto again = openEdit();
        // Clicks only the revoked box, so the two flags are checked apart.
        clickCheckBox(again->ui->CheckBoxRevoked);
        // Saves the flipped flag.
        pressOk(*again);
        // Revoked is flipped from what it loaded as.
        QCOMPARE(column(ExistingTest, "revoked"), checked ? QStringLiteral("false") : QStringLiteral("true"));
        // Completed keeps the value written by the first save.
        QCOMPARE(column(ExistingTest, "test_completed"), written);
    }

    void openingFails_data()
    {
        // SQL that spoils the existing test's colour before opening.
        QTest::addColumn<QString>("sql");
        // The error text the opening must report.
        QTest::addColumn<QString>("error");
        // The expected errors show the colour text with its leading '#' replaced by '$' and then
        // rejected as an integer. Empty and NULL both give '$' alone.
        QTest::newRow("empty colour") << "UPDATE testing_guideline SET marked_color = '' WHERE id = 'testing-guideline--EXISTING'"
                                      << "'$' is not a valid integer value";
        // NULL gives the same error as the empty text.
        QTest::newRow("NULL colour") << "UPDATE testing_guideline SET marked_color = NULL WHERE id = 'testing-guideline--EXISTING'"
                                     << "'$' is not a valid integer value";
        // Letters that are not hex digits keep them in the error: '$GGGGGG'.
        QTest::newRow("bad colour") << "UPDATE testing_guideline SET marked_color = '#GGGGGG' WHERE id = 'testing-guideline--EXISTING'"
                                    << "'$GGGGGG' is not a valid integer value";
    }

    void openingFails()
    {
        // The spoiling SQL.
        QFETCH(QString, sql);
        // The expected error.
        QFETCH(QString, error);
        // Spoils the colour before opening.
        fx->exec(sql);
        // A form that is never shown.
        auto form = makeForm();
        QString failure;
        // The test expects the failure of Setup to reach sp->errors through platform::guarded, and
        // the form to stay hidden.
        platform::guarded(nullptr, [&] {
            form->Setup(false, ExistingTest, QStringLiteral("Existing test"), PlanA, QStringLiteral("Plan A"), 0);
        });
        // Exactly one error, with exactly this text.
        QCOMPARE(sp->errors, QStringList{error});
        // The failed opening leaves the form hidden.
        QVERIFY(!form->isVisible());
    }

    // A stored link that no tactic list offers opens chosen, in a list of its
    // own after the tactics; an untouched save stores it again, and once
    // unchecked it is gone. The offered links are chosen as ever.
    void linksNoListOffersAreKept_data()
    {
        QTest::addColumn<QString>("sql");            // makes the link of the existing test
        QTest::addColumn<QString>("row");            // its row in the list of its own
        QTest::addColumn<QStringList>("linksAfter"); // once it is unchecked
        QTest::addColumn<Counts>("counts");
        // Counts with both seeded links offered: Valid Accounts under four tactics and Credential
        // Dumping under credential-access.
        const Counts both{{"initial-access", 1}, {"persistence", 1}, {"privilege-escalation", 1},
                                      {"defense-evasion", 1}, {"credential-access", 1}};
        // Hidden Technique has no kill-chain phase, so no tactic list offers it.
        QTest::newRow("technique of no tactic")
            << "INSERT INTO testing_guideline_technique VALUES ('testing-guideline--EXISTING', "
               "'attack-pattern--hidden', 'T1888', 'db-key--L3')"
            << "Hidden Technique (T1888)"
            << QStringList{"attack-pattern--dump=T1003", "attack-pattern--valid=T1078"} << both;
        // The stored number T9000 no longer matches Credential Dumping's current T1003. The row
        // shows the stored number, and credential-access loses its count.
        QTest::newRow("technique number no longer current")
            << "UPDATE testing_guideline_technique SET fk_attack_external_id = 'T9000' WHERE id = 'db-key--L2'"
            << "Credential Dumping (T9000)" << QStringList{"attack-pattern--valid=T1078"}
            << Counts{{"initial-access", 1}, {"persistence", 1}, {"privilege-escalation", 1},
                                  {"defense-evasion", 1}};
        // An object id with no sdos_object row. The row shows the bare number.
        QTest::newRow("technique gone from the knowledge base")
            << "INSERT INTO testing_guideline_technique VALUES ('testing-guideline--EXISTING', "
               "'attack-pattern--gone', 'T1234', 'db-key--L3')"
            << "T1234" << QStringList{"attack-pattern--dump=T1003", "attack-pattern--valid=T1078"} << both;
    }

    void linksNoListOffersAreKept()
    {
        // SQL that makes the link.
        QFETCH(QString, sql);
        // The link's row in the other list.
        QFETCH(QString, row);
        // The links left once it is unchecked.
        QFETCH(QStringList, linksAfter);
        // The tactic counts while it is kept.
        QFETCH(Counts, counts);
        // Makes the link.
        fx->exec(sql);
        // The link pairs as stored, to compare after an untouched save.
        const QStringList stored = linkPairs(ExistingTest);

        // Opens the test with its link.
        auto form = openEdit();
        // Opening with a link no list offers is not an error.
        QVERIFY(sp->errors.isEmpty());
        // "other (1)" comes after the eleven tactic captions.
        QCOMPARE(tabCaptions(*form), captionsWith(counts) << QStringLiteral("other (1)"));
        // The kept link's row, checked.
        QCOMPARE(rows(otherList(*form)), QStringList{"[x] " + row});
        // The platform filter leaves it alone.
        clickCheckBox(form->ui->CheckBoxWindows);
        // The kept row stays where it was, still checked.
        QCOMPARE(rows(otherList(*form)), QStringList{"[x] " + row});
        // Saves without a change.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // An untouched save writes the same pairs, kept link included.
        QCOMPARE(linkPairs(ExistingTest), stored);

        // Opens the saved test again.
        auto again = openEdit();
        // Unchecks the kept row.
        toggleRow(otherList(*again), row);
        // The count drops out of the caption, leaving "other".
        QCOMPARE(tabCaptions(*again).last(), QStringLiteral("other"));
        // Saves with the row unchecked.
        pressOk(*again);
        // The save went through.
        QVERIFY(!again->isVisible());
        // The unchecked link is gone; the rest are kept.
        QCOMPARE(linkPairs(ExistingTest), linksAfter);

        // With nothing left to keep there is no list of its own.
        auto last = openEdit();
        // With no kept link there are as many tabs as tactics, and no "other" tab.
        QCOMPARE(tabCaptions(*last).size(), KillChainPhaseNames.size());
        // The other list is not built at all.
        QVERIFY(!last->findChild<CheckListBox *>(QStringLiteral("CheckListBoxOtherTechniques")));
    }

    // The links a save writes: the rows read at opening as they were read;
    // each technique chosen afresh once, a tick under the number of its row
    // and in place of the technique's rows read under other numbers; a group
    // or tool adds only the techniques not chosen directly.
    void savedLinks_data()
    {
        QTest::addColumn<QStringList>("stored");   // the test's links, technique id=number
        QTest::addColumn<QStringList>("actions");  // list|row clicked: a tactic, "other", "group" or "tool"
        QTest::addColumn<QStringList>("saved");    // its links after the save
        QTest::addColumn<QStringList>("reopened"); // the checked rows (list|row) when it is opened again
        // LSASS Memory, which savedLinks adds, under its current number, offered under
        // credential-access.
        const QString current = QStringLiteral("attack-pattern--lsass=T1003.001");
        // The same object under its former number T1003, which the tactic lists no longer offer,
        // so it is kept in the other list.
        const QString former = QStringLiteral("attack-pattern--lsass=T1003");
        // The row offered on the credential-access tab.
        const QString tacticRow = QStringLiteral("credential-access|LSASS Memory (T1003.001)");
        // The row of the other list.
        const QString otherRow = QStringLiteral("other|LSASS Memory (T1003)");
        // Valid Accounts checked on its four tactic tabs.
        const QStringList valid{"defense-evasion|Valid Accounts (T1078)", "initial-access|Valid Accounts (T1078)",
                                "persistence|Valid Accounts (T1078)", "privilege-escalation|Valid Accounts (T1078)"};

        // Both links survive. linkPairs sorts "=T1003" before "=T1003.001", so the former comes
        // first.
        QTest::newRow("current and former number, untouched")
            << QStringList{current, former} << QStringList{} << QStringList{former, current}
            << QStringList{tacticRow, otherRow};
        // Two gone objects under one number survive as two identical "other|T9998" rows, each
        // saving its own object.
        QTest::newRow("two gone techniques of one number, untouched")
            << QStringList{"attack-pattern--gone-1=T9998", "attack-pattern--gone-2=T9998"} << QStringList{}
            << QStringList{"attack-pattern--gone-1=T9998", "attack-pattern--gone-2=T9998"}
            << QStringList{"other|T9998", "other|T9998"};
        // Only twin-b is linked. The tactic lists offer twin-a under the same text, so twin-b is
        // kept in the other list and saved as twin-b, not twin-a.
        QTest::newRow("second object of a shared text, untouched")
            << QStringList{"attack-pattern--twin-b=T1111"} << QStringList{} << QStringList{"attack-pattern--twin-b=T1111"}
            << QStringList{"other|Twin (T1111)"};
        // Both objects of "Twin (T1111)" linked: the first is offered by the
        // tactic lists, the second kept in the list of its own, under the
        // same text. Each row stands for its own object.
        const QStringList twins{"attack-pattern--twin-a=T1111", "attack-pattern--twin-b=T1111"};
        // Twin's rows on the execution and lateral-movement tabs.
        const QStringList twinRows{"execution|Twin (T1111)", "lateral-movement|Twin (T1111)"};
        // The twin-b link survives beside the offered twin-a.
        QTest::newRow("both objects of a shared text, untouched")
            << twins << QStringList{} << twins << (QStringList(twinRows) << "other|Twin (T1111)");
        // Unticking the kept row drops twin-b only.
        QTest::newRow("both objects of a shared text, the kept one unticked")
            << twins << QStringList{"other|Twin (T1111)"} << QStringList{"attack-pattern--twin-a=T1111"} << twinRows;
        // Unticking the offered row drops twin-a; the kept twin-b stays.
        QTest::newRow("both objects of a shared text, the offered one unticked")
            << twins << QStringList{"execution|Twin (T1111)"} << QStringList{"attack-pattern--twin-b=T1111"}
            << QStringList{"other|Twin (T1111)"};
        // An offered link and a kept one side by side, both saved again.
        QTest::newRow("offered and kept, untouched")
            << QStringList{"attack-pattern--hidden=T1888", "attack-pattern--valid=T1078"} << QStringList{}
            << QStringList{"attack-pattern--hidden=T1888", "attack-pattern--valid=T1078"}
            << (QStringList(valid) << "other|Hidden Technique (T1888)");
        // Ticking the current row replaces the former link instead of adding beside it.
        QTest::newRow("tick on a tactic tab wins over the former number")
            << QStringList{former} << QStringList{tacticRow} << QStringList{current} << QStringList{tacticRow};
        // Unticking the kept former row leaves only the current link.
        QTest::newRow("current and former, the former unticked")
            << QStringList{current, former} << QStringList{otherRow} << QStringList{current} << QStringList{tacticRow};
        // Unticking the current row leaves only the former link.
        QTest::newRow("current and former, the current unticked")
            << QStringList{current, former} << QStringList{tacticRow} << QStringList{former} << QStringList{otherRow};
        // Unticking and re-ticking restores both, so the save equals the untouched case.
        QTest::newRow("current unticked and ticked again")
            << QStringList{current, former} << QStringList{tacticRow, tacticRow} << QStringList{former, current}
            << QStringList{tacticRow, otherRow};
        // Mimikatz uses attack-pattern--dump, which is already linked as T0999. The tool adds
        // nothing, so only the kept link remains.
        QTest::newRow("a tool leads to a technique kept under a former number: kept")
            << QStringList{"attack-pattern--dump=T0999"} << QStringList{"tool|Mimikatz"}
            << QStringList{"attack-pattern--dump=T0999"} << QStringList{"other|Credential Dumping (T0999)"};
        // APT-X leads to Phishing and Hidden. Phishing is ticked directly, so the group adds only
        // Hidden, and each technique is saved once.
        QTest::newRow("chosen directly and through a group: once")
            << QStringList{"attack-pattern--valid=T1078"} << QStringList{"initial-access|Phishing (T1566)", "group|APT-X"}
            << QStringList{"attack-pattern--hidden=T1888", "attack-pattern--phishing=T1566", "attack-pattern--valid=T1078"}
            << (QStringList(valid) << "initial-access|Phishing (T1566)" << "other|Hidden Technique (T1888)");
    }

    void savedLinks()
    {
        // The test's links before opening.
        QFETCH(QStringList, stored);
        // The rows clicked.
        QFETCH(QStringList, actions);
        // The expected links after the save.
        QFETCH(QStringList, saved);
        // The rows checked on reopening.
        QFETCH(QStringList, reopened);
        // A sub-technique whose number was once the technique's own.
        fx->exec(QStringLiteral(
            "INSERT INTO sdos_object (id, type, name, x_mitre_platforms_windows) VALUES"
            " ('attack-pattern--lsass', 'attack-pattern', 'LSASS Memory', 'true');"
            "INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES"
            " ('attack-pattern--lsass', 'mitre-attack', 'T1003.001', 'https://attack.mitre.org/techniques/T1003/001');"
            "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES"
            " ('attack-pattern--lsass', 'mitre-attack', 'credential-access');"
            "DELETE FROM testing_guideline_technique;"));
        // Inserts each link, with ids db-key--S0, S1 and so on, one per pair.
        for (int i = 0; i < stored.size(); ++i) {
            // Splits "id=number" at '='.
            const QStringList pair = stored[i].split('=');
            fx->exec(QStringLiteral("INSERT INTO testing_guideline_technique VALUES "
                                    "('testing-guideline--EXISTING', '%1', '%2', 'db-key--S%3');")
                         .arg(pair[0], pair[1])
                         .arg(i));
        }

        // Opens the test with those links.
        auto form = openEdit();
        for (const QString &action : actions) {
            // The list part of "list|row".
            const QString list = action.section('|', 0, 0);
            // section(..., 1) keeps everything after the first '|'.
            const QString row = action.section('|', 1);
            // The other list.
            if (list == QLatin1String("other")) {
                toggleRow(otherList(*form), row);
            } else if (list == QLatin1String("group") || list == QLatin1String("tool")) {
                // Which of the two cards the row is on.
                const bool group = list == QLatin1String("group");
                // Approach 1 shows the groups card and 2 the tools card.
                chooseItem(form->ui->RzComboBoxApproach, group ? 1 : 2);
                // Ticks the group or tool.
                toggleRow(group ? form->ui->CheckListBoxIntrusionSet : form->ui->CheckListBoxTools, row);
                // Approach 0 brings the technique tabs back, so later actions and the reopening
                // find them.
                chooseItem(form->ui->RzComboBoxApproach, 0);
            } else {
                // A tactic list, by name.
                toggleRow(tactic(*form, list), row);
            }
        }
        // Saves.
        pressOk(*form);
        // No message, so validation passed.
        QVERIFY(sp->messages.isEmpty());
        // The save went through.
        QVERIFY(!form->isVisible());
        // The saved links.
        QCOMPARE(linkPairs(ExistingTest), saved);

        // Opens the test again.
        auto again = openEdit();
        QStringList checked;
        // Reads every tab's list.
        MultiRowTabWidget *tabs = again->ui->RzPageControlTechniques;
        for (int i = 0; i < tabs->count(); ++i) {
            // Tabs past the tactics belong to the other list.
            const QString name = i < KillChainPhaseNames.size() ? KillChainPhaseNames[i] : QStringLiteral("other");
            // The tab's check list.
            const CheckListBox *list = tabs->widget(i)->findChild<CheckListBox *>();
            // Every checked row, as "list|row".
            for (int r = 0; r < list->count(); ++r)
                if (list->isChecked(r))
                    checked.append(name + QLatin1Char('|') + list->text(r));
        }
        // Both sides are sorted, since the order across tabs is not part of what is checked.
        checked.sort();
        reopened.sort();
        // The checked rows on reopening.
        QCOMPARE(checked, reopened);
    }

    // A row of the list of its own opens the technique's ATT&CK page on a
    // double-click, as the tactic lists do; a technique the knowledge base no
    // longer holds has none, and nothing opens. A row of a tactic list opens
    // the page of its own technique, even where a kept row shows its text.
    void otherListRowsOpenTheirPages_data()
    {
        QTest::addColumn<QStringList>("stored");     // links of the edited test, id=number; none: a new test
        QTest::addColumn<QString>("row");            // for a new test, handed over as the coverage view does
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("tacticRow");      // list|row double-clicked next, if any
        QTest::addColumn<QStringList>("tacticOpened");
        // Hidden Technique is on no tactic, so there is no second double-click.
        QTest::newRow("technique of no tactic") << QStringList{"attack-pattern--hidden=T1888"}
                                                << "Hidden Technique (T1888)"
                                                << QStringList{"https://attack.mitre.org/techniques/T1888"} << ""
                                                << QStringList{};
        // The kept row shows T9000 but opens the page of the technique object, whose reference
        // carries T1003. The tactic row opens the same page.
        QTest::newRow("technique under a former number")
            << QStringList{"attack-pattern--dump=T9000"} << "Credential Dumping (T9000)"
            << QStringList{"https://attack.mitre.org/techniques/T1003"}
            << "credential-access|Credential Dumping (T1003)"
            << QStringList{"https://attack.mitre.org/techniques/T1003"};
        // No object, so no page, and nothing is reported either.
        QTest::newRow("technique gone from the knowledge base")
            << QStringList{"attack-pattern--gone=T1234"} << "T1234" << QStringList{} << "" << QStringList{};
        // The kept row stands for twin-b and opens its address; the execution row stands for
        // twin-a and opens its own.
        QTest::newRow("second object of a text a tactic offers")
            << QStringList{"attack-pattern--twin-a=T1111", "attack-pattern--twin-b=T1111"} << "Twin (T1111)"
            << QStringList{"https://attack.mitre.org/techniques/T1111/b"} << "execution|Twin (T1111)"
            << QStringList{"https://attack.mitre.org/techniques/T1111/a"};
        // An empty stored list means a new test that receives the technique as the coverage view
        // hands it over.
        QTest::newRow("handed over, of no tactic") << QStringList{} << "Hidden Technique (T1888)"
                                                   << QStringList{"https://attack.mitre.org/techniques/T1888"} << ""
                                                   << QStringList{};
    }

    void otherListRowsOpenTheirPages()
    {
        // The stored links.
        QFETCH(QStringList, stored);
        // The row of the other list.
        QFETCH(QString, row);
        // The addresses expected after the double-click.
        QFETCH(QStringList, opened);
        // The tactic row double-clicked next.
        QFETCH(QString, tacticRow);
        // The addresses that row adds.
        QFETCH(QStringList, tacticOpened);
        // Set by one of the two branches.
        std::unique_ptr<TAddTestingGuidelineForm> form;
        // No stored links: a new test.
        if (stored.isEmpty()) {
            // The list the coverage view would hand over. It is destroyed at the end of this
            // branch, after the form has read it.
            CheckListBox missing;
            // One checked row.
            missing.addCheckItem(row, true);
            // A form holding the fixture's connection.
            form = makeForm();
            // New mode, with 3 tests in the plan.
            form->Setup(true, QString(), QString(), PlanA, QStringLiteral("Plan A"), 3);
            // Hands the list over after Setup.
            form->InitializeMissingATTACKList(&missing);
            // Shown, so that clicks reach it.
            form->show();
        } else {
            // Inserts each stored link, with ids S0, S1 and so on.
            for (int i = 0; i < stored.size(); ++i)
                fx->exec(QStringLiteral("INSERT INTO testing_guideline_technique VALUES "
                                        "('testing-guideline--EXISTING', '%1', '%2', 'db-key--S%3');")
                             .arg(stored[i].section('=', 0, 0), stored[i].section('=', 1))
                             .arg(i));
            // Opens the test with those links.
            form = openEdit();
        }
        // Double-clicks the kept row.
        doubleClickRow(otherList(*form), row);
        // Only the kept row's page has opened so far.
        QCOMPARE(sp->openedAddresses, opened);
        // No error on opening a page, or on having none.
        QVERIFY(sp->errors.isEmpty());
        // Only some rows have a tactic row to try.
        if (!tacticRow.isEmpty()) {
            // The tactic name before '|', the row after it.
            doubleClickRow(tactic(*form, tacticRow.section('|', 0, 0)), tacticRow.section('|', 1));
            // openedAddresses accumulates, so the tactic's address follows the kept row's.
            QCOMPARE(sp->openedAddresses, opened + tacticOpened);
            // Still no error.
            QVERIFY(sp->errors.isEmpty());
        }
    }

    void emptyKnowledgeBase()
    {
        // A second store with no knowledge base. Its connection is handed over directly, without
        // makeForm.
        Fixture empty;
        // A form built directly.
        auto form = std::make_unique<TAddTestingGuidelineForm>();
        // The empty store's connection.
        form->FConnectionObj = &empty.connection();
        // New mode, no test in the plan.
        form->Setup(true, QString(), QString(), PlanA, QStringLiteral("Plan A"), 0);
        // All tactic tabs are built even when the store holds no technique.
        QCOMPARE(tabCaptions(*form), TacticCaptions);
        // Every tactic list is empty.
        for (int i = 0; i < KillChainPhaseNames.size(); ++i)
            QCOMPARE(form->ui->RzPageControlTechniques->widget(i)->findChild<CheckListBox *>()->count(), 0);
        // With no stored test there is no framework to list.
        QCOMPARE(form->ui->RzComboBoxFrameworks->count(), 1);
        // "--add new--" is the only item.
        QCOMPARE(form->ui->RzComboBoxFrameworks->currentText(), QStringLiteral("--add new--"));
        // The custom field is enabled at once.
        QVERIFY(form->ui->RzEditCustomFramework->isEnabled());
    }

    void bottomPanelCentresItsButtons()
    {
        // A shown new form.
        auto form = openNew();
        // The bottom panel.
        QWidget *panel = form->ui->PanelBottom;
        // The buttons inside it.
        QWidget *buttons = form->ui->PanelActionButtons;
        // The panel is 54 pixels high.
        QCOMPARE(panel->height(), 54);
        // The buttons are centred by integer halving; an odd leftover pixel goes to the right and
        // bottom margins.
        QCOMPARE(buttons->x(), (panel->width() - buttons->width()) / 2);
        // The same centring vertically.
        QCOMPARE(buttons->y(), (panel->height() - buttons->height()) / 2);
    }

    // ---- technique lists ---------------------------------------------------------

    void tacticListsOfferTheirTechniques_data()
    {
        // The tactic whose list is read.
        QTest::addColumn<QString>("tacticName");
        // Its rows.
        QTest::addColumn<QStringList>("expected");
        // Phishing and Valid Accounts are both under initial-access.
        QTest::newRow("one reference each") << "initial-access"
                                            << QStringList{"Phishing (T1566)", "Valid Accounts (T1078)"};
        // Command Shell and twin-a. twin-b, with the same text, sits under lateral-movement.
        QTest::newRow("same text twice, both listed") << "execution"
                                                      << QStringList{"Command Shell (T1059)", "Twin (T1111)"};
        // Odd Platforms stores "True", "TRUE" and NULL, no exact "true", yet is listed while every
        // platform box is checked.
        QTest::newRow("no platform true, still listed") << "discovery" << QStringList{"Odd Platforms (T1999)"};
        // An empty tactic has an empty list.
        QTest::newRow("no technique") << "collection" << QStringList{};
    }

    void tacticListsOfferTheirTechniques()
    {
        // The tactic.
        QFETCH(QString, tacticName);
        // Its rows.
        QFETCH(QStringList, expected);
        // A shown new form.
        auto form = openNew();
        // The rows of that tactic's list.
        QCOMPARE(rows(tactic(*form, tacticName)), expected);
    }

    void checkingMirrorsToEveryTacticAndCounts()
    {
        // A shown new form.
        auto form = openNew();
        // Valid Accounts sits under four tactics; one tick shows in all four lists.
        toggleRow(tactic(*form, "persistence"), "Valid Accounts (T1078)");
        // All four lists show it checked.
        for (const char *name : {"initial-access", "persistence", "privilege-escalation", "defense-evasion"})
            QVERIFY2(rows(tactic(*form, name)).contains("[x] Valid Accounts (T1078)"), name);
        // One count on each of its four tabs.
        QCOMPARE(tabCaptions(*form), captionsWith({{"initial-access", 1}, {"persistence", 1},
                                                  {"privilege-escalation", 1}, {"defense-evasion", 1}}));

        // A second technique under initial-access.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Its tab counts 2; the other three still count 1.
        QCOMPARE(tabCaptions(*form), captionsWith({{"initial-access", 2}, {"persistence", 1},
                                                  {"privilege-escalation", 1}, {"defense-evasion", 1}}));

        // Unticking it on another tab clears it in all four lists.
        toggleRow(tactic(*form, "defense-evasion"), "Valid Accounts (T1078)");
        // Persistence shows it unchecked.
        QCOMPARE(rows(tactic(*form, "persistence")), (QStringList{"Launch Agent (T1543)", "Valid Accounts (T1078)"}));
        // Only Phishing is left.
        QCOMPARE(tabCaptions(*form), captionsWith({{"initial-access", 1}}));

        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // Only the remaining tick is linked.
        QCOMPARE(links(newTestId()), QStringList{"T1566"});
    }

    void keyboardChoosesAndChecksRows()
    {
        // A shown new form.
        auto form = openNew();
        // The initial-access list.
        CheckListBox *list = tactic(*form, "initial-access");
        // Valid Accounts has no Atomic tests (only T1566 and T1003 do), so selecting it leaves A
        // off.
        clickRow(list, "Valid Accounts (T1078)");
        QVERIFY(!form->ui->RzButtonA->isEnabled());
        // Moving to the other row by key counts as choosing it.
        const bool phishingAbove = rowOf(list, "Phishing (T1566)") < rowOf(list, "Valid Accounts (T1078)");
        // Moves one row by key.
        QTest::keyClick(list->viewport(), phishingAbove ? Qt::Key_Up : Qt::Key_Down);
        // The current row is Phishing.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Phishing (T1566)"));
        // Phishing has Atomic tests, so A turns on.
        QVERIFY(form->ui->RzButtonA->isEnabled());
        // Space checks the current row, and mirrors and counts like a click.
        QTest::keyClick(list->viewport(), Qt::Key_Space);
        // rows() sorts, so the unchecked "Valid…" comes before "[x] Phishing…".
        QCOMPARE(rows(list), (QStringList{"Valid Accounts (T1078)", "[x] Phishing (T1566)"}));
        // A Space check counts like a click.
        QCOMPARE(tabCaptions(*form), captionsWith({{"initial-access", 1}}));
    }

    void sameTextTwiceIsOneTechniqueFromItsFirstRow()
    {
        // "Twin (T1111)" is offered by two objects: under execution (first) and
        // lateral-movement. Checking either row chooses the first object.
        auto form = openNew();
        // Ticks Twin on lateral-movement.
        toggleRow(tactic(*form, "lateral-movement"), "Twin (T1111)");
        // The execution row shows checked too.
        QVERIFY(rows(tactic(*form, "execution")).contains("[x] Twin (T1111)"));
        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // The new test's id.
        const QString id = newTestId();
        // group_concat of all the test's links. One value, so the save wrote exactly one link, to
        // twin-a.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT group_concat(fk_attack_id) FROM testing_guideline_technique "
                                           "WHERE fk_testing_guideline_id = '%1'").arg(id)),
                 QStringLiteral("attack-pattern--twin-a"));
    }

    void platformFilter_data()
    {
        // The platform boxes clicked in turn; a second click on one checks it again.
        QTest::addColumn<QStringList>("boxes");
        // The tactic read.
        QTest::addColumn<QString>("tacticName");
        // Its rows after the filter.
        QTest::addColumn<QStringList>("expected");
        // Chosen before filtering: Valid Accounts (Windows only), Command Shell (Linux only).
        QTest::newRow("all boxes: everything") << QStringList{} << "initial-access"
                                               << QStringList{"Phishing (T1566)", "[x] Valid Accounts (T1078)"};
        // Valid Accounts is Windows-only: hidden, though still chosen.
        QTest::newRow("no Windows") << QStringList{"CheckBoxWindows"} << "initial-access"
                                    << QStringList{"Phishing (T1566)"};
        // Command Shell is Linux-only and stays shown and checked.
        QTest::newRow("no Windows keeps a chosen Linux technique")
            << QStringList{"CheckBoxWindows"} << "execution" << QStringList{"[x] Command Shell (T1059)"};
        // Checking Windows again lists Valid Accounts with its check kept.
        QTest::newRow("Windows again lists it checked")
            << QStringList{"CheckBoxWindows", "CheckBoxWindows"} << "initial-access"
            << QStringList{"Phishing (T1566)", "[x] Valid Accounts (T1078)"};
        // Odd Platforms has no exact "true" for any platform, so any filter drops it.
        QTest::newRow("no platform true drops out") << QStringList{"CheckBoxLinux"} << "discovery" << QStringList{};
        // It stays out even with every box checked again, unlike the unfiltered list at opening.
        QTest::newRow("and stays out") << QStringList{"CheckBoxLinux", "CheckBoxLinux"} << "discovery"
                                       << QStringList{};
        // Launch Agent is macOS-true; Valid Accounts is not.
        QTest::newRow("macOS only") << QStringList{"CheckBoxWindows", "CheckBoxLinux"} << "persistence"
                                    << QStringList{"Launch Agent (T1543)"};
        // Remote Services is Linux-true.
        QTest::newRow("Linux only") << QStringList{"CheckBoxWindows", "CheckBoxMacOS"} << "lateral-movement"
                                    << QStringList{"Remote Services (T1021)"};
        // With no box checked nothing is listed, not even Phishing, which is true on all three.
        QTest::newRow("no box") << QStringList{"CheckBoxWindows", "CheckBoxMacOS", "CheckBoxLinux"}
                                << "initial-access" << QStringList{};
    }

    void platformFilter()
    {
        // The boxes clicked.
        QFETCH(QStringList, boxes);
        // The tactic read.
        QFETCH(QString, tacticName);
        // Its rows.
        QFETCH(QStringList, expected);
        // A shown new form.
        auto form = openNew();
        // Chooses a Windows-only technique.
        toggleRow(tactic(*form, "initial-access"), "Valid Accounts (T1078)");
        // Chooses a Linux-only technique.
        toggleRow(tactic(*form, "execution"), "Command Shell (T1059)");
        // Each box is found by object name and clicked as a user would.
        for (const QString &box : boxes)
            clickCheckBox(form->findChild<QCheckBox *>(box));
        // The rows the filter leaves.
        QCOMPARE(rows(tactic(*form, tacticName)), expected);
    }

    void hiddenChosenTechniquesStayChosenAndAreSaved()
    {
        // A shown new form.
        auto form = openNew();
        // Chooses a Windows-only technique.
        toggleRow(tactic(*form, "initial-access"), "Valid Accounts (T1078)");
        // Chooses a Linux-only technique.
        toggleRow(tactic(*form, "execution"), "Command Shell (T1059)");
        // Turns Windows off.
        clickCheckBox(form->ui->CheckBoxWindows);
        // Hidden Valid Accounts no longer counts in any caption; Command Shell still counts under
        // execution.
        QCOMPARE(tabCaptions(*form), captionsWith({{"execution", 1}}));
        // Turns macOS off.
        clickCheckBox(form->ui->CheckBoxMacOS);
        // Turns Linux off.
        clickCheckBox(form->ui->CheckBoxLinux);
        // With every box off, no row shows and no caption counts.
        QCOMPARE(tabCaptions(*form), TacticCaptions);
        // The click really unchecked Windows.
        QVERIFY(!form->ui->CheckBoxWindows->isChecked());

        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // The save went through with no technique in sight.
        QVERIFY(!form->isVisible());
        // Hidden choices are linked all the same.
        QCOMPARE(links(newTestId()), (QStringList{"T1059", "T1078"}));
    }

    void groupsAndToolsLists()
    {
        // A shown new form.
        auto form = openNew();
        // Every intrusion set, whether it has references or not.
        QCOMPARE(rows(form->ui->CheckListBoxIntrusionSet), (QStringList{"APT-X", "Cobalt", "Empty Group"}));
        // A tool and a malware of one name give one row.
        QCOMPARE(rows(form->ui->CheckListBoxTools), (QStringList{"Cobalt", "Local Tool", "Mimikatz"}));
    }

    void groupsAndToolsAddTheirTechniquesOnce_data()
    {
        // Rows ticked on the technique tabs.
        QTest::addColumn<QStringList>("direct");
        // Groups ticked.
        QTest::addColumn<QStringList>("groups");
        // Tools ticked.
        QTest::addColumn<QStringList>("tools");
        // The links saved.
        QTest::addColumn<QStringList>("expected");
        // APT-X uses Phishing, Hidden and Mimikatz. Only attack patterns count, and the tool is
        // not followed to its own technique, so T1003 is absent.
        QTest::newRow("a group alone, techniques of no tactic too")
            << QStringList{} << QStringList{"APT-X"} << QStringList{} << QStringList{"T1566", "T1888"};
        // Phishing, directly and through APT-X, is linked once.
        QTest::newRow("direct and through a group: once")
            << QStringList{"Phishing (T1566)"} << QStringList{"APT-X"} << QStringList{}
            << QStringList{"T1566", "T1888"};
        // Credential Dumping, directly and through Mimikatz, is linked once.
        QTest::newRow("tool and direct: once") << QStringList{"Credential Dumping (T1003)"} << QStringList{}
                                               << QStringList{"Mimikatz"} << QStringList{"T1003"};
        // The group Cobalt (intrusion-set--cobalt) leads to Remote Services, not to the tool or
        // malware of the same name.
        QTest::newRow("group named like a tool") << QStringList{} << QStringList{"Cobalt"} << QStringList{}
                                                 << QStringList{"T1021"};
        // The union, each number once, sorted by links().
        QTest::newRow("everything") << QStringList{"Remote Services (T1021)"} << QStringList{"APT-X", "Cobalt"}
                                    << QStringList{"Mimikatz"} << QStringList{"T1003", "T1021", "T1566", "T1888"};
    }

    void groupsAndToolsAddTheirTechniquesOnce()
    {
        // Rows ticked directly.
        QFETCH(QStringList, direct);
        // Groups ticked.
        QFETCH(QStringList, groups);
        // Tools ticked.
        QFETCH(QStringList, tools);
        // The links saved.
        QFETCH(QStringList, expected);
        // A shown new form.
        auto form = openNew();
        // Each text is ticked on the first tactic list that offers it. The mirroring ticks it on
        // the others.
        for (const QString &text : direct) {
            // Searches the tactics in tab order.
            for (const QString &name : KillChainPhaseNames) {
                // Clicks the tactic's tab.
                CheckListBox *list = tactic(*form, name);
                // Found on this tactic.
                if (rowOf(list, text) >= 0) {
                    // Ticks it.
                    toggleRow(list, text);
                    // Ticked once; the other tabs mirror it.
                    break;
                }
            }
        }
        // The captions before any group or tool, compared below.
        const QStringList captions = tabCaptions(*form);
        // The groups card.
        chooseItem(form->ui->RzComboBoxApproach, 1);
        // Approach 1 shows the intrusion sets.
        QCOMPARE(form->ui->CardPanelMain->currentWidget(), form->ui->CardIntrusionSets);
        // Ticks each group.
        for (const QString &name : groups)
            toggleRow(form->ui->CheckListBoxIntrusionSet, name);
        // The tools card.
        chooseItem(form->ui->RzComboBoxApproach, 2);
        // Approach 2 shows the tools.
        QCOMPARE(form->ui->CardPanelMain->currentWidget(), form->ui->CardTools);
        // Ticks each tool.
        for (const QString &name : tools)
            toggleRow(form->ui->CheckListBoxTools, name);
        // Checking a group or tool chooses nothing in the technique lists.
        QCOMPARE(tabCaptions(*form), captions);

        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // No message, so the groups and tools counted as chosen techniques.
        QVERIFY(sp->messages.isEmpty());
        // The saved links.
        QCOMPARE(links(newTestId()), expected);
    }

    void toolNamedTwiceStandsForTheFirstObject()
    {
        // Reads which "--cobalt" tool or malware row the store returns first. The expectation
        // follows that order rather than fixing it.
        store::Query q(QString::fromLatin1(
                           "SELECT id FROM sdos_object WHERE type IS \"malware\" OR type IS \"tool\";"),
                       &fx->connection());
        // Runs the query.
        q.open();
        // The first "--cobalt" id.
        QString first;
        // The loop stops at the first match.
        for (q.first(); !q.eof() && first.isEmpty(); q.next())
            if (q.field("id").endsWith("--cobalt"))
                first = q.field("id");
        // tool--cobalt leads to Command Shell (T1059) and malware--cobalt to Launch Agent (T1543).
        const QString expected = first == QLatin1String("tool--cobalt") ? QStringLiteral("T1059") : QStringLiteral("T1543");

        // A shown new form.
        auto form = openNew();
        // The tools card.
        chooseItem(form->ui->RzComboBoxApproach, 2);
        // The single "Cobalt" row.
        toggleRow(form->ui->CheckListBoxTools, "Cobalt");
        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // One link, from the object listed first.
        QCOMPARE(links(newTestId()), QStringList{expected});
    }

    void atomicButton()
    {
        // A shown new form.
        auto form = openNew();
        // The Atomic button.
        QPushButton *a = form->ui->RzButtonA;
        // The tooltip's fixed start.
        QVERIFY(a->toolTip().startsWith(QStringLiteral("View tests by \"Atomic Red Team\" (")));

        // T1566 has Atomic tests.
        clickRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // The button turns on.
        QVERIFY(a->isEnabled());
        // Opens the tests' page.
        click(a);
        // The address is the configured base followed by "<number>/<number>.md".
        QCOMPARE(sp->openedAddresses,
                 QStringList{QStringLiteral(KORVANE_ATOMIC_BASE_URL) + QStringLiteral("T1566/T1566.md")});

        // Valid Accounts has none, so the button turns off.
        clickRow(tactic(*form, "initial-access"), "Valid Accounts (T1078)");
        QVERIFY(!a->isEnabled());

        // T1003 has Atomic tests.
        clickRow(tactic(*form, "credential-access"), "Credential Dumping (T1003)");
        // On again.
        QVERIFY(a->isEnabled());
        // Leaving the technique card hides the button.
        chooseItem(form->ui->RzComboBoxApproach, 1);
        // Hidden on the groups card.
        QVERIFY(a->isHidden());
        // Back on the technique card.
        chooseItem(form->ui->RzComboBoxApproach, 0);
        // Shown again.
        QVERIFY(!a->isHidden());
        // It comes back off, though a row with tests was selected before.
        QVERIFY(!a->isEnabled());
        // The same row clicked again enables it again.
        clickRow(tactic(*form, "credential-access"), "Credential Dumping (T1003)");
        // On again.
        QVERIFY(a->isEnabled());
        // Opens T1003's page.
        click(a);
        // The newest address is T1003's.
        QCOMPARE(sp->openedAddresses.last(), QStringLiteral(KORVANE_ATOMIC_BASE_URL) + QStringLiteral("T1003/T1003.md"));
    }

    void referencePages_data()
    {
        // 0 is the technique tabs, 1 groups, 2 tools.
        QTest::addColumn<int>("approach");
        // The tactic, for approach 0 only.
        QTest::addColumn<QString>("tacticName");
        // The row double-clicked.
        QTest::addColumn<QString>("row");
        // The addresses opened.
        QTest::addColumn<QStringList>("opened");
        // The technique's stored web reference opens.
        QTest::newRow("technique") << 0 << "initial-access" << "Phishing (T1566)"
                                   << QStringList{"https://attack.mitre.org/techniques/T1566"};
        // The stored reference of T1999 is not a web address, and nothing opens.
        QTest::newRow("technique with a script address") << 0 << "discovery" << "Odd Platforms (T1999)"
                                                         << QStringList{};
        // The group's reference.
        QTest::newRow("group") << 1 << "" << "APT-X" << QStringList{"https://attack.mitre.org/groups/G0001"};
        // Empty Group has no external reference.
        QTest::newRow("group without a reference") << 1 << "" << "Empty Group" << QStringList{};
        // The tool's reference.
        QTest::newRow("tool") << 2 << "" << "Mimikatz" << QStringList{"https://attack.mitre.org/software/S0002"};
        // The stored file address opens nothing.
        QTest::newRow("tool with a file address") << 2 << "" << "Local Tool" << QStringList{};
    }

    void referencePages()
    {
        // The card shown.
        QFETCH(int, approach);
        // The tactic, for approach 0 only.
        QFETCH(QString, tacticName);
        // The row double-clicked.
        QFETCH(QString, row);
        // The addresses opened.
        QFETCH(QStringList, opened);
        // A shown new form.
        auto form = openNew();
        // Chooses the card by keyboard.
        chooseItem(form->ui->RzComboBoxApproach, approach);
        // Picks the list of the chosen card.
        QListWidget *list = approach == 0   ? static_cast<QListWidget *>(tactic(*form, tacticName))
                            : approach == 1 ? static_cast<QListWidget *>(form->ui->CheckListBoxIntrusionSet)
                                            : static_cast<QListWidget *>(form->ui->CheckListBoxTools);
        // Double-clicks the row.
        doubleClickRow(list, row);
        // Only the expected addresses opened.
        QCOMPARE(sp->openedAddresses, opened);
        // Having no page is not an error.
        QVERIFY(sp->errors.isEmpty());
    }

    void frameworkChooser()
    {
        // A shown new form.
        auto form = openNew();
        // The frameworks box.
        QComboBox *box = form->ui->RzComboBoxFrameworks;
        // The last item is "--add new--", which enables the custom field.
        chooseItem(box, box->count() - 1);
        // Enabled.
        QVERIFY(form->ui->RzEditCustomFramework->isEnabled());
        // Types a name with blanks at both ends.
        typeText(form->ui->RzEditCustomFramework, QStringLiteral("  Purple Team  "));
        // A listed framework disables the field but keeps its text.
        chooseItem(box, 1);
        // Disabled.
        QVERIFY(!form->ui->RzEditCustomFramework->isEnabled());
        // The text is kept as typed.
        QCOMPARE(form->ui->RzEditCustomFramework->text(), QStringLiteral("  Purple Team  "));
        // Back to "--add new--".
        chooseItem(box, box->count() - 1);

        // Fills the texts.
        fillRequired(*form);
        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Saves.
        pressOk(*form);
        // The framework is stored trimmed: "  Purple Team  " gives "Purple Team".
        QCOMPARE(column(newTestId(), "framework"), QStringLiteral("Purple Team"));
    }

    void initializeMissingList()
    {
        // The list the coverage view would hand over.
        CheckListBox missing;
        // Checked, so chosen.
        missing.addCheckItem(QStringLiteral("Phishing (T1566)"), true);
        // Unchecked rows are ignored.
        missing.addCheckItem(QStringLiteral("Credential Dumping (T1003)"), false);
        // Checked, so chosen.
        missing.addCheckItem(QStringLiteral("Valid Accounts (T1078)"), true);

        // A form holding the fixture's connection.
        auto form = makeForm();
        // New mode, with 3 tests in the plan.
        form->Setup(true, QString(), QString(), PlanA, QStringLiteral("Plan A"), 3);
        // Hands the list over after Setup.
        form->InitializeMissingATTACKList(&missing);
        // Shown, so that clicks reach it.
        form->show();
        // Valid Accounts counts on its four tabs; Phishing adds to initial-access.
        QCOMPARE(tabCaptions(*form), captionsWith({{"initial-access", 2}, {"persistence", 1},
                                                  {"privilege-escalation", 1}, {"defense-evasion", 1}}));
        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // Only the checked rows are linked.
        QCOMPARE(links(newTestId()), (QStringList{"T1078", "T1566"}));
    }

    void initializeMissingListEdgeCases()
    {
        // A list with nothing checked.
        CheckListBox none;
        // One unchecked row.
        none.addCheckItem(QStringLiteral("Phishing (T1566)"), false);
        // A form holding the fixture's connection.
        auto form = makeForm();
        // New mode.
        form->Setup(true, QString(), QString(), PlanA, QStringLiteral("Plan A"), 3);
        // Hands over nothing chosen.
        form->InitializeMissingATTACKList(&none);
        // No counts.
        QCOMPARE(tabCaptions(*form), TacticCaptions);

        // A text that names no technique at all cannot be linked.
        CheckListBox unknown;
        // A known, checked row.
        unknown.addCheckItem(QStringLiteral("Phishing (T1566)"), true);
        // A checked row of no known technique.
        unknown.addCheckItem(QStringLiteral("No Such Technique (T1777)"), true);
        // A second form.
        auto other = makeForm();
        // New mode.
        other->Setup(true, QString(), QString(), PlanA, QStringLiteral("Plan A"), 3);
        // The test expects the unknown text to reach sp->errors through platform::guarded.
        platform::guarded(nullptr, [&] { other->InitializeMissingATTACKList(&unknown); });
        // One error, naming the text.
        QCOMPARE(sp->errors,
                 QStringList{"The technique \"No Such Technique (T1777)\" is not in the knowledge base"});
    }

    // A handed-over technique that no tactic list offers is chosen in the
    // list of its own, and the save links it.
    void initializeMissingListKeepsTechniquesNoListOffers()
    {
        // The handed-over list.
        CheckListBox missing;
        // On no tactic list.
        missing.addCheckItem(QStringLiteral("Hidden Technique (T1888)"), true);
        // On initial-access.
        missing.addCheckItem(QStringLiteral("Phishing (T1566)"), true);
        // A form holding the fixture's connection.
        auto form = makeForm();
        // New mode.
        form->Setup(true, QString(), QString(), PlanA, QStringLiteral("Plan A"), 3);
        // Hands the list over.
        form->InitializeMissingATTACKList(&missing);
        // Shown, so that clicks reach it.
        form->show();
        // Phishing counts on initial-access; Hidden gets its own tab, counted.
        QCOMPARE(tabCaptions(*form), captionsWith({{"initial-access", 1}}) << QStringLiteral("other (1)"));
        // Hidden, checked, in the other list.
        QCOMPARE(rows(otherList(*form)), QStringList{"[x] Hidden Technique (T1888)"});
        // Fills the texts.
        fillRequired(*form);
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // Both are linked to their own objects.
        QCOMPARE(linkPairs(newTestId()), (QStringList{"attack-pattern--hidden=T1888", "attack-pattern--phishing=T1566"}));
    }

    // ---- validation -----------------------------------------------------------------

    void validation_data()
    {
        // The name typed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("newFramework"); // null: keep the first listed framework
        // The description typed.
        QTest::addColumn<QString>("description");
        // The implementation typed.
        QTest::addColumn<QString>("implementation");
        // A group ticked, if not empty.
        QTest::addColumn<QString>("group");
        // Whether Phishing is ticked.
        QTest::addColumn<bool>("technique");
        // The labels that must be red.
        QTest::addColumn<QStringList>("red");
        // Blanks and tabs count as an empty name.
        QTest::newRow("name of blanks") << " \t " << QString() << "d" << "i" << "" << true
                                        << QStringList{"RzLabelName"};
        // With every text empty, the technique label stays unmarked though none is ticked.
        // validationRunsAgainOnEveryOk shows the technique check comes only once the texts pass.
        QTest::newRow("all empty: no technique check")
            << "" << QString() << "" << "" << "" << false
            << QStringList{"RzLabelName", "RzLabelDescription", "RzLabelImplementation"};
        // A custom framework of blanks marks both framework labels.
        QTest::newRow("blank new framework") << "n" << "   " << "d" << "i" << "" << true
                                             << QStringList{"RzLabelFramework", "RzLabelCustomFramework"};
        // A line break and blanks count as an empty description.
        QTest::newRow("description of blanks") << "n" << QString() << " \n " << "i" << "" << true
                                               << QStringList{"RzLabelDescription"};
        // Line breaks alone count as an empty implementation.
        QTest::newRow("implementation of blanks") << "n" << QString() << "d" << "\n\n" << "" << true
                                                  << QStringList{"RzLabelImplementation"};
        // Texts filled, no technique.
        QTest::newRow("no technique") << "n" << QString() << "d" << "i" << "" << false
                                      << QStringList{"RzLabelSelectATTACKTechnique"};
        // Empty Group uses only a tool, which is not followed, so no technique is chosen.
        QTest::newRow("group leading to no technique") << "n" << QString() << "d" << "i" << "Empty Group" << false
                                                       << QStringList{"RzLabelSelectATTACKTechnique"};
    }

    void validation()
    {
        // The name.
        QFETCH(QString, name);
        // The new framework, null to keep the first one.
        QFETCH(QString, newFramework);
        // The description.
        QFETCH(QString, description);
        // The implementation.
        QFETCH(QString, implementation);
        // The group.
        QFETCH(QString, group);
        // Whether a technique is ticked.
        QFETCH(bool, technique);
        // The labels expected red.
        QFETCH(QStringList, red);

        // A shown new form.
        auto form = openNew();
        // Types the name.
        typeText(form->ui->RzEditName, name);
        // Null and empty differ here: a null QString keeps the first listed framework, while an
        // empty or blank one goes to "--add new--".
        if (!newFramework.isNull()) {
            // The last item.
            chooseItem(form->ui->RzComboBoxFrameworks, form->ui->RzComboBoxFrameworks->count() - 1);
            // Types the custom framework.
            typeText(form->ui->RzEditCustomFramework, newFramework);
        }
        // Types the description.
        typeText(form->ui->RzMemoDescription, description);
        // Types the implementation.
        typeText(form->ui->RzMemoImplementation, implementation);
        // Ticks the group on its card.
        if (!group.isEmpty()) {
            // The groups card.
            chooseItem(form->ui->RzComboBoxApproach, 1);
            // Ticks the group.
            toggleRow(form->ui->CheckListBoxIntrusionSet, group);
            // Back to the technique tabs.
            chooseItem(form->ui->RzComboBoxApproach, 0);
        }
        // Ticks Phishing.
        if (technique)
            toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");

        // Presses Create.
        pressOk(*form);
        // A failed validation leaves the window open.
        QVERIFY(form->isVisible());
        // Exactly one message.
        QCOMPARE(sp->messages, QStringList{Message});
        // Every label is checked both ways: red exactly when listed.
        for (const char *label : {"RzLabelName", "RzLabelFramework", "RzLabelCustomFramework", "RzLabelDescription",
                                  "RzLabelImplementation", "RzLabelSelectATTACKTechnique"})
            QVERIFY2(isRed(form->findChild<QLabel *>(label)) == red.contains(label), label);
        // Nothing written.
        QCOMPARE(fx->count("testing_guideline"), 3);
        // Nothing typed is lost.
        QCOMPARE(form->ui->RzEditName->text(), name); // nothing entered is lost
    }

    void validationRunsAgainOnEveryOk()
    {
        // A shown new form.
        auto form = openNew();
        // Types the description.
        typeText(form->ui->RzMemoDescription, "d");
        // Types the implementation.
        typeText(form->ui->RzMemoImplementation, "i");

        // First press: no name.
        pressOk(*form);
        // One message.
        QCOMPARE(sp->messages, QStringList{Message});
        // The name label is red.
        QVERIFY(isRed(form->ui->RzLabelName));
        // The technique label is not checked yet.
        QVERIFY(!isRed(form->ui->RzLabelSelectATTACKTechnique));

        // A name with blanks around it passes the blank check.
        typeText(form->ui->RzEditName, "  Named  ");
        // Second press: now the technique check runs.
        pressOk(*form);
        // One message per failed press.
        QCOMPARE(sp->messages, (QStringList{Message, Message}));
        // Now the technique label is red.
        QVERIFY(isRed(form->ui->RzLabelSelectATTACKTechnique));
        QVERIFY(isRed(form->ui->RzLabelName)); // stays red once filled in

        // Ticks a technique.
        toggleRow(tactic(*form, "execution"), "Command Shell (T1059)");
        // Third press.
        pressOk(*form);
        // Still two messages: a save that went through adds none.
        QCOMPARE(sp->messages.size(), 2);
        // The window closed.
        QVERIFY(!form->isVisible());
        // The dialog was accepted.
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // The name is stored with its blanks, unlike the framework.
        QCOMPARE(column(newTestId(), "name"), QStringLiteral("  Named  "));
    }

    // Shift+Return in a memo is a line break like Return: it is stored as
    // one, and a memo holding nothing else is empty.
    void shiftReturnInAMemoIsALineBreak()
    {
        // A shown new form.
        auto form = openNew();
        // Types the name.
        typeText(form->ui->RzEditName, "n");
        // First line of the description.
        typeText(form->ui->RzMemoDescription, "first");
        // The line break, with Shift.
        QTest::keyClick(form->ui->RzMemoDescription, Qt::Key_Return, Qt::ShiftModifier);
        // Second line of the description.
        typeText(form->ui->RzMemoDescription, "second");
        // The implementation holds only a line break.
        QTest::keyClick(form->ui->RzMemoImplementation, Qt::Key_Return, Qt::ShiftModifier);
        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");

        // Presses Create.
        pressOk(*form);
        // The window stays open.
        QVERIFY(form->isVisible());
        // One message.
        QCOMPARE(sp->messages, QStringList{Message});
        // The implementation holds only a line break and counts as empty.
        QVERIFY(isRed(form->ui->RzLabelImplementation));
        // The description holds text, so its label stays unmarked.
        QVERIFY(!isRed(form->ui->RzLabelDescription));

        // Text after the stored break.
        typeText(form->ui->RzMemoImplementation, "i");
        // Presses Create again.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // The line break is stored as CR LF.
        QCOMPARE(column(newTestId(), "description"), QStringLiteral("first\r\nsecond"));
        // The leading break is kept when text follows it.
        QCOMPARE(column(newTestId(), "implementation"), QStringLiteral("\r\ni"));
    }

    void textsAreStoredAsTyped_data()
    {
        // The text typed into every field.
        QTest::addColumn<QString>("text");
        // Kept as typed except in the framework, which is trimmed.
        QTest::newRow("blanks around") << "  spaced out  ";
        // Quotes are stored as typed.
        QTest::newRow("quotation marks") << "say \"hi\" it's";
        // After the save the table still exists and counts four rows, the text stored as it
        // stands.
        QTest::newRow("equals and SQL") << "a = b'; DROP TABLE testing_guideline; --";
        // Markup is stored as text, not interpreted.
        QTest::newRow("markup") << "<b>bold</b> &amp; <i>";
        // Non-ASCII, including a character outside the BMP (a surrogate pair in QString) and a
        // no-break space.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Über – 試験 \xF0\x9F\x98\x80 \xC2\xA0nbsp");
    }

    void textsAreStoredAsTyped()
    {
        // The text.
        QFETCH(QString, text);
        // A shown new form.
        auto form = openNew();
        // As the name.
        typeText(form->ui->RzEditName, text);
        // In the description, with a second line.
        typeText(form->ui->RzMemoDescription, text + "\nsecond line ");
        // As the implementation.
        typeText(form->ui->RzMemoImplementation, text);
        // "--add new--".
        chooseItem(form->ui->RzComboBoxFrameworks, form->ui->RzComboBoxFrameworks->count() - 1);
        // As the custom framework.
        typeText(form->ui->RzEditCustomFramework, text);
        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // The Tags page.
        form->ui->RzPageControlMain->setCurrentWidget(form->ui->TabSheetTags);
        // As a tag.
        typeText(form->ui->EditTagValue, text);
        // Adds it.
        click(form->ui->RzButtonAddColorTag);
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());

        // The new test's id.
        const QString id = newTestId();
        // The name as typed.
        QCOMPARE(column(id, "name"), text);
        // The description, its '\n' stored as CR LF.
        QCOMPARE(column(id, "description"), text + "\r\nsecond line ");
        // The implementation as typed.
        QCOMPARE(column(id, "implementation"), text);
        // Only the framework is trimmed, by the rule in TrimmedLikeTheEditor.
        QCOMPARE(column(id, "framework"), TrimmedLikeTheEditor(text));
        // An untouched tag picker gives black.
        QCOMPARE(tags(id), QStringList{text + "|#000000"});
        // The three seeded tests plus the new one.
        QCOMPARE(fx->count("testing_guideline"), 4);
    }

    // Line breaks of the five memos are stored as CR LF; nothing else of a
    // memo's text changes, whether it was opened and saved untouched or typed.
    void memoTextsOpenedAndSavedUntouched_data() { testsupport::addMemoTextRows(); }

    void memoTextsOpenedAndSavedUntouched()
    {
        // Text put into the store.
        QFETCH(QString, stored);
        // Text expected back after the save.
        QFETCH(QString, saved);
        // One named value, T, fills all five memo columns.
        store::Query set(QStringLiteral("UPDATE testing_guideline SET description = :T, implementation = :T, "
                                        "result = :T, detected_ioc = :T, lessons_learned = :T WHERE id IS :ID"),
                         &fx->connection());
        // Binds the stored text.
        set.bind("T", stored);
        // Binds the existing test's id.
        set.bind("ID", ExistingTest);
        // Stores it before opening.
        set.execSQL();
        // Opens the test.
        auto form = openEdit();
        // Saves untouched.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // Each memo column holds the expected text.
        for (const char *memo : MemoColumns)
            QCOMPARE(column(ExistingTest, memo), saved);
    }

    void memoTextsTyped_data() { testsupport::addMemoTextRows(); }

    void memoTextsTyped()
    {
        // Text typed into each memo.
        QFETCH(QString, typed);
        // Text expected back.
        QFETCH(QString, saved);
        // Opens the existing test.
        auto form = openEdit();
        // Its widgets.
        auto &ui = *form->ui;
        // The five memos.
        for (QWidget *memo : {static_cast<QWidget *>(ui.RzMemoDescription), static_cast<QWidget *>(ui.RzMemoImplementation),
                              static_cast<QWidget *>(ui.RzMemoTestResults), static_cast<QWidget *>(ui.RzMemoDetectedIOC),
                              static_cast<QWidget *>(ui.RzMemoLessonsLearned)}) {
            // The first two memos are on the Definition page, the other three on Testing. The
            // right page must be current, so the typing reaches a visible memo.
            ui.RzPageControlMain->setCurrentWidget(memo == ui.RzMemoDescription || memo == ui.RzMemoImplementation
                                                       ? ui.TabSheetDefinition
                                                       : ui.TabSheetTesting);
            // Replaces the memo's text by typing.
            retype(memo, typed);
        }
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // Each memo column holds the expected text.
        for (const char *memo : MemoColumns)
            QCOMPARE(column(ExistingTest, memo), saved);
    }

    // Another program stored a long name; the user opens the test for
    // editing and presses Update without a change: its row is stored back as
    // it was loaded, and its links and tags too (under new ids).
    void longNameOpenedAndUpdatedUntouched_data() { testsupport::addLongLineRows(); }

    void longNameOpenedAndUpdatedUntouched()
    {
        // The long name.
        QFETCH(QString, text);
        // The OTHER test, whose row holds short texts otherwise.
        const QString id = QStringLiteral("testing-guideline--OTHER");
        // Stores the long name.
        store::Query set(QStringLiteral("UPDATE testing_guideline SET name = :T WHERE id IS :ID"), &fx->connection());
        // Binds the name.
        set.bind("T", text);
        // Binds the test id.
        set.bind("ID", id);
        // Stores it.
        set.execSQL();
        // Gives the test one link and one tag, so the rewrite of both is visible.
        fx->exec(QStringLiteral("INSERT INTO testing_guideline_technique VALUES ('%1', 'attack-pattern--phishing', "
                                "'T1566', 'db-key--L9');"
                                "INSERT INTO testing_guideline_tags VALUES ('%1', 'a tag', '#0000FF', 'db-key--T9');")
                     .arg(id));
        // Column names, for messages.
        QStringList columns;
        // The row as stored before opening.
        const QStringList loaded = storedRow(id, &columns);
        // Its links.
        const QStringList loadedLinks = linkPairs(id);
        // Its tags.
        const QStringList loadedTags = tags(id);

        auto form = openEdit(id, text); // the openers hand over the stored name
        // Edit mode.
        QCOMPARE(form->ui->RzButtonCreate->text(), QStringLiteral("Update"));
        // Saves untouched.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // Any message is printed in the failure.
        QVERIFY2(sp->messages.isEmpty(), qPrintable(sp->messages.join(QLatin1Char('\n'))));

        // The row after the save.
        const QStringList row = storedRow(id);
        // Same number of columns.
        QCOMPARE(row.size(), loaded.size());
        // Each column is compared by textDifference, whose text on a mismatch names the column and
        // says where the texts part.
        for (qsizetype c = 0; c < row.size(); ++c)
            QVERIFY2(testsupport::textDifference(row[c], loaded[c]).isEmpty(),
                     qPrintable(columns[c] + QStringLiteral(": ") + testsupport::textDifference(row[c], loaded[c])));
        // Same links.
        QCOMPARE(linkPairs(id), loadedLinks);
        // Same tags.
        QCOMPARE(tags(id), loadedTags);
        // The link's old id db-key--L9 is gone: the save rewrites links under new ids.
        QCOMPARE(fx->count("testing_guideline_technique", "id IS 'db-key--L9'"), 0);
        // The editor showed the name whole.
        QVERIFY2(testsupport::textDifference(form->ui->RzEditName->text(), text).isEmpty(),
                 qPrintable(QStringLiteral("the name shows ")
                            + testsupport::textDifference(form->ui->RzEditName->text(), text)));
        // The title holds the whole name too.
        QVERIFY(form->windowTitle() == QStringLiteral("Edit Testing Guideline (") + text + QLatin1Char(')'));
    }

    // The user pastes a long text as a new test's name and its new framework.
    void longTextsPastedAreStoredWhole_data() { testsupport::addLongLineRows(); }

    void longTextsPastedAreStoredWhole()
    {
        // The long text.
        QFETCH(QString, text);
        // A shown new form.
        auto form = openNew();
        // Its widgets.
        auto &ui = *form->ui;
        // Pasted as one input, not typed key by key.
        testsupport::paste(ui.RzEditName, text);
        // Types the description.
        typeText(ui.RzMemoDescription, QStringLiteral("What it does"));
        // Types the implementation.
        typeText(ui.RzMemoImplementation, QStringLiteral("How it is done"));
        // "--add new--".
        chooseItem(ui.RzComboBoxFrameworks, ui.RzComboBoxFrameworks->count() - 1);
        // Starts with a word, so trimming does not hide a lost beginning.
        const QString framework = QStringLiteral("framework ") + text;
        // Pasted into the custom field.
        testsupport::paste(ui.RzEditCustomFramework, framework);
        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());

        // The new test's id.
        const QString id = newTestId();
        // The name is stored whole.
        QVERIFY2(testsupport::textDifference(column(id, "name"), text).isEmpty(),
                 qPrintable(QStringLiteral("name: ") + testsupport::textDifference(column(id, "name"), text)));
        // The framework is stored whole.
        QVERIFY2(testsupport::textDifference(column(id, "framework"), framework).isEmpty(),
                 qPrintable(QStringLiteral("framework: ")
                            + testsupport::textDifference(column(id, "framework"), framework)));
    }

    // The trim the tests expect of the framework: characters with code 32 or below (space, tab,
    // line breaks and other control characters) are dropped at both ends, e.g. "  Purple Team  "
    // gives "Purple Team". Other blanks, such as a no-break space, stay.
    static QString TrimmedLikeTheEditor(const QString &text)
    {
        // b and e are the first kept position and one past the last.
        qsizetype b = 0, e = text.size();
        // Skips low characters at the start.
        while (b < e && text[b].unicode() <= 32)
            ++b;
        // Skips low characters at the end, never passing b, so an all-blank text gives "".
        while (e > b && text[e - 1].unicode() <= 32)
            --e;
        // The trimmed text.
        return text.mid(b, e - b);
    }

    // ---- saving an edit --------------------------------------------------------------

    void editReplacesTheTestUnderItsId()
    {
        // PlanB differs from the stored plan A, so the update's plan id comes from Setup.
        auto form = openEdit(ExistingTest, QStringLiteral("Existing test"), PlanB);
        // Its widgets.
        auto &ui = *form->ui;
        // Appended to the end of the name.
        typeText(ui.RzEditName, QStringLiteral(" v2"));
        // Unticks a stored link.
        toggleRow(tactic(*form, "credential-access"), "Credential Dumping (T1003)"); // unchosen
        // Ticks a new technique.
        toggleRow(tactic(*form, "execution"), "Command Shell (T1059)");              // chosen
        // The Testing page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTesting);
        // Ctrl+End puts the caret at the end, so " more" is appended.
        QTest::keyClick(ui.RzMemoLessonsLearned, Qt::Key_End, Qt::ControlModifier);
        // Appends to the lessons.
        typeText(ui.RzMemoLessonsLearned, QStringLiteral(" more"));
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());

        // Still exactly one row under the id.
        QCOMPARE(fx->count("testing_guideline", "id = 'testing-guideline--EXISTING'"), 1);
        // The renamed name.
        QCOMPARE(column(ExistingTest, "name"), QStringLiteral("Existing test v2"));
        // The stored order 7 is kept.
        QCOMPARE(column(ExistingTest, "order_no"), QStringLiteral("7"));
        // The stored "mitre" comes back as "MITRE": the chosen item's text is what is written.
        QCOMPARE(column(ExistingTest, "framework"), QStringLiteral("MITRE"));
        // The lessons with the text appended.
        QCOMPARE(column(ExistingTest, "lessons_learned"), QStringLiteral("The lessons more"));
        // The stored colour is kept.
        QCOMPARE(column(ExistingTest, "marked_color"), QStringLiteral("#FF8000"));
        // The plan handed to Setup.
        QCOMPARE(column(ExistingTest, "fk_emulation_plan_id"), PlanB);
        // Credential Dumping gone, Command Shell added.
        QCOMPARE(links(ExistingTest), (QStringList{"T1059", "T1078"}));
        // The tags in their original order.
        QCOMPARE(tags(ExistingTest), (QStringList{"red tag|#FF0000", "a=b <b>x</b>|#00FF00"}));
        // The old link rows are gone.
        QCOMPARE(fx->count("testing_guideline_technique", "id IN ('db-key--L1', 'db-key--L2')"), 0);
        // The old tag rows are gone.
        QCOMPARE(fx->count("testing_guideline_tags", "id IN ('db-key--T1', 'db-key--T2')"), 0);
        // New tag ids: "db-key--" (8 characters) plus a 36-character UUID gives 44.
        QCOMPARE(fx->count("testing_guideline_tags", "id LIKE 'db-key--%' AND length(id) = 44"), 2);
        // No row added.
        QCOMPARE(fx->count("testing_guideline"), 3);
    }

    // Every stored column of a test gets the value of its own control, and
    // opening the test again shows each value in its own control.
    void everyColumnHoldsItsOwnControlsValue()
    {
        // The colour the scripted colour dialog gives.
        sp->colors.push_back(QColor(0x12, 0x34, 0x56));
        // Opens the existing test under PlanB.
        auto form = openEdit(ExistingTest, QStringLiteral("Existing test"), PlanB);
        // Its widgets.
        auto &ui = *form->ui;
        // Replaces the name.
        retype(ui.RzEditName, QStringLiteral("name 1"));
        // "--add new--".
        chooseItem(ui.RzComboBoxFrameworks, ui.RzComboBoxFrameworks->count() - 1);
        // A new framework.
        typeText(ui.RzEditCustomFramework, QStringLiteral("framework 2"));
        // Replaces the description.
        retype(ui.RzMemoDescription, QStringLiteral("description 3"));
        // Replaces the implementation.
        retype(ui.RzMemoImplementation, QStringLiteral("implementation 4"));
        // The Testing page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTesting);
        // Replaces the result.
        retype(ui.RzMemoTestResults, QStringLiteral("result 5"));
        // Replaces the detected IOCs.
        retype(ui.RzMemoDetectedIOC, QStringLiteral("detected ioc 6"));
        // Replaces the lessons.
        retype(ui.RzMemoLessonsLearned, QStringLiteral("lessons 7"));
        clickCheckBox(ui.CheckBoxTestCompleted); // stored "true": now unchecked
        clickCheckBox(ui.CheckBoxRevoked);       // stored "TRUE": now checked
        // The button's "more colours" action asks the platform's colour dialog, which gives the
        // colour queued above.
        ui.scColorButton->findChild<QAction *>(QStringLiteral("ColorButtonMoreColors"))->trigger();
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());

        // One value per column, in the order of columns below; each text is distinct, so a column
        // holding another control's value fails.
        const QStringList expected{PlanB,       ExistingTest,       "name 1",         "description 3",
                                   "framework 2", "implementation 4", "result 5",       "detected ioc 6",
                                   "lessons 7", "true",             "false",          "7",
                                   "#123456"};
        // The column names, in the order of expected above.
        const QStringList columns{"fk_emulation_plan_id", "id",      "name",           "description",
                                  "framework",            "implementation", "result", "detected_ioc",
                                  "lessons_learned",      "revoked", "test_completed", "order_no",
                                  "marked_color"};
        // Compares each column with its expected value.
        for (qsizetype i = 0; i < columns.size(); ++i)
            QCOMPARE(column(ExistingTest, columns[i]), expected[i]);

        // Opens the test again under its saved name.
        auto again = openEdit(ExistingTest, column(ExistingTest, "name"), PlanB);
        // Its widgets.
        auto &shown = *again->ui;
        // The name.
        QCOMPARE(shown.RzEditName->text(), QStringLiteral("name 1"));
        // The new framework is now a listed item, chosen.
        QCOMPARE(shown.RzComboBoxFrameworks->currentText(), QStringLiteral("framework 2"));
        // The description.
        QCOMPARE(shown.RzMemoDescription->toPlainText(), QStringLiteral("description 3"));
        // The implementation.
        QCOMPARE(shown.RzMemoImplementation->toPlainText(), QStringLiteral("implementation 4"));
        // The result.
        QCOMPARE(shown.RzMemoTestResults->toPlainText(), QStringLiteral("result 5"));
        // The detected IOCs.
        QCOMPARE(shown.RzMemoDetectedIOC->toPlainText(), QStringLiteral("detected ioc 6"));
        // The lessons.
        QCOMPARE(shown.RzMemoLessonsLearned->toPlainText(), QStringLiteral("lessons 7"));
        // Revoked, checked.
        QVERIFY(shown.CheckBoxRevoked->isChecked());
        // Completed, unchecked.
        QVERIFY(!shown.CheckBoxTestCompleted->isChecked());
        // The chosen colour.
        QCOMPARE(shown.scColorButton->color(), QColor(0x12, 0x34, 0x56));
    }

    void colourChosenOnTheButtonIsStored()
    {
        // The colour the scripted colour dialog gives.
        sp->colors.push_back(QColor(0x12, 0x34, 0x56));
        // Opens the existing test.
        auto form = openEdit();
        // "More colors..." of the drop-down asks the platform's colour dialog.
        QAction *more = form->ui->scColorButton->findChild<QAction *>(QStringLiteral("ColorButtonMoreColors"));
        // The action exists.
        QVERIFY(more);
        // Asks the colour dialog.
        more->trigger();
        // Saves.
        pressOk(*form);
        // Stored as upper-case "#RRGGBB".
        QCOMPARE(column(ExistingTest, "marked_color"), QStringLiteral("#123456"));
    }

    void cancelWritesNothing_data()
    {
        // Edit or new mode.
        QTest::addColumn<bool>("edit");
        // How the window is left: "button", "close" or "escape".
        QTest::addColumn<QString>("how");
        // Cancel on a new test.
        QTest::newRow("new, Cancel") << false << "button";
        // The close box on a new test.
        QTest::newRow("new, close box") << false << "close";
        // Escape on a new test.
        QTest::newRow("new, Escape") << false << "escape";
        // Cancel on an edited test.
        QTest::newRow("edit, Cancel") << true << "button";
        // The close box on an edited test.
        QTest::newRow("edit, close box") << true << "close";
    }

    void cancelWritesNothing()
    {
        // Edit or new mode.
        QFETCH(bool, edit);
        // How the window is left.
        QFETCH(QString, how);
        // Opens and changes the test.
        auto form = openAndChange(edit);

        // Cancel.
        if (how == "button")
            click(form->ui->RzButtonCancel);
        else if (how == "close")
            form->close();
        else
            QTest::keyClick(form.get(), Qt::Key_Escape);

        // The window closed.
        QVERIFY(!form->isVisible());
        // The dialog was rejected.
        QCOMPARE(form->result(), int(QDialog::Rejected));
        // No validation ran.
        QVERIFY(sp->messages.isEmpty());
        // No label was marked.
        QVERIFY(!isRed(form->ui->RzLabelName));
        // No test added.
        QCOMPARE(fx->count("testing_guideline"), 3);
        // The name unchanged.
        QCOMPARE(column(ExistingTest, "name"), QStringLiteral("Existing test"));
        // The links unchanged.
        QCOMPARE(links(ExistingTest), (QStringList{"T1003", "T1078"}));
        // Only the two seeded tags.
        QCOMPARE(fx->count("testing_guideline_tags"), 2);
    }

    // Another connection deletes the test's plan, as the main window does,
    // while the editor is open: the save writes nothing, says so, and the
    // window keeps everything entered until the user cancels it.
    void saveIntoADeletedPlanWritesNothing_data()
    {
        // Edit or new mode.
        QTest::addColumn<bool>("edit");
        // A new test.
        QTest::newRow("new test") << false;
        // An edited test.
        QTest::newRow("edited test") << true;
    }

    void saveIntoADeletedPlanWritesNothing()
    {
        // Edit or new mode.
        QFETCH(bool, edit);
        // Opens and changes the test.
        auto form = openAndChange(edit);
        // The typed name, for the check below.
        const QString typedName = form->ui->RzEditName->text();

        // A second connection to the same store file.
        store::Connection other;
        other.open(fx->path());
        // Deletes plan A with its tests, links and tags in one transaction, so the form sees all
        // of it gone at once.
        other.exec(QStringLiteral(
            "BEGIN;"
            "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id IN"
            " (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--A');"
            "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id IN"
            " (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--A');"
            "DELETE FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--A';"
            "DELETE FROM emulation_plan WHERE id IS 'emulation-plan--A';"
            "COMMIT;"));

        // The message naming the plan handed to Setup.
        const QString gone = QStringLiteral("The plan \"Plan A\" is no longer in the database; nothing was saved.");
        // Presses Create or Update.
        pressOk(*form);
        // No test, link or tag of a plan that does not exist.
        QCOMPARE(fx->count("testing_guideline", "fk_emulation_plan_id NOT IN (SELECT id FROM emulation_plan)"), 0);
        // No link of a missing test.
        QCOMPARE(fx->count("testing_guideline_technique",
                           "fk_testing_guideline_id NOT IN (SELECT id FROM testing_guideline)"), 0);
        // No tag of a missing test.
        QCOMPARE(fx->count("testing_guideline_tags", "fk_testing_guideline_id NOT IN (SELECT id FROM testing_guideline)"),
                 0);
        // Only the CALDERA test of plan B is left.
        QCOMPARE(fx->count("testing_guideline"), 1);
        // Exactly this message.
        QCOMPARE(sp->messages, QStringList{gone});
        // No error either.
        QVERIFY(sp->errors.isEmpty());
        // The window stays open.
        QVERIFY(form->isVisible());
        // The typed name is kept.
        QCOMPARE(form->ui->RzEditName->text(), typedName);
        // Edit mode shows the two loaded tags plus the one added; new mode only the added one.
        QCOMPARE(form->ui->HtListBoxTags->count(), edit ? 3 : 1);
        // The tick is kept.
        QVERIFY(rows(tactic(*form, "initial-access")).contains("[x] Phishing (T1566)"));

        // The store is left unlocked: the other connection still writes.
        other.exec(QStringLiteral("UPDATE emulation_plan SET name = 'Plan B2' WHERE id IS 'emulation-plan--B';"));
        // Cancel.
        click(form->ui->RzButtonCancel);
        // The window closed.
        QVERIFY(!form->isVisible());
        // Cancel adds no message.
        QCOMPARE(sp->messages, QStringList{gone});
        // Still one test.
        QCOMPARE(fx->count("testing_guideline"), 1);
    }

    // Another connection deletes the edited test while the editor is open
    // (its plan stays): the save does not bring it back, says so, and the
    // window keeps everything entered until the user cancels it.
    void saveOfATestDeletedElsewhereWritesNothing_data()
    {
        // The SQL that deletes the test.
        QTest::addColumn<QString>("deletion");
        // Deletes the row, its links and its tags together.
        QTest::newRow("with its links and tags")
            << "BEGIN;"
               "DELETE FROM testing_guideline WHERE id IS 'testing-guideline--EXISTING';"
               "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id IS 'testing-guideline--EXISTING';"
               "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id IS 'testing-guideline--EXISTING';"
               "COMMIT;";
        // Deletes only the row; the links and tags stay, and the save must leave them as they are
        // too.
        QTest::newRow("its row alone") << "DELETE FROM testing_guideline WHERE id IS 'testing-guideline--EXISTING';";
    }

    void saveOfATestDeletedElsewhereWritesNothing()
    {
        // The deletion.
        QFETCH(QString, deletion);
        // Opens the existing test.
        auto form = openEdit();
        // Changes the name.
        typeText(form->ui->RzEditName, " changed");
        // Ticks a new technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // The Tags page.
        form->ui->RzPageControlMain->setCurrentWidget(form->ui->TabSheetTags);
        // Types a tag.
        typeText(form->ui->EditTagValue, "tag");
        // Adds it.
        click(form->ui->RzButtonAddColorTag);

        // A second connection to the same file.
        store::Connection other;
        // Opens it.
        other.open(fx->path());
        // Deletes the test.
        other.exec(deletion);
        // All link ids after the deletion, sorted and joined, to prove the save changed none.
        const QString links = fx->scalar(
            QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM testing_guideline_technique ORDER BY id)"));
        // All tag ids, likewise.
        const QString tagRows =
            fx->scalar(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM testing_guideline_tags ORDER BY id)"));

        // The message names the test by the name handed to Setup, not the edited one.
        const QString gone =
            QStringLiteral("The test \"Existing test\" is no longer in the database; nothing was saved.");
        // Presses Update.
        pressOk(*form);
        // The test is not brought back.
        QCOMPARE(fx->count("testing_guideline", QStringLiteral("id IS '%1'").arg(ExistingTest)), 0);
        // OTHER and CALDERA remain.
        QCOMPARE(fx->count("testing_guideline"), 2);
        // The link ids unchanged.
        QCOMPARE(fx->scalar(QStringLiteral(
                     "SELECT group_concat(id) FROM (SELECT id FROM testing_guideline_technique ORDER BY id)")),
                 links);
        // The tag ids unchanged.
        QCOMPARE(fx->scalar(QStringLiteral(
                     "SELECT group_concat(id) FROM (SELECT id FROM testing_guideline_tags ORDER BY id)")),
                 tagRows);
        // Exactly this message.
        QCOMPARE(sp->messages, QStringList{gone});
        // Any error is printed.
        QVERIFY2(sp->errors.isEmpty(), qPrintable(sp->errors.join('\n')));
        // The window stays open.
        QVERIFY(form->isVisible());
        // The edited name is kept.
        QCOMPARE(form->ui->RzEditName->text(), QStringLiteral("Existing test changed"));
        // Two loaded tags plus the one added.
        QCOMPARE(form->ui->HtListBoxTags->count(), 3);
        // The tick is kept.
        QVERIFY(rows(tactic(*form, "initial-access")).contains("[x] Phishing (T1566)"));

        // Nothing is left to update: the button is off, and a press does
        // nothing; Cancel stays. The store is left unlocked.
        QVERIFY(!form->ui->RzButtonCreate->isEnabled());
        // Cancel stays enabled.
        QVERIFY(form->ui->RzButtonCancel->isEnabled());
        // A press of the disabled button.
        pressOk(*form);
        // Adds no message.
        QCOMPARE(sp->messages, QStringList{gone});
        // Another write from the other connection.
        other.exec(QStringLiteral("UPDATE emulation_plan SET name = 'Plan B2' WHERE id IS 'emulation-plan--B';"));
        // Cancel.
        click(form->ui->RzButtonCancel);
        // The window closed.
        QVERIFY(!form->isVisible());
        // Still two tests.
        QCOMPARE(fx->count("testing_guideline"), 2);
    }

    void failedSaveKeepsTheOldTest_data()
    {
        // Edit or new mode.
        QTest::addColumn<bool>("edit");
        // The table whose inserts fail.
        QTest::addColumn<QString>("table");
        // Link inserts fail during an update.
        QTest::newRow("edit, links fail") << true << "testing_guideline_technique";
        // Tag inserts fail during an update.
        QTest::newRow("edit, tags fail") << true << "testing_guideline_tags";
        // Tag inserts fail during a new test's save.
        QTest::newRow("new, tags fail") << false << "testing_guideline_tags";
    }

    void failedSaveKeepsTheOldTest()
    {
        // Edit or new mode.
        QFETCH(bool, edit);
        // The table.
        QFETCH(QString, table);
        // A trigger that aborts every insert into the table with the error "disk full".
        fx->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                     .arg(table));
        // Opens and changes the test.
        auto form = openAndChange(edit);

        // Presses Create or Update.
        pressOk(*form);
        // The window stays open.
        QVERIFY(form->isVisible());
        // The store's error text is reported once.
        QCOMPARE(sp->errors, QStringList{"disk full"});
        // No test added.
        QCOMPARE(fx->count("testing_guideline"), 3);
        // The old name is kept.
        QCOMPARE(column(ExistingTest, "name"), QStringLiteral("Existing test"));
        // Both old links by id: the failed save left the old rows in place.
        QCOMPARE(fx->count("testing_guideline_technique", "id IN ('db-key--L1', 'db-key--L2')"), 2);
        // No other link rows.
        QCOMPARE(fx->count("testing_guideline_technique"), 2);
        // Both old tags by id.
        QCOMPARE(fx->count("testing_guideline_tags", "id IN ('db-key--T1', 'db-key--T2')"), 2);
        // No other tag rows.
        QCOMPARE(fx->count("testing_guideline_tags"), 2);

        // Once the fault is gone the same window saves.
        fx->exec(QStringLiteral("DROP TRIGGER refuse;"));
        // Presses again on the same window.
        pressOk(*form);
        // This save goes through.
        QVERIFY(!form->isVisible());
        // The edited test, or the new one.
        const QString id = edit ? ExistingTest : newTestId();
        // Two loaded tags plus the added one, or only the added one.
        QCOMPARE(tags(id).size(), edit ? 3 : 1);
        // The tick was saved.
        QVERIFY(links(id).contains("T1566"));
    }

    // ---- tags --------------------------------------------------------------------------

    void addingTags_data()
    {
        QTest::addColumn<QStringList>("typed");  // one Add press per entry
        QTest::addColumn<QString>("color");      // empty: the picker untouched
        QTest::addColumn<QStringList>("stored"); // tag|colour
        // The picker starts at black, so an untouched picker gives "#000000".
        QTest::newRow("picker untouched is black") << QStringList{"one"} << "" << QStringList{"one|#000000"};
        // An empty text adds no row.
        QTest::newRow("empty adds nothing") << QStringList{""} << "" << QStringList{};
        // A text of blanks adds no row.
        QTest::newRow("blanks add nothing") << QStringList{"   "} << "" << QStringList{};
        // Blanks around a tag are kept, unlike the framework.
        QTest::newRow("blanks around are kept") << QStringList{"  x  "} << "#1A2B3C" << QStringList{"  x  |#1A2B3C"};
        // The same tag twice gives two rows and two stored tags.
        QTest::newRow("same tag twice") << QStringList{"dup", "dup"} << "#FF0000"
                                        << QStringList{"dup|#FF0000", "dup|#FF0000"};
        // An equals sign is kept as text.
        QTest::newRow("equals sign") << QStringList{"key=value"} << "#00FF00" << QStringList{"key=value|#00FF00"};
        // Tags are stored in the order added.
        QTest::newRow("order kept") << QStringList{"b", "a", "c"} << "#0000FF"
                                    << QStringList{"b|#0000FF", "a|#0000FF", "c|#0000FF"};
    }

    void addingTags()
    {
        // The texts, one Add per entry.
        QFETCH(QStringList, typed);
        // The colour typed into the picker.
        QFETCH(QString, color);
        // The stored tags.
        QFETCH(QStringList, stored);
        // A shown new form.
        auto form = openNew();
        // Its widgets.
        auto &ui = *form->ui;
        // The Tags page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
        // The picker's starting colour.
        QCOMPARE(ui.dxColorPickerTag->color(), QColor(0, 0, 0));
        if (!color.isEmpty()) {
            // The picker's hex field, found by object name. Return commits what is typed.
            QLineEdit *hex = ui.dxColorPickerTag->findChild<QLineEdit *>(QStringLiteral("ColorPickerHex"));
            // Selects the old value, so the typing replaces it.
            hex->selectAll();
            // Types the colour.
            typeText(hex, color);
            // Commits it.
            QTest::keyClick(hex, Qt::Key_Return);
            // The picker took the colour.
            QCOMPARE(ui.dxColorPickerTag->color(), QColor::fromString(color));
        }
        // The text typed last.
        QString previous;
        for (const QString &text : typed) {
            // A repeated text is not retyped. The second "dup" then shows that Add leaves the
            // field's text for another press.
            if (text != previous) {
                // Selects the field's text.
                ui.EditTagValue->selectAll();
                // Clears it.
                QTest::keyClick(ui.EditTagValue, Qt::Key_Delete);
                // Types the new text.
                typeText(ui.EditTagValue, text);
            }
            previous = text;
            // Adds.
            click(ui.RzButtonAddColorTag);
        }
        // One row per stored tag.
        QCOMPARE(ui.HtListBoxTags->count(), stored.size());
        // Each row's markup.
        for (int i = 0; i < stored.size(); ++i) {
            const QStringList parts = stored[i].split('|');
            // Tags added on the tab are paragraphs, with the text as typed.
            QCOMPARE(ui.HtListBoxTags->item(i)->text(), tagRow("p", parts[1], parts[0]));
        }

        // Fills the texts.
        fillRequired(*form);
        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Saves.
        pressOk(*form);
        // The new test's id.
        const QString id = newTestId();
        // The stored tags, in order.
        QCOMPARE(tags(id), stored);
        // Every tag row got its own id, duplicates included.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT COUNT(DISTINCT id) FROM testing_guideline_tags "
                                           "WHERE fk_testing_guideline_id = '%1'").arg(id)).toInt(),
                 int(stored.size()));
    }

    void removingTags()
    {
        // A shown new form.
        auto form = openNew();
        // Its widgets.
        auto &ui = *form->ui;
        // The Tags page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
        // Adds three tags.
        for (const char *text : {"first", "second", "third"}) {
            // Clears the field.
            ui.EditTagValue->clear();
            // Types the tag.
            typeText(ui.EditTagValue, text);
            // Adds it.
            click(ui.RzButtonAddColorTag);
        }
        // No selection yet, so Remove is off.
        QVERIFY(!ui.RzButtonRemoveColorTag->isEnabled());

        // Selects the middle row, "second".
        QTest::mouseClick(ui.HtListBoxTags->viewport(), Qt::LeftButton, {}, rowPoint(ui.HtListBoxTags, 1));
        // Selecting a row turns Remove on.
        QVERIFY(ui.RzButtonRemoveColorTag->isEnabled());
        // Removes it.
        click(ui.RzButtonRemoveColorTag);
        // Two rows left.
        QCOMPARE(ui.HtListBoxTags->count(), 2);
        // Without a selection the button stays enabled, and a press does nothing.
        QVERIFY(ui.RzButtonRemoveColorTag->isEnabled());
        // The removal cleared the selection.
        QVERIFY(ui.HtListBoxTags->selectedItems().isEmpty());
        // A press with nothing selected.
        click(ui.RzButtonRemoveColorTag);
        // Nothing more removed.
        QCOMPARE(ui.HtListBoxTags->count(), 2);

        // Fills the texts.
        fillRequired(*form);
        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Saves.
        pressOk(*form);
        // The first and third are stored.
        QCOMPARE(tags(newTestId()), (QStringList{"first|#000000", "third|#000000"}));
    }

    void removingEveryStoredTag()
    {
        // Opens the existing test.
        auto form = openEdit();
        // Its widgets.
        auto &ui = *form->ui;
        // The Tags page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
        // No selection, so Remove is off.
        QVERIFY(!ui.RzButtonRemoveColorTag->isEnabled());
        // Row 0 twice: each removal moves the next tag up.
        for (int i = 0; i < 2; ++i) {
            // Selects the first row.
            QTest::mouseClick(ui.HtListBoxTags->viewport(), Qt::LeftButton, {}, rowPoint(ui.HtListBoxTags, 0));
            // Removes it.
            click(ui.RzButtonRemoveColorTag);
        }
        // No tags left.
        QCOMPARE(ui.HtListBoxTags->count(), 0);
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // The existing test's tags are gone, and no other test has any.
        QCOMPARE(fx->count("testing_guideline_tags"), 0);
    }

    void mixedTagRowsAreDrawnAsRichText()
    {
        // Opens the existing test.
        auto form = openEdit();
        // Its widgets.
        auto &ui = *form->ui;
        // The Tags page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
        // Types a tag.
        typeText(ui.EditTagValue, "added");
        // Adds it with the untouched black picker.
        click(ui.RzButtonAddColorTag);
        // Two loaded rows plus one added.
        QCOMPARE(ui.HtListBoxTags->count(), 3);
        QApplication::processEvents(); // let the shown page lay out
        // Each row is drawn on its tag's colour.
        const QImage image = ui.HtListBoxTags->viewport()->grab().toImage();
        // The first row's rectangle.
        const QRect first = ui.HtListBoxTags->visualItemRect(ui.HtListBoxTags->item(0));
        // 10 pixels in from the row's right edge, on its centre line, away from the short text;
        // the first tag is red.
        QCOMPARE(QColor(image.pixel(first.right() - 10, first.center().y())), QColor(0xFF, 0, 0));
        // The third row's rectangle.
        const QRect third = ui.HtListBoxTags->visualItemRect(ui.HtListBoxTags->item(2));
        // The added tag is drawn on black.
        QCOMPARE(QColor(image.pixel(third.right() - 10, third.center().y())), QColor(0, 0, 0));
    }

    // ---- tags are data: shown and stored as they stand -------------------------------

    void tagsShowAsTheyStand_data()
    {
        QTest::addColumn<QString>("tag");   // %1 stands for a named pipe's path
        QTest::addColumn<QString>("color"); // the stored colour text; empty: typed, the picker untouched
        QTest::addColumn<QColor>("drawn");  // the row's background; invalid: the list's own
        // An added tag gets black.
        const QColor black(0, 0, 0);
        // An invalid colour: the list's own background.
        const QColor none;
        // A typed picture tag, drawn as text.
        QTest::newRow("picture, typed") << "<img src=\"%1\">x" << "" << black;
        // Typed markup, drawn as text.
        QTest::newRow("bold, typed") << "<b>x</b>" << "" << black;
        // Entities are shown as typed, not decoded.
        QTest::newRow("entities, typed") << "&lt;b&gt; &amp; &#60;" << "" << black;
        // A stored picture tag on its colour.
        QTest::newRow("picture, stored") << "<img src=\"%1\">x" << "#FF0000" << QColor(0xFF, 0, 0);
        // Lower-case colour text is drawn as its colour.
        QTest::newRow("bold, stored in lower case") << "a <b>x</b>" << "#1a2b3c" << QColor(0x1A, 0x2B, 0x3C);
        // The colour text goes into the row's style: what is not a colour is not drawn.
        QTest::newRow("colour that ends its attribute") << "x" << "#FF0000\"><img src=\"%1\">" << none;
        // A url() value is no colour, so no background is drawn.
        QTest::newRow("colour that is a picture") << "x" << "url(%1)" << none;
        // A colour followed by more style is no colour either.
        QTest::newRow("colour followed by a picture") << "x" << "#FF0000;background-image:url(%1)" << none;
        // Blanks, tabs and line breaks show as the text has them.
        QTest::newRow("blanks, typed") << "  two  blanks  " << "" << black;
        // A line break and a tab, stored.
        QTest::newRow("a line break and a tab, stored") << "tag\nnl\ttab" << "#FF0000" << QColor(0xFF, 0, 0);
        // Every kind of line break in one tag.
        QTest::newRow("CR LF, a lone CR, a last line break, stored")
            << "first\r\nsecond\rthird\n" << "#00FF00" << QColor(0, 0xFF, 0);
    }

    void tagsShowAsTheyStand()
    {
        // The tag.
        QFETCH(QString, tag);
        // The colour text.
        QFETCH(QString, color);
        // The expected background.
        QFETCH(QColor, drawn);
        // A named pipe that counts opens. Drawing that tried to load the picture from its path
        // would be counted.
        const testsupport::PipeTrap pipe;
        // The pipe could be made.
        QVERIFY(pipe.isValid());
        // Puts the pipe's path into the tag.
        tag.replace(QStringLiteral("%1"), pipe.path());
        // And into the colour text.
        color.replace(QStringLiteral("%1"), pipe.path());
        // No colour: the tag is typed instead of stored.
        const bool typed = color.isEmpty();
        // The OTHER test.
        const QString other = QStringLiteral("testing-guideline--OTHER");
        // Quotes a text for SQL by doubling single quotes, so the tag and colour reach the table
        // whole.
        const auto sqlText = [](QString text) {
            return QLatin1Char('\'') + text.replace('\'', "''") + QLatin1Char('\'');
        };
        // Stores the tag directly.
        if (!typed)
            fx->exec(QStringLiteral("INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) "
                                    "VALUES (%1, %2, %3, 'db-key--STORED');")
                         .arg(sqlText(other), sqlText(tag), sqlText(color)));

        // What the Tags tab shows: the text of each row, and its background.
        const auto shown = [&](TAddTestingGuidelineForm &form) {
            // Its widgets.
            auto &ui = *form.ui;
            // The Tags page.
            ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
            // Lets the page lay out before the picture.
            QApplication::processEvents();
            // A picture of the viewport.
            const QImage image = ui.HtListBoxTags->viewport()->grab().toImage();
            // One "text|background" per row.
            QStringList rows;
            for (int r = 0; r < ui.HtListBoxTags->count(); ++r) {
                // QTextDocument turns each row's markup into the text it shows.
                QTextDocument document;
                document.setHtml(ui.HtListBoxTags->item(r)->text());
                // The row's rectangle.
                const QRect rect = ui.HtListBoxTags->visualItemRect(ui.HtListBoxTags->item(r));
                // 10 pixels in from the right, on the centre line.
                const QColor background(image.pixel(rect.right() - 10, rect.center().y()));
                // The palette's Base colour means no background of its own, shown as "none".
                rows.append(document.toPlainText() + QLatin1Char('|')
                            + (background == ui.HtListBoxTags->palette().color(QPalette::Base)
                                   ? QStringLiteral("none") : background.name()));
            }
            // The shown rows.
            return rows;
        };
        // Each line break shows as one.
        QString lines = tag;
        // CR LF and lone CR each show as one line break, as the plain text of a document gives
        // them.
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // One row: the lines and the background.
        const QStringList expected{lines + QLatin1Char('|') + (drawn.isValid() ? drawn.name() : QStringLiteral("none"))};

        // Opens the OTHER test.
        auto form = openEdit(other, QStringLiteral("Other"));
        // Types the tag on the Tags page.
        if (typed) {
            // The Tags page.
            form->ui->RzPageControlMain->setCurrentWidget(form->ui->TabSheetTags);
            // Types the tag.
            typeText(form->ui->EditTagValue, tag);
            // The field took the text whole.
            QCOMPARE(form->ui->EditTagValue->text(), tag);
            // Adds it.
            click(form->ui->RzButtonAddColorTag);
        }
        // The rows shown.
        const QStringList opened = shown(*form);
        // Drawing the rows opened nothing.
        QCOMPARE(pipe.opens(), 0);
        // The tag shows as expected.
        QCOMPARE(opened, expected);

        // Saved, and opened again, the tag is what was typed or stored.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // The tag's text exactly as typed or stored, the colour text unchanged, or black when
        // typed.
        const QStringList stored{tag + QLatin1Char('|') + (typed ? QStringLiteral("#000000") : color)};
        // The stored tag.
        QCOMPARE(tags(other), stored);
        // Opens the test again.
        form = openEdit(other, QStringLiteral("Other"));
        // The rows shown.
        const QStringList reopened = shown(*form);
        // Still no open of the pipe.
        QCOMPARE(pipe.opens(), 0);
        // The same as before the save.
        QCOMPARE(reopened, expected);
        // Saves untouched.
        pressOk(*form);
        // Stored again unchanged.
        QCOMPARE(tags(other), stored);
    }

    // A tag's text in white on a dark colour, in black on a light one, as the
    // diagram and the grid write it.
    void tagTextReadsOnItsColour_data()
    {
        // The tag's colour.
        QTest::addColumn<QString>("color");
        // Whether its text is white.
        QTest::addColumn<bool>("white");
        // A dark blue gets white text.
        QTest::newRow("dark blue") << "#1A1AD6" << true;
        // 128 * 3 = 384: still white.
        QTest::newRow("grey adding up to 384") << "#808080" << true;
        // 385: black.
        QTest::newRow("grey adding up to 385") << "#808081" << false;
        // Pale yellow gets black text.
        QTest::newRow("pale yellow") << "#F0F0A0" << false;
    }

    void tagTextReadsOnItsColour()
    {
        // The colour.
        QFETCH(QString, color);
        // Whether the text is white.
        QFETCH(bool, white);
        // A tag of wide capitals, so many text pixels show.
        fx->exec(QStringLiteral("INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) "
                                "VALUES ('testing-guideline--OTHER', 'WWWWWWWW', '%1', 'db-key--STORED');")
                     .arg(color));
        // Opens the OTHER test.
        auto form = openEdit(QStringLiteral("testing-guideline--OTHER"), QStringLiteral("Other"));
        // Its widgets.
        auto &ui = *form->ui;
        // The Tags page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
        // Lets the page lay out.
        QApplication::processEvents();
        // A picture of the viewport.
        const QImage image = ui.HtListBoxTags->viewport()->grab().toImage();
        // The text's pixels: those of the coloured block, within the row's
        // margins, furthest from the tag's colour.
        const QRect row = ui.HtListBoxTags->visualItemRect(ui.HtListBoxTags->item(0)).adjusted(4, 4, -4, -4);
        // The tag's colour.
        const QColor background = QColor::fromString(color);
        // Sums of red, green and blue: the lightest starts at 0, the darkest at 765.
        int lightest = 0, darkest = 255 * 3;
        // Every pixel of the row.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                // This pixel.
                const QColor c(image.pixel(x, y));
                // Pixels of the background colour are skipped.
                if (c == background)
                    continue;
                // The lightest pixel seen.
                lightest = std::max(lightest, c.red() + c.green() + c.blue());
                // The darkest pixel seen.
                darkest = std::min(darkest, c.red() + c.green() + c.blue());
            }
        // The measured range, for the failure message.
        const QString seen = QStringLiteral("text pixels from %1 to %2").arg(darkest).arg(lightest);
        // White text must reach a sum of 720 (3 * 240) and have no pixel at 60 or below. Black
        // text must reach 45 (3 * 15) and stay below 750 (3 * 250).
        if (white)
            QVERIFY2(lightest >= 3 * 240 && darkest > 60, qPrintable(seen));
        else
            QVERIFY2(darkest <= 3 * 15 && lightest < 3 * 250, qPrintable(seen));
    }

    // A tag of a pasted payload, a million characters on one unbroken line,
    // stored by another program or pasted: the Tags tab shows its first
    // lines, about a screen tall, at once, and the tag is stored whole.
    void longTagsShowWhatTheRowHolds_data()
    {
        // Whether the tag is pasted or stored.
        QTest::addColumn<bool>("pasted");
        // Stored by another program.
        QTest::newRow("stored") << false;
        // Pasted on the Tags page.
        QTest::newRow("pasted") << true;
    }

    void longTagsShowWhatTheRowHolds()
    {
        // Whether the tag is pasted.
        QFETCH(bool, pasted);
        // The bound for each timed step, in milliseconds.
        constexpr qint64 BoundMs = 5000;
        // A million characters without a break.
        const QString tag = testsupport::unbrokenText(1000000);
        // The OTHER test.
        const QString other = QStringLiteral("testing-guideline--OTHER");
        // Stores the tag before opening.
        if (!pasted) {
            // The insert statement.
            store::Query insert(QStringLiteral("INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, "
                                               "tag_color, id) VALUES (:TEST, :TAG, '#1A1AD6', 'db-key--STORED');"),
                                &fx->connection());
            // The test id.
            insert.bind(0, other);
            // The tag.
            insert.bind(1, tag);
            // Stores it.
            insert.execSQL();
        }
        // Times the opening and the first paint.
        QElapsedTimer step;
        step.start();
        // Opens the OTHER test.
        auto form = openEdit(other, QStringLiteral("Other"));
        // Its widgets.
        auto &ui = *form->ui;
        // 600 pixels taller than the row's layout limit, so the list does not clip the row.
        form->resize(form->width(), int(CellTextLayout::MaxHeight) + 600);
        // The Tags page.
        ui.RzPageControlMain->setCurrentWidget(ui.TabSheetTags);
        // Pastes the tag and adds it.
        if (pasted) {
            // Pastes.
            testsupport::paste(ui.EditTagValue, tag);
            // Adds.
            click(ui.RzButtonAddColorTag);
        }
        // Paints the list now, so its cost falls inside the timed step.
        ui.HtListBoxTags->viewport()->repaint();
        // The opening and first paint within the bound.
        QVERIFY_STEP_WITHIN(step, BoundMs, "showing the Tags tab");
        // One row.
        QCOMPARE(ui.HtListBoxTags->count(), 1);
        // The row's rectangle.
        const QRect row = ui.HtListBoxTags->visualItemRect(ui.HtListBoxTags->item(0));
        // The height of one line of the list's font.
        const int line = QFontMetrics(ui.HtListBoxTags->font()).lineSpacing();
        // The row shows between half of CellTextLayout::MaxHeight and MaxHeight plus four lines:
        // its first lines, not the whole text.
        QVERIFY2(row.height() > CellTextLayout::MaxHeight / 2 && row.height() < CellTextLayout::MaxHeight + 4 * line,
                 qPrintable(QStringLiteral("a row of %1 px").arg(row.height())));
        // Clicks near the row's top left.
        QTest::mouseClick(ui.HtListBoxTags->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(10, 10));
        // Paints again.
        ui.HtListBoxTags->viewport()->repaint();
        // The click and repaint within the bound.
        QVERIFY_STEP_WITHIN(step, BoundMs, "a click on the row");
        // The row is selected.
        QVERIFY(ui.RzButtonRemoveColorTag->isEnabled());

        // Ticks a technique.
        toggleRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // Saves.
        pressOk(*form);
        // The save went through.
        QVERIFY(!form->isVisible());
        // The stored tags.
        const QStringList stored = tags(other);
        // One tag.
        QCOMPARE(stored.size(), 1);
        // Stored whole, with its stored colour, or black when pasted.
        QVERIFY(stored[0] == tag + (pasted ? QStringLiteral("|#000000") : QStringLiteral("|#1A1AD6")));
    }

    // ---- long rows ----------------------------------------------------------------

    void longRowsShowWhole_data()
    {
        // A list, the rows too long for it, and a short row listed after
        // them; the list is the one a tactic tab shows or the approach
        // chooser's card.
        QTest::addColumn<QString>("tacticName"); // empty: a card of the approach chooser
        // 0 for the technique tabs, 1 for groups, 2 for tools.
        QTest::addColumn<int>("approach");
        // The long rows.
        QTest::addColumn<QStringList>("longRows");
        // The short row.
        QTest::addColumn<QString>("shortRow");
        // On a tab the fixture leaves empty.
        QTest::newRow("sub-techniques alike at their start")
            << "collection" << 0
            << QStringList{"Exfiltration Over Asymmetric Encrypted Non-C2 Protocol (T1048.002)",
                           "Exfiltration Over Symmetric Encrypted Non-C2 Protocol (T1048.001)"}
            << "Rootkit (T1014)";
        // A long group name.
        QTest::newRow("threat groups")
            << QString() << 1 << QStringList{"Operation Dream Job and the Lazarus Group cluster known as Hidden Cobra"}
            << "APT-Z";
        // A long tool name.
        QTest::newRow("tools and malware")
            << QString() << 2 << QStringList{"Cobalt Strike Beacon with a malleable command-and-control profile"}
            << "PsExec";
    }

    void longRowsShowWhole()
    {
        // The tactic, for approach 0.
        QFETCH(QString, tacticName);
        // The card.
        QFETCH(int, approach);
        // The long rows.
        QFETCH(QStringList, longRows);
        // The short row.
        QFETCH(QString, shortRow);
        // The long rows first, the short row after them.
        const QStringList texts = longRows + QStringList{shortRow};
        // Inserts one object per text.
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Ids row-0, row-1 and so on.
            const QString id = QStringLiteral("row-%1").arg(i);
            // Technique rows need a name, a number and a tactic.
            if (approach == 0) {
                // The name is everything before the last " (": "Rootkit (T1014)" gives "Rootkit".
                const QString name = texts[i].left(texts[i].lastIndexOf(QStringLiteral(" (")));
                // The text after the last '(' without its ')': "T1014".
                const QString number = texts[i].section(QLatin1Char('('), -1).chopped(1);
                // The object, its reference and its tactic.
                fx->exec(QStringLiteral("INSERT INTO sdos_object (id, type, name, x_mitre_platforms_windows) VALUES "
                                        "('attack-pattern--%1', 'attack-pattern', '%2', 'true');"
                                        "INSERT INTO external_references (fk_object_id, source_name, external_id, url) "
                                        "VALUES ('attack-pattern--%1', 'mitre-attack', '%3', 'https://example.org/');"
                                        "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) "
                                        "VALUES ('attack-pattern--%1', 'mitre-attack', '%4');")
                             .arg(id, name, number, tacticName));
            } else {
                // A group or a tool.
                const QString type = approach == 1 ? QStringLiteral("intrusion-set") : QStringLiteral("tool");
                // %1 is both the id's prefix and the type, e.g. "tool--row-0" of type "tool".
                fx->exec(QStringLiteral("INSERT INTO sdos_object (id, type, name) VALUES ('%1--%2', '%1', '%3');")
                             .arg(type, id, texts[i]));
            }
        }

        // A shown new form.
        auto form = openNew();
        // Its widgets.
        auto &ui = *form->ui;
        // Waits until the window is on screen, so sizes and drawing are real.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The list to measure.
        QListWidget *list = nullptr;
        if (approach == 0) {
            // The tactic's list.
            list = tactic(*form, tacticName);
        } else {
            // Focus first, so the key presses of chooseItem reach the box.
            ui.RzComboBoxApproach->setFocus();
            // The card.
            chooseItem(ui.RzComboBoxApproach, approach);
            // The card's list.
            list = approach == 1 ? static_cast<QListWidget *>(ui.CheckListBoxIntrusionSet) : ui.CheckListBoxTools;
        }
        // The list is shown.
        QVERIFY(list->isVisible());
        // The short row is last.
        QCOMPARE(list->item(list->count() - 1)->text(), shortRow);
        // Lets the list lay out.
        QApplication::processEvents(); // let the shown list lay out

        // Every long row shows its whole text: scrolled sideways, its ink
        // reaches as much further than the short row's as its text is wider.
        const int shortRight = testsupport::rowInkRight(list, rowOf(list, shortRow));
        // The short row has ink.
        QVERIFY(shortRight > 0);
        // Each long row.
        for (const QString &text : longRows) {
            // How much wider the long text is than the short one, in pixels of the list's font.
            const qreal wider = testsupport::textAdvance(list, text) - testsupport::textAdvance(list, shortRow);
            // The long row must not fit, or the check below proves nothing.
            QVERIFY2(shortRight + wider > list->viewport()->width(),
                     qPrintable(QStringLiteral("%1 fits the list: %2 px of %3")
                                    .arg(text).arg(shortRight + wider).arg(list->viewport()->width())));
            // Where the long row's ink ends.
            const int right = testsupport::rowInkRight(list, rowOf(list, text));
            // Its ink reaches at least as far as its text, within 2 pixels.
            QVERIFY2(right >= shortRight + wider - 2,
                     qPrintable(QStringLiteral("%1: ink to %2 px, its whole text to %3 px (the list %4 px wide)")
                                    .arg(text).arg(right).arg(shortRight + wider).arg(list->viewport()->width())));
        }
    }

    void atomicButtonLooksDisabledWhileOff_data()
    {
        // Whether the editor or another window is active.
        QTest::addColumn<bool>("active"); // the editor the active window, or another window
        // The editor active.
        QTest::newRow("the editor active") << true;
        // Another window active.
        QTest::newRow("another window active") << false;
    }

    void atomicButtonLooksDisabledWhileOff()
    {
        // Which window is active.
        QFETCH(bool, active);
        // A shown new form.
        auto form = openNew();
        // The Atomic button.
        QPushButton *a = form->ui->RzButtonA;
        // Waits until the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The button's picture, taken while the editor is active or while another window is.
        const auto picture = [&] { return active ? testsupport::pictureOf(a) : testsupport::pictureWhileInactive(a); };
        // Off at opening.
        QVERIFY(!a->isEnabled());
        // Its picture while off.
        const QImage off = picture();
        // A technique with Atomic tests chosen: the button is on.
        clickRow(tactic(*form, "initial-access"), "Phishing (T1566)");
        // On.
        QVERIFY(a->isEnabled());
        // Its picture while on.
        const QImage on = picture();
        // Both pictures were taken.
        QVERIFY(!on.isNull() && !off.isNull());

        // Its "A" orange while it is on; while it is off, in the grey and no
        // darker than the text of a disabled button.
        const QRect inside = a->rect().adjusted(3, 3, -3, -3);
        // The disabled button text colour of the button's palette.
        const QColor disabledText = QApplication::palette(a).color(QPalette::Disabled, QPalette::ButtonText);
        // Measures both pictures inside that area, with the disabled text colour and the threshold
        // 100.
        const testsupport::OnOffLook look = testsupport::onOffLook(on, off, inside, disabledText, 100);
        // Coloured while on.
        QVERIFY2(look.colouredOn, qPrintable(look.measured));
        // Grey while off.
        QVERIFY2(look.greyOff, qPrintable(look.measured));
        // No darker than disabled text while off.
        QVERIFY2(look.faintOff, qPrintable(look.measured));
    }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
