/*
 * Qt Test cases that drive the planner window's test commands: copy, delete, add, arrange and
 * Navigator export, including cases where another process deletes the loaded plan. Each case
 * builds a Program over a Fixture database and queues answers on the ScriptedPlatform created in
 * init. It then presses buttons or clicks nodes and checks what the platform recorded, the rows
 * read back through allRows and the diagram's nodes and selection. Modal dialogs are driven from
 * onModal handlers that run while the dialog is open. A handler can queue a further handler before
 * it opens a nested dialog.
 */
#include "tests/interaction/PlannerWindow.h"

#include "navigator/NavigatorExportUnit.h"
#include "planner/AddTestingGuidelineUnit.h"
#include "planner/OrderUnit.h"
#include "store/Values.h"
#include "ui_AddTestingGuidelineUnit.h"
#include "widgets/CheckListBox.h"
#include "widgets/MultiRowTabWidget.h"
#include "widgets/RankListBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>

using namespace plannerwindow;

namespace {

// The copy prompt's text, compared verbatim, so any change to the program's wording fails the copy
// test.
const QString CopyPromptText = QStringLiteral(
    "Copied \"Copy of Scan\" successfully, the test editor will display now for any further modifications.");

// The rows every table holds, to show that nothing was written.
QString allRows(Fixture &fx)
{
    // Joins ids and chosen columns of four tables into one string, with '|' between the tables.
    // Comparing the string before and after a command shows whether any of those rows was added,
    // removed or changed in a listed column. A change to an unlisted column, such as description,
    // does not show.
    return fx.scalar(QStringLiteral(
        "SELECT (SELECT group_concat(id || name || order_no || marked_color, ',') FROM testing_guideline) || '|' || "
        "(SELECT group_concat(id || fk_testing_guideline_id, ',') FROM testing_guideline_technique) || '|' || "
        "(SELECT group_concat(id || fk_testing_guideline_id || tag_color, ',') FROM testing_guideline_tags) || '|' || "
        "(SELECT group_concat(id || marked_color, ',') FROM emulation_plan)"));
}

// Clicks the check box of a row of a technique list.
void toggleRow(QListWidget *list, const QString &text)
{
    // On no match the QVERIFY2 records the failure with the row's text and returns from this
    // helper only; the calling test keeps running.
    const auto found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    QListWidgetItem *item = found.first();
    // Scrolling first puts the row inside the viewport, so its visual rectangle, and the click
    // below, land on the visible item.
    list->scrollToItem(item);
    // Builds a style option like the one the view paints the row with, so that subElementRect
    // returns the check indicator's rectangle in viewport coordinates; clicking its centre toggles
    // the box as a user's click would.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = item->checkState();
    option.text = item->text();
    option.font = list->font();
    option.widget = list;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    // The click toggles, so a row that was already checked ends unchecked and fails here.
    QVERIFY2(item->checkState() == Qt::Checked, qPrintable(text));
}

// Fills the editor with a valid new test "Added" under Command Shell.
void fillNewTest(TAddTestingGuidelineForm &editor)
{
    // Name, description and implementation are set directly; the technique ticked below completes
    // the new test the add cases save.
    editor.ui->RzEditName->setText(QStringLiteral("Added"));
    editor.ui->RzMemoDescription->setPlainText(QStringLiteral("d"));
    editor.ui->RzMemoImplementation->setPlainText(QStringLiteral("i"));
    // The editor has one technique tab per tactic in KillChainPhaseNames order, so the index of
    // "execution" selects that tactic's tab and its CheckListBox.
    const int execution = int(KillChainPhaseNames.indexOf(QStringLiteral("execution")));
    editor.ui->RzPageControlTechniques->setCurrentIndex(execution);
    toggleRow(editor.ui->RzPageControlTechniques->widget(execution)->findChild<CheckListBox *>(),
              QStringLiteral("Command Shell (T1059)"));
}

} // namespace

// Each case gets its own ScriptedPlatform in init and loses it in cleanup, so queued answers and
// recorded prompts never carry over between cases.
class TestTestCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPlatform> platform;

    // Maps a data row's kind to a node. "plan" gives the chart's first node, "technique" the shell
    // attack pattern's node, and "unknown technique" the first node with data but no id. "tags"
    // gives the group node and "tag" the node of key G1. Any other kind, the empty one included,
    // gives nullptr, and value(0) also gives nullptr when no node matches.
    static OrgChartNode *nodeFor(Program &p, const QString &kind)
    {
        if (kind == QLatin1String("plan"))
            return Access::firstNode(*p.main);
        if (kind == QLatin1String("technique"))
            return p.nodeOf(QStringLiteral("attack-pattern--shell"));
        if (kind == QLatin1String("unknown technique"))
            return p.nodes([](const OrgChartNode *n) { return n->data() && Program::idOf(n).isEmpty(); }).value(0);
        if (kind == QLatin1String("tags"))
            return p.groupNode();
        if (kind == QLatin1String("tag"))
            return p.nodeOf(QStringLiteral("db-key--G1"));
        return nullptr;
    }

    QString copyId(Fixture &fx)
    {
        // Finds the copy by the name a copy of Scan is given, since its id is generated.
        return fx.scalar(QStringLiteral("SELECT id FROM testing_guideline WHERE name = 'Copy of Scan'"));
    }

    // What another process runs to delete plan Red: whole, as the program
    // deletes a plan, or its row alone, its tests left behind.
    static QString deletionOfRed(bool wholePlan)
    {
        // In the whole case the DeleteRed script runs. Otherwise only the plan row is deleted, and
        // its testing_guideline rows stay behind, pointing at a plan that no longer exists.
        return wholePlan ? QString::fromLatin1(DeleteRed)
                         : QStringLiteral("DELETE FROM emulation_plan WHERE id = '") + PlanRed + "';";
    }

    // The window after the loaded plan was found gone: no plan, and its plan
    // and test commands off.
    static void checkNoPlanShown(Program &p)
    {
        QCOMPARE(p.chart()->count(), 0);
        QVERIFY(Access::planID(*p.main).isEmpty());
        QCOMPARE(Access::plansCount(*p.main), 0);
        // Every plan and test command listed must be off; the button's name is the failure
        // message.
        for (const char *name : {"SpeedButtonFit", "BitBtnAddTest", "BitBtnExportNavigator", "BitBtnExportBMP",
                                 "BitBtnSort", "BitBtnShowHideTags", "BitBtnSwitchView", "BitBtnDeleteTest",
                                 "BitBtnCopyTest"})
            QVERIFY2(!p.button(name)->isEnabled(), name);
        QVERIFY(!p.picker()->isEnabled());
        QVERIFY(!p.find<QWidget>("RzPanelSpreadsheetToolbar")->isEnabled());
        QVERIFY(!p.find<QLabel>("RzLabelCopyPlan")->isVisible());
        QVERIFY(!p.find<QLabel>("RzLabelDeletePlan")->isVisible());
    }

