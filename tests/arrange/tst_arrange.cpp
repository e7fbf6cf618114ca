/*
 * Drives TOrderForm, the arrange dialog, through Qt Test against a store filled from Rows, and
 * checks both what its RankListBox shows and the order numbers that Apply writes. Each test opens
 * the form on one plan with open(), acts on the list with hand-built mouse events or Shift+key
 * presses (Action and perform), then presses Apply, Cancel or View. storedOrder reads a plan's
 * id=order_no pairs back, and the tests inspect the errors, messages and modal dialogs gathered by
 * the ScriptedPlatform built in init. init and cleanup rebuild the fixture and the platform for
 * every test and every data row, so no test sees another's writes.
 */
#include "planner/AddTestingGuidelineUnit.h"
#include "planner/OrderUnit.h"
#include "tests/support/Fixture.h"
#include "tests/support/ListRows.h"
#include "tests/support/ScriptedPlatform.h"
#include "ui_AddTestingGuidelineUnit.h"
#include "widgets/RankListBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;

namespace {

// Ids as written in Rows. PlanEmpty has no tests, and the plan OTHER is only checked through its
// test O, which must keep order number 3.
const QString PlanP = QStringLiteral("emulation-plan--P");
const QString PlanSame = QStringLiteral("emulation-plan--SAME");
const QString PlanEmpty = QStringLiteral("emulation-plan--EMPTY");

// Plan P lists Alpha (5), Bravo (9), Charlie (12); "10" sorts after "9".
// Plan SAME holds two tests of one name and one order number. A test of
// another plan must never be renumbered.
const char Rows[] = R"SQL(
INSERT INTO sdos_object (id, type, name, x_mitre_platforms_windows, x_mitre_platforms_macOS, x_mitre_platforms_linux)
 VALUES ('attack-pattern--shell', 'attack-pattern', 'Command Shell', 'true', 'true', 'true');
INSERT INTO external_references (fk_object_id, source_name, external_id, url)
 VALUES ('attack-pattern--shell', 'mitre-attack', 'T1059', 'https://attack.mitre.org/techniques/T1059');
INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name)
 VALUES ('attack-pattern--shell', 'mitre-attack', 'execution');
INSERT INTO emulation_plan (id, name, marked_color) VALUES
 ('emulation-plan--P', 'Plan P', '#C0DCC0'),
 ('emulation-plan--SAME', 'Plan Same', '#C0DCC0'),
 ('emulation-plan--EMPTY', 'Plan Empty', '#C0DCC0'),
 ('emulation-plan--OTHER', 'Plan Other', '#C0DCC0');
INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description, framework, implementation, result,
                               detected_ioc, lessons_learned, revoked, test_completed, order_no, marked_color) VALUES
 ('emulation-plan--P', 'testing-guideline--C', 'Charlie', 'dc', 'MITRE', 'ic', '', '', '', 'false', 'false', '12', '#A6CAF0'),
 ('emulation-plan--P', 'testing-guideline--A', 'Alpha', 'da', 'MITRE', 'ia', '', '', '', 'false', 'false', '5', '#A6CAF0'),
 ('emulation-plan--P', 'testing-guideline--B', '  Bravo ', 'db', 'MITRE', 'ib', '', '', '', 'false', 'false', '9', '#A6CAF0'),
 ('emulation-plan--SAME', 'testing-guideline--S1', 'Same', 'first of two', 'MITRE', 'i', '', '', '', 'false', 'false', '4', '#A6CAF0'),
 ('emulation-plan--SAME', 'testing-guideline--S2', 'Same', 'second of two', 'MITRE', 'i', '', '', '', 'false', 'false', '4', '#A6CAF0'),
 ('emulation-plan--OTHER', 'testing-guideline--O', 'Other', 'd', 'MITRE', 'i', '', '', '', 'false', 'false', '3', '#A6CAF0');
INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id) VALUES
 ('testing-guideline--A', 'attack-pattern--shell', 'T1059', 'db-key--LA'),
 ('testing-guideline--B', 'attack-pattern--shell', 'T1059', 'db-key--LB'),
 ('testing-guideline--S1', 'attack-pattern--shell', 'T1059', 'db-key--LS1'),
 ('testing-guideline--S2', 'attack-pattern--shell', 'T1059', 'db-key--LS2');
)SQL";

// Where a drag takes the pointer: a row of the list, or a place outside it.
enum Place { BelowLastItem = -1, BelowTheList = -2, LeftOfTheList = -3, AboveTheList = -4, RightOfTheList = -5 };