private slots:
    void init()
    {
        // Settings are reset so a setting a case changes, such as the copy prompt's "don't show
        // again", cannot skip a prompt in a later case.
        resetSettings();
        platform = std::make_unique<ScriptedPlatform>();
    }
    // Destroying the platform ends its installation, which it holds for as long as it lives.
    void cleanup() { platform.reset(); }

    // ---- copy and delete act on a test only -------------------------------------------

    void copyAndDeleteNeedATest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plan") << "plan";
        QTest::newRow("technique") << "technique";
        QTest::newRow("unknown technique") << "unknown technique";
        QTest::newRow("Tags") << "tags";
        QTest::newRow("tag") << "tag";
        QTest::newRow("nothing selected") << "";
    }

    void copyAndDeleteNeedATest()
    {
        QFETCH(QString, kind);
        Program p;
        // An empty kind loads nothing, so nothing is selected. Otherwise clicking Scan first turns
        // on both the copy and delete buttons, and the click on the other node shows whether they
        // still act.
        if (!kind.isEmpty()) {
            p.load();
            p.click(p.nodeOf(TestScan)); // both buttons on
            p.click(nodeFor(p, kind));
        }
        QCOMPARE(p.chart()->selected() == nullptr, kind.isEmpty());
        const QString before = allRows(*p.fixture);
        OrgChartNode *selected = p.chart()->selected();

        // The button is pressed only while enabled; the direct calls below then reach both
        // commands whatever the buttons' state.
        if (p.button("BitBtnCopyTest")->isEnabled())
            p.press("BitBtnCopyTest"); // the Tags node leaves it on
        Access::copyTest(*p.main);
        Access::deleteTest(*p.main);

        // No rows changed, nothing was asked or shown, and the same node is still selected, which
        // a rebuild of the diagram would have changed.
        QCOMPARE(allRows(*p.fixture), before);
        QVERIFY(platform->prompts.isEmpty());
        QVERIFY(platform->questions.isEmpty());
        QVERIFY(platform->modalDialogs.isEmpty());
        QVERIFY(platform->errors.isEmpty());
        QCOMPARE(p.chart()->selected(), selected); // nothing rebuilt
    }

    // ---- copy ---------------------------------------------------------------------------

    void copyWritesTheTestItsLinksAndItsTags()
    {
        Program p;
        p.load();
        QCOMPARE(Access::plansCount(*p.main), 3);
        p.click(p.nodeOf(TestScan));
        // Cancel on the copy prompt: the copy is already written, and no editor opens.
        platform->answerPrompt(false);
        p.press("BitBtnCopyTest");
        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));

        QCOMPARE(platform->prompts.size(), 1);
        QCOMPARE(platform->prompts[0].title, QStringLiteral("Copied Test"));
        QCOMPARE(platform->prompts[0].text, CopyPromptText);
        QCOMPARE(platform->prompts[0].verificationText, QStringLiteral("Don't show this again?"));
        QVERIFY(platform->modalDialogs.isEmpty()); // Cancel: no editor

        Fixture &fx = *p.fixture;
        QCOMPARE(fx.count(QStringLiteral("testing_guideline")), 4);
        const QString id = copyId(fx);
        // A generated id is "testing-guideline--", 19 characters, followed by 36 characters, the
        // length of a textual UUID: 55 in all.
        QVERIFY2(id.startsWith(QLatin1String("testing-guideline--")) && id.size() == 19 + 36, qPrintable(id));
        // Every listed column of the copy matches the source's fixture values, plan, order number
        // and colour included; only the id and the "Copy of" name differ.
        QCOMPARE(fx.scalar(QStringLiteral("SELECT fk_emulation_plan_id || '|' || description || '|' || framework || '|' "
                                          "|| implementation || '|' || result || '|' || detected_ioc || '|' || "
                                          "lessons_learned || '|' || revoked || '|' || test_completed || '|' || "
                                          "order_no || '|' || marked_color FROM testing_guideline WHERE id = '")
                           + id + QStringLiteral("'")),
                 QStringLiteral("emulation-plan--RED|Scan description|MITRE|nmap|found|ioc|lessons|false|true|3|#1a2b3c"));
        // Links are ordered by external id, so the comparison does not depend on the order the
        // copy inserted them.
        QCOMPARE(fx.scalar(QStringLiteral("SELECT group_concat(fk_attack_id || '/' || fk_attack_external_id, ',') FROM "
                                          "(SELECT * FROM testing_guideline_technique WHERE fk_testing_guideline_id = '")
                           + id + QStringLiteral("' ORDER BY fk_attack_external_id)")),
                 QStringLiteral("attack-pattern--dump/T1003,attack-pattern--shell/T1059"));
        // Tags are sorted descending by name, so "red tag" comes before "blue tag".
        QCOMPARE(fx.scalar(QStringLiteral("SELECT group_concat(tag || '/' || tag_color, ',') FROM "
                                          "(SELECT * FROM testing_guideline_tags WHERE fk_testing_guideline_id = '")
                           + id + QStringLiteral("' ORDER BY tag DESC)")),
                 QStringLiteral("red tag/#ff0000,blue tag/#0000FF"));
        // Each copied link and tag row gets its own id: "db-key--" (8 characters) plus 36
        // characters makes 44.
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_technique"),
                          QStringLiteral("fk_testing_guideline_id = '") + id
                              + QStringLiteral("' AND id LIKE 'db-key--%' AND length(id) = 44")),
                 2);
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_tags"),
                          QStringLiteral("fk_testing_guideline_id = '") + id
                              + QStringLiteral("' AND id LIKE 'db-key--%' AND length(id) = 44")),
                 2);
        // The source keeps its own rows.
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_technique"), QStringLiteral("fk_testing_guideline_id = '") + TestScan + "'"), 2);
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_tags"), QStringLiteral("fk_testing_guideline_id = '") + TestScan + "'"), 2);

        // Rebuilt: the copy shows under both techniques.
        QCOMPARE(p.nodesOf(id).size(), 2);
        // A node's text is the name and the bracketed framework, each padded with two spaces, on
        // two lines joined by "\r\n".
        QCOMPARE(p.nodeOf(id)->text(), QStringLiteral("  Copy of Scan  \r\n  [MITRE]  "));
        QCOMPARE(Access::plansCount(*p.main), 4);
    }

    void copyPromptOkOpensTheEditorOnTheCopy_data()
    {
        QTest::addColumn<bool>("confirmEditor");
        QTest::newRow("editor cancelled") << false;
        QTest::newRow("editor confirmed") << true;
    }

    void copyPromptOkOpensTheEditorOnTheCopy()
    {
        QFETCH(bool, confirmEditor);
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        platform->answerPrompt(true);
        QString shownName;
        // The handler records the name the editor opened with, renames the test, then confirms or
        // cancels. Only confirming saves the new name; a cancel leaves the copy as written.
        platform->onModal([&](QDialog &dialog) {
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            shownName = editor.ui->RzEditName->text();
            editor.ui->RzEditName->setText(QStringLiteral("Copy of Scan, edited"));
            QTest::mouseClick(confirmEditor ? editor.ui->RzButtonCreate : editor.ui->RzButtonCancel, Qt::LeftButton);
        });
        p.press("BitBtnCopyTest");
        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
        QCOMPARE(platform->modalDialogs, QStringList{"TAddTestingGuidelineForm"});
        QCOMPARE(shownName, QStringLiteral("Copy of Scan"));

        const QString name = confirmEditor ? QStringLiteral("Copy of Scan, edited") : QStringLiteral("Copy of Scan");
        const QString id = p.fixture->scalar(QStringLiteral("SELECT id FROM testing_guideline WHERE name = '") + name
                                             + QStringLiteral("'"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline")), 4);
        // The edit keeps the copy's order number.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT order_no FROM testing_guideline WHERE id = '") + id + "'"),
                 QStringLiteral("3"));
        // The copy sits under both of Scan's techniques, so it has two nodes whether the editor
        // was confirmed or cancelled.
        QCOMPARE(p.nodesOf(id).size(), 2); // rebuilt in every case
        QCOMPARE(p.nodeOf(id)->text(), QStringLiteral("  ") + name + QStringLiteral("  \r\n  [MITRE]  "));
    }

    // Plan Red, the copy included, deleted by another process while the copy
    // prompt shows: OK names the plan, once, and the window shows no plan.
    void copyPromptOkOnAPlanDeletedElsewhere()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        // The answer runs while the prompt is open and deletes Red before returning OK, so the
        // program's next step finds the plan gone.
        platform->promptAnswers.push_back([&](const platform::TaskPrompt &) {
            p.fixture->exec(QString::fromLatin1(DeleteRed));
            return true;
        });
        p.press("BitBtnCopyTest");

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->prompts.size(), 1);
        // Exactly one message, naming the plan, and no editor opens on a copy the deletion
        // removed.
        QCOMPARE(platform->messages, QStringList{QStringLiteral("The plan \"Red\" is no longer in the database.")});
        QVERIFY(platform->modalDialogs.isEmpty());
        checkNoPlanShown(p);
    }

    // A copy of a test linked to techniques that no tactic list of the
    // editor offers (one of a tactic without a list, one the knowledge base
    // lacks) opens in the editor, and confirmed as it stands it keeps them.
    void copyWithLinksNoListOffersOpensAndKeepsThem()
    {
        // Adds a technique of the reconnaissance tactic and links it to Beta. Beta's link to
        // attack-pattern--none/T9999 already comes with the fixture.
        Program p(QStringLiteral(
            "INSERT INTO sdos_object (id, type, name) VALUES ('attack-pattern--recon', 'attack-pattern', 'Recon');"
            "INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES"
            " ('attack-pattern--recon', 'mitre-attack', 'T1591', 'https://attack.mitre.org/techniques/T1591');"
            "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES"
            " ('attack-pattern--recon', 'mitre-attack', 'reconnaissance');"
            "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id)"
            " VALUES ('testing-guideline--BETA', 'attack-pattern--recon', 'T1591', 'db-key--L9');"));
        p.load();
        p.click(p.nodeOf(TestBeta));
        platform->answerPrompt(true);
        platform->onModal([&](QDialog &dialog) {
            QTest::mouseClick(dynamic_cast<TAddTestingGuidelineForm &>(dialog).ui->RzButtonCreate, Qt::LeftButton);
        });
        p.press("BitBtnCopyTest");
        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->modalDialogs, QStringList{"TAddTestingGuidelineForm"});
        const QString links = QStringLiteral("SELECT group_concat(fk_attack_id || '/' || fk_attack_external_id, ',') FROM "
                                             "(SELECT * FROM testing_guideline_technique WHERE fk_testing_guideline_id = "
                                             "'%1' ORDER BY fk_attack_id)");
        const QString id = p.fixture->scalar(QStringLiteral("SELECT id FROM testing_guideline WHERE name = 'Copy of Beta'"));
        QVERIFY(!id.isEmpty());
        // Sorted by attack id: both links no list offers survive the round trip through the
        // editor, alongside the shell link.
        QCOMPARE(p.fixture->scalar(links.arg(id)),
                 QStringLiteral("attack-pattern--none/T9999,attack-pattern--recon/T1591,attack-pattern--shell/T1059"));
    }

    void dontPromptAgainOpensTheEditorAtOnce()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        // The answer ticks the "don't show again" box, then cancels; the setting is expected to
        // stick even though the prompt was cancelled.
        platform->answerPrompt(false, true); // the box checked, then Cancel
        p.press("BitBtnCopyTest");
        QVERIFY(p.settings->DontPromptTestCopy());
        // Only the test-copy setting changes; the plan-copy one stays off.
        QVERIFY(!p.settings->DontPromptPlanCopy());
        QVERIFY(platform->modalDialogs.isEmpty());

        p.click(p.nodeOf(TestScan));
        p.press("BitBtnCopyTest");
        // The prompt count is still one from the first copy: the second copy opened the editor
        // without asking.
        QCOMPARE(platform->prompts.size(), 1); // not asked the second time
        QCOMPARE(platform->modalDialogs, QStringList{"TAddTestingGuidelineForm"});
        QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline"), QStringLiteral("name = 'Copy of Scan'")), 2);
    }

    void checkingAndUncheckingLeavesPromptsOn()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        // The box is ticked then unticked within one prompt; the last state, off, is what must be
        // stored.
        platform->promptAnswers.push_back([](const platform::TaskPrompt &prompt) {
            prompt.onVerificationClicked(true);
            prompt.onVerificationClicked(false);
            return false;
        });
        p.press("BitBtnCopyTest");
        QVERIFY(!p.settings->DontPromptTestCopy());
    }

    void failedCopyLeavesNothingBehind()
    {
        // The trigger makes every insert into testing_guideline_tags fail, so the copy fails when
        // it reaches the tags. The rows compared below show that none of the test or link rows the
        // copy wrote remain.
        Program p(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON testing_guideline_tags "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        p.load();
        OrgChartNode *scan = p.nodeOf(TestScan);
        p.click(scan);
        const QString before = allRows(*p.fixture);
        p.press("BitBtnCopyTest");
        QCOMPARE(platform->errors.size(), 1);
        QVERIFY(platform->prompts.isEmpty());
        QCOMPARE(allRows(*p.fixture), before); // no test row, no links
        // The same node selected shows the diagram was not rebuilt after the failure.
        QCOMPARE(p.chart()->selected(), scan); // not rebuilt
    }

    void copyOfAVanishedTestWritesNothing()
    {
        Program p;
        p.load();
        OrgChartNode *scan = p.nodeOf(TestScan);
        p.click(scan);
        // Another process deletes the test's row meanwhile; its links and tags stay.
        p.fixture->exec(QStringLiteral("DELETE FROM testing_guideline WHERE id = '") + TestScan + "';");
        const QString before = allRows(*p.fixture);
        p.press("BitBtnCopyTest");

        QCOMPARE(allRows(*p.fixture), before);
        QCOMPARE(platform->messages,
                 QStringList{QStringLiteral("The selected test is no longer in the database; nothing was copied.")});
        QVERIFY(platform->errors.isEmpty());
        QVERIFY(platform->prompts.isEmpty());
        QVERIFY(platform->modalDialogs.isEmpty());
        // The diagram shows what is stored at once: the vanished test's node
        // is gone.
        QVERIFY(p.nodesOf(TestScan).isEmpty());
        QVERIFY(!p.nodesOf(TestBeta).isEmpty());

        // Both layouts still build.
        p.press("BitBtnSwitchView");
        p.press("BitBtnSwitchView");
        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QVERIFY(p.nodesOf(TestScan).isEmpty());
    }

    // ---- delete -------------------------------------------------------------------------

    void deleteAsksWithTheNodesText_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void deleteAsksWithTheNodesText()
    {
        QFETCH(bool, yes);
        Program p;
        p.load();
        // Scan has a node under each of its techniques; the last one is clicked, and the question
        // must still quote that node's text.
        OrgChartNode *scan = p.nodesOf(TestScan).last();
        p.click(scan);
        const QString before = allRows(*p.fixture);
        platform->answerYesNo(yes);
        p.press("BitBtnDeleteTest");
        // The question text is compared verbatim.
        QCOMPARE(platform->questions, QStringList{"Are you sure you wan to delete [  Scan  \r\n  [MITRE]  ] ?"});
        Fixture &fx = *p.fixture;
        if (!yes) {
            QCOMPARE(allRows(fx), before);
            QCOMPARE(p.chart()->selected(), scan);
            QVERIFY(p.button("BitBtnDeleteTest")->isEnabled());
            return;
        }
        QCOMPARE(fx.count(QStringLiteral("testing_guideline"), QStringLiteral("id = '") + TestScan + "'"), 0);
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_technique"), QStringLiteral("fk_testing_guideline_id = '") + TestScan + "'"), 0);
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_tags"), QStringLiteral("fk_testing_guideline_id = '") + TestScan + "'"), 0);
        // Beta's two links survive a delete of Scan.
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_technique"), QStringLiteral("fk_testing_guideline_id = '") + TestBeta + "'"), 2);
        QCOMPARE(fx.count(QStringLiteral("testing_guideline")), 2);
        QVERIFY(p.nodesOf(TestScan).isEmpty()); // both occurrences gone
        // After the rebuild the first node is selected, which turns the delete command off; the
        // copy command keeps whatever state it had.
        QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
        QVERIFY(!p.button("BitBtnDeleteTest")->isEnabled());
        QVERIFY(p.button("BitBtnCopyTest")->isEnabled()); // keeps its state
    }

    // The selected test deleted by another process after the diagram was
    // built: its row alone (what is left of it goes now), or with its whole
    // plan (no longer shown, as after a load that found the plan gone).
    void deleteOfATestDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("wholePlan");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("its row alone") << false << QStringList{};
        QTest::newRow("its whole plan")
            << true << QStringList{QStringLiteral("The plan \"Red\" is no longer in the database.")};
    }

    void deleteOfATestDeletedElsewhere()
    {
        QFETCH(bool, wholePlan);
        QFETCH(QStringList, messages);
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        // The + operators bind tighter than ?:, so the whole concatenation is the row-alone
        // branch.
        p.fixture->exec(wholePlan ? QString::fromLatin1(DeleteRed)
                                  : QStringLiteral("DELETE FROM testing_guideline WHERE id = '") + TestScan + "';");
        platform->answerYesNo(true);
        p.press("BitBtnDeleteTest");

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->messages, messages);
        Fixture &fx = *p.fixture;
        const QString ofScan = QStringLiteral("fk_testing_guideline_id = '") + TestScan + "'";
        // In both cases nothing of Scan is left: DeleteRed removes its links and tags, and the
        // program's delete removes what was left behind by the row-alone deletion.
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_technique"), ofScan), 0);
        QCOMPARE(fx.count(QStringLiteral("testing_guideline_tags"), ofScan), 0);
        if (wholePlan) {
            // With the whole plan gone the window shows no plan, as after a load that found it
            // gone, and adding is off.
            QCOMPARE(p.chart()->count(), 0);
            QVERIFY(!p.button("BitBtnAddTest")->isEnabled());
        } else {
            QVERIFY(p.nodesOf(TestScan).isEmpty());
            QVERIFY(!p.nodesOf(TestBeta).isEmpty());
        }
    }

    void failedDeleteKeepsEverything()
    {
        // The trigger makes every delete from testing_guideline_tags fail, so the delete fails
        // partway; one error is shown and every row must survive it.
        Program p(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON testing_guideline_tags "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        p.load();
        p.click(p.nodeOf(TestScan));
        const QString before = allRows(*p.fixture);
        platform->answerYesNo(true);
        p.press("BitBtnDeleteTest");
        QCOMPARE(platform->errors.size(), 1);
        QCOMPARE(allRows(*p.fixture), before);
    }

    // ---- add -------------------------------------------------------------------------------

    void addOpensTheEditorForTheLoadedPlan_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK") << true;
    }

    void addOpensTheEditorForTheLoadedPlan()
    {
        QFETCH(bool, confirm);
        Program p;
        p.load();
        OrgChartNode *beta = p.nodeOf(TestBeta);
        p.click(beta);
        QString createCaption;
        platform->onModal([&](QDialog &dialog) {
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            // The caption shows which mode the editor opened in; "Create" means a new test, not an
            // edit of the selected one.
            createCaption = editor.ui->RzButtonCreate->text();
            if (!confirm) {
                QTest::mouseClick(editor.ui->RzButtonCancel, Qt::LeftButton);
                return;
            }
            fillNewTest(editor);
            QTest::mouseClick(editor.ui->RzButtonCreate, Qt::LeftButton);
        });
        p.press("BitBtnAddTest");
        QCOMPARE(platform->modalDialogs, QStringList{"TAddTestingGuidelineForm"});
        QCOMPARE(createCaption, QStringLiteral("Create"));
        QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
        if (!confirm) {
            // The selection is unchanged after a cancel, which shows the diagram was not rebuilt.
            QCOMPARE(p.chart()->selected(), beta); // nothing rebuilt
            QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline")), 3);
            return;
        }
        // In the loaded plan, numbered from the count of all tests.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT fk_emulation_plan_id || '|' || order_no FROM "
                                                  "testing_guideline WHERE name = 'Added'")),
                 QStringLiteral("emulation-plan--RED|4"));
        // The new test is linked to Command Shell only, so exactly one node carries its name.
        QCOMPARE(p.nodes([](const OrgChartNode *n) { return n->text().startsWith(QLatin1String("  Added  ")); }).size(), 1);
    }

    // Plan Red deleted by another process while the editor adds a test to
    // it, a test node selected in the diagram: the save writes nothing and
    // says so, the editor stays open with Create off, and once it is
    // cancelled the window shows no plan, the test commands off too.
    void addIntoAPlanDeletedElsewhere()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestBeta));
        QVERIFY(p.button("BitBtnDeleteTest")->isEnabled());
        // Both flags start at the opposite of the expected result, so a handler that never ran
        // fails both checks.
        bool openAfterOk = false;
        bool createAfterOk = true;
        platform->onModal([&](QDialog &dialog) {
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            fillNewTest(editor);
            // The plan goes after the form is filled and before Create is clicked, so the save
            // itself finds it gone.
            p.fixture->exec(QString::fromLatin1(DeleteRed));
            QTest::mouseClick(editor.ui->RzButtonCreate, Qt::LeftButton);
            openAfterOk = editor.isVisible();
            createAfterOk = editor.ui->RzButtonCreate->isEnabled();
            // The editor stays open after the failed save; Cancel ends it so exec returns.
            QTest::mouseClick(editor.ui->RzButtonCancel, Qt::LeftButton);
        });
        p.press("BitBtnAddTest");

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->messages,
                 QStringList{QStringLiteral("The plan \"Red\" is no longer in the database; nothing was saved.")});
        QVERIFY(openAfterOk);
        QVERIFY(!createAfterOk);
        QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline"), QStringLiteral("name = 'Added'")), 0);
        // No longer shown, as after a load that found the plan gone.
        checkNoPlanShown(p);
    }

    // ---- arrange ---------------------------------------------------------------------------

    void arrangeRebuildsOnlyAfterApply_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Apply") << true;
        QTest::newRow("Cancel") << false;
    }

    void arrangeRebuildsOnlyAfterApply()
    {
        QFETCH(bool, apply);
        Program p;
        p.load();
        OrgChartNode *beta = p.nodeOf(TestBeta);
        p.click(beta);
        QStringList listed;
        platform->onModal([&](QDialog &dialog) {
            auto &order = dynamic_cast<TOrderForm &>(dialog);
            auto *list = order.findChild<RankListBox *>(QStringLiteral("RzRankListBoxOrder"));
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            // Selects the second row, Beta. Shift+Home is expected to move it to the top, since
            // after Apply Beta is the shell technique's first child.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
            QTest::keyClick(list, Qt::Key_Home, Qt::ShiftModifier);
            // RzButtonCreate applies the order and RzButton1 cancels.
            QTest::mouseClick(order.findChild<QPushButton *>(apply ? "RzButtonCreate" : "RzButton1"), Qt::LeftButton);
        });
        p.press("BitBtnSort");
        QCOMPARE(platform->modalDialogs, QStringList{"TOrderForm"});
        QCOMPARE(listed, (QStringList{"Scan", "Beta"}));
        OrgChartNode *shell = p.nodeOf(QStringLiteral("attack-pattern--shell"));
        if (apply) {
            QCOMPARE(Program::idOf(shell->child(0)), TestBeta); // rebuilt in the new order
            // An applied order rebuilds the diagram, moving the selection to the first node; after
            // Cancel the old node is still selected.
            QCOMPARE(p.chart()->selected(), Access::firstNode(*p.main));
        } else {
            QCOMPARE(Program::idOf(shell->child(0)), TestScan);
            QCOMPARE(p.chart()->selected(), beta);
        }
    }

    void arrangeViewEditThenCancelShowsAtTheNextBuild()
    {
        Program p;
        p.load();
        OrgChartNode *beta = p.nodeOf(TestBeta);
        p.click(beta);
        platform->onModal([&](QDialog &dialog) {
            auto &order = dynamic_cast<TOrderForm &>(dialog);
            auto *list = order.findChild<RankListBox *>(QStringLiteral("RzRankListBoxOrder"));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
            // The editor's handler is queued before View is clicked. The order dialog's own
            // handler was already taken from the queue, so the editor View opens takes this one.
            platform->onModal([&](QDialog &editorDialog) {
                auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(editorDialog);
                editor.ui->RzEditName->setText(QStringLiteral("Beta renamed"));
                QTest::mouseClick(editor.ui->RzButtonCreate, Qt::LeftButton);
            });
            QTest::mouseClick(order.findChild<QPushButton *>("RzButtonViewTest"), Qt::LeftButton);
            QTest::mouseClick(order.findChild<QPushButton *>("RzButton1"), Qt::LeftButton);
        });
        p.press("BitBtnSort");
        QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
        QCOMPARE(platform->modalDialogs, (QStringList{"TOrderForm", "TAddTestingGuidelineForm"}));
        // The editor saved the rename even though arrange was then cancelled.
        QCOMPARE(p.fixture->scalar(QStringLiteral("SELECT name FROM testing_guideline WHERE id = '") + TestBeta + "'"),
                 QStringLiteral("Beta renamed"));
        // The diagram was not rebuilt, so the node still shows the old name until the next build,
        // which Show/Hide tags triggers.
        QCOMPARE(p.chart()->selected(), beta); // not rebuilt
        QCOMPARE(beta->text(), QStringLiteral("  Beta  \r\n  [MITRE]  "));
        p.press("BitBtnShowHideTags");
        QCOMPARE(p.nodeOf(TestBeta)->text(), QStringLiteral("  Beta renamed  \r\n  [MITRE]  "));
    }

    // Plan Red deleted by another process before the arrange dialog opens or
    // while it is open: whole, as the program deletes a plan, or its row
    // alone, its tests left behind. Apply writes nothing and says so, and
    // the window shows no plan, as after a load that found the plan gone.
    void arrangeOfAPlanDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("whileOpen");
        QTest::addColumn<bool>("wholePlan");
        QTest::addColumn<QStringList>("listed");
        // When the whole plan goes before the dialog opens, the dialog has no tests to list. When
        // only its row goes, the tests stay and are listed.
        QTest::newRow("whole, while open") << true << true << QStringList{"Scan", "Beta"};
        QTest::newRow("its row alone, while open") << true << false << QStringList{"Scan", "Beta"};
        QTest::newRow("whole, before it opens") << false << true << QStringList{};
        QTest::newRow("its row alone, before it opens") << false << false << QStringList{"Scan", "Beta"};
    }

    void arrangeOfAPlanDeletedElsewhere()
    {
        QFETCH(bool, whileOpen);
        QFETCH(bool, wholePlan);
        QFETCH(QStringList, listed);
        Program p;
        p.load();
        const QString deletion = deletionOfRed(wholePlan);
        if (!whileOpen)
            p.fixture->exec(deletion);
        QStringList shown;
        QString before;
        // The flag starts at the opposite of the expected result, so a handler that never ran
        // fails the check.
        bool openAfterApply = true;
        platform->onModal([&](QDialog &dialog) {
            auto &order = dynamic_cast<TOrderForm &>(dialog);
            auto *list = order.findChild<RankListBox *>(QStringLiteral("RzRankListBoxOrder"));
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            // The move needs two rows; with the list empty it is skipped.
            if (list->count() > 1) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
                QTest::keyClick(list, Qt::Key_Home, Qt::ShiftModifier);
            }
            if (whileOpen)
                p.fixture->exec(deletion);
            // Read just before Apply and after any deletion, so the comparison checks that Apply
            // itself wrote nothing, leftover tests' numbers included.
            before = allRows(*p.fixture);
            QTest::mouseClick(order.findChild<QPushButton *>("RzButtonCreate"), Qt::LeftButton);
            openAfterApply = order.isVisible();
            // If Apply left the dialog open, Cancel ends it so exec returns; the check below then
            // fails on the flag.
            if (openAfterApply)
                QTest::mouseClick(order.findChild<QPushButton *>("RzButton1"), Qt::LeftButton);
        });
        // While the message waits for the user, nothing holds the store's
        // write lock: another process can still write.
        QString writtenElsewhere = QStringLiteral("no message shown");
        // The starting text differs from the expected null one, so the check also fails when no
        // message shows and this handler never runs.
        platform->onMessage([&](const QString &) { writtenElsewhere = p.fixture->writeFromElsewhere(); });
        p.press("BitBtnSort");
        QCOMPARE(writtenElsewhere, QString());

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(shown, listed);
        // The tests left behind keep their numbers.
        QCOMPARE(allRows(*p.fixture), before);
        QCOMPARE(platform->messages,
                 QStringList{QStringLiteral("The plan \"Red\" is no longer in the database; nothing was saved.")});
        QCOMPARE(platform->modalDialogs, QStringList{"TOrderForm"});
        // Nothing to arrange is left: the dialog closes with the message.
        QVERIFY(!openAfterApply);
        QCOMPARE(p.chart()->count(), 0);
        QVERIFY(Access::planID(*p.main).isEmpty());
        QVERIFY(!p.button("BitBtnSort")->isEnabled());
        QVERIFY(!p.find<QLabel>("RzLabelDeletePlan")->isVisible());
    }

    // Plan Red deleted by another process while Arrange's View has the
    // editor open on one of its tests: the editor's Update names the plan
    // gone, and Arrange ends as when its own Apply finds the plan gone.
    void arrangeViewOfATestWhosePlanIsDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("wholePlan");
        QTest::newRow("whole") << true;
        QTest::newRow("its row alone") << false;
    }

    void arrangeViewOfATestWhosePlanIsDeletedElsewhere()
    {
        QFETCH(bool, wholePlan);
        Program p;
        p.load();
        const QString deletion = deletionOfRed(wholePlan);
        // The flag starts at the opposite of the expected result, so a handler that never ran
        // fails the check.
        bool arrangeOpenAfterView = true;
        platform->onModal([&](QDialog &dialog) {
            auto &order = dynamic_cast<TOrderForm &>(dialog);
            auto *list = order.findChild<RankListBox *>(QStringLiteral("RzRankListBoxOrder"));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
            // Queued before View is clicked, so the editor View opens takes it. It deletes the
            // plan, then clicks Update, which must turn off and leave the editor open until
            // Cancel.
            platform->onModal([&](QDialog &editorDialog) {
                auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(editorDialog);
                p.fixture->exec(deletion);
                QTest::mouseClick(editor.ui->RzButtonCreate, Qt::LeftButton);
                QVERIFY(!editor.ui->RzButtonCreate->isEnabled());
                QTest::mouseClick(editor.ui->RzButtonCancel, Qt::LeftButton);
            });
            QTest::mouseClick(order.findChild<QPushButton *>("RzButtonViewTest"), Qt::LeftButton);
            // Arrange is expected to close by itself once the editor reports the plan gone; Cancel
            // is clicked only if it did not.
            arrangeOpenAfterView = order.isVisible();
            if (arrangeOpenAfterView)
                QTest::mouseClick(order.findChild<QPushButton *>("RzButton1"), Qt::LeftButton);
        });
        p.press("BitBtnSort");

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QCOMPARE(platform->messages,
                 QStringList{QStringLiteral("The plan \"Red\" is no longer in the database; nothing was saved.")});
        QCOMPARE(platform->modalDialogs, (QStringList{"TOrderForm", "TAddTestingGuidelineForm"}));
        QVERIFY(!arrangeOpenAfterView);
        checkNoPlanShown(p);
    }

    // ---- the loaded plan deleted elsewhere ---------------------------------------------------

    // Plan Red deleted by another process, whole as the program deletes a
    // plan or its row alone, its tests left behind; then a command that
    // builds, copies or exports it. The plan is named as gone, nothing is
    // written, and the window shows no plan, its plan and test commands off.
    void commandOnAPlanDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("wholePlan");
        QTest::addColumn<QString>("message");
        const QString gone = QStringLiteral("The plan \"Red\" is no longer in the database.");
        const QString notCopied = QStringLiteral("The plan \"Red\" is no longer in the database; nothing was copied.");
        const QString notExported =
            QStringLiteral("The plan \"Red\" is no longer in the database; nothing was exported.");
        // Each command has a case name, the command with an optional marker word, and the one
        // message it must show. Markers after the button name choose an extra setup in the test.
        const struct
        {
            const char *name;
            const char *command;
            QString message;
        } commands[] = {
            {"Show/Hide tags", "BitBtnShowHideTags", gone},
            {"Switch views", "BitBtnSwitchView", gone},
            {"Switch views, from the test-centred layout", "BitBtnSwitchView back", gone},
            {"Copy test", "BitBtnCopyTest", notCopied},
            {"Copy test, then Cancel in the copy's editor", "BitBtnCopyTest while open", gone},
            {"Navigator export", "BitBtnExportNavigator", notExported},
            {"Refresh of the tests grid", "BitBtnRefreshSpreadsheet", gone},
            {"Copy Plan", "RzLabelCopyPlan", notCopied},
        };
        // Every command runs twice, with the whole plan deleted and with its row alone.
        for (const auto &c : commands) {
            QTest::addRow("%s, whole", c.name) << c.command << true << c.message;
            QTest::addRow("%s, its row alone", c.name) << c.command << false << c.message;
        }
    }

    void commandOnAPlanDeletedElsewhere()
    {
        QFETCH(QString, command);
        QFETCH(bool, wholePlan);
        QFETCH(QString, message);
        Program p;
        p.load();
        // Each test command on, as after a click on a test node.
        p.click(p.nodeOf(TestScan));
        // The test commands and the picker are confirmed on first, so the check that they end up
        // off means something.
        for (const char *name : {"BitBtnDeleteTest", "BitBtnCopyTest"})
            QVERIFY(p.button(name)->isEnabled());
        QVERIFY(p.picker()->isEnabled());
        const QString deletion = deletionOfRed(wholePlan);
        const bool whileOpen = command.endsWith(QLatin1String(" while open"));
        // Switches to the test-centred layout and reselects Scan before the deletion, so the
        // command under test is the switch back.
        if (command == QLatin1String("BitBtnSwitchView back")) {
            p.press("BitBtnSwitchView");
            QVERIFY(platform->errors.isEmpty());
            p.click(p.nodeOf(TestScan));
        }
        // Every command except the copy under way has the plan gone before it starts.
        if (!whileOpen)
            p.fixture->exec(deletion);
        QString before = allRows(*p.fixture);

        if (command == QLatin1String("BitBtnCopyTest while open")) {
            // The copy is written before the plan goes; the editor on it is
            // then cancelled.
            platform->answerPrompt(true);
            // The copy is written first; the plan is then deleted while the copy's editor is open.
            // The rows are re-read there, so the comparison covers only what the Cancel does.
            platform->onModal([&](QDialog &editor) {
                p.fixture->exec(deletion);
                before = allRows(*p.fixture);
                QTest::mouseClick(dynamic_cast<TAddTestingGuidelineForm &>(editor).ui->RzButtonCancel,
                                  Qt::LeftButton);
            });
            p.press("BitBtnCopyTest");
        } else if (command == QLatin1String("BitBtnExportNavigator")) {
            bool openAfterExport = false;
            platform->onModal([&](QDialog &dialog) {
                // A save path is queued, yet the export must not ask for one. The path is still
                // queued afterwards and no save dialog was recorded.
                platform->answerSave(QDir::temp().filePath(QStringLiteral("korvane-gone-plan.json")));
                QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BitBtnExportToNavigator")),
                                  Qt::LeftButton);
                openAfterExport = dialog.isVisible();
                QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("RzButtonCreate")), Qt::LeftButton);
            });
            p.press("BitBtnExportNavigator");
            QVERIFY(openAfterExport);
            QVERIFY(platform->saveDialogs.isEmpty());
            QCOMPARE(platform->savePaths.size(), size_t(1)); // the path offered was never asked for
        } else if (command == QLatin1String("RzLabelCopyPlan")) {
            // Copy Plan is a label, reached by a mouse click rather than p.press.
            QTest::mouseClick(p.find<QLabel>("RzLabelCopyPlan"), Qt::LeftButton);
        } else {
            // Drops any marker word: "BitBtnSwitchView back" presses BitBtnSwitchView.
            p.press(qPrintable(command.section(QLatin1Char(' '), 0, 0)));
        }

        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        // Exactly one message per command, with the wording the table gives it.
        QCOMPARE(platform->messages, QStringList{message});
        QCOMPARE(allRows(*p.fixture), before);
        checkNoPlanShown(p);
    }

    // ---- Navigator export ------------------------------------------------------------------

    void navigatorExportOpensForTheLoadedPlan()
    {
        Program p;
        p.load();
        const QString before = allRows(*p.fixture);
        QString planID, planName, planDescription;
        // The handler reads the plan fields the window gave the export dialog, then rejects it so
        // nothing is exported.
        platform->onModal([&](QDialog &dialog) {
            auto &navigator = dynamic_cast<TNavigatorExportForm &>(dialog);
            planID = navigator.FPlanID;
            planName = navigator.FPlanName;
            planDescription = navigator.FPlanDescription;
            navigator.reject();
        });
        p.press("BitBtnExportNavigator");
        QCOMPARE(platform->modalDialogs, QStringList{"TNavigatorExportForm"});
        QCOMPARE(planID, PlanRed);
        QCOMPARE(planName, QStringLiteral("Red"));
        QCOMPARE(planDescription, QStringLiteral("Red plan description"));
        // Opening and rejecting the export writes nothing.
        QCOMPARE(allRows(*p.fixture), before);
        QVERIFY(platform->errors.isEmpty());
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc file is included because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestTestCommands)
#include "tst_testcommands.moc"