// One user action on the list: a mouse drag from one row through the places
// of `to` (rows or Place values), released at the last; or a key with Shift
// on the selected item.
struct Action
{
    // Drag uses from and to; ShiftKey uses from and key.
    enum Kind { Drag, ShiftKey } kind;
    // The row pressed on for a drag, or the row clicked to select it before a ShiftKey press.
    int from = 0;
    // Values of 0 or more are row indices; negative values are Place values. Empty for ShiftKey.
    QList<int> to;
    Qt::Key key = Qt::Key_unknown;
};
using Actions = QList<Action>;

// A drag with a single stop: drag(0, BelowLastItem) presses on row 0 and lets go 20 px below the
// last row.
Action drag(int from, int to) { return {Action::Drag, from, {to}, Qt::Key_unknown}; }
Action dragThrough(int from, const QList<int> &to) { return {Action::Drag, from, to, Qt::Key_unknown}; }
// The row is clicked first, so the key acts on a selected item and the list has the focus.
Action shiftKey(int row, Qt::Key key) { return {Action::ShiftKey, row, {}, key}; }

} // namespace

// Lets addColumn and QFETCH carry an Actions list as one data column.
Q_DECLARE_METATYPE(Actions)

class TestArrange : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> fx;
    // Made after the fixture and destroyed before it. The tests read its errors, messages and
    // modalDialogs and script dialogs through onModal.
    std::unique_ptr<ScriptedPlatform> platform;

    // The connection, plan id and name are set before Setup() runs. show() follows so the widgets
    // are laid out before row rectangles are measured. The form keeps a pointer to the fixture's
    // connection; it lives in the test function's scope, which ends before cleanup destroys the
    // fixture.
    std::unique_ptr<TOrderForm> open(const QString &planId, const QString &planName = QStringLiteral("Plan"))
    {
        auto form = std::make_unique<TOrderForm>();
        form->FConnection = &fx->connection();
        form->FEmulationPlanID = planId;
        form->FEmulationPlanName = planName;
        form->Setup();
        form->show();
        return form;
    }

    static RankListBox *list(TOrderForm &form) { return form.findChild<RankListBox *>(QStringLiteral("RzRankListBoxOrder")); }
    static QPushButton *button(TOrderForm &form, const char *name)
    {
        // findChild matches the object name, so a renamed widget turns up here as null.
        auto *b = form.findChild<QPushButton *>(QLatin1String(name));
        // Stops the whole run with the missing name rather than crashing later on a null pointer.
        if (!b)
            qFatal("no button %s", name);
        return b;
    }
    // Texts are taken untrimmed, so "  Bravo " keeps its spaces and shows that the list displays
    // names exactly as stored.
    static QStringList texts(TOrderForm &form)
    {
        QStringList result;
        for (int i = 0; i < list(form)->count(); ++i)
            result << list(form)->item(i)->text();
        return result;
    }
    // visualItemRect is in viewport coordinates, which is what every mouse event here is sent in.
    static QPoint rowCentre(RankListBox *l, int row) { return l->visualItemRect(l->item(row)).center(); }

    static void clickRow(TOrderForm &form, int row)
    {
        RankListBox *l = list(form);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowCentre(l, row));
    }

    // Built by hand so that press, moves and release can each be sent on its own while the button
    // is held. A move reports Qt::NoButton as its button with LeftButton in buttons, as Qt expects
    // for moves. sendEvent delivers the event straight to the target, so points outside the
    // viewport still reach it.
    static void mouseEvent(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // A point of a place, in the coordinates of the list's viewport.
    static QPoint placePoint(RankListBox *l, int place, const QPoint &start)
    {
        const QWidget *vp = l->viewport();
        switch (place) {
        case BelowLastItem:
            // 20 px below the last row's bottom edge: inside the viewport when the list is taller
            // than its rows, as dragLeavingTheList checks.
            return QPoint(start.x(), l->visualItemRect(l->item(l->count() - 1)).bottom() + 20);
        case BelowTheList:
            // The other coordinate is kept from start, so the pointer leaves straight across one
            // edge; every outside place lies 15 to 40 px beyond its edge.
            return QPoint(start.x(), vp->height() + 30);
        case LeftOfTheList: // over the View button's panel
            return QPoint(-40, start.y());
        case AboveTheList:
            return QPoint(start.x(), -15);
        case RightOfTheList:
            return QPoint(vp->width() + 30, start.y());
        // Any value of 0 or more is a row index.
        default:
            return rowCentre(l, place);
        }
    }

    // Moves the pressed pointer from `at` to a place, through every row
    // between, as a real pointer passes them (the pointer stays grabbed by
    // the list outside it). Returns where it ends.
    static QPoint movePointer(RankListBox *l, const QPoint &at, int place)
    {
        // Steps are interpolated from `at`. From y=10 to y=90, moves land at y=20, 30, up to 90,
        // and the eighth step lands exactly on end.
        const QPoint end = placePoint(l, place, at);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            mouseEvent(l->viewport(), QEvent::MouseMove, at + (end - at) * i / steps, Qt::LeftButton);
        return end;
    }

    // A drag presses on the row centre, moves through each place in turn starting where the last
    // one ended, and releases at the final point. A key action clicks its row first, then presses
    // the key with Shift held.
    static void perform(TOrderForm &form, const Action &action)
    {
        RankListBox *l = list(form);
        QWidget *vp = l->viewport();
        if (action.kind == Action::Drag) {
            QPoint at = rowCentre(l, action.from);
            mouseEvent(vp, QEvent::MouseButtonPress, at, Qt::LeftButton);
            for (int place : action.to)
                at = movePointer(l, at, place);
            mouseEvent(vp, QEvent::MouseButtonRelease, at, Qt::NoButton);
        } else {
            clickRow(form, action.from);
            QTest::keyClick(l, action.key, Qt::ShiftModifier);
        }
    }

    // Rows are sorted by id, not by order_no, so that the expected list never depends on how the
    // numbers sort; an entry reads like "testing-guideline--A=0".
    QStringList storedOrder(const QString &planId)
    {
        QStringList ids;
        store::Query q(QStringLiteral("SELECT id || '=' || order_no FROM testing_guideline "
                                      "WHERE fk_emulation_plan_id = :P ORDER BY id;"),
                       &fx->connection());
        // The only parameter, :P, is bound by position.
        q.bind(0, planId);
        q.open();
        for (q.first(); !q.eof(); q.next())
            ids << q.value(q.recNo(), 0);
        return ids;
    }

private slots:
    // Qt Test runs this before every test function and every data row, so each one starts from the
    // numbers 5, 9 and 12 in Rows.
    void init()
    {
        fx = std::make_unique<Fixture>();
        fx->exec(QString::fromUtf8(Rows));
        platform = std::make_unique<ScriptedPlatform>();
    }
    // Torn down in the reverse of the order init built them.
    void cleanup()
    {
        platform.reset();
        fx.reset();
    }

    // Rows inserts Charlie (12) before Alpha (5) and Bravo (9), so the shown order A, B, C proves
    // that the numbers are sorted as integers, not in insertion or text order.
    void opensWithThePlansTestsInOrder()
    {
        auto form = open(PlanP);
        QCOMPARE(form->windowTitle(), QStringLiteral("Arrange Tests"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("RzLabelTitle"))->text(),
                 QStringLiteral("Arrange tests by dragging them using mouse left button or up/down arrow keys + SHIFT"));
        QCOMPARE(texts(*form), (QStringList{"Alpha", "  Bravo ", "Charlie"}));
        // Nothing is selected on opening, so View starts disabled.
        QVERIFY(list(*form)->selectedItems().isEmpty());
        QVERIFY(!button(*form, "RzButtonViewTest")->isEnabled());
        QCOMPARE(button(*form, "RzButtonCreate")->text(), QStringLiteral("Apply"));
        QCOMPARE(button(*form, "RzButton1")->text(), QStringLiteral("Cancel"));
    }

    void selectingEnablesView()
    {
        auto form = open(PlanP);
        clickRow(*form, 1);
        QVERIFY(button(*form, "RzButtonViewTest")->isEnabled());
        // Moving the selection with the keyboard keeps it enabled.
        QTest::keyClick(list(*form), Qt::Key_Up);
        QVERIFY(button(*form, "RzButtonViewTest")->isEnabled());
    }

    void applyStoresTheShownOrder_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<Actions>("actions");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("stored");

        // Apply renumbers from 0 in the shown order even when nothing moved: 5, 9 and 12 become 0,
        // 1 and 2.
        const QStringList unmoved{"testing-guideline--A=0", "testing-guideline--B=1", "testing-guideline--C=2"};
        QTest::newRow("no move renumbers 5, 9, 12 as 0, 1, 2")
            << PlanP << Actions{} << QStringList{"Alpha", "  Bravo ", "Charlie"} << unmoved;
        // Charlie on row 2 goes to row 0, and the other two each move down one: C=0, A=1, B=2.
        QTest::newRow("last to the top with Shift+Home")
            << PlanP << Actions{shiftKey(2, Qt::Key_Home)} << QStringList{"Charlie", "Alpha", "  Bravo "}
            << QStringList{"testing-guideline--A=1", "testing-guideline--B=2", "testing-guideline--C=0"};
        QTest::newRow("last to the top by dragging")
            << PlanP << Actions{drag(2, 0)} << QStringList{"Charlie", "Alpha", "  Bravo "}
            << QStringList{"testing-guideline--A=1", "testing-guideline--B=2", "testing-guideline--C=0"};
        // Letting go below the last row puts Alpha at the end: B=0, C=1, A=2.
        QTest::newRow("first dragged below the last item")
            << PlanP << Actions{drag(0, -1)} << QStringList{"  Bravo ", "Charlie", "Alpha"}
            << QStringList{"testing-guideline--A=2", "testing-guideline--B=0", "testing-guideline--C=1"};
        // Shift+Down on Alpha gives Bravo, Alpha, Charlie. The second action clicks row 0, which
        // is now Bravo, and Shift+End sends it last, giving A=0, C=1, B=2.
        QTest::newRow("Shift+Down then Shift+End")
            << PlanP << Actions{shiftKey(0, Qt::Key_Down), shiftKey(0, Qt::Key_End)}
            << QStringList{"Alpha", "Charlie", "  Bravo "}
            << QStringList{"testing-guideline--A=0", "testing-guideline--B=2", "testing-guideline--C=1"};
        QTest::newRow("Shift+Up at the top stays")
            << PlanP << Actions{shiftKey(0, Qt::Key_Up)} << QStringList{"Alpha", "  Bravo ", "Charlie"} << unmoved;
        // A drag that ends outside the list moves nothing.
        QTest::newRow("drag ending below the list")
            << PlanP << Actions{drag(0, BelowTheList)} << QStringList{"Alpha", "  Bravo ", "Charlie"} << unmoved;
        QTest::newRow("drag ending above the list")
            << PlanP << Actions{drag(2, AboveTheList)} << QStringList{"Alpha", "  Bravo ", "Charlie"} << unmoved;
        // The drag passes row 1, which moves Alpha there for a while, then ends outside, so the
        // list is back as it was.
        QTest::newRow("drag through the list, ending left of it")
            << PlanP << Actions{dragThrough(0, {1, LeftOfTheList})} << QStringList{"Alpha", "  Bravo ", "Charlie"}
            << unmoved;
        QTest::newRow("drag through the list, ending right of it")
            << PlanP << Actions{dragThrough(0, {BelowLastItem, RightOfTheList})}
            << QStringList{"Alpha", "  Bravo ", "Charlie"} << unmoved;
        // Leaving the list and coming back in over row 0 ends like drag(2, 0).
        QTest::newRow("drag out of the list and back in")
            << PlanP << Actions{dragThrough(2, {BelowTheList, 0})} << QStringList{"Charlie", "Alpha", "  Bravo "}
            << QStringList{"testing-guideline--A=1", "testing-guideline--B=2", "testing-guideline--C=0"};
    }

    void applyStoresTheShownOrder()
    {
        QFETCH(QString, plan);
        QFETCH(Actions, actions);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, stored);

        auto form = open(plan);
        for (const Action &action : actions)
            perform(*form, action);
        QCOMPARE(texts(*form), shown);
        // Without any action nothing was clicked, so no item is selected.
        if (!actions.isEmpty()) {
            // The moved item stays selected at its new place.
            QCOMPARE(list(*form)->selectedItems().size(), 1);
        }

        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        // Apply both closes and accepts the dialog.
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(storedOrder(plan), stored);
        // A test of another plan keeps its number, so the update is limited to plan P.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT order_no FROM testing_guideline WHERE id = 'testing-guideline--O'")),
                 QStringLiteral("3"));
    }

    // While the pointer is outside the list the dragged item is back at the
    // place it started from; let go outside, it stays there, whether or not a
    // move reached the point where the button is let go.
    void dragLeavingTheList_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("through");              // the places the pointer moves to, in turn
        QTest::addColumn<QList<QStringList>>("shownThrough"); // the list once each of them is reached
        QTest::addColumn<int>("releaseAt");                   // let go there, with no move to it first
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("stored");

        const QString a = QStringLiteral("Alpha"), b = QStringLiteral("  Bravo "), c = QStringLiteral("Charlie");
        const QStringList unmoved{a, b, c};
        const QStringList unmovedStored{"testing-guideline--A=0", "testing-guideline--B=1", "testing-guideline--C=2"};
        QTest::newRow("over the last row, then out below")
            << 0 << QList<int>{2, BelowTheList} << QList<QStringList>{{b, c, a}, unmoved} << int(BelowTheList)
            << unmoved << unmovedStored;
        QTest::newRow("over the first row, then out left")
            << 2 << QList<int>{0, LeftOfTheList} << QList<QStringList>{{c, a, b}, unmoved} << int(LeftOfTheList)
            << unmoved << unmovedStored;
        QTest::newRow("out above, in again, out right")
            << 0 << QList<int>{1, AboveTheList, 2, RightOfTheList}
            << QList<QStringList>{{b, a, c}, unmoved, {b, c, a}, unmoved} << int(RightOfTheList) << unmoved
            << unmovedStored;
        QTest::newRow("out below, let go right of the list")
            << 1 << QList<int>{0, BelowTheList} << QList<QStringList>{{b, a, c}, unmoved} << int(RightOfTheList)
            << unmoved << unmovedStored;
        QTest::newRow("let go below the list, no move there")
            << 0 << QList<int>{2} << QList<QStringList>{{b, c, a}} << int(BelowTheList) << unmoved << unmovedStored;
        QTest::newRow("let go left of the list, no move there")
            << 2 << QList<int>{0} << QList<QStringList>{{c, a, b}} << int(LeftOfTheList) << unmoved << unmovedStored;
        QTest::newRow("below the last item, let go above the list, no move there")
            << 0 << QList<int>{BelowLastItem} << QList<QStringList>{{b, c, a}} << int(AboveTheList) << unmoved
            << unmovedStored;
        QTest::newRow("out below and back in, let go inside")
            << 2 << QList<int>{BelowTheList, 0} << QList<QStringList>{unmoved, {c, a, b}} << 0
            << QStringList{c, a, b}
            << QStringList{"testing-guideline--A=1", "testing-guideline--B=2", "testing-guideline--C=0"};
    }

    void dragLeavingTheList()
    {
        QFETCH(int, from);
        QFETCH(QList<int>, through);
        QFETCH(QList<QStringList>, shownThrough);
        QFETCH(int, releaseAt);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, stored);
        // Guards the data row: each place passed needs one expected list.
        QCOMPARE(shownThrough.size(), through.size());

        auto form = open(PlanP);
        RankListBox *l = list(*form);
        // Names are unique in plan P, so the text identifies the dragged item.
        const QString dragged = l->item(from)->text();
        const auto draggedIsSelected = [&] {
            return l->selectedItems().size() == 1 && l->selectedItems().first()->text() == dragged;
        };
        QPoint at = rowCentre(l, from);
        mouseEvent(l->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        for (int i = 0; i < through.size(); ++i) {
            at = movePointer(l, at, through[i]);
            // Still pressed: what the list shows now.
            QVERIFY2(l->viewport()->rect().contains(at) == (through[i] >= BelowLastItem),
                     "the pointer is not where the case says");
            QCOMPARE(texts(*form), shownThrough[i]);
            QVERIFY(draggedIsSelected());
        }
        // Released with no move to the release point first, so only the release position decides
        // where the item ends.
        mouseEvent(l->viewport(), QEvent::MouseButtonRelease, placePoint(l, releaseAt, at), Qt::NoButton);
        QCOMPARE(texts(*form), shown);
        QVERIFY(draggedIsSelected());

        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(storedOrder(PlanP), stored);
    }

    // The drag moves the item it began on, whatever keys are pressed while
    // the button is held.
    void keysDuringADrag_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Shift+Up") << Qt::Key_Up << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Shift+Home") << Qt::Key_Home << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Up") << Qt::Key_Up << Qt::KeyboardModifiers(Qt::NoModifier);
    }

    void keysDuringADrag()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        auto form = open(PlanP);
        RankListBox *l = list(*form);
        QPoint at = rowCentre(l, 0);
        mouseEvent(l->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Alpha pressed on row 0 and carried over row 2 gives Bravo, Charlie, Alpha.
        at = movePointer(l, at, 2);
        QCOMPARE(texts(*form), (QStringList{"  Bravo ", "Charlie", "Alpha"}));
        // Sent while the button is still held; the moves below must still carry Alpha.
        QTest::keyClick(l, key, modifiers);
        at = movePointer(l, at, 0);
        QCOMPARE(texts(*form), (QStringList{"Alpha", "  Bravo ", "Charlie"}));
        at = movePointer(l, at, 1);
        mouseEvent(l->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
        // Carried back over row 0, then over row 1, Alpha ends between the other two: B=0, A=1,
        // C=2.
        QCOMPARE(texts(*form), (QStringList{"  Bravo ", "Alpha", "Charlie"}));
        QCOMPARE(l->selectedItems().size(), 1);
        QCOMPARE(l->selectedItems().first()->text(), QStringLiteral("Alpha"));

        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QCOMPARE(storedOrder(PlanP), (QStringList{"testing-guideline--A=1", "testing-guideline--B=0",
                                                  "testing-guideline--C=2"}));
    }

    // The list taking the keyboard focus makes its first row current without
    // selecting it; Shift with a key then moves nothing until a row is chosen.
    void shiftKeyWithoutSelectionMovesNothing_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Down") << Qt::Key_Down;
        QTest::newRow("End") << Qt::Key_End;
    }

    void shiftKeyWithoutSelectionMovesNothing()
    {
        QFETCH(Qt::Key, key);
        auto form = open(PlanP);
        RankListBox *l = list(*form);
        // The focus is given directly with a Tab reason, as tabbing into the list would, without
        // clicking any row.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(l, &focusIn);
        QVERIFY(l->selectedItems().isEmpty());

        QTest::keyClick(l, key, Qt::ShiftModifier);
        QCOMPARE(texts(*form), (QStringList{"Alpha", "  Bravo ", "Charlie"}));

        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QCOMPARE(storedOrder(PlanP), (QStringList{"testing-guideline--A=0", "testing-guideline--B=1",
                                                  "testing-guideline--C=2"}));
    }

    // No button is the dialog's default: Return and Enter neither apply nor
    // close it, wherever the focus has been.
    void returnDoesNotApply_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("focusBefore"); // a button that had the focus first, or none
        QTest::newRow("Return in the list") << Qt::Key_Return << QString();
        QTest::newRow("Enter in the list") << Qt::Key_Enter << QString();
        QTest::newRow("Return in the list after Apply had the focus") << Qt::Key_Return << "RzButtonCreate";
        QTest::newRow("Return in the list after Cancel had the focus") << Qt::Key_Return << "RzButton1";
        QTest::newRow("Return on Apply itself") << Qt::Key_Return << "RzButtonCreate!";
    }

    void returnDoesNotApply()
    {
        QFETCH(Qt::Key, key);
        QFETCH(QString, focusBefore);
        auto form = open(PlanP);
        form->activateWindow();
        // Tab only moves the focus inside an active window, so the test waits for one.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        RankListBox *l = list(*form);
        // Makes a change that Apply would store, so a wrongful apply would show in the numbers.
        perform(*form, shiftKey(2, Qt::Key_Home)); // Charlie, Alpha, Bravo
        QVERIFY(l->hasFocus());

        QWidget *target = l;
        if (!focusBefore.isEmpty()) {
            // A trailing '!' means Return goes to that button itself instead of the list getting
            // the focus back.
            const bool stay = focusBefore.endsWith('!');
            QPushButton *b = button(*form, qPrintable(QString(focusBefore).remove('!')));
            // Tabbed to, as the user does.
            while (!b->hasFocus())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (stay) {
                target = b;
            } else {
                while (!l->hasFocus())
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        }
        // A keypad Enter carries KeypadModifier; Return carries none.
        QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        QVERIFY(form->isVisible());
        QCOMPARE(texts(*form), (QStringList{"Charlie", "Alpha", "  Bravo "}));
        // Still 5, 9 and 12 from Rows: nothing was written.
        QCOMPARE(storedOrder(PlanP), (QStringList{"testing-guideline--A=5", "testing-guideline--B=9",
                                                  "testing-guideline--C=12"}));
        QVERIFY(platform->errors.isEmpty());
    }

    // Once a test was selected, View stays enabled; with nothing selected it
    // opens nothing.
    void viewStaysEnabledWithoutSelection_data()
    {
        QTest::addColumn<bool>("emptyArea"); // else: Ctrl+click on the selected item
        QTest::newRow("selection undone with Ctrl+click") << false;
        QTest::newRow("click below the last item") << true;
    }

    void viewStaysEnabledWithoutSelection()
    {
        QFETCH(bool, emptyArea);
        auto form = open(PlanP);
        RankListBox *l = list(*form);
        QPushButton *view = button(*form, "RzButtonViewTest");
        clickRow(*form, 1);
        QVERIFY(view->isEnabled());

        if (emptyArea) {
            // A click 40 px below the last row hits no item and clears the selection.
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                              QPoint(10, l->visualItemRect(l->item(l->count() - 1)).bottom() + 40));
        } else {
            // Ctrl+click on the selected row 1 toggles it off.
            QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(l, 1));
        }
        QVERIFY(l->selectedItems().isEmpty());
        QVERIFY(view->isEnabled());

        // With nothing selected, View opens no dialog and reports no error.
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(platform->modalDialogs.isEmpty());
        QVERIFY(platform->errors.isEmpty());
        QVERIFY(form->isVisible());
    }

    void movedItemKeepsItsTest()
    {
        // Two items of one name: each is written under its own id, in the
        // place it was moved to.
        auto form = open(PlanSame);
        QCOMPARE(texts(*form), (QStringList{"Same", "Same"}));
        // Both rows have order number "4"; this is the id the store lists first under the integer
        // sort.
        const QString firstListed = fx->scalar(QStringLiteral(
            "SELECT id FROM testing_guideline WHERE fk_emulation_plan_id = 'emulation-plan--SAME' "
            "ORDER BY CAST(order_no AS INTEGER) ASC LIMIT 1"));
        // Row 1 goes to the top, so the test listed first ends as 1, and exactly one test of the
        // plan gets 0.
        perform(*form, shiftKey(1, Qt::Key_Up));
        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT order_no FROM testing_guideline WHERE id = '") + firstListed
                            + QStringLiteral("'")),
                 QStringLiteral("1"));
        QCOMPARE(fx->count(QStringLiteral("testing_guideline"),
                           QStringLiteral("fk_emulation_plan_id = 'emulation-plan--SAME' AND order_no = '0'")),
                 1);
    }

    void cancelWritesNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }

    void cancelWritesNothing()
    {
        QFETCH(bool, closeBox);
        auto form = open(PlanP);
        perform(*form, drag(2, 0));
        // close() on a dialog rejects it, like Cancel, so both rows expect Rejected.
        if (closeBox)
            form->close();
        else
            QTest::mouseClick(button(*form, "RzButton1"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(storedOrder(PlanP), (QStringList{"testing-guideline--A=5", "testing-guideline--B=9",
                                                  "testing-guideline--C=12"}));
    }

    void planWithoutTests()
    {
        auto form = open(PlanEmpty);
        QCOMPARE(list(*form)->count(), 0);
        // A click on the empty list selects nothing, so View stays disabled.
        QTest::mouseClick(list(*form)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!button(*form, "RzButtonViewTest")->isEnabled());
        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        // Apply on a plan with no tests still accepts, with nothing to write and no error.
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(platform->errors.isEmpty());
    }

    void failedApplyStoresNothingAndStaysOpen()
    {
        // Aborts any update of Charlie alone, so only the write of its number fails.
        fx->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON testing_guideline "
                                "WHEN NEW.id = 'testing-guideline--C' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        auto form = open(PlanP);
        // Bravo goes to the top: Bravo, Alpha, Charlie, which means B=0, A=1, C=2.
        perform(*form, shiftKey(1, Qt::Key_Home)); // Bravo, Alpha, Charlie
        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QVERIFY(form->isVisible());
        // Exactly one error is reported, and it carries the trigger's message.
        QCOMPARE(platform->errors.size(), 1);
        QVERIFY2(platform->errors.first().contains(QStringLiteral("refused")), qPrintable(platform->errors.first()));
        // Alpha and Bravo, written before the failure, are not kept either.
        QCOMPARE(storedOrder(PlanP), (QStringList{"testing-guideline--A=5", "testing-guideline--B=9",
                                                  "testing-guideline--C=12"}));
        // The list keeps its arrangement after the failure, so Apply can be tried again.
        QCOMPARE(texts(*form), (QStringList{"  Bravo ", "Alpha", "Charlie"}));

        fx->exec(QStringLiteral("DROP TRIGGER refuse;"));
        // With the trigger gone, the same arrangement is stored in full.
        QTest::mouseClick(button(*form, "RzButtonCreate"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(storedOrder(PlanP), (QStringList{"testing-guideline--A=1", "testing-guideline--B=0",
                                                  "testing-guideline--C=2"}));
    }

    void viewOpensTheSelectedTest()
    {
        // Of two same-named tests, View opens the one selected.
        auto form = open(PlanSame, QStringLiteral("Plan Same"));
        // Description of the row listed second, the one clicked below, so the editor's text shows
        // which test was opened.
        const QString secondListed = fx->scalar(QStringLiteral(
            "SELECT description FROM testing_guideline WHERE fk_emulation_plan_id = 'emulation-plan--SAME' "
            "ORDER BY CAST(order_no AS INTEGER) ASC LIMIT 1 OFFSET 1"));
        clickRow(*form, 1);
        QString seenDescription, seenName, seenCaption;
        // Runs when the editor is shown modally; dynamic_cast on a reference throws std::bad_cast
        // if any other dialog appears.
        platform->onModal([&](QDialog &dialog) {
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            seenName = editor.ui->RzEditName->text();
            seenDescription = editor.ui->RzMemoDescription->toPlainText();
            seenCaption = editor.windowTitle();
            editor.reject();
        });
        QTest::mouseClick(button(*form, "RzButtonViewTest"), Qt::LeftButton);
        QCOMPARE(platform->modalDialogs.size(), 1);
        QCOMPARE(seenName, QStringLiteral("Same"));
        QCOMPARE(seenDescription, secondListed);
        QVERIFY(platform->errors.isEmpty());
    }

    void viewRereadsTheName_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("shown");
        QTest::newRow("edit confirmed") << true << QStringLiteral("  Bravo renamed");
        QTest::newRow("edit cancelled") << false << QStringLiteral("  Bravo ");
    }

    void viewRereadsTheName()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, shown);
        auto form = open(PlanP);
        // Shift+End on Bravo (row 1) sends it to row 2 and leaves it selected.
        perform(*form, shiftKey(1, Qt::Key_End)); // Alpha, Charlie, Bravo; Bravo selected
        platform->onModal([&](QDialog &dialog) {
            auto &editor = dynamic_cast<TAddTestingGuidelineForm &>(dialog);
            editor.ui->RzEditName->setText(QStringLiteral("  Bravo renamed"));
            QTest::mouseClick(confirm ? editor.ui->RzButtonCreate : editor.ui->RzButtonCancel, Qt::LeftButton);
        });
        QTest::mouseClick(button(*form, "RzButtonViewTest"), Qt::LeftButton);
        QVERIFY2(platform->errors.isEmpty(), qPrintable(platform->errors.join('\n')));
        QVERIFY2(platform->messages.isEmpty(), qPrintable(platform->messages.join('\n')));
        // Row 2 shows the name read back from the store after the editor closes: the new name if
        // it was confirmed, the old one if cancelled.
        QCOMPARE(texts(*form), (QStringList{"Alpha", "Charlie", shown}));
        // Bravo stays the current row after its text is read again.
        QCOMPARE(list(*form)->currentRow(), 2);

        // The arrange dialog cancelled: an edit confirmed in the editor stays,
        // the order does not change.
        QTest::mouseClick(button(*form, "RzButton1"), Qt::LeftButton);
        QCOMPARE(fx->scalar(QStringLiteral("SELECT name FROM testing_guideline WHERE id = 'testing-guideline--B'")),
                 shown);
        // The order number is still Bravo's 9 from Rows, because the arrange dialog was cancelled.
        QCOMPARE(fx->scalar(QStringLiteral("SELECT order_no FROM testing_guideline WHERE id = 'testing-guideline--B'")),
                 QStringLiteral("9"));
    }

    void longNameShowsWhole_data()
    {
        // The order number of a test whose name is far wider than the list,
        // among Alpha (5), Bravo (9) and Charlie (12).
        QTest::addColumn<QString>("orderNo");
        QTest::newRow("listed first") << QStringLiteral("1");
        QTest::newRow("listed between two") << QStringLiteral("7");
    }

    void longNameShowsWhole()
    {
        QFETCH(QString, orderNo);
        const QString name = QStringLiteral("Credential access through the PATH environment variable on every "
                                            "workstation of the finance department, then lateral movement");
        // The name has no quote, so it can go into the SQL through arg().
        fx->exec(QStringLiteral("INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, order_no, marked_color) "
                                "VALUES ('emulation-plan--P', 'testing-guideline--LONG', '%1', '%2', '#A6CAF0');")
                     .arg(name, orderNo));
        auto form = open(PlanP);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        RankListBox *l = list(*form);
        QCOMPARE(texts(*form).size(), 4);
        QApplication::processEvents(); // let the shown list lay out

        // Scrolled sideways with its bar, the list shows the long name
        // whole: its ink reaches as much further than Charlie's as the name
        // is wider.
        const qreal wider = testsupport::textAdvance(l, name) - testsupport::textAdvance(l, QStringLiteral("Charlie"));
        // Row 3 is Charlie in both cases: with order 1 the rows are LONG, Alpha, Bravo, Charlie,
        // and with order 7 they are Alpha, LONG, Bravo, Charlie.
        const int shortRight = testsupport::rowInkRight(l, 3);
        QVERIFY(shortRight > 0);
        // Makes sure the name really goes past the viewport, so the check below means something.
        QVERIFY(shortRight + wider > l->viewport()->width());
        QVERIFY2(l->horizontalScrollBar()->maximum() > 0, "the horizontal scroll bar has nowhere to go");
        const int right = testsupport::rowInkRight(l, int(texts(*form).indexOf(name)));
        // Allows 2 px less than the whole width that is expected.
        QVERIFY2(right >= shortRight + wider - 2,
                 qPrintable(QStringLiteral("ink to %1 px, the whole name to %2 px (the list %3 px wide)")
                                .arg(right).arg(shortRight + wider).arg(l->viewport()->width())));
    }
};

// Creates the application object and runs every private slot in turn; the moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestArrange)
#include "tst_arrange.moc"
