/*
 * Qt Test cases that drive the main window, the plan dialog and the load-plan dialog against a
 * SQLite fixture seeded with StoreRows, then check the stored rows and the window's own fields.
 * Each case builds its store with openStore, gets the window lazily through mainWindow, and queues
 * handlers or answers on m_platform before the click that raises a modal dialog, message, question
 * or task prompt. The handlers run inside that click, so they can act while the dialog is open.
 * Results are read back through planRowInStore, storeSnapshot and MainFormTestAccess. cleanup
 * drops the window before the platform and the store.
 */
#include "planner/AboutUnit.h"
#include "planner/KorvaneData.h"
#include "planner/LoadPlansUnit.h"
#include "planner/MainUnit.h"
#include "planner/NewPlanUnit.h"
#include "planner/SearchResultsModel.h"
#include "planner/SharedResourcesUnit.h"
#include "planner/SpreadsheetModel.h"
#include "store/Values.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"
#include "tests/support/Fixture.h"
#include "tests/support/LongTexts.h"
#include "tests/support/MemoTexts.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "widgets/ColorButton.h"
#include "widgets/GroupingGrid.h"
#include "widgets/OrgChart.h"

#include <thread>
#include <functional>
#include <memory>
#include <optional>

#include <sqlite3.h>

#include <sys/stat.h>
#include <time.h>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;

// Reaches the main window's private state.
struct MainFormTestAccess
{
    // Each accessor reads the window's field as it stands at the moment of the call; nothing is
    // reloaded from the store.
    static QString planId(const TMainForm &f) { return f.FEmulationPlanID; }
    static QString planName(const TMainForm &f) { return f.FEmulationPlanName; }
    static bool planLoaded(const TMainForm &f) { return f.FPlanLoaded; }
    static int plansCount(const TMainForm &f) { return f.FPlansCount; }
    // The order here differs from planRowInStore's column order: name, id, bundle, creator,
    // description, start, end, revoked, created, modified, colour. createLoadsTheNewPlansRow maps
    // one order onto the other.
    static QStringList planRow(const TMainForm &f)
    {
        return {f.FEmulationPlanName,        f.FEmulationPlanID,      f.FEmulationPlanBundle,
                f.FEmulationPlanCreatedByRef, f.FEmulationPlanDescription, f.FEmulationPlanStartDate,
                f.FEmulationPlanEndDate,      f.FEmulationPlanRevoked, f.FEmulationPlanCreated,
                f.FEmulationPlanModified,     f.FEmulationPlanMarkedColor};
    }
    // Calls the Copy Plan handler directly, so the command can be reached even while its link is
    // hidden, as failedLoadLeavesControlsOff needs.
    static void copyPlan(TMainForm &f) { f.RzLabelCopyPlanClick(); }
    // Shows the test-copy prompt on its own, with no copy made, so a case can check that the
    // test-copy setting is kept apart from the plan-copy one; returns what ShowCopyPrompt returns
    // for the queued answer.
    static bool showTestCopyPrompt(TMainForm &f, const QString &text)
    {
        return f.ShowCopyPrompt(TMainForm::CopyKind::Test, text);
    }
};

namespace {

// The bundle id that every saved plan row is expected to carry, even when the edited row held
// 'bundle--old' before the save.
const QString Bundle = QStringLiteral("bundle--f7cdadd5-24c2-49ee-afbc-a807d33dc5dd");
// Text of the creator box's last item; choosing it enables the new-reference edit. With the three
// seeded identities it sits at index 3.
const QString AddNewReference = QStringLiteral("--add new reference--");
// Whole-second UTC text such as "2019-01-08T14:05:09Z". The width is fixed, so comparing two such
// strings as text orders them in time, which the before/after checks rely on.
const QRegularExpression TimestampPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));

// A prefix followed by an upper-case hex UUID in 8-4-4-4-12 groups. The prefix is escaped, so its
// dashes and any dots match literally.
QRegularExpression idPattern(const QString &prefix)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)
                              + QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
}

// Two identities with plans, one identity without, a knowledge-base author
// that is no identity; plan Red with two tests (three links, two tags) and
// plan Green with one test.
const char *const StoreRows = R"sql(
INSERT INTO sdos_object (id, type, name) VALUES
  ('identity--A', 'identity', 'Red Team'),
  ('identity--B', 'identity', 'Blue Team'),
  ('identity--C', 'identity', 'Idle Team'),
  ('malware--M', 'malware', 'Not An Author'),
  ('attack-pattern--1', 'attack-pattern', 'Phishing'),
  ('attack-pattern--2', 'attack-pattern', 'Command and Scripting Interpreter'),
  ('attack-pattern--3', 'attack-pattern', 'Valid Accounts');
INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES
  ('attack-pattern--1', 'mitre-attack', 'T1566', 'https://attack.mitre.org/techniques/T1566'),
  ('attack-pattern--2', 'mitre-attack', 'T1059', 'https://attack.mitre.org/techniques/T1059'),
  ('attack-pattern--3', 'mitre-attack', 'T1078', 'https://attack.mitre.org/techniques/T1078');
INSERT INTO emulation_plan (fk_bundle_id, id, created_by_ref, name, description, created, modified,
                            start_date, end_date, revoked, marked_color) VALUES
  ('bundle--old', 'emulation-plan--RED', 'identity--A', 'Red', 'Line one' || char(13) || char(10) || 'Line "two" <b>',
   '2019-01-08T14:05:09Z', '2019-01-09T10:00:00Z', '2019-02-01T08:30:00Z', '2019-02-03T17:45:05Z', 'true', '#FF0000'),
  ('bundle--old', 'emulation-plan--GREEN', 'identity--A', 'Green', '', '2019-01-08T14:05:09Z',
   '2019-01-08T14:05:09Z', '', '', 'false', '#00FF00'),
  ('bundle--old', 'emulation-plan--ORPHAN', 'malware--M', 'Orphan', '', '', '', '', '', 'false', '#C0DCC0');
INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description, framework, implementation, result,
                               detected_ioc, lessons_learned, revoked, test_completed, order_no, marked_color) VALUES
  ('emulation-plan--RED', 'testing-guideline--R1', 'Spear mail', 'desc 1', 'Atomic', 'impl 1', 'res 1', 'ioc 1',
   'lessons 1', 'false', 'true', '7', '#A6CAF0'),
  ('emulation-plan--RED', 'testing-guideline--R2', 'Shell', 'desc 2', 'Caldera', 'impl 2', 'res 2', 'ioc 2',
   'lessons 2', 'true', 'false', '2', '#123456'),
  ('emulation-plan--GREEN', 'testing-guideline--G1', 'Login', '', '', '', '', '', '', 'false', 'false', '1',
   '#A6CAF0');
INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id) VALUES
  ('testing-guideline--R1', 'attack-pattern--1', 'T1566', 'db-key--L1'),
  ('testing-guideline--R1', 'attack-pattern--2', 'T1059', 'db-key--L2'),
  ('testing-guideline--R2', 'attack-pattern--3', 'T1078', 'db-key--L3'),
  ('testing-guideline--G1', 'attack-pattern--3', 'T1078', 'db-key--L4');
INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) VALUES
  ('testing-guideline--R1', 'mail', '#FF0000', 'db-key--T1'),
  ('testing-guideline--R2', 'shell', '#00FF00', 'db-key--T2'),
  ('testing-guideline--G1', 'login', '#0000FF', 'db-key--T3');
)sql";

template<typename T>
T *child(QWidget &parent, const char *name)
{
    // The search is recursive over the widget tree and goes by object name only.
    T *widget = parent.findChild<T *>(QString::fromLatin1(name));
    // qFatal ends the whole run rather than failing one case, so a renamed control stops every
    // later case as well.
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

void click(QWidget *widget)
{
    // With no position given, QTest clicks the centre of the widget.
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Chooses a creator as the user does, with the keyboard (raises the
// choice event only when the item changes).
void chooseItem(QComboBox *combo, int index)
{
    // The key events reach the box only once it has focus.
    combo->setFocus();
    // Home always starts from index 0, so the Down count equals the target index: index 3 takes
    // three presses.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    // When this fails it returns from the helper only; the failure is still recorded, but the
    // caller goes on.
    QCOMPARE(combo->currentIndex(), index);
}

void clickListItem(QListWidget *list, int row)
{
    // The click lands on the centre of the item's rectangle in viewport coordinates. The row must
    // already be in view, because nothing here scrolls to it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

OrgChart *diagram(QWidget &window)
{
    return child<OrgChart>(window, "PlanDiagram");
}

// The id the diagram's root node stands for; empty without one.
QString rootId(QWidget &window)
{
    // An empty diagram has no root, and a root may carry no data; either case yields an empty id
    // instead of a crash.
    OrgChartNode *root = diagram(window)->root(0);
    // The node's data is taken to be a TKorvaneData, as the diagram's nodes are built with.
    return root && root->data() ? static_cast<TKorvaneData *>(root->data())->ID : QString();
}

QColor textColor(QWidget *label)
{
    // The dialog marks missing required fields by the label's WindowText colour; the cases compare
    // it with Qt::red.
    return label->palette().color(QPalette::WindowText);
}

QStringList planRowInStore(Fixture &db, const QString &id)
{
    // "IS :ID" also matches a NULL id, which "=" would not.
    store::Query q(QStringLiteral("SELECT fk_bundle_id, id, created_by_ref, name, description, created, modified, "
                                  "start_date, end_date, revoked, marked_color FROM emulation_plan WHERE id IS :ID"),
                   &db.connection());
    q.bind(QStringLiteral("ID"), id);
    q.open();
    QStringList row;
    // Any row count other than exactly one gives an empty list, so callers can test isEmpty() for
    // a vanished plan. Indexes of a full row: 0 bundle, 1 id, 2 creator, 3 name, 4 description, 5
    // created, 6 modified, 7 start, 8 end, 9 revoked, 10 colour.
    if (q.rowCount() == 1)
        for (int c = 0; c < q.fieldNames().size(); ++c)
            row.append(q.value(0, c));
    return row;
}

// Everything the plan tables and the identities hold, for "nothing changed".
QString storeSnapshot(Fixture &db)
{
    QStringList parts;
    // Each table is read in id order, so the snapshot does not depend on the order of inserts,
    // only on the contents.
    for (const char *sql : {"SELECT * FROM emulation_plan ORDER BY id", "SELECT * FROM testing_guideline ORDER BY id",
                            "SELECT * FROM testing_guideline_technique ORDER BY id",
                            "SELECT * FROM testing_guideline_tags ORDER BY id",
                            "SELECT * FROM sdos_object ORDER BY id"}) {
        store::Query q(QString::fromLatin1(sql), &db.connection());
        q.open();
        for (int r = 0; r < q.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < q.fieldNames().size(); ++c)
                row.append(q.value(r, c));
            // One line per row, its columns joined by '|'.
            parts.append(row.join(QLatin1Char('|')));
        }
        // Marks the end of a table, so a row that moves from one table to the next still changes
        // the text.
        parts.append(QStringLiteral("--"));
    }
    return parts.join(QLatin1Char('\n'));
}

// A moment as stored timestamp text, read off its own date and time (a UTC
// moment shifted by an offset reads as the wall clock of that offset).
QString wallClockText(const QDateTime &moment)
{
    // The format reads the date and time as they are held and writes 'Z' as a literal, whatever
    // the time spec. For example, 12:00:00 UTC plus 50400 seconds prints as "...T02:00:00Z" on the
    // next day.
    return moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The process runs under another time zone while the object lives.
class TimeZone
{
public:
    // Records whether TZ was set at all, so that a variable that was set but empty is restored as
    // set, not removed.
    explicit TimeZone(const QByteArray &zone) : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_former(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again; without it local time would keep the zone read
        // before.
        tzset();
    }
    ~TimeZone()
    {
        // Puts back the former value or removes the variable, then tzset again, so later cases run
        // in the zone the process started with.
        if (m_wasSet)
            qputenv("TZ", m_former);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Not copyable, so the restore runs once, when the only object ends.
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    bool m_wasSet;
    QByteArray m_former;
};

// The names the tests grid lists, top to bottom.
QStringList gridNames(QWidget &window)
{
    // Reads the grid's model, not its drawn cells, so rows scrolled out of view are still listed.
    const QAbstractItemModel *model = child<QTableView>(window, "cxGridSpreadsheet")->model();
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->index(r, SpreadsheetModel::Name).data().toString();
    return names;
}

bool emptyGridTextShown(QWidget &window)
{
    auto *grid = child<QTableView>(window, "cxGridSpreadsheet");
    // Finds the placeholder label by its text among the grid's children. isVisibleTo asks whether
    // it would be shown relative to the grid, whatever the state of the top-level window.
    for (QLabel *label : grid->findChildren<QLabel *>())
        if (label->text() == QLatin1String("NOTHING TO SEE HERE"))
            return label->isVisibleTo(grid);
    // Reached only when the grid has no such label at all.
    qFatal("no empty-grid text");
}

} // namespace

class TestPlans : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first case.
    void initTestCase();
    // Runs before every case, after the previous case's cleanup.
    void init();
    // Runs after every case, even one that failed.
    void cleanup();

    // The plan dialog.
    void createPlan_data();
    void createPlan();
    void createRefusesMissingFields_data();
    void createRefusesMissingFields();
    void newReferenceEditFollowsChoice();
    void tabOrder();
    void onlyNewReferenceWithoutIdentities();
    void editShowsAndReplacesRow();
    void editWritesColourInUpperCase();
    void editDates_data();
    void editDates();
    void editOfAPlanWhoseAuthorIsGone();
    void saveForAnAuthorDeletedElsewhere_data();
    void saveForAnAuthorDeletedElsewhere();
    void editOpeningFails_data();
    void editOpeningFails();
    void editOfAPlanDeletedElsewhere_data();
    void editOfAPlanDeletedElsewhere();
    void copyEditorOfACopyDeletedElsewhere_data();
    void copyEditorOfACopyDeletedElsewhere();
    void searchResultOfAPlanDeletedElsewhere();
    void readOnlyCloseWritesNothing();
    void failedSaveLeavesStore_data();
    void failedSaveLeavesStore();
    void saveWaitsForAnotherProgramsWrite_data();
    void saveWaitsForAnotherProgramsWrite();
    void longNameOpenedAndUpdatedUntouched_data();
    void longNameOpenedAndUpdatedUntouched();
    void longTextsPastedAreStoredWhole_data();
    void longTextsPastedAreStoredWhole();

    // The plan dialog's description memo.
    void descriptionOpenedAndSavedUntouched_data();
    void descriptionOpenedAndSavedUntouched();
    void descriptionTyped_data();
    void descriptionTyped();
    void descriptionShiftReturnIsALineBreak();

    // The load-plan dialog and the Load command.
    void loadDialogChoosesPlans();
    void loadDialogSameNamedPlans();
    void loadCommandLoadsChosenPlan();
    void loadCommandCancelChangesNothing();
    void loadWithNothingToLoad();

    // Copy and Delete.
    void copyPlanDeep();
    void copyPromptCancelKeepsSource();
    void copyPromptCheckBoxSkipsNextPrompt();
    void copyPromptCheckBoxTwiceLeavesSetting();
    void copyPromptCheckBoxOnAFaultySettingsFile_data();
    void copyPromptCheckBoxOnAFaultySettingsFile();
    void copyPromptOnTheDesktop();
    void copyPromptCheckBoxRefusedOnTheDesktop_data();
    void copyPromptCheckBoxRefusedOnTheDesktop();
    void copyFailureLeavesStore();
    void copyOfAPlanDeletedElsewhere_data();
    void copyOfAPlanDeletedElsewhere();
    void deletePlan();
    void deleteAnsweredNo();
    void deleteFailureLeavesStore();
    void createAfterDelete();
    void createLoadsTheNewPlansRow();
    void createOfAPlanDeletedAtOnce_data();
    void createOfAPlanDeletedAtOnce();
    void failedLoadLeavesControlsOff_data();
    void failedLoadLeavesControlsOff();
    void loadOfAPlanDeletedElsewhereKeepsTheShownPlan();

    // The tests grid follows the plan commands.
    void gridShowsTheLoadedPlan_data();
    void gridShowsTheLoadedPlan();

    // The times a new plan is given.
    void newPlanTimesAreLocalNow_data();
    void newPlanTimesAreLocalNow();

private:
    // Declared before the window, so that when the test object itself is destroyed the window goes
    // first (members are destroyed in reverse order) and the store last.
    std::unique_ptr<Fixture> m_db;
    // A new one per case from init, so queued answers and recorded dialogs never carry over into
    // the next case.
    std::unique_ptr<ScriptedPlatform> m_platform;
    // Made on first use by mainWindow; the global MainForm points at it while it lives.
    std::unique_ptr<TMainForm> m_main;

    // The default seeds the rows of StoreRows; an empty string leaves the store without rows.
    void openStore(const QString &rows = QString::fromUtf8(StoreRows));
    TMainForm &mainWindow();
    // Chooses the plan in the load dialog and presses Load; beforeLoad runs
    // between the choice and the press.
    void loadPlanThroughLink(int creator, int plan, const std::function<void()> &beforeLoad = {});
    // testButtonsOff = false skips the test-button and colour-picker check, for states where a
    // click on the diagram may have enabled them.
    void checkStates(bool loadedControls, bool switchView, bool links, bool testButtonsOff = true);
    // No plan is loaded or shown: controls off, links hidden, the diagram, the
    // grid and the plan's row empty. The test buttons and the colour picker
    // keep what the last click on the diagram gave them.
    void checkNoPlanShown();
    // Needs a root node; the double-click opens the plan dialog modally, so a handler must be
    // queued first.
    void doubleClickPlanNode();
    // Returns the stored description, or a marker text when Create left the dialog open.
    QString descriptionOfNewPlan(const std::function<void(QPlainTextEdit *)> &type);
};

void TestPlans::initTestCase()
{
    // Settings go to a folder of this run, never to the user's own file nor
    // to one that other test programs share.
    testsupport::useOwnSettingsFolder();
    // Both globals are made once for the whole run, before any main window exists, and are not
    // rebuilt between cases; init resets the module's settings instead.
    AboutForm = new TAboutForm;
    SharedResourcesModule = new TSharedResourcesModule;
}

void TestPlans::init()
{
    // Both don't-prompt settings are cleared so each case starts with the copy prompts shown,
    // whatever an earlier case stored.
    SharedResourcesModule->setDontPromptPlanCopy(false);
    SharedResourcesModule->setDontPromptTestCopy(false);
    m_platform = std::make_unique<ScriptedPlatform>();
}

void TestPlans::cleanup()
{
    // A case may have made the settings file read-only.
    QFile::setPermissions(QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane")).fileName(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The window goes first, while the platform and the store it was built on still exist;
    // MainForm is cleared right after, so no later code reaches the destroyed window through it.
    m_main.reset();
    MainForm = nullptr;
    m_platform.reset();
    // The store goes last.
    m_db.reset();
}

void TestPlans::openStore(const QString &rows)
{
    // A new fixture for each call; the previous one, if any, is destroyed when m_db is replaced.
    m_db = std::make_unique<Fixture>(Fixture::Place::BesideProgram);
    // onlyNewReferenceWithoutIdentities passes QString() to get a store with no rows.
    if (!rows.isEmpty())
        m_db->exec(rows);
}

TMainForm &TestPlans::mainWindow()
{
    // The window is built only once per case, so every helper works on the same window.
    if (!m_main) {
        m_main = std::make_unique<TMainForm>();
        MainForm = m_main.get();
        // Shown so that isVisible reports the links' own state; on a hidden top-level window every
        // child would read as not visible.
        m_main->show();
    }
    return *m_main;
}

void TestPlans::loadPlanThroughLink(int creator, int plan, const std::function<void()> &beforeLoad)
{
    // The handler is queued before the click because the dialog is modal: it runs inside the
    // click, while the dialog is open, and the click returns only once it closes.
    m_platform->onModal([creator, plan, beforeLoad](QDialog &dialog) {
        auto *combo = child<QComboBox>(dialog, "RzComboBoxProviders");
        // Choosing the creator that is already current would go through index 0 and back, changing
        // the item twice; skipping that leaves the list as the dialog filled it.
        if (creator != combo->currentIndex())
            chooseItem(combo, creator);
        // Selecting the row is what sets the dialog's chosen plan.
        clickListItem(child<QListWidget>(dialog, "RzListBoxPlans"), plan);
        // Runs with the dialog still open and the plan chosen, so another process's change lands
        // between the choice and the load.
        if (beforeLoad)
            beforeLoad();
        click(child<QPushButton>(dialog, "RzButtonLoad"));
    });
    // Opens the load dialog; this returns only after the handler has pressed Load.
    click(child<QLabel>(mainWindow(), "RzLabelLoadExistingPlan"));
}

void TestPlans::checkStates(bool loadedControls, bool switchView, bool links, bool testButtonsOff)
{
    TMainForm &w = mainWindow();
    // Every one of these follows whether a plan is loaded.
    for (const char *name : {"SpeedButtonFit", "BitBtnAddTest", "BitBtnExportNavigator", "BitBtnExportBMP",
                             "BitBtnSort", "BitBtnShowHideTags", "RzPanelSpreadsheetToolbar"})
        QVERIFY2(child<QWidget>(w, name)->isEnabled() == loadedControls, name);
    // The controls of the spreadsheet toolbar follow the toolbar.
    for (const char *name : {"BitBtnExportGridToExcel", "BitBtnExportGridToHTML", "BitBtnRefreshSpreadsheet",
                             "RzLabelShowHideAttributes", "cxCheckComboBoxViewOptions"})
        QVERIFY2(child<QWidget>(w, name)->isEnabled() == loadedControls, name);
    // Only a load enables the layout switch; a create leaves it off.
    QCOMPARE(child<QWidget>(w, "BitBtnSwitchView")->isEnabled(), switchView);
    // The copy and delete links are shown only after a load.
    QCOMPARE(child<QWidget>(w, "RzLabelCopyPlan")->isVisible(), links);
    QCOMPARE(child<QWidget>(w, "RzLabelDeletePlan")->isVisible(), links);
    // The commands never touch the test buttons or the colour picker.
    if (testButtonsOff)
        for (const char *name : {"BitBtnDeleteTest", "BitBtnCopyTest", "scColorButton"})
            QVERIFY2(!child<QWidget>(w, name)->isEnabled(), name);
}

void TestPlans::checkNoPlanShown()
{
    TMainForm &w = mainWindow();
    // Passes false for the test buttons because a diagram click before the failure may have
    // enabled them.
    QVERIFY(!MainFormTestAccess::planLoaded(w));
    checkStates(false, false, false, false);
    QCOMPARE(diagram(w)->count(), 0);
    QCOMPARE(gridNames(w), QStringList());
    QVERIFY(emptyGridTextShown(w));
    // Every field of the window's plan row must be empty, not just the id.
    for (const QString &field : MainFormTestAccess::planRow(w))
        QVERIFY(field.isEmpty());
}

void TestPlans::doubleClickPlanNode()
{
    OrgChart *chart = diagram(mainWindow());
    // When this fails the helper returns without clicking, so no dialog opens.
    QVERIFY(chart->root(0));
    // A double-click on the centre of the root node opens the plan dialog for that plan.
    QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, chart->visualRect(chart->root(0)).center());
}

// ---- the plan dialog -------------------------------------------------------------

void TestPlans::createPlan_data()
{
    // With the three seeded identities, index 0 is Red Team, 1 Blue Team and 3 the add-new item.
    QTest::addColumn<int>("creator");          // index in the creator box
    QTest::addColumn<QString>("newReference"); // typed when the last item is chosen
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");  // as typed, lines joined by \n
    QTest::addColumn<bool>("dates");
    // Empty means a new identity must be created from the typed reference.
    QTest::addColumn<QString>("expectedCreator");

    // Index 1 gives Blue Team, stored as identity--B, with no dates ticked.
    QTest::newRow("existing author, no dates") << 1 << QString() << QStringLiteral("Purple")
                                               << QString() << false << QStringLiteral("identity--B");
    // The blanks around the reference and the title are expected back unchanged in the stored row.
    QTest::newRow("new author with blanks, dates")
        << 3 << QStringLiteral("  Gray Hats ") << QStringLiteral("  Spaced title ")
        << QStringLiteral("first \"line\"\n<b>second</b> line\nÜnïcödé ✓") << true << QString();
    // Quotes, markup and a statement terminator in the title must reach the name column as they
    // were typed.
    QTest::newRow("quotes and html in the title")
        << 0 << QString() << QStringLiteral("It's \"<i>quoted</i>\"; DROP TABLE x; --") << QStringLiteral("x")
        << false << QStringLiteral("identity--A");
}

void TestPlans::createPlan()
{
    QFETCH(int, creator);
    QFETCH(QString, newReference);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(bool, dates);
    QFETCH(QString, expectedCreator);

    // Each case gets a new seeded store.
    openStore();
    // Counted so that the new-author case can check that exactly one identity was added.
    const int identitiesBefore = m_db->count(QStringLiteral("sdos_object"), QStringLiteral("type IS 'identity'"));
    // Lower bound for the stored created time.
    const QString before = store::CurrentTimestampText();
    const QDateTime start(QDate(2020, 5, 6), QTime(7, 8, 9));
    const QDateTime end(QDate(2020, 4, 1), QTime(23, 59, 58)); // before the start: allowed

    // The colour the platform's colour chooser returns when asked; it should be stored as
    // "#1234AB".
    m_platform->colors.push_back(QColor(0x12, 0x34, 0xAB));
    m_platform->onModal([&](QDialog &dialog) {
        // The title starts with two blanks.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("  Create New Plan"));
        QCOMPARE(child<QPushButton>(dialog, "RzButtonCreate")->text(), QStringLiteral("Create"));
        auto *combo = child<QComboBox>(dialog, "RzComboBoxProviders");
        // Three identities and the add-new item; the malware object is not an identity, so it is
        // not listed.
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(3), AddNewReference);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!child<QLineEdit>(dialog, "RzEditNewReference")->isEnabled());
        QVERIFY(!child<QCheckBox>(dialog, "CheckBoxEnableDates")->isChecked());
        QVERIFY(!child<QDateTimeEdit>(dialog, "RzDateTimePickerStartDate")->isEnabled());
        QVERIFY(!child<QDateTimeEdit>(dialog, "RzDateTimePickerEndDate")->isEnabled());
        auto *colour = child<ColorButton>(dialog, "scColorButton");
        // The default colour for a new plan.
        QCOMPARE(colour->color(), QColor(0xC0, 0xDC, 0xC0));

        // Index 0 is already current, so there is nothing to choose.
        if (creator != 0)
            chooseItem(combo, creator);
        // A null reference means the row does not use the new-reference edit; an empty but
        // non-null one would still be typed.
        if (!newReference.isNull()) {
            auto *edit = child<QLineEdit>(dialog, "RzEditNewReference");
            QVERIFY(edit->isEnabled());
            QTest::keyClicks(edit, newReference);
        }
        // setText puts the title in without key events, so blanks and quotes arrive exactly.
        child<QLineEdit>(dialog, "RzEditName")->setText(title);
        child<QPlainTextEdit>(dialog, "RzMemoDescription")->setPlainText(description);
        if (dates) {
            click(child<QCheckBox>(dialog, "CheckBoxEnableDates"));
            QVERIFY(child<QDateTimeEdit>(dialog, "RzDateTimePickerStartDate")->isEnabled());
            child<QDateTimeEdit>(dialog, "RzDateTimePickerStartDate")->setDateTime(start);
            child<QDateTimeEdit>(dialog, "RzDateTimePickerEndDate")->setDateTime(end);
        }
        // Triggering this action opens the colour chooser, which returns the colour queued above.
        colour->menu()->findChild<QAction *>(QStringLiteral("ColorButtonMoreColors"))->trigger();
        click(child<QPushButton>(dialog, "RzButtonCreate"));
        // Create closed the dialog, so the input passed validation.
        QVERIFY(!dialog.isVisible());
    });
    // Opens the dialog; this returns once the handler has pressed Create.
    click(child<QLabel>(mainWindow(), "RzLabelCreateNewPlan"));
    // Upper bound for the stored created time.
    const QString after = store::CurrentTimestampText();

    // Exactly one modal dialog, the plan dialog, and no messages or errors.
    QCOMPARE(m_platform->modalDialogs, QStringList{QStringLiteral("TNewPlanForm")});
    QVERIFY(m_platform->messages.isEmpty());
    QVERIFY(m_platform->errors.isEmpty());

    // The quote is doubled for the SQL literal: It's becomes It''s.
    const QString id = m_db->scalar(QStringLiteral("SELECT id FROM emulation_plan WHERE name IS '%1'")
                                        .arg(QString(title).replace(QLatin1Char('\''), QStringLiteral("''"))));
    QVERIFY(idPattern(QStringLiteral("emulation-plan--")).match(id).hasMatch());
    const QStringList row = planRowInStore(*m_db, id);
    QCOMPARE(row[0], Bundle);
    // Index 2 is created_by_ref.
    QString creatorId = row[2];
    if (expectedCreator.isEmpty()) {
        QVERIFY(idPattern(QStringLiteral("identity--")).match(creatorId).hasMatch());
        // The new author is one identity more than before, with the typed name kept as typed.
        QCOMPARE(m_db->count(QStringLiteral("sdos_object"), QStringLiteral("type IS 'identity'")), identitiesBefore + 1);
        store::Query q(QStringLiteral("SELECT * FROM sdos_object WHERE id IS :ID"), &m_db->connection());
        q.bind(0, creatorId);
        q.open();
        QCOMPARE(q.field(QStringLiteral("fk_bundle_id")), Bundle);
        QCOMPARE(q.field(QStringLiteral("name")), newReference);
        QCOMPARE(q.field(QStringLiteral("type")), QStringLiteral("identity"));
        // A new author is stored as an organization identity in the same bundle as the plan.
        QCOMPARE(q.field(QStringLiteral("identity_class")), QStringLiteral("organization"));
        QCOMPARE(q.field(QStringLiteral("modified")), q.field(QStringLiteral("created")));
        // The author's created time is the same text as the plan's, so both come from the same
        // moment.
        QCOMPARE(q.field(QStringLiteral("created")), row[5]);
    } else {
        QCOMPARE(creatorId, expectedCreator);
        QCOMPARE(m_db->count(QStringLiteral("sdos_object"), QStringLiteral("type IS 'identity'")), identitiesBefore);
    }
    QCOMPARE(row[3], title);
    // Line breaks are stored as CR LF: "a\nb" is saved as "a\r\nb".
    QCOMPARE(row[4], QString(description).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    QVERIFY(TimestampPattern.match(row[5]).hasMatch());
    // Fixed-width timestamps compare as text in time order, so this checks that the created time
    // lies within the click.
    QVERIFY(row[5] >= before && row[5] <= after);
    QCOMPARE(row[6], row[5]);
    // The picker value is stored as it stands, with no zone conversion: 7:08:09 on 6 May 2020
    // becomes "2020-05-06T07:08:09Z".
    QCOMPARE(row[7], dates ? QStringLiteral("2020-05-06T07:08:09Z") : QString());
    QCOMPARE(row[8], dates ? QStringLiteral("2020-04-01T23:59:58Z") : QString());
    QCOMPARE(row[9], QStringLiteral("false"));
    // Stored as upper-case hex: red 0x12, green 0x34, blue 0xAB give "#1234AB".
    QCOMPARE(row[10], QStringLiteral("#1234AB"));

    // The new plan is the loaded one; its links wait for a load.
    TMainForm &w = mainWindow();
    QCOMPARE(MainFormTestAccess::planId(w), id);
    QCOMPARE(MainFormTestAccess::planName(w), title);
    QVERIFY(MainFormTestAccess::planLoaded(w));
    // The count covers every test in the store, three in StoreRows, not the new plan's own tests,
    // of which there are none.
    QCOMPARE(MainFormTestAccess::plansCount(w), 3); // all tests, as a build counts them
    // Loaded controls are on, while the layout switch and the links wait for a load.
    checkStates(true, false, false);

    // The diagram: the new plan's node alone, in the colour of technique nodes.
    QCOMPARE(diagram(w)->count(), 1);
    // The root text is padded with two blanks on each side.
    QCOMPARE(diagram(w)->root(0)->text(), QStringLiteral("  ") + title + QStringLiteral("  "));
    // The colour of the new plan's root node, compared as hex text.
    QCOMPARE(store::ColorToHex(store::fromQColor(diagram(w)->root(0)->color())), QStringLiteral("#FF8C00"));
    QCOMPARE(rootId(w), id);
}

void TestPlans::createRefusesMissingFields_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("newAuthor");
    QTest::addColumn<QString>("newReference");
    QTest::addColumn<bool>("titleRed");
    QTest::addColumn<bool>("authorRed");

    // An empty title marks only the name label.
    QTest::newRow("empty title") << QString() << false << QString() << true << false;
    // A title of blanks and tabs counts as missing.
    QTest::newRow("title of blanks and tabs") << QStringLiteral(" \t  ") << false << QString() << true << false;
    // A new author of blanks marks both author labels; the title is present.
    QTest::newRow("new author of blanks") << QStringLiteral("T") << true << QStringLiteral("   ") << false << true;
    QTest::newRow("both missing") << QStringLiteral(" ") << true << QString() << true << true;
}

void TestPlans::createRefusesMissingFields()
{
    QFETCH(QString, title);
    QFETCH(bool, newAuthor);
    QFETCH(QString, newReference);
    QFETCH(bool, titleRed);
    QFETCH(bool, authorRed);

    openStore();
    // Snapshot taken before the dialog opens; nothing should change through Cancel.
    const QString before = storeSnapshot(*m_db);
    const QColor red(Qt::red);

    m_platform->onModal([&](QDialog &dialog) {
        if (newAuthor) {
            // Index 3 is the add-new item, which enables the new-reference edit.
            chooseItem(child<QComboBox>(dialog, "RzComboBoxProviders"), 3);
            QTest::keyClicks(child<QLineEdit>(dialog, "RzEditNewReference"), newReference);
        }
        child<QLineEdit>(dialog, "RzEditName")->setText(title);
        click(child<QPushButton>(dialog, "RzButtonCreate"));

        // A refused Create leaves the dialog open.
        QVERIFY(dialog.isVisible());
        // Exactly one message, for all the missing fields together.
        QCOMPARE(m_platform->messages, QStringList{QStringLiteral("Complete the \"highlighted\" required field(s)")});
        QCOMPARE(textColor(child<QLabel>(dialog, "RzLabelName")) == red, titleRed);
        QCOMPARE(textColor(child<QLabel>(dialog, "RzLabelProvider")) == red, authorRed);
        QCOMPARE(textColor(child<QLabel>(dialog, "RzLabelNewReference")) == red, authorRed);

        // Filled in, the labels stay red; Cancel still writes nothing.
        child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Fixed"));
        // setText reaches the edit even while it is disabled.
        child<QLineEdit>(dialog, "RzEditNewReference")->setText(QStringLiteral("Someone"));
        QCOMPARE(textColor(child<QLabel>(dialog, "RzLabelName")) == red, titleRed);
        QCOMPARE(textColor(child<QLabel>(dialog, "RzLabelProvider")) == red, authorRed);
        // Cancel closes the dialog; the snapshot below shows it wrote nothing.
        click(child<QPushButton>(dialog, "RzButtonCancel"));
        QVERIFY(!dialog.isVisible());
    });
    click(child<QLabel>(mainWindow(), "RzLabelCreateNewPlan"));

    QCOMPARE(storeSnapshot(*m_db), before);
    QVERIFY(!MainFormTestAccess::planLoaded(mainWindow()));
    QVERIFY(MainFormTestAccess::planId(mainWindow()).isEmpty());
    // No plan was loaded before, so all loaded controls stay off.
    checkStates(false, false, false);
}

void TestPlans::newReferenceEditFollowsChoice()
{
    openStore();
    // Built directly rather than through the main window, so no modal handler is needed.
    TNewPlanForm form(&mainWindow());
    // Setup reads the store through this connection, so it must be set first.
    form.FConnectionObj = &mainWindow().FDConnection;
    // true opens the dialog for a new plan; the id is empty.
    form.Setup(true, QString());
    form.show();
    auto *combo = child<QComboBox>(form, "RzComboBoxProviders");
    auto *edit = child<QLineEdit>(form, "RzEditNewReference");
    // The seeded identities begin with Red Team at index 0.
    QCOMPARE(combo->itemText(0), QStringLiteral("Red Team"));

    chooseItem(combo, 3);
    QVERIFY(edit->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("Kept"));
    // Choosing an existing author disables the edit but keeps its text.
    chooseItem(combo, 1);
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("Kept"));
    // Choosing the add-new item again enables the edit with the text still there.
    chooseItem(combo, 3);
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("Kept"));
}

void TestPlans::tabOrder()
{
    openStore();
    TNewPlanForm form(&mainWindow());
    const QStringList expected{QStringLiteral("RzComboBoxProviders"),       QStringLiteral("RzEditNewReference"),
                               QStringLiteral("RzEditName"),                QStringLiteral("scColorButton"),
                               QStringLiteral("RzMemoDescription"),         QStringLiteral("CheckBoxEnableDates"),
                               QStringLiteral("RzDateTimePickerStartDate"), QStringLiteral("RzDateTimePickerEndDate"),
                               QStringLiteral("RzButtonCreate"),            QStringLiteral("RzButtonCancel")};
    QStringList order;
    // The walk starts and ends at the creator box.
    QWidget *start = child<QWidget>(form, "RzComboBoxProviders");
    QWidget *w = start;
    do {
        // Widgets outside the expected set are skipped, and each name is recorded only the first
        // time, so a chain that passes through more widgets still compares in order.
        if (expected.contains(w->objectName()) && !order.contains(w->objectName()))
            order.append(w->objectName());
        // Follows Qt's focus chain, the order that Tab moves through.
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(order, expected);
}

void TestPlans::onlyNewReferenceWithoutIdentities()
{
    // An empty string seeds no rows at all.
    openStore(QString());
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    form.Setup(true, QString());
    auto *combo = child<QComboBox>(form, "RzComboBoxProviders");
    // With no identity, the add-new item is the only one and is current.
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), AddNewReference);
    // The new-reference edit is enabled at once, with no choice needed.
    QVERIFY(child<QLineEdit>(form, "RzEditNewReference")->isEnabled());
}

void TestPlans::editShowsAndReplacesRow()
{
    openStore();
    // Counts every object, so the check after Update shows that no object was added.
    const int identities = m_db->count(QStringLiteral("sdos_object"));
    // Lower bound for the new modified time.
    const QString before = store::CurrentTimestampText();
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    // false opens the dialog to edit the plan with this id.
    form.Setup(false, QStringLiteral("emulation-plan--RED"));

    QCOMPARE(form.windowTitle(), QStringLiteral("Edit Emulation Plan (Red)"));
    QCOMPARE(form.FEmulationPlanName, QStringLiteral("Red"));
    QCOMPARE(child<QPushButton>(form, "RzButtonCreate")->text(), QStringLiteral("Update"));
    auto *combo = child<QComboBox>(form, "RzComboBoxProviders");
    QCOMPARE(combo->currentText(), QStringLiteral("Red Team"));
    // The author cannot be changed while editing a plan whose author is stored.
    QVERIFY(!combo->isEnabled());
    QCOMPARE(child<QLineEdit>(form, "RzEditName")->text(), QStringLiteral("Red"));
    // The stored CR LF shows as a single line break.
    QCOMPARE(child<QPlainTextEdit>(form, "RzMemoDescription")->toPlainText(),
             QStringLiteral("Line one\nLine \"two\" <b>"));
    // Both stored dates are readable, so the dates are ticked and the pickers enabled.
    QVERIFY(child<QCheckBox>(form, "CheckBoxEnableDates")->isChecked());
    QVERIFY(child<QDateTimeEdit>(form, "RzDateTimePickerStartDate")->isEnabled());
    // The stored text is shown as the same wall-clock time, with no zone conversion.
    QCOMPARE(child<QDateTimeEdit>(form, "RzDateTimePickerStartDate")->dateTime(),
             QDateTime(QDate(2019, 2, 1), QTime(8, 30, 0)));
    QCOMPARE(child<QDateTimeEdit>(form, "RzDateTimePickerEndDate")->dateTime(),
             QDateTime(QDate(2019, 2, 3), QTime(17, 45, 5)));
    QCOMPARE(child<ColorButton>(form, "scColorButton")->color(), QColor(255, 0, 0));

    form.show();
    // The trailing blank is kept: the row below stores "Red, renamed " as typed.
    child<QLineEdit>(form, "RzEditName")->setText(QStringLiteral("Red, renamed "));
    click(child<QPushButton>(form, "RzButtonCreate"));
    QVERIFY(!form.isVisible());
    // Update accepts the dialog.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const QString after = store::CurrentTimestampText();

    QCOMPARE(form.FEmulationPlanID, QStringLiteral("emulation-plan--RED"));
    QCOMPARE(form.FEmulationPlanName, QStringLiteral("Red, renamed "));
    const QStringList row = planRowInStore(*m_db, QStringLiteral("emulation-plan--RED"));
    QCOMPARE(row.size(), 11);
    // Update writes the program's bundle over the stored 'bundle--old'.
    QCOMPARE(row[0], Bundle);
    QCOMPARE(row[2], QStringLiteral("identity--A"));
    QCOMPARE(row[3], QStringLiteral("Red, renamed "));
    QCOMPARE(row[4], QStringLiteral("Line one\r\nLine \"two\" <b>"));
    // The created time is kept from the stored row.
    QCOMPARE(row[5], QStringLiteral("2019-01-08T14:05:09Z"));
    // The modified time is the time of the Update.
    QVERIFY(row[6] >= before && row[6] <= after);
    QCOMPARE(row[7], QStringLiteral("2019-02-01T08:30:00Z"));
    QCOMPARE(row[8], QStringLiteral("2019-02-03T17:45:05Z"));
    // Red was stored as revoked 'true'; Update stores 'false'.
    QCOMPARE(row[9], QStringLiteral("false"));
    QCOMPARE(row[10], QStringLiteral("#FF0000"));
    // Still three plans: the row is replaced under the same id, not added.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan")), 3);
    QCOMPARE(m_db->count(QStringLiteral("sdos_object")), identities);
    // The plan's tests still refer to it.
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline"), QStringLiteral("fk_emulation_plan_id IS 'emulation-plan--RED'")), 2);
}

void TestPlans::editWritesColourInUpperCase()
{
    openStore();
    m_db->exec(QStringLiteral("UPDATE emulation_plan SET marked_color = '#c0dcc0' WHERE id IS 'emulation-plan--GREEN'"));
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    form.Setup(false, QStringLiteral("emulation-plan--GREEN"));
    // Lower-case hex text is read as the same colour.
    QCOMPARE(child<ColorButton>(form, "scColorButton")->color(), QColor(0xC0, 0xDC, 0xC0));
    form.show();
    click(child<QPushButton>(form, "RzButtonCreate"));
    // Update writes the colour back as upper-case hex.
    QCOMPARE(planRowInStore(*m_db, QStringLiteral("emulation-plan--GREEN")).value(10), QStringLiteral("#C0DCC0"));
}

void TestPlans::editDates_data()
{
    QTest::addColumn<QString>("startDate");
    QTest::addColumn<QString>("endDate");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QDateTime>("shownStart");
    QTest::addColumn<QString>("savedStart");
    QTest::addColumn<QString>("savedEnd");

    // The time an unreadable start shows as, and the text it is saved as.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0, 0));
    // The start picker's value when no dates are stored; the end picker then shows 14:24:10 on the
    // same day.
    const QDateTime initialStart(QDate(2018, 8, 4), QTime(14, 23, 37));
    // Without stored dates, the box is unticked and nothing is saved.
    QTest::newRow("no dates") << QString() << QString() << false << initialStart << QString() << QString();
    // A start without an end leaves the box unticked, and both dates are saved empty.
    QTest::newRow("start without end") << QStringLiteral("2019-02-01T08:30:00Z") << QString() << false
                                       << initialStart << QString() << QString();
    // An end of blanks counts as missing, as in the row above.
    QTest::newRow("blank end") << QStringLiteral("2019-02-01T08:30:00Z") << QStringLiteral("  ") << false
                               << initialStart << QString() << QString();
    // When both dates are present but the start cannot be read, the box is ticked, the start shows
    // as 1899-12-30 midnight and is saved so; the end is kept.
    QTest::newRow("no T") << QStringLiteral("2019-02-01 08:30:00") << QStringLiteral("2019-02-03T17:45:05Z") << true
                          << zero << QStringLiteral("1899-12-30T00:00:00Z") << QStringLiteral("2019-02-03T17:45:05Z");
    QTest::newRow("time not h:m:s") << QStringLiteral("2019-02-01T08.30.00Z") << QStringLiteral("2019-02-03T17:45:05Z")
                                    << true << zero << QStringLiteral("1899-12-30T00:00:00Z")
                                    << QStringLiteral("2019-02-03T17:45:05Z");
    QTest::newRow("bad date") << QStringLiteral("2019-13-45T08:30:00Z") << QStringLiteral("2019-02-03T17:45:05Z")
                              << true << zero << QStringLiteral("1899-12-30T00:00:00Z")
                              << QStringLiteral("2019-02-03T17:45:05Z");
}

void TestPlans::editDates()
{
    QFETCH(QString, startDate);
    QFETCH(QString, endDate);
    QFETCH(bool, ticked);
    QFETCH(QDateTime, shownStart);
    QFETCH(QString, savedStart);
    QFETCH(QString, savedEnd);

    openStore();
    // Bound parameters store the texts exactly, blanks included.
    store::Query update(QStringLiteral("UPDATE emulation_plan SET start_date = :S, end_date = :E WHERE id IS 'emulation-plan--RED'"),
                        &m_db->connection());
    update.bind(QStringLiteral("S"), startDate);
    update.bind(QStringLiteral("E"), endDate);
    update.execSQL();

    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    form.Setup(false, QStringLiteral("emulation-plan--RED"));
    QCOMPARE(child<QCheckBox>(form, "CheckBoxEnableDates")->isChecked(), ticked);
    QCOMPARE(child<QDateTimeEdit>(form, "RzDateTimePickerStartDate")->isEnabled(), ticked);
    QCOMPARE(child<QDateTimeEdit>(form, "RzDateTimePickerEndDate")->isEnabled(), ticked);
    QCOMPARE(child<QDateTimeEdit>(form, "RzDateTimePickerStartDate")->dateTime(), shownStart);
    // The end picker's value is checked only when no dates are ticked; otherwise it shows the
    // stored end.
    if (!ticked)
        QCOMPARE(child<QDateTimeEdit>(form, "RzDateTimePickerEndDate")->dateTime(),
                 QDateTime(QDate(2018, 8, 4), QTime(14, 24, 10)));

    form.show();
    // Update without changes, so what is saved shows how the dates were read.
    click(child<QPushButton>(form, "RzButtonCreate"));
    QVERIFY(!form.isVisible());
    const QStringList row = planRowInStore(*m_db, QStringLiteral("emulation-plan--RED"));
    QCOMPARE(row[7], savedStart);
    QCOMPARE(row[8], savedEnd);
}

// A plan whose author is no longer a stored identity is listed for loading
// no more; its edit asks for an author instead of storing the gone one.
void TestPlans::editOfAPlanWhoseAuthorIsGone()
{
    openStore();
    // The author id points at no object.
    m_db->exec(QStringLiteral("UPDATE emulation_plan SET created_by_ref = 'identity--GONE' WHERE id IS 'emulation-plan--GREEN'"));
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    form.Setup(false, QStringLiteral("emulation-plan--GREEN"));
    auto *creator = child<QComboBox>(form, "RzComboBoxProviders");
    // No author is chosen: the gone author is not listed.
    QCOMPARE(creator->currentIndex(), -1);
    // Unlike a normal edit, the box is enabled so that an author can be chosen.
    QVERIFY(creator->isEnabled());
    form.show();
    const QString before = storeSnapshot(*m_db);
    click(child<QPushButton>(form, "RzButtonCreate"));
    // Update is refused while no author is chosen, and nothing is written.
    QVERIFY(form.isVisible());
    QCOMPARE(m_platform->messages, QStringList{QStringLiteral("Complete the \"highlighted\" required field(s)")});
    QCOMPARE(textColor(child<QLabel>(form, "RzLabelProvider")), QColor(Qt::red));
    QCOMPARE(storeSnapshot(*m_db), before);

    // Index 1 is Blue Team, identity--B.
    chooseItem(creator, 1);
    click(child<QPushButton>(form, "RzButtonCreate"));
    QVERIFY(!form.isVisible());
    QCOMPARE(planRowInStore(*m_db, QStringLiteral("emulation-plan--GREEN")).value(2), QStringLiteral("identity--B"));
    // Still the three seeded identities: the gone author was not created again.
    QCOMPARE(m_db->count(QStringLiteral("sdos_object"), QStringLiteral("type IS 'identity'")), 3);
}

void TestPlans::saveForAnAuthorDeletedElsewhere_data()
{
    QTest::addColumn<bool>("edit"); // Red's Update, else Create New Plan
    QTest::addColumn<int>("creator");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("authorId");
    // Idle Team is index 2 and has no plans, so its deletion removes no plan.
    QTest::newRow("new plan") << false << 2 << QStringLiteral("Idle Team") << QStringLiteral("identity--C");
    // Red's dialog comes up with Red Team already chosen.
    QTest::newRow("edited plan") << true << 0 << QStringLiteral("Red Team") << QStringLiteral("identity--A");
}

// The author chosen in the dialog is deleted by another process before the
// user confirms: nothing is stored under it, and the user chooses again.
void TestPlans::saveForAnAuthorDeletedElsewhere()
{
    QFETCH(bool, edit);
    QFETCH(int, creator);
    QFETCH(QString, author);
    QFETCH(QString, authorId);
    openStore();
    // Loads Red so that the double-click below opens Red's dialog.
    if (edit)
        loadPlanThroughLink(0, 0);
    // Drops what the load recorded, so the checks below see only the save.
    m_platform->clearRecords();

    QString before;
    // Only the message handler replaces this text; the check at the end wants the empty result of
    // writeFromElsewhere taken while the message was up.
    QString writtenElsewhere = QStringLiteral("no message shown");
    // Runs while the message is shown, to try another write to the store at that moment.
    m_platform->onMessage([&](const QString &) { writtenElsewhere = m_db->writeFromElsewhere(); });
    m_platform->onModal([&](QDialog &dialog) {
        auto *combo = child<QComboBox>(dialog, "RzComboBoxProviders");
        if (!edit)
            chooseItem(combo, creator);
        QCOMPARE(combo->currentText(), author);
        child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Typed title"));
        // Deletes the chosen author after the choice and before Create, as another process would.
        m_db->exec(QStringLiteral("DELETE FROM sdos_object WHERE id IS '%1';").arg(authorId));
        // Taken after the deletion, so the check after Create compares only what the save did.
        before = storeSnapshot(*m_db);
        click(child<QPushButton>(dialog, "RzButtonCreate"));

        // Nothing written, the dialog open with what was typed, the author
        // list as stored now, and no author chosen.
        QCOMPARE(storeSnapshot(*m_db), before);
        QVERIFY(dialog.isVisible());
        QCOMPARE(child<QLineEdit>(dialog, "RzEditName")->text(), QStringLiteral("Typed title"));
        QStringList listed;
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        QVERIFY2(!listed.contains(author), qPrintable(listed.join(", ")));
        // Two identities remain after the deletion, plus the add-new item.
        QCOMPARE(listed.size(), 3);
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(combo->isEnabled());

        // Index 0 is now the first identity left: Red Team for a new plan, Blue Team for the edit.
        chooseItem(combo, 0);
        click(child<QPushButton>(dialog, "RzButtonCreate"));
        QVERIFY(!dialog.isVisible());
    });
    if (edit)
        doubleClickPlanNode();
    else
        click(child<QLabel>(mainWindow(), "RzLabelCreateNewPlan"));

    QCOMPARE(m_platform->messages, QStringList{QStringLiteral("The author \"") + author
                                               + QStringLiteral("\" is no longer in the database; nothing was saved.")});
    QCOMPARE(writtenElsewhere, QString());
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    // The second choice is stored: the first identity left.
    const QString firstLeft = edit ? QStringLiteral("identity--B") : QStringLiteral("identity--A");
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"),
                         QStringLiteral("name IS 'Typed title' AND created_by_ref IS '%1'").arg(firstLeft)),
             1);
    // In the edit case, Green keeps identity--A, so one plan still names the deleted author; Idle
    // Team had no plan.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("created_by_ref IS '%1'").arg(authorId)),
             edit ? 1 : 0); // Green stays under the deleted author: it was not edited
}

void TestPlans::editOpeningFails_data()
{
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("message");
    // Colour text that is not hex makes opening the dialog fail with this message.
    QTest::newRow("colour not colour text") << QStringLiteral("emulation-plan--GREEN") << QStringLiteral("#GGGGGG")
                                            << QStringLiteral("'$GGGGGG' is not a valid integer value");
    // An empty colour fails the same way.
    QTest::newRow("empty colour") << QStringLiteral("emulation-plan--GREEN") << QString()
                                  << QStringLiteral("'$' is not a valid integer value");
}

void TestPlans::editOpeningFails()
{
    QFETCH(QString, planId);
    QFETCH(QString, colour);
    QFETCH(QString, message);

    openStore();
    store::Query update(QStringLiteral("UPDATE emulation_plan SET marked_color = :C WHERE id IS 'emulation-plan--GREEN'"),
                        &m_db->connection());
    // Bound, so an empty colour is stored as empty text.
    update.bind(0, colour);
    update.execSQL();
    const QString before = storeSnapshot(*m_db);

    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    // Setup must throw; if it returns, the case fails.
    try {
        form.Setup(false, planId);
        QFAIL("the dialog opened");
    } catch (const store::ConversionError &e) {
        QCOMPARE(e.message(), message);
    }
    // A failed opening writes nothing.
    QCOMPARE(storeSnapshot(*m_db), before);
}

void TestPlans::editOfAPlanDeletedElsewhere_data()
{
    QTest::addColumn<QString>("deletion");  // by another process, after Red was loaded
    QTest::addColumn<bool>("whileOpen");    // after the dialog opened, before Update; else before the double-click
    QTest::addColumn<QString>("message");
    // Only the plan row; its tests are left behind.
    const QString rowAlone = QStringLiteral("DELETE FROM emulation_plan WHERE id IS 'emulation-plan--RED';");
    // Links and tags are removed first, then the tests, then the plan row.
    const QString withTests =
        QStringLiteral("DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id LIKE 'testing-guideline--R%';"
                       "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id LIKE 'testing-guideline--R%';"
                       "DELETE FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--RED';")
        + rowAlone;
    // Shown when the plan is gone before the dialog opens.
    const QString notOpened = QStringLiteral("The plan \"Red\" is no longer in the database.");
    // Shown when the plan goes while the dialog is open and Update is pressed.
    const QString notSaved = QStringLiteral("The plan \"Red\" is no longer in the database; nothing was saved.");
    QTest::newRow("plan row alone, before opening") << rowAlone << false << notOpened;
    QTest::newRow("plan with its tests, before opening") << withTests << false << notOpened;
    QTest::newRow("plan row alone, while open") << rowAlone << true << notSaved;
    QTest::newRow("plan with its tests, while open") << withTests << true << notSaved;
}

void TestPlans::editOfAPlanDeletedElsewhere()
{
    QFETCH(QString, deletion);
    QFETCH(bool, whileOpen);
    QFETCH(QString, message);
    openStore();
    // Red must be loaded so that the diagram has a root to double-click.
    loadPlanThroughLink(0, 0);
    // Drops the load's records.
    m_platform->clearRecords();
    QString before;
    if (whileOpen) {
        m_platform->onModal([&](QDialog &dialog) {
            child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Red edited"));
            child<QPlainTextEdit>(dialog, "RzMemoDescription")->setPlainText(QStringLiteral("typed"));
            // The deletion comes after typing and before Update.
            m_db->exec(deletion);
            before = storeSnapshot(*m_db);
            click(child<QPushButton>(dialog, "RzButtonCreate"));
            // What was typed is still there to be read; nothing is left to
            // update.
            QVERIFY(dialog.isVisible());
            QCOMPARE(child<QLineEdit>(dialog, "RzEditName")->text(), QStringLiteral("Red edited"));
            // Update is disabled once the plan is gone, while Cancel still closes the dialog.
            QVERIFY(!child<QPushButton>(dialog, "RzButtonCreate")->isEnabled());
            QVERIFY(child<QPushButton>(dialog, "RzButtonCancel")->isEnabled());
            click(child<QPushButton>(dialog, "RzButtonCancel"));
            QVERIFY(!dialog.isVisible());
        });
    } else {
        // The plan is gone before the double-click, so no dialog should open.
        m_db->exec(deletion);
        before = storeSnapshot(*m_db);
    }
    // While the message waits for the user, nothing holds the store's write
    // lock: another process can still write.
    QString writtenElsewhere = QStringLiteral("no message shown");
    m_platform->onMessage([&](const QString &) { writtenElsewhere = m_db->writeFromElsewhere(); });
    // Opens the dialog for the root node, or only shows the message when the plan is already gone.
    doubleClickPlanNode();
    // The write from elsewhere succeeded while the message was up.
    QCOMPARE(writtenElsewhere, QString());

    // The plan does not come back, nor does an identity appear.
    QCOMPARE(storeSnapshot(*m_db), before);
    // The row stays gone, so nothing was inserted to stand for it.
    QVERIFY(planRowInStore(*m_db, QStringLiteral("emulation-plan--RED")).isEmpty());
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    QCOMPARE(m_platform->messages, QStringList{message});
    // The dialog is recorded only when the deletion came while it was open.
    QCOMPARE(m_platform->modalDialogs,
             whileOpen ? QStringList{QStringLiteral("TNewPlanForm")} : QStringList());
    // The window no longer shows the vanished plan, as after a failed load.
    checkNoPlanShown();
}

void TestPlans::copyEditorOfACopyDeletedElsewhere_data()
{
    QTest::addColumn<bool>("whileOpen"); // after the editor opened, before Update; else before it opens
    QTest::addColumn<QString>("message");
    QTest::newRow("before the editor opens")
        << false << QStringLiteral("The plan \"Copy of Red\" is no longer in the database.");
    QTest::newRow("while the editor is open")
        << true << QStringLiteral("The plan \"Copy of Red\" is no longer in the database; nothing was saved.");
}

void TestPlans::copyEditorOfACopyDeletedElsewhere()
{
    QFETCH(bool, whileOpen);
    QFETCH(QString, message);
    openStore();
    loadPlanThroughLink(0, 0);
    m_platform->clearRecords();
    // The copy's id is not known in advance, so it is found by its name.
    const QString deleteCopy = QStringLiteral("DELETE FROM emulation_plan WHERE name IS 'Copy of Red';");
    QString before;
    // The copy is already written when the prompt shows, so deleting here removes it before the
    // editor opens; returning true asks for the editor.
    m_platform->promptAnswers.push_back([&](const platform::TaskPrompt &) {
        if (!whileOpen) {
            m_db->exec(deleteCopy);
            before = storeSnapshot(*m_db);
        }
        return true;
    });
    if (whileOpen)
        m_platform->onModal([&](QDialog &dialog) {
            m_db->exec(deleteCopy);
            before = storeSnapshot(*m_db);
            click(child<QPushButton>(dialog, "RzButtonCreate"));
            QVERIFY(dialog.isVisible());
            click(child<QPushButton>(dialog, "RzButtonCancel"));
        });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));

    // The store is as left by the deletion: nothing was written back for the copy.
    QCOMPARE(storeSnapshot(*m_db), before);
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name IS 'Copy of Red'")), 0);
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    QCOMPARE(m_platform->messages, QStringList{message});
    QCOMPARE(m_platform->modalDialogs,
             whileOpen ? QStringList{QStringLiteral("TNewPlanForm")} : QStringList());
    // The source plan stays loaded and shown, as after Cancel in the prompt.
    TMainForm &w = mainWindow();
    QVERIFY(MainFormTestAccess::planLoaded(w));
    QCOMPARE(MainFormTestAccess::planId(w), QStringLiteral("emulation-plan--RED"));
    QCOMPARE(rootId(w), QStringLiteral("emulation-plan--RED"));
    // Red's two tests are still listed.
    QCOMPARE(gridNames(w), (QStringList{QStringLiteral("Shell"), QStringLiteral("Spear mail")}));
    // Red stays loaded, with its links and the layout switch on.
    checkStates(true, true, true);
}

void TestPlans::searchResultOfAPlanDeletedElsewhere()
{
    openStore();
    TMainForm &w = mainWindow();
    auto *tabs = child<QTabWidget>(w, "RzPageControlViews");
    // The search box is on the search tab.
    tabs->setCurrentWidget(child<QWidget>(w, "TabSheetSearch"));
    auto *box = child<QLineEdit>(w, "cxButtonEditAllEventsSearchText");
    QTest::keyClicks(box, QStringLiteral("Green"));
    // Return starts the search for the typed text.
    QTest::keyClick(box, Qt::Key_Return);

    GroupingGrid *grid = child<GroupingGrid>(w, "cxGridSearch");
    const QAbstractItemModel *model = grid->model();
    int found = -1;
    // Looks for the hit on Green's name, as opposed to a hit in another column.
    for (int r = 0; r < model->rowCount() && found < 0; ++r)
        if (model->index(r, SearchResultsModel::ObjectId).data().toString() == QLatin1String("emulation-plan--GREEN")
            && model->index(r, SearchResultsModel::SourceColumn).data().toString() == QLatin1String("Name"))
            found = r;
    QVERIFY(found >= 0);

    // The row is deleted after the search has listed it.
    m_db->exec(QStringLiteral("DELETE FROM emulation_plan WHERE id IS 'emulation-plan--GREEN';"));
    const QString before = storeSnapshot(*m_db);
    m_platform->clearRecords();
    // The Ref column holds the link that opens the object.
    const QModelIndex link = model->index(found, SearchResultsModel::Ref);
    // Scrolls so that the link's rectangle is inside the viewport before the click.
    grid->view()->scrollTo(link);
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->visualRect(link).center());

    // No dialog opens for the vanished plan; only a message.
    QVERIFY(m_platform->modalDialogs.isEmpty());
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    QCOMPARE(m_platform->messages, QStringList{QStringLiteral("The plan is no longer in the database.")});
    QCOMPARE(storeSnapshot(*m_db), before);
}

void TestPlans::readOnlyCloseWritesNothing()
{
    openStore();
    const QString before = storeSnapshot(*m_db);
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    // With the action buttons hidden there is no Update to press.
    child<QWidget>(form, "PanelActionButtons")->hide();
    form.Setup(false, QStringLiteral("emulation-plan--RED"));
    // The title gets the read-only suffix after Setup has set it.
    form.setWindowTitle(form.windowTitle() + QStringLiteral(" <READ ONLY>"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Edit Emulation Plan (Red) <READ ONLY>"));
    form.show();
    child<QLineEdit>(form, "RzEditName")->setText(QStringLiteral("Changed"));
    // Closing the window rejects the dialog, and nothing is saved.
    QVERIFY(form.close());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(storeSnapshot(*m_db), before);
}

// The plan dialog shown on Red (edit) or for a new plan, with its title
// typed and, when one is given, a new author typed in place of a chosen one.
static void fillPlanDialog(TNewPlanForm &form, TMainForm &window, bool edit, const QString &name,
                           const QString &newAuthor)
{
    // Setup reads the store through this connection, so it must be set first.
    form.FConnectionObj = &window.FDConnection;
    // The first argument is true for a new plan, which has no id.
    form.Setup(!edit, edit ? QStringLiteral("emulation-plan--RED") : QString());
    form.show();
    // With no new author, the author already chosen when the dialog opened stays.
    if (!newAuthor.isEmpty()) {
        chooseItem(child<QComboBox>(form, "RzComboBoxProviders"), 3);
        QTest::keyClicks(child<QLineEdit>(form, "RzEditNewReference"), newAuthor);
    }
    child<QLineEdit>(form, "RzEditName")->setText(name);
}

void TestPlans::failedSaveLeavesStore_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("newAuthor");
    QTest::addColumn<bool>("atCommit"); // else a statement before it fails
    QTest::addColumn<QString>("error");
    // The trigger fires on INSERT, yet the edit is refused too, as it stores its row by an insert.
    QTest::newRow("edit: the new row refused") << true << false << false << QStringLiteral("boom");
    QTest::newRow("new plan by a new author: the plan refused") << false << true << false << QStringLiteral("boom");
    // A reader holds its read transaction through the save, so the commit cannot finish.
    QTest::newRow("edit: the commit kept out by a reader")
        << true << false << true << QStringLiteral("database is locked");
    QTest::newRow("new plan by a new author: the commit kept out by a reader")
        << false << true << true << QStringLiteral("database is locked");
}

void TestPlans::failedSaveLeavesStore()
{
    QFETCH(bool, edit);
    QFETCH(bool, newAuthor);
    QFETCH(bool, atCommit);
    QFETCH(QString, error);

    openStore();
    TMainForm &window = mainWindow();
    // Another program reads through the whole save, so that its commit waits
    // for that reader and gives up; or a trigger refuses the plan row.
    testsupport::OtherConnection reader(m_db->path());
    if (atCommit) {
        // BEGIN followed by a read opens a read transaction that holds its lock until COMMIT; an
        // empty result means both statements ran.
        QCOMPARE(reader.exec("BEGIN; SELECT COUNT(*) FROM emulation_plan;"), QString());
        // The window's connection waits at most 200 ms for a lock and then fails with "database is
        // locked", so the case ends instead of hanging.
        sqlite3_busy_timeout(window.FDConnection.handle(), 200);
    } else {
        // The trigger refuses only the plan named 'Attempt', so other writes still go through.
        m_db->exec(QStringLiteral("CREATE TRIGGER refuse_plan BEFORE INSERT ON emulation_plan "
                                  "WHEN NEW.name IS 'Attempt' BEGIN SELECT RAISE(ABORT, 'boom'); END;"));
    }
    const QString before = storeSnapshot(*m_db);

    TNewPlanForm form(&window);
    fillPlanDialog(form, window, edit, QStringLiteral("Attempt"), newAuthor ? QStringLiteral("Lost Author") : QString());
    // While the database message waits for the user, the failed save holds
    // no lock: once the reader is done, another program can read and write.
    QString readElsewhere = QStringLiteral("no message shown");
    QString writtenElsewhere = readElsewhere;
    // The reader commits first so that its own lock is gone; after that, a read and a write from
    // elsewhere both succeed only if the failed save holds no lock.
    m_platform->onMessage([&](const QString &) {
        reader.exec("COMMIT;");
        readElsewhere = m_db->readFromElsewhere();
        writtenElsewhere = m_db->writeFromElsewhere();
    });
    // Create or Update fails, and the message is shown inside this click.
    click(child<QPushButton>(form, "RzButtonCreate"));
    QCOMPARE(readElsewhere, QString());
    QCOMPARE(writtenElsewhere, QString());

    // The failure is reported, the dialog stays open and nothing is half written.
    QVERIFY(form.isVisible());
    QCOMPARE(m_platform->messages.size(), 1);
    // The message is the general one; the store's own text goes to the error record below.
    QVERIFY(m_platform->messages.first().startsWith(QStringLiteral("Something went wrong! Please contact ")));
    QCOMPARE(m_platform->errors.size(), 1);
    // The error names the store's reason: the trigger's 'boom' or the lock.
    QVERIFY2(m_platform->errors.first().contains(error), qPrintable(m_platform->errors.first()));
    // Nothing half written: a new author refused along with its plan leaves no identity behind.
    QCOMPARE(storeSnapshot(*m_db), before);

    click(child<QPushButton>(form, "RzButtonCancel"));
    QVERIFY(!form.isVisible());
    // Cancel after the failure writes nothing either.
    QCOMPARE(storeSnapshot(*m_db), before);
}

void TestPlans::saveWaitsForAnotherProgramsWrite_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("newAuthor");
    QTest::newRow("new plan") << false << false;
    QTest::newRow("new plan by a new author") << false << true;
    QTest::newRow("edit") << true << false;
}

// Another program is in the middle of a write and commits it a moment later:
// a save pressed meanwhile waits for it and is stored, as a write that takes
// the write lock before its first read does. One that begins deferred holds
// a read lock when it comes to write, and then fails at once.
void TestPlans::saveWaitsForAnotherProgramsWrite()
{
    QFETCH(bool, edit);
    QFETCH(bool, newAuthor);
    openStore();
    TMainForm &window = mainWindow();
    TNewPlanForm form(&window);
    fillPlanDialog(form, window, edit, QStringLiteral("Saved meanwhile"),
                   newAuthor ? QStringLiteral("New Author") : QString());

    // A second connection acting as another program.
    testsupport::OtherConnection writer(m_db->path());
    // BEGIN IMMEDIATE takes the write lock at once, and the insert is not yet committed.
    QCOMPARE(writer.exec("BEGIN IMMEDIATE; INSERT INTO sdos_object (id, type, name) "
                         "VALUES ('identity--elsewhere', 'identity', 'Elsewhere');"),
             QString());
    QString committed = QStringLiteral("not yet");
    // Commits about 300 ms later from another thread, while the save below is waiting.
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        committed = writer.exec("COMMIT;");
    });
    // The save has to wait for the other write's commit and then succeed.
    click(child<QPushButton>(form, "RzButtonCreate"));
    // Joined before reading committed, because the thread writes it.
    commitLater.join();

    // An empty result means the other program's commit went through.
    QCOMPARE(committed, QString());
    QCOMPARE(m_platform->messages, QStringList());
    QCOMPARE(m_platform->errors, QStringList());
    QVERIFY(!form.isVisible());
    // Both the save and the other program's row are stored.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name = 'Saved meanwhile'")), 1);
    QCOMPARE(m_db->count(QStringLiteral("sdos_object"), QStringLiteral("id = 'identity--elsewhere'")), 1);
}

// ---- the load-plan dialog ----------------------------------------------------------

// ---- the plan dialog's description memo ------------------------------------------

// Line breaks are stored as CR LF and every other character as it is, when a
// plan is opened and saved untouched and when its description is typed.
void TestPlans::longNameOpenedAndUpdatedUntouched_data()
{
    // Adds the "text" rows that both long-text cases fetch.
    testsupport::addLongLineRows();
}

// Another program stored a long name; the user opens the plan dialog from
// the diagram and presses Update without a change: the row is stored back
// as it was loaded, but for its time of change.
void TestPlans::longNameOpenedAndUpdatedUntouched()
{
    QFETCH(QString, text);
    openStore();
    loadPlanThroughLink(0, 0);
    // Bundle and revoked are set to the values an Update writes, so an untouched Update changes
    // nothing but the modified time.
    store::Query set(QStringLiteral("UPDATE emulation_plan SET fk_bundle_id = :B, revoked = 'false', name = :T "
                                    "WHERE id IS 'emulation-plan--RED'"),
                     &m_db->connection());
    set.bind(QStringLiteral("B"), Bundle);
    set.bind(QStringLiteral("T"), text);
    set.execSQL();
    // The row as the dialog will load it, kept for comparison after Update.
    const QStringList loaded = planRowInStore(*m_db, QStringLiteral("emulation-plan--RED"));
    // Drops the load's records.
    m_platform->clearRecords();

    QString shown;
    QString caption;
    m_platform->onModal([&](QDialog &dialog) {
        shown = child<QLineEdit>(dialog, "RzEditName")->text();
        caption = dialog.windowTitle();
        QCOMPARE(child<QPushButton>(dialog, "RzButtonCreate")->text(), QStringLiteral("Update"));
        // Update without a change.
        click(child<QPushButton>(dialog, "RzButtonCreate"));
        QVERIFY(!dialog.isVisible());
    });
    // Opens the dialog from the diagram's root.
    doubleClickPlanNode();

    QCOMPARE(m_platform->modalDialogs, QStringList{QStringLiteral("TNewPlanForm")});
    QVERIFY(m_platform->messages.isEmpty());
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    const QStringList row = planRowInStore(*m_db, QStringLiteral("emulation-plan--RED"));
    QCOMPARE(row.size(), loaded.size());
    // Names in planRowInStore's column order, for the failure text.
    const QStringList columns = {"fk_bundle_id", "id",       "created_by_ref", "name",     "description", "created",
                                 "modified",     "start_date", "end_date",     "revoked", "marked_color"};
    // Every column must come back identical, except the modified time, which only has to be a
    // valid timestamp.
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (columns[c] == QLatin1String("modified")) // the time of the Update
            QVERIFY(TimestampPattern.match(row[c]).hasMatch());
        else
            QVERIFY2(testsupport::textDifference(row[c], loaded[c]).isEmpty(),
                     qPrintable(columns[c] + QStringLiteral(": ") + testsupport::textDifference(row[c], loaded[c])));
    }
    // The dialog showed the name whole, and the main window goes on with it.
    QVERIFY2(testsupport::textDifference(shown, text).isEmpty(),
             qPrintable(QStringLiteral("the title shows ") + testsupport::textDifference(shown, text)));
    // The caption holds the whole text, with nothing cut.
    QVERIFY(caption == QStringLiteral("Edit Emulation Plan (") + text + QLatin1Char(')'));
    // The window takes the name as stored, with nothing cut.
    QVERIFY(MainFormTestAccess::planName(mainWindow()) == text);
}

void TestPlans::longTextsPastedAreStoredWhole_data()
{
    // The same rows as the long-name case.
    testsupport::addLongLineRows();
}

// The user pastes a long text as a new plan's title and its new author.
void TestPlans::longTextsPastedAreStoredWhole()
{
    QFETCH(QString, text);
    openStore();
    // The author is prefixed, so the title and the author differ.
    const QString author = QStringLiteral("author ") + text;
    m_platform->onModal([&](QDialog &dialog) {
        // Index 3 is the add-new item, which enables the new-reference edit.
        chooseItem(child<QComboBox>(dialog, "RzComboBoxProviders"), 3);
        // The text goes in through the clipboard, as a user's paste.
        testsupport::paste(child<QLineEdit>(dialog, "RzEditName"), text);
        testsupport::paste(child<QLineEdit>(dialog, "RzEditNewReference"), author);
        click(child<QPushButton>(dialog, "RzButtonCreate"));
        QVERIFY(!dialog.isVisible());
    });
    click(child<QLabel>(mainWindow(), "RzLabelCreateNewPlan"));

    QVERIFY(m_platform->messages.isEmpty());
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    // The new plan is the loaded one, so its id is read from the window.
    const QString id = MainFormTestAccess::planId(mainWindow());
    const QStringList row = planRowInStore(*m_db, id);
    QCOMPARE(row.size(), 11);
    QVERIFY2(testsupport::textDifference(row[3], text).isEmpty(),
             qPrintable(QStringLiteral("title: ") + testsupport::textDifference(row[3], text)));
    // Index 2 of the row is the new identity's id; its name is read back by that id.
    const QString stored = m_db->scalar(QStringLiteral("SELECT name FROM sdos_object WHERE id IS '%1'").arg(row[2]));
    QVERIFY2(testsupport::textDifference(stored, author).isEmpty(),
             qPrintable(QStringLiteral("new author: ") + testsupport::textDifference(stored, author)));
}

void TestPlans::descriptionOpenedAndSavedUntouched_data()
{
    // Adds rows with a stored text, a typed text and the text expected after saving.
    testsupport::addMemoTextRows();
}

void TestPlans::descriptionOpenedAndSavedUntouched()
{
    QFETCH(QString, stored);
    QFETCH(QString, saved);
    openStore();
    store::Query set(QStringLiteral("UPDATE emulation_plan SET description = :T WHERE id IS 'emulation-plan--RED'"),
                     &m_db->connection());
    // Bound, so the stored text goes in exactly as given.
    set.bind(0, stored);
    set.execSQL();
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    form.Setup(false, QStringLiteral("emulation-plan--RED"));
    form.show();
    // Update without a change.
    click(child<QPushButton>(form, "RzButtonCreate"));
    QVERIFY(!form.isVisible());
    // Index 4 is the description.
    QCOMPARE(planRowInStore(*m_db, QStringLiteral("emulation-plan--RED"))[4], saved);
}

void TestPlans::descriptionTyped_data()
{
    testsupport::addMemoTextRows();
}

void TestPlans::descriptionTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    openStore();
    // The text is typed key by key into the memo.
    QCOMPARE(descriptionOfNewPlan([&](QPlainTextEdit *memo) { testsupport::typeText(memo, typed); }), saved);
}

void TestPlans::descriptionShiftReturnIsALineBreak()
{
    openStore();
    // Shift+Return between two words is stored as "one\r\ntwo".
    QCOMPARE(descriptionOfNewPlan([](QPlainTextEdit *memo) {
                 testsupport::typeText(memo, QStringLiteral("one"));
                 QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
                 testsupport::typeText(memo, QStringLiteral("two"));
             }),
             QStringLiteral("one\r\ntwo"));
}

// Creates a plan in the plan dialog, its description entered by `type`;
// returns the description stored.
QString TestPlans::descriptionOfNewPlan(const std::function<void(QPlainTextEdit *)> &type)
{
    // Built directly; the store must already be open.
    TNewPlanForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    // true opens the dialog for a new plan.
    form.Setup(true, QString());
    form.show();
    // A title is typed so that Create passes validation.
    testsupport::typeText(child<QLineEdit>(form, "RzEditName"), QStringLiteral("Typed"));
    type(child<QPlainTextEdit>(form, "RzMemoDescription"));
    click(child<QPushButton>(form, "RzButtonCreate"));
    // A refused Create returns a marker text, so the caller's comparison fails and shows it.
    if (form.isVisible())
        return QStringLiteral("(the dialog stayed open)");
    // Create sets the new plan's id on the form; value(4) gives empty text if no row is found.
    return planRowInStore(*m_db, form.FEmulationPlanID).value(4);
}

void TestPlans::loadDialogChoosesPlans()
{
    openStore();
    TPlansForm form(&mainWindow());
    form.FConnectionObj = &mainWindow().FDConnection;
    // Setup fills the creator box and the first creator's plans.
    form.Setup();
    form.show();
    auto *combo = child<QComboBox>(form, "RzComboBoxProviders");
    auto *list = child<QListWidget>(form, "RzListBoxPlans");

    // Only identities that created a plan; the first creator's plans, the
    // first of them chosen.
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), QStringLiteral("Red Team"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Red"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Green"));
    // The first plan of the first creator is chosen at once.
    QCOMPARE(form.FSelectedPlan, QStringLiteral("emulation-plan--RED"));

    // A second creator: after choosing it nothing is selected and Load is refused.
    m_db->exec(QStringLiteral("INSERT INTO emulation_plan (id, created_by_ref, name, marked_color) VALUES "
                              "('emulation-plan--BLUE', 'identity--B', 'Blue', '#0000FF')"));
    TPlansForm second(&mainWindow());
    second.FConnectionObj = &mainWindow().FDConnection;
    second.Setup();
    second.show();
    combo = child<QComboBox>(second, "RzComboBoxProviders");
    list = child<QListWidget>(second, "RzListBoxPlans");
    QCOMPARE(combo->count(), 2);
    // Looked up by text, so the case does not depend on the order of the box.
    const int blue = combo->findText(QStringLiteral("Blue Team"));
    const int red = combo->findText(QStringLiteral("Red Team"));
    QVERIFY(blue >= 0 && red >= 0);
    const QString firstPlan = second.FSelectedPlan;
    QVERIFY(!firstPlan.isEmpty());

    // Either way, the box passes through the other creator before it settles on Red Team, since
    // chooseItem starts from Home.
    chooseItem(combo, red == 0 ? blue : red);
    chooseItem(combo, red);
    QCOMPARE(list->count(), 2);
    // Changing creators leaves no plan selected.
    QVERIFY(list->selectedItems().isEmpty());
    // Load with nothing selected is refused, and the dialog stays open.
    click(child<QPushButton>(second, "RzButtonLoad"));
    QVERIFY(second.isVisible());
    QCOMPARE(m_platform->messages, QStringList{QStringLiteral("Select a plan to load!")});

    // Selecting row 1 makes Green the chosen plan.
    clickListItem(list, 1);
    QCOMPARE(second.FSelectedPlan, QStringLiteral("emulation-plan--GREEN"));
    click(child<QPushButton>(second, "RzButtonLoad"));
    QVERIFY(!second.isVisible());
    QCOMPARE(second.result(), int(QDialog::Accepted));
    QCOMPARE(second.FSelectedPlan, QStringLiteral("emulation-plan--GREEN"));
}

void TestPlans::loadDialogSameNamedPlans()
{
    openStore();
    // Two plans by the same author with the same name.
    m_db->exec(QStringLiteral("INSERT INTO emulation_plan (id, created_by_ref, name, marked_color) VALUES "
                              "('emulation-plan--TWIN1', 'identity--B', 'Twin', '#0000FF'),"
                              "('emulation-plan--TWIN2', 'identity--B', 'Twin', '#0000FF')"));
    const QStringList twins{QStringLiteral("emulation-plan--TWIN1"), QStringLiteral("emulation-plan--TWIN2")};
    // A new dialog for each pick.
    for (int pick = 0; pick < 2; ++pick) {
        TPlansForm form(&mainWindow());
        form.FConnectionObj = &mainWindow().FDConnection;
        form.Setup();
        form.show();
        auto *combo = child<QComboBox>(form, "RzComboBoxProviders");
        auto *list = child<QListWidget>(form, "RzListBoxPlans");
        const int blue = combo->findText(QStringLiteral("Blue Team"));
        // Blue Team may already be current.
        if (combo->currentIndex() != blue)
            chooseItem(combo, blue);
        QCOMPARE(list->count(), 2);
        // The rows cannot be told apart by their text.
        QCOMPARE(list->item(0)->text(), list->item(1)->text());
        clickListItem(list, pick);
        click(child<QPushButton>(form, "RzButtonLoad"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(twins.contains(form.FSelectedPlan));
        // The chosen id must be the one at the same position in the store's own row order, so the
        // list follows the row and not the name.
        QCOMPARE(form.FSelectedPlan, m_db->scalar(QStringLiteral("SELECT id FROM emulation_plan WHERE name IS 'Twin' "
                                                                 "LIMIT 1 OFFSET %1").arg(pick)));
    }
}

void TestPlans::loadCommandLoadsChosenPlan()
{
    openStore();
    // Red Team is index 0 and Red is its first plan.
    loadPlanThroughLink(0, 0);
    TMainForm &w = mainWindow();
    // Only the load dialog opened.
    QCOMPARE(m_platform->modalDialogs, QStringList{QStringLiteral("TPlansForm")});
    QVERIFY(MainFormTestAccess::planLoaded(w));
    // The window's row in its own order: name, id, bundle, creator, description, start, end,
    // revoked, created, modified, colour.
    QCOMPARE(MainFormTestAccess::planRow(w),
             (QStringList{QStringLiteral("Red"), QStringLiteral("emulation-plan--RED"), QStringLiteral("bundle--old"),
                          QStringLiteral("identity--A"), QStringLiteral("Line one\r\nLine \"two\" <b>"),
                          QStringLiteral("2019-02-01T08:30:00Z"), QStringLiteral("2019-02-03T17:45:05Z"),
                          QStringLiteral("true"), QStringLiteral("2019-01-08T14:05:09Z"),
                          QStringLiteral("2019-01-09T10:00:00Z"), QStringLiteral("#FF0000")}));
    // Counts every test in the store, not only Red's two.
    QCOMPARE(MainFormTestAccess::plansCount(w), 3);
    checkStates(true, true, true);
    QCOMPARE(rootId(w), QStringLiteral("emulation-plan--RED"));
    // The root node and at least one test node.
    QVERIFY(diagram(w)->count() > 1);

    // Plan 1 of the same author is Green.
    loadPlanThroughLink(0, 1);
    QCOMPARE(MainFormTestAccess::planId(w), QStringLiteral("emulation-plan--GREEN"));
    checkStates(true, true, true);
}

void TestPlans::loadCommandCancelChangesNothing()
{
    openStore();
    // First the Cancel button.
    m_platform->onModal([](QDialog &dialog) { click(child<QPushButton>(dialog, "RzButtonCancel")); });
    click(child<QLabel>(mainWindow(), "RzLabelLoadExistingPlan"));
    // Then closing the dialog's window, which rejects it too.
    m_platform->onModal([](QDialog &dialog) { QVERIFY(dialog.close()); });
    click(child<QLabel>(mainWindow(), "RzLabelLoadExistingPlan"));
    // Both attempts opened the dialog, and neither loaded a plan.
    QCOMPARE(m_platform->modalDialogs.size(), 2);
    QVERIFY(!MainFormTestAccess::planLoaded(mainWindow()));
    QVERIFY(MainFormTestAccess::planId(mainWindow()).isEmpty());
    checkStates(false, false, false);
}

void TestPlans::loadWithNothingToLoad()
{
    // Plans exist, but none by an identity.
    openStore(QStringLiteral("INSERT INTO sdos_object (id, type, name) VALUES ('identity--A', 'identity', 'Red Team');"
                             "INSERT INTO emulation_plan (id, created_by_ref, name, marked_color) VALUES "
                             "('emulation-plan--X', 'tool--T', 'X', '#FF0000');"));
    // With no plan by an identity, a message is shown and no dialog opens.
    click(child<QLabel>(mainWindow(), "RzLabelLoadExistingPlan"));
    QCOMPARE(m_platform->messages, QStringList{QStringLiteral("No plans available to load!")});
    QVERIFY(m_platform->modalDialogs.isEmpty());
    QVERIFY(!MainFormTestAccess::planLoaded(mainWindow()));
    checkStates(false, false, false);
}

// ---- Copy and Delete ---------------------------------------------------------------

void TestPlans::copyPlanDeep()
{
    openStore();
    loadPlanThroughLink(0, 0);
    TMainForm &w = mainWindow();
    // Each copied test's order number is expected to equal this count.
    const int countAtBuild = MainFormTestAccess::plansCount(w);
    QCOMPARE(countAtBuild, 3);
    // Drops the load's records.
    m_platform->clearRecords();

    QString editorCaption;
    // OK on the prompt opens the copy's editor.
    m_platform->answerPrompt(true);
    m_platform->onModal([&](QDialog &dialog) {
        editorCaption = dialog.windowTitle();
        QCOMPARE(child<QPushButton>(dialog, "RzButtonCreate")->text(), QStringLiteral("Update"));
        // Cancel in the editor keeps the copy as written.
        click(child<QPushButton>(dialog, "RzButtonCancel"));
    });
    click(child<QLabel>(w, "RzLabelCopyPlan"));

    // The prompt names the source plan.
    QCOMPARE(m_platform->prompts.size(), 1);
    // The prompt's heading reads "Copied Test" for a plan copy too.
    QCOMPARE(m_platform->prompts[0].title, QStringLiteral("Copied Test"));
    QCOMPARE(m_platform->prompts[0].verificationText, QStringLiteral("Don't show this again?"));
    QCOMPARE(m_platform->prompts[0].text,
             QStringLiteral("Copied \"Red\" successfully, the emulation plan editor will display now for any further "
                            "modifications."));
    QCOMPARE(m_platform->modalDialogs, QStringList{QStringLiteral("TNewPlanForm")});
    QCOMPARE(editorCaption, QStringLiteral("Edit Emulation Plan (Copy of Red)"));

    const QString copyId = m_db->scalar(QStringLiteral("SELECT id FROM emulation_plan WHERE name IS 'Copy of Red'"));
    QVERIFY(idPattern(QStringLiteral("emulation-plan--")).match(copyId).hasMatch());
    // The copy keeps Red's bundle, author, description, times, dates and revoked flag; only the
    // id, the name prefix and the colour differ, the colour being "#c0dcc0", not Red's "#FF0000".
    QCOMPARE(planRowInStore(*m_db, copyId),
             (QStringList{QStringLiteral("bundle--old"), copyId, QStringLiteral("identity--A"),
                          QStringLiteral("Copy of Red"), QStringLiteral("Line one\r\nLine \"two\" <b>"),
                          QStringLiteral("2019-01-08T14:05:09Z"), QStringLiteral("2019-01-09T10:00:00Z"),
                          QStringLiteral("2019-02-01T08:30:00Z"), QStringLiteral("2019-02-03T17:45:05Z"),
                          QStringLiteral("true"), QStringLiteral("#c0dcc0")}));

    // 1 plan + 2 tests + 3 links + 2 tags, every id new.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan")), 4);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline")), 5);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_technique")), 7);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_tags")), 5);
    // Every test id is distinct: no copied test reuses its source's id.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(DISTINCT id) FROM testing_guideline")), QStringLiteral("5"));

    // Ordered by name, "Copy of Shell" comes before "Copy of Spear mail", so the sources are
    // listed R2 first.
    store::Query tests(QStringLiteral("SELECT * FROM testing_guideline WHERE fk_emulation_plan_id IS :ID ORDER BY name"),
                       &m_db->connection());
    tests.bind(0, copyId);
    tests.open();
    QCOMPARE(tests.rowCount(), 2);
    const QStringList sources{QStringLiteral("testing-guideline--R2"), QStringLiteral("testing-guideline--R1")};
    // The loop moves the query to its next row along with i.
    for (int i = 0; i < 2; ++i, tests.next()) {
        const QString newTest = tests.field(QStringLiteral("id"));
        QVERIFY(idPattern(QStringLiteral("testing-guideline--")).match(newTest).hasMatch());
        // Both copies get the same order number, the test count at the last build, 3.
        QCOMPARE(tests.field(QStringLiteral("order_no")), QString::number(countAtBuild));
        // The source test is read through the program's own statement.
        store::Query source(QString::fromUtf8(Statements::Shared::GetTest), &m_db->connection());
        source.bind(0, sources[i]);
        source.open();
        QCOMPARE(tests.field(QStringLiteral("name")), QStringLiteral("Copy of ") + source.field(QStringLiteral("name")));
        for (const char *column : {"description", "framework", "implementation", "result", "detected_ioc",
                                   "lessons_learned", "revoked", "test_completed", "marked_color"})
            QCOMPARE(tests.field(QString::fromLatin1(column)), source.field(QString::fromLatin1(column)));

        // The attack links of the copy and of the source are compared as sorted lists of pairs.
        const QString pairs = QStringLiteral(
            "SELECT group_concat(a, ',') FROM (SELECT fk_attack_id || '/' || fk_attack_external_id AS a "
            "FROM testing_guideline_technique WHERE fk_testing_guideline_id IS '%1' ORDER BY a)");
        QCOMPARE(m_db->scalar(pairs.arg(newTest)), m_db->scalar(pairs.arg(sources[i])));
        const QString tagPairs = QStringLiteral(
            "SELECT group_concat(a, ',') FROM (SELECT tag || '/' || tag_color AS a "
            "FROM testing_guideline_tags WHERE fk_testing_guideline_id IS '%1' ORDER BY a)");
        QCOMPARE(m_db->scalar(tagPairs.arg(newTest)), m_db->scalar(tagPairs.arg(sources[i])));
        // Every new link id carries the 'db-key--' prefix.
        QCOMPARE(m_db->count(QStringLiteral("testing_guideline_technique"),
                             QStringLiteral("fk_testing_guideline_id IS '%1' AND id NOT LIKE 'db-key--%'").arg(newTest)),
                 0);
    }
    const QRegularExpression keyPattern = idPattern(QStringLiteral("db-key--"));
    // Seeded keys begin 'db-key--L' or 'db-key--T'; a new key's hex never starts with L or T, so
    // the rows found are exactly the new keys: three links and two tags.
    store::Query keys(QStringLiteral("SELECT id FROM testing_guideline_technique WHERE id NOT LIKE 'db-key--L%' "
                                     "UNION ALL SELECT id FROM testing_guideline_tags WHERE id NOT LIKE 'db-key--T%'"),
                      &m_db->connection());
    keys.open();
    QCOMPARE(keys.rowCount(), 5);
    for (int r = 0; r < keys.rowCount(); ++r)
        QVERIFY(keyPattern.match(keys.value(r, 0)).hasMatch());

    // Cancel in the editor: the copy is the loaded plan all the same.
    QCOMPARE(MainFormTestAccess::planId(w), copyId);
    QCOMPARE(MainFormTestAccess::planName(w), QStringLiteral("Copy of Red"));
    // Five tests after the copy.
    QCOMPARE(MainFormTestAccess::plansCount(w), 5);
    checkStates(true, true, true);
    QCOMPARE(rootId(w), copyId);
}

void TestPlans::copyPromptCancelKeepsSource()
{
    openStore();
    // Plan 1 is Green.
    loadPlanThroughLink(0, 1);
    m_platform->clearRecords();
    // Cancel on the prompt: the copy stays, but no editor opens and the source stays shown.
    m_platform->answerPrompt(false);
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));

    QCOMPARE(m_platform->prompts.size(), 1);
    QVERIFY(m_platform->modalDialogs.isEmpty());
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name IS 'Copy of Green'")), 1);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline"), QStringLiteral("name IS 'Copy of Login'")), 1);
    QCOMPARE(MainFormTestAccess::planId(mainWindow()), QStringLiteral("emulation-plan--GREEN"));
    QCOMPARE(rootId(mainWindow()), QStringLiteral("emulation-plan--GREEN"));

    // The copy can be loaded: a third plan of the same author.
    loadPlanThroughLink(0, 2);
    QCOMPARE(MainFormTestAccess::planName(mainWindow()), QStringLiteral("Copy of Green"));
}

void TestPlans::copyPromptCheckBoxSkipsNextPrompt()
{
    openStore();
    loadPlanThroughLink(0, 1);
    m_platform->clearRecords();
    // Cancel with the check box ticked.
    m_platform->answerPrompt(false, true);
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    QCOMPARE(m_platform->prompts.size(), 1);
    // The tick stores only the plan-copy setting.
    QVERIFY(SharedResourcesModule->DontPromptPlanCopy());
    QVERIFY(!SharedResourcesModule->DontPromptTestCopy());

    // The next plan copy opens its editor at once.
    m_platform->clearRecords();
    // Without a prompt, the copy opens its editor at once, which is cancelled here.
    m_platform->onModal([](QDialog &dialog) { click(child<QPushButton>(dialog, "RzButtonCancel")); });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    QVERIFY(m_platform->prompts.isEmpty());
    QCOMPARE(m_platform->modalDialogs, QStringList{QStringLiteral("TNewPlanForm")});
    // Two copies of Green now.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name IS 'Copy of Green'")), 2);

    // A test copy still asks, and its check box stores its own setting.
    m_platform->answerPrompt(true, true);
    QVERIFY(MainFormTestAccess::showTestCopyPrompt(mainWindow(), QStringLiteral("Copied")));
    QCOMPARE(m_platform->prompts.size(), 1);
    QVERIFY(SharedResourcesModule->DontPromptTestCopy());
}

void TestPlans::copyPromptCheckBoxTwiceLeavesSetting()
{
    openStore();
    loadPlanThroughLink(0, 1);
    // Ticking and unticking, then Cancel.
    m_platform->promptAnswers.push_back([](const platform::TaskPrompt &prompt) {
        prompt.onVerificationClicked(true);
        prompt.onVerificationClicked(false);
        return false;
    });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    // The last state of the box is what is stored.
    QVERIFY(!SharedResourcesModule->DontPromptPlanCopy());
    m_platform->clearRecords();
    m_platform->answerPrompt(false);
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    // The next copy asks again.
    QCOMPARE(m_platform->prompts.size(), 1);
}

void TestPlans::copyPromptCheckBoxOnAFaultySettingsFile_data()
{
    QTest::addColumn<QByteArray>("contents"); // of the settings file
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("whilePromptOpen"); // the file goes bad after the copy read it
    // Ordinary settings text with both prompts off.
    const QByteArray readable = "[Korvane]\nDontPromptPlanCopy=0\nDontPromptTestCopy=0\n";
    // Not settings text: a section that is never closed, a line without a value.
    const QByteArray garbage = "[Korvane\n\x01\x7f garbage\nno value here\n";
    // Readable, but the file can no longer be written.
    QTest::newRow("cannot be written") << readable << false << false;
    QTest::newRow("garbage") << garbage << true << false;
    // The file is spoiled only once the copy has read its settings and the prompt is open.
    QTest::newRow("garbage, written while the prompt is open") << garbage << true << true;
    QTest::newRow("garbage that cannot be written") << garbage << false << false;
}

void TestPlans::copyPromptCheckBoxOnAFaultySettingsFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, writable);
    QFETCH(bool, whilePromptOpen);
    // The settings file this run uses, in the folder set by initTestCase.
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane")).fileName();
    // Truncates and writes the contents; when the file must not be writable, it also takes away
    // write permission. False if the file cannot be opened.
    const auto spoil = [&] {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(contents);
        f.close();
        // A file that grants no one write permission is refused whoever
        // runs the program.
        return writable || QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    };
    // Spoiled before the store is opened and the plan loaded.
    if (!whilePromptOpen)
        QVERIFY(spoil());
    openStore();
    loadPlanThroughLink(0, 1);

    // The user ticks "Don't show this again?" and cancels.
    m_platform->clearRecords();
    // Already true when the file was spoiled before.
    bool spoiled = !whilePromptOpen;
    m_platform->promptAnswers.push_back([&](const platform::TaskPrompt &prompt) {
        if (whilePromptOpen)
            spoiled = spoil();
        // Tick, then Cancel.
        prompt.onVerificationClicked(true);
        return false;
    });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    QVERIFY(spoiled);
    QCOMPARE(m_platform->prompts.size(), 1);
    // Cancel keeps the copy.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name IS 'Copy of Green'")), 1);
    if (writable) {
        // Written, and said so: no error.
        QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
        // Even over garbage, the setting is written and read back.
        QVERIFY(SharedResourcesModule->DontPromptPlanCopy());
    } else {
        // The failure is shown, naming the file, and the setting is as it was.
        QCOMPARE(m_platform->errors.size(), 1);
        // The error names the file with the platform's separators.
        QVERIFY2(m_platform->errors.first().contains(QDir::toNativeSeparators(file)), qPrintable(m_platform->errors.first()));
        QVERIFY(!SharedResourcesModule->DontPromptPlanCopy());
    }

    // The next plan copy asks again exactly when the setting was not stored.
    m_platform->clearRecords();
    m_platform->answerPrompt(false);
    m_platform->onModal([](QDialog &dialog) { click(child<QPushButton>(dialog, "RzButtonCancel")); });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    // Asks again exactly when the setting was not stored; the queued handler cancels the editor
    // when no prompt comes.
    QCOMPARE(m_platform->prompts.size(), writable ? 0 : 1);
    QVERIFY(m_platform->errors.isEmpty());
    // Drops whatever the second copy did not use.
    m_platform->modalHandlers.clear();
    m_platform->promptAnswers.clear();

    if (!writable) {
        // Once the file can be written again, reading it writes nothing: the
        // refused value is not stored later either.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!SharedResourcesModule->DontPromptPlanCopy());
        QVERIFY(!SharedResourcesModule->DontPromptTestCopy());
        // The file is byte for byte as written before the case.
        QCOMPARE(testsupport::contentsOf(file), contents);
    }
}

void TestPlans::copyPromptOnTheDesktop()
{
    openStore();
    loadPlanThroughLink(0, 1);
    // From here on the desktop's own prompt answers.
    m_platform.reset();

    QString caption, heading, body, checkText;
    bool okIsDefault = false;
    // A zero-delay timer fires inside the box's own event loop, once it is the active modal
    // widget.
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Any other dialog is rejected, so the click below cannot hang.
        if (!box) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        caption = box->windowTitle();
        heading = box->text();
        body = box->informativeText();
        okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
        if (box->checkBox()) {
            checkText = box->checkBox()->text();
            QVERIFY(!box->checkBox()->isChecked());
            // Ticking stores the setting at once, before the box is closed.
            click(box->checkBox());
        }
        // Cancel keeps the copy and the source shown.
        click(box->button(QMessageBox::Cancel));
    });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));

    QCOMPARE(heading, QStringLiteral("Copied Test"));
    QCOMPARE(body, QStringLiteral("Copied \"Green\" successfully, the emulation plan editor will display now for any "
                                  "further modifications."));
    // The caption is the application's name, while the heading carries the prompt's title.
    QCOMPARE(caption, QApplication::applicationName());
    QCOMPARE(checkText, QStringLiteral("Don't show this again?"));
    QVERIFY(okIsDefault);
    // The check box stored its setting at once; Cancel kept the copy and the source shown.
    QVERIFY(SharedResourcesModule->DontPromptPlanCopy());
    QVERIFY(!SharedResourcesModule->DontPromptTestCopy());
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name IS 'Copy of Green'")), 1);
    QCOMPARE(MainFormTestAccess::planId(mainWindow()), QStringLiteral("emulation-plan--GREEN"));
}

void TestPlans::copyPromptCheckBoxRefusedOnTheDesktop_data()
{
    QTest::addColumn<bool>("planCopy"); // else a test copy
    QTest::addColumn<bool>("lockIsAPipe"); // else the settings file is read-only
    QTest::newRow("plan copy") << true << false;
    QTest::newRow("test copy") << false << false;
    QTest::newRow("plan copy, a named pipe in the place of the file's lock") << true << true;
    QTest::newRow("test copy, a named pipe in the place of the file's lock") << false << true;
}

void TestPlans::copyPromptCheckBoxRefusedOnTheDesktop()
{
    QFETCH(bool, planCopy);
    QFETCH(bool, lockIsAPipe);
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane")).fileName();
    // The path of the file's lock beside the settings file.
    const QString lock = file + QStringLiteral(".lock");
    // Should the write open the pipe and wait, the case fails instead of hanging.
    std::optional<testsupport::PipeVisits> visits;
    // Removes the pipe whichever way the case ends.
    const auto removePipe = qScopeGuard([&] {
        if (lockIsAPipe)
            QFile::remove(lock);
    });
    if (lockIsAPipe) {
        // mkfifo returns 0 once the named pipe is made.
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0);
        // Counts any opening of the pipe.
        visits.emplace(lock);
    } else {
        // A file that grants no one write permission is refused whoever runs
        // the program.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    // Kept to show at the end that the file did not change.
    const QByteArray stored = testsupport::contentsOf(file);
    openStore();
    loadPlanThroughLink(0, 0);
    TMainForm &w = mainWindow();
    // For a test copy, test R1 is selected on the diagram first, so Copy Test acts on it.
    if (!planCopy) {
        OrgChart *chart = diagram(w);
        OrgChartNode *test = nullptr;
        for (int i = 0; i < chart->count() && !test; ++i) {
            // The node's data is taken to be a TKorvaneData, as the diagram's nodes carry.
            auto *data = static_cast<TKorvaneData *>(chart->nodeAtIndex(i)->data());
            if (data && data->ID == QLatin1String("testing-guideline--R1"))
                test = chart->nodeAtIndex(i);
        }
        QVERIFY(test);
        QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, chart->visualRect(test).center());
        // The click selected that node.
        QCOMPARE(chart->selected(), test);
    }
    // From here on the desktop's own prompts answer.
    m_platform.reset();

    bool promptShown = false;
    // Starts true, so the check at the end fails if the prompt never ran.
    bool tickedAfterClick = true;
    QString error;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Ignores any box that is not the copy prompt with its check box.
        if (!box || !box->checkBox())
            return;
        promptShown = true;
        // The refused write's error box, shown while the prompt is open.
        QTimer::singleShot(0, this, [&] {
            if (auto *errorBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                error = errorBox->text();
                click(errorBox->button(QMessageBox::Ok));
            }
        });
        click(box->checkBox());
        // Read after the error box closed, once the box has shown the stored state again.
        tickedAfterClick = box->checkBox()->isChecked();
        click(box->button(QMessageBox::Cancel));
    });
    // Both are cast to QWidget* so the two branches have a common type.
    click(planCopy ? static_cast<QWidget *>(child<QLabel>(w, "RzLabelCopyPlan"))
                   : static_cast<QWidget *>(child<QToolButton>(w, "BitBtnCopyTest")));

    QVERIFY(promptShown);
    if (lockIsAPipe) {
        // Refused at once, naming the lock: the pipe was never opened.
        QCOMPARE(error, QStringLiteral("Cannot write \"%1\": it is not a regular file.").arg(QDir::toNativeSeparators(lock)));
        // Nothing opened the pipe.
        QCOMPARE(visits->visits(), 0);
    } else {
        QCOMPARE(error, QStringLiteral("Cannot write \"%1\": the file is read-only.").arg(QDir::toNativeSeparators(file)));
    }
    // The box shows what is stored: nothing was, so it is unticked again.
    QVERIFY(!tickedAfterClick);
    QVERIFY(!SharedResourcesModule->DontPromptPlanCopy());
    QVERIFY(!SharedResourcesModule->DontPromptTestCopy());
    QCOMPARE(testsupport::contentsOf(file), stored);
}

void TestPlans::copyFailureLeavesStore()
{
    openStore();
    loadPlanThroughLink(0, 0);
    // The tag copy is refused; the snapshot shows that the parts of the copy written before it
    // were undone too.
    m_db->exec(QStringLiteral("CREATE TRIGGER refuse_tag BEFORE INSERT ON testing_guideline_tags "
                              "BEGIN SELECT RAISE(ABORT, 'boom'); END;"));
    const QString before = storeSnapshot(*m_db);
    // Drops the load's records.
    m_platform->clearRecords();
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));

    QCOMPARE(storeSnapshot(*m_db), before);
    QCOMPARE(m_platform->messages.size(), 1);
    QVERIFY(m_platform->messages.first().startsWith(QStringLiteral("Something went wrong! Please contact ")));
    QCOMPARE(m_platform->errors.size(), 1);
    // The prompt is not shown when the copy failed.
    QVERIFY(m_platform->prompts.isEmpty());
    QVERIFY(m_platform->modalDialogs.isEmpty());
    QCOMPARE(MainFormTestAccess::planId(mainWindow()), QStringLiteral("emulation-plan--RED"));

    // The store stays usable: without the fault the copy goes through.
    m_db->exec(QStringLiteral("DROP TRIGGER refuse_tag;"));
    m_platform->answerPrompt(false);
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));
    // Three tags plus Red's two copied.
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_tags")), 5);
}

void TestPlans::copyOfAPlanDeletedElsewhere_data()
{
    QTest::addColumn<QString>("deletion"); // by another process, after Red was loaded
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("planStaysShown");
    const QString planGone = QStringLiteral("The plan \"Red\" is no longer in the database; nothing was copied.");
    // With the plan row gone, the window stops showing the plan.
    QTest::newRow("plan row alone") << QStringLiteral("DELETE FROM emulation_plan WHERE id IS 'emulation-plan--RED';")
                                    << planGone << false;
    QTest::newRow("plan with its tests")
        << QStringLiteral("DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id LIKE 'testing-guideline--R%';"
                          "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id LIKE 'testing-guideline--R%';"
                          "DELETE FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--RED';"
                          "DELETE FROM emulation_plan WHERE id IS 'emulation-plan--RED';")
        << planGone << false;
    // A copy under an author that is gone could never be loaded again.
    QTest::newRow("the plan's author") << QStringLiteral("DELETE FROM sdos_object WHERE id IS 'identity--A';")
                                       << QStringLiteral("The author of the plan \"Red\" is no longer in the "
                                                         "database; nothing was copied.")
                                       << true;
}

void TestPlans::copyOfAPlanDeletedElsewhere()
{
    QFETCH(QString, deletion);
    QFETCH(QString, message);
    QFETCH(bool, planStaysShown);
    openStore();
    loadPlanThroughLink(0, 0);
    // The change comes after the load, so the window still holds Red.
    m_db->exec(deletion);
    const QString before = storeSnapshot(*m_db);
    m_platform->clearRecords();
    // Queued, but the copy refuses before any prompt, so it is never used.
    m_platform->answerPrompt(true);
    QString writtenElsewhere = QStringLiteral("no message shown");
    // Tries a write from elsewhere while the message is shown.
    m_platform->onMessage([&](const QString &) { writtenElsewhere = m_db->writeFromElsewhere(); });
    click(child<QLabel>(mainWindow(), "RzLabelCopyPlan"));

    // Nothing is written from what the window still holds, and the user is
    // told, with no lock held meanwhile.
    QCOMPARE(storeSnapshot(*m_db), before);
    QCOMPARE(m_platform->messages, QStringList{message});
    // That write succeeded, so no lock was held.
    QCOMPARE(writtenElsewhere, QString());
    QVERIFY(m_platform->errors.isEmpty());
    QVERIFY(m_platform->prompts.isEmpty());
    QVERIFY(m_platform->modalDialogs.isEmpty());
    if (planStaysShown) {
        QCOMPARE(MainFormTestAccess::planId(mainWindow()), QStringLiteral("emulation-plan--RED"));
        QCOMPARE(rootId(mainWindow()), QStringLiteral("emulation-plan--RED"));
        // The test buttons are not checked here.
        checkStates(true, true, true, false);
    } else {
        checkNoPlanShown();
    }
}

void TestPlans::deletePlan()
{
    openStore();
    loadPlanThroughLink(0, 0);
    m_platform->clearRecords();
    // Yes to the question.
    m_platform->answerYesNo(true);
    click(child<QLabel>(mainWindow(), "RzLabelDeletePlan"));

    QCOMPARE(m_platform->questions, QStringList{QStringLiteral("Are you sure you wan to delete [Red] ?")});
    // The plan, its tests and their links and tags are all gone.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("id IS 'emulation-plan--RED'")), 0);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline"), QStringLiteral("fk_emulation_plan_id IS 'emulation-plan--RED'")), 0);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_technique"),
                         QStringLiteral("fk_testing_guideline_id IN ('testing-guideline--R1', 'testing-guideline--R2')")),
             0);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_tags"),
                         QStringLiteral("fk_testing_guideline_id IN ('testing-guideline--R1', 'testing-guideline--R2')")),
             0);
    // The other plan and the author stay.
    QCOMPARE(m_db->count(QStringLiteral("sdos_object"), QStringLiteral("id IS 'identity--A'")), 1);
    // Green and Orphan remain, with Green's single test, link and tag.
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan")), 2);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline")), 1);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_technique")), 1);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline_tags")), 1);

    TMainForm &w = mainWindow();
    QVERIFY(!MainFormTestAccess::planLoaded(w));
    for (const QString &field : MainFormTestAccess::planRow(w))
        QVERIFY(field.isEmpty());
    // The test count drops to 0 even though Green's test remains in the store.
    QCOMPARE(MainFormTestAccess::plansCount(w), 0);
    checkStates(false, false, false);
    // The diagram is cleared.
    QCOMPARE(diagram(w)->count(), 0);
}

void TestPlans::deleteAnsweredNo()
{
    openStore();
    loadPlanThroughLink(0, 0);
    const QString before = storeSnapshot(*m_db);
    const QStringList row = MainFormTestAccess::planRow(mainWindow());
    // No to the question.
    m_platform->answerYesNo(false);
    click(child<QLabel>(mainWindow(), "RzLabelDeletePlan"));
    QCOMPARE(storeSnapshot(*m_db), before);
    // The window holds the same plan row.
    QCOMPARE(MainFormTestAccess::planRow(mainWindow()), row);
    checkStates(true, true, true);
    QCOMPARE(rootId(mainWindow()), QStringLiteral("emulation-plan--RED"));
}

void TestPlans::deleteFailureLeavesStore()
{
    openStore();
    loadPlanThroughLink(0, 0);
    // Refuses every plan deletion.
    m_db->exec(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON emulation_plan "
                              "BEGIN SELECT RAISE(ABORT, 'boom'); END;"));
    const QString before = storeSnapshot(*m_db);
    m_platform->clearRecords();
    m_platform->answerYesNo(true);
    click(child<QLabel>(mainWindow(), "RzLabelDeletePlan"));
    // Nothing removed, not even Red's tests.
    QCOMPARE(storeSnapshot(*m_db), before);
    // One error for the refused deletion.
    QCOMPARE(m_platform->errors.size(), 1);
    // The window is not reset.
    QCOMPARE(MainFormTestAccess::planId(mainWindow()), QStringLiteral("emulation-plan--RED"));
    // Red stays loaded, with its links on.
    checkStates(true, true, true);
    QCOMPARE(rootId(mainWindow()), QStringLiteral("emulation-plan--RED"));
}

void TestPlans::createAfterDelete()
{
    openStore();
    loadPlanThroughLink(0, 0);
    m_platform->answerYesNo(true);
    // Deletes Red first.
    click(child<QLabel>(mainWindow(), "RzLabelDeletePlan"));
    m_platform->onModal([](QDialog &dialog) {
        child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Fresh"));
        click(child<QPushButton>(dialog, "RzButtonCreate"));
    });
    click(child<QLabel>(mainWindow(), "RzLabelCreateNewPlan"));
    // The new plan is loaded after a delete as well.
    QCOMPARE(MainFormTestAccess::planName(mainWindow()), QStringLiteral("Fresh"));
    // One node: the new plan's root.
    QCOMPARE(diagram(mainWindow())->count(), 1);
    // The layout switch and the links wait for the next load.
    checkStates(true, false, false);
}

void TestPlans::createOfAPlanDeletedAtOnce_data()
{
    QTest::addColumn<bool>("planLoaded"); // before Create New Plan
    QTest::newRow("no plan loaded") << false;
    QTest::newRow("Red loaded") << true;
}

// Another program deletes the new plan the moment it is stored: the window
// names it as gone and shows no root for it, its commands as they were.
void TestPlans::createOfAPlanDeletedAtOnce()
{
    QFETCH(bool, planLoaded);
    openStore();
    if (planLoaded)
        loadPlanThroughLink(0, 0);
    TMainForm &w = mainWindow();
    const QStringList rowBefore = MainFormTestAccess::planRow(w);
    const int nodesBefore = diagram(w)->count();
    m_platform->onModal([&](QDialog &dialog) {
        // Index 1 is Blue Team.
        chooseItem(child<QComboBox>(dialog, "RzComboBoxProviders"), 1);
        child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Short-lived"));
        click(child<QPushButton>(dialog, "RzButtonCreate"));
        // Deleted after Create closed the dialog and before the window loads the new plan.
        m_db->exec(QStringLiteral("DELETE FROM emulation_plan WHERE name IS 'Short-lived';"));
    });
    click(child<QLabel>(w, "RzLabelCreateNewPlan"));

    // A vanished plan gives a message, not an error.
    QCOMPARE(m_platform->errors, QStringList());
    QCOMPARE(m_platform->messages, QStringList{"The plan \"Short-lived\" is no longer in the database."});
    // The window keeps whatever it showed before Create.
    QCOMPARE(MainFormTestAccess::planLoaded(w), planLoaded);
    QCOMPARE(MainFormTestAccess::planRow(w), rowBefore);
    QCOMPARE(diagram(w)->count(), nodesBefore);
    if (planLoaded) {
        // Red's root text, with its padding trimmed.
        QCOMPARE(diagram(w)->root()->text().trimmed(), QStringLiteral("Red"));
        checkStates(true, true, true);
    } else {
        checkNoPlanShown();
    }
}

void TestPlans::createLoadsTheNewPlansRow()
{
    // Red, loaded first, differs from the new plan in every column.
    openStore();
    loadPlanThroughLink(0, 0);
    TMainForm &w = mainWindow();
    m_platform->onModal([](QDialog &dialog) {
        // Chosen so that the new plan's author differs from Red's.
        chooseItem(child<QComboBox>(dialog, "RzComboBoxProviders"), 1); // Blue Team
        child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Purple"));
        child<QPlainTextEdit>(dialog, "RzMemoDescription")->setPlainText(QStringLiteral("Purple plan"));
        // Ticks the dates so that the pickers' values are stored.
        click(child<QCheckBox>(dialog, "CheckBoxEnableDates"));
        child<QDateTimeEdit>(dialog, "RzDateTimePickerStartDate")->setDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        child<QDateTimeEdit>(dialog, "RzDateTimePickerEndDate")->setDateTime(QDateTime(QDate(2021, 3, 5), QTime(6, 7, 8)));
        click(child<QPushButton>(dialog, "RzButtonCreate"));
    });
    click(child<QLabel>(w, "RzLabelCreateNewPlan"));
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));

    const QString purple = m_db->scalar(QStringLiteral("SELECT id FROM emulation_plan WHERE name IS 'Purple'"));
    const QStringList stored = planRowInStore(*m_db, purple);
    QCOMPARE(stored.size(), 11);
    // The author is Blue Team.
    QCOMPARE(stored[2], QStringLiteral("identity--B"));
    QCOMPARE(stored[7], QStringLiteral("2021-03-04T05:06:07Z"));

    // The window holds the new plan's row and the count of all tests, as a build leaves them.
    QCOMPARE(MainFormTestAccess::planRow(w), (QStringList{stored[3], stored[1], stored[0], stored[2], stored[4],
                                                          stored[7], stored[8], stored[9], stored[5], stored[6],
                                                          stored[10]}));
    // Three tests in the store, as a build counts them.
    QCOMPARE(MainFormTestAccess::plansCount(w), 3);

    // The Navigator export is handed the new plan's description.
    QTemporaryDir dir;
    const QString layer = dir.filePath(QStringLiteral("layer.json"));
    m_platform->onModal([&](QDialog &dialog) {
        // Queued inside the handler, so the save dialog opened by the export button gets this
        // path.
        m_platform->answerSave(layer);
        click(child<QPushButton>(dialog, "BitBtnExportToNavigator"));
        click(child<QPushButton>(dialog, "RzButtonCreate"));
    });
    click(child<QToolButton>(w, "BitBtnExportNavigator"));
    const QByteArray json = testsupport::contentsOf(layer);
    // The description is written with CR LF line ends and a tab indent.
    QVERIFY2(json.contains("\r\n\t\"description\": \"Purple plan\",\r\n"), json.constData());

    // Copy Plan, its link still shown from the load, copies the new plan as stored.
    m_platform->answerPrompt(false);
    // Copy Plan acts on the new plan, though the link dates from the load of Red.
    click(child<QLabel>(w, "RzLabelCopyPlan"));
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    QCOMPARE(m_platform->prompts.size(), 1);
    QVERIFY(m_platform->prompts[0].text.startsWith(QStringLiteral("Copied \"Purple\" successfully")));
    const QString copy = m_db->scalar(QStringLiteral("SELECT id FROM emulation_plan WHERE name IS 'Copy of Purple'"));
    // Every column is as stored for Purple, except the id, the name prefix and the colour
    // "#c0dcc0".
    QCOMPARE(planRowInStore(*m_db, copy),
             (QStringList{stored[0], copy, stored[2], QStringLiteral("Copy of Purple"), stored[4], stored[5], stored[6],
                          stored[7], stored[8], stored[9], QStringLiteral("#c0dcc0")}));
    // Purple has no tests, so the copy adds none.
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline")), 3);
}

void TestPlans::failedLoadLeavesControlsOff_data()
{
    // The fault happens while the load dialog is open, once it lists the plan
    // (%1 the chosen plan, %2 one of its tests), as another process may do.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("loadedBefore"); // Red is loaded first, and Green is chosen
    QTest::addColumn<QString>("message");   // shown in place of the error box
    for (const bool loadedBefore : {false, true}) {
        const QString after = loadedBefore ? QStringLiteral(", after a load") : QString();
        // %1 and %2 are replaced with the chosen plan and one of its tests, by plain text
        // replacement.
        QTest::newRow(qPrintable(QStringLiteral("plan colour unreadable") + after))
            << QStringLiteral("UPDATE emulation_plan SET marked_color = '#GGGGGG' WHERE id IS '%1';") << loadedBefore
            << QString();
        QTest::newRow(qPrintable(QStringLiteral("test colour unreadable") + after))
            << QStringLiteral("UPDATE testing_guideline SET marked_color = '' WHERE id IS '%2';") << loadedBefore
            << QString();
        // The whole tags table is dropped.
        QTest::newRow(qPrintable(QStringLiteral("tags table missing") + after))
            << QStringLiteral("DROP TABLE testing_guideline_tags;") << loadedBefore << QString();
    }
    // Its tests stay behind, belonging to no plan. (With a plan shown, that
    // plan stays: loadOfAPlanDeletedElsewhereKeepsTheShownPlan.)
    QTest::newRow("plan deleted by another process")
        << QStringLiteral("DELETE FROM emulation_plan WHERE id IS '%1';") << false
        << QStringLiteral("The plan \"Red\" is no longer in the database.");
}

// The plan chosen in the load dialog is deleted by another process before
// Load is pressed: it is named, and the plan shown before stays loaded and
// drawn, with its own row for the commands that act on it.
void TestPlans::loadOfAPlanDeletedElsewhereKeepsTheShownPlan()
{
    openStore();
    TMainForm &w = mainWindow();
    // Red is loaded first.
    loadPlanThroughLink(0, 0);
    const QStringList redRow = MainFormTestAccess::planRow(w);
    const int nodes = diagram(w)->count();
    m_platform->clearRecords();
    // Green is deleted after it is chosen and before Load.
    loadPlanThroughLink(0, 1, [&] { m_db->exec(QStringLiteral("DELETE FROM emulation_plan WHERE id IS 'emulation-plan--GREEN';")); });

    // A single message names Green.
    QCOMPARE(m_platform->messages, QStringList{QStringLiteral("The plan \"Green\" is no longer in the database.")});
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    QVERIFY(MainFormTestAccess::planLoaded(w));
    QCOMPARE(MainFormTestAccess::planRow(w), redRow);
    QCOMPARE(rootId(w), QStringLiteral("emulation-plan--RED"));
    QCOMPARE(diagram(w)->count(), nodes);
    QCOMPARE(gridNames(w), (QStringList{QStringLiteral("Shell"), QStringLiteral("Spear mail")}));
    // The test buttons are not checked here.
    checkStates(true, true, true, false);

    // Copy Plan copies the plan shown.
    m_platform->clearRecords();
    m_platform->answerPrompt(false);
    // The copy is of Red.
    click(child<QLabel>(w, "RzLabelCopyPlan"));
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan"), QStringLiteral("name IS 'Copy of Red'")), 1);
}

void TestPlans::failedLoadLeavesControlsOff()
{
    QFETCH(QString, fault);
    QFETCH(bool, loadedBefore);
    QFETCH(QString, message);
    openStore();
    TMainForm &w = mainWindow();
    if (loadedBefore) {
        // Red is loaded first, so the grid lists its tests before the fault.
        loadPlanThroughLink(0, 0);
        QCOMPARE(gridNames(w), (QStringList{QStringLiteral("Shell"), QStringLiteral("Spear mail")}));
    }
    m_platform->clearRecords();
    // With Red loaded, Green is chosen instead.
    const QString plan = loadedBefore ? QStringLiteral("emulation-plan--GREEN") : QStringLiteral("emulation-plan--RED");
    const QString test = loadedBefore ? QStringLiteral("testing-guideline--G1") : QStringLiteral("testing-guideline--R1");
    loadPlanThroughLink(0, loadedBefore ? 1 : 0, [&] {
        // Fills the plan and test ids into the fault.
        m_db->exec(QString(fault).replace(QStringLiteral("%1"), plan).replace(QStringLiteral("%2"), test));
    });

    // Only the load dialog opened.
    QCOMPARE(m_platform->modalDialogs, QStringList{QStringLiteral("TPlansForm")});
    if (message.isEmpty()) {
        // One error box for the failed conversion or the missing table.
        QCOMPARE(m_platform->errors.size(), 1);
    } else {
        // A vanished plan is named, not reported as a failed conversion.
        QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_platform->messages, QStringList{message});
    }
    // No plan is shown, neither the former plan's tests nor part of the
    // chosen one, and none counts as loaded.
    checkNoPlanShown();
    // Called again with the test buttons included.
    checkStates(false, false, false);

    // Nothing acts on what the failed load left: the controls are off, and
    // Copy Plan, reached all the same, writes nothing.
    const int plans = m_db->count(QStringLiteral("emulation_plan"));
    const int tests = m_db->count(QStringLiteral("testing_guideline"));
    QTemporaryDir dir;
    m_platform->clearRecords();
    // Queued answers that nothing should use.
    m_platform->answerPrompt(true);
    m_platform->answerSave(dir.filePath(QStringLiteral("plan.xlsx")));
    m_platform->answerSave(dir.filePath(QStringLiteral("plan.html")));
    // Reached through the handler, since the link is hidden.
    MainFormTestAccess::copyPlan(w);
    // The buttons are disabled, so QTest's clicks have no effect.
    click(child<QToolButton>(w, "BitBtnAddTest"));
    click(child<QToolButton>(w, "BitBtnExportGridToExcel"));
    click(child<QToolButton>(w, "BitBtnExportGridToHTML"));
    QCOMPARE(m_db->count(QStringLiteral("emulation_plan")), plans);
    QCOMPARE(m_db->count(QStringLiteral("testing_guideline")), tests);
    QVERIFY(m_platform->prompts.isEmpty());
    QVERIFY(m_platform->messages.isEmpty());
    QVERIFY(m_platform->modalDialogs.isEmpty());
    QVERIFY(m_platform->saveDialogs.isEmpty());
    // No export file was written.
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestPlans::gridShowsTheLoadedPlan_data()
{
    QTest::addColumn<QString>("command"); // after loading Red
    QTest::addColumn<QStringList>("names");
    // In the test-centred layout, Green's single test.
    QTest::newRow("load") << QString() << QStringList{QStringLiteral("Shell"), QStringLiteral("Spear mail")};
    QTest::newRow("load in the test-centred layout") << QStringLiteral("load Green")
                                                     << QStringList{QStringLiteral("Login")};
    // The new plan has no tests.
    QTest::newRow("create") << QStringLiteral("create") << QStringList();
    // After a delete, nothing is listed.
    QTest::newRow("delete") << QStringLiteral("delete") << QStringList();
}

void TestPlans::gridShowsTheLoadedPlan()
{
    QFETCH(QString, command);
    QFETCH(QStringList, names);
    openStore();
    loadPlanThroughLink(0, 0);
    TMainForm &w = mainWindow();
    if (command == QLatin1String("load Green")) {
        // Switches the layout before the second load.
        click(child<QToolButton>(w, "BitBtnSwitchView"));
        loadPlanThroughLink(0, 1);
    } else if (command == QLatin1String("create")) {
        m_platform->onModal([](QDialog &dialog) {
            child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Fresh"));
            click(child<QPushButton>(dialog, "RzButtonCreate"));
        });
        click(child<QLabel>(w, "RzLabelCreateNewPlan"));
    } else if (command == QLatin1String("delete")) {
        // Yes to the delete question.
        m_platform->answerYesNo(true);
        click(child<QLabel>(w, "RzLabelDeletePlan"));
    }
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));

    QCOMPARE(gridNames(w), names);
    // The placeholder text is shown exactly when the grid is empty.
    QCOMPARE(emptyGridTextShown(w), names.isEmpty());
    // Only the create case goes on to the exports.
    if (command != QLatin1String("create"))
        return;

    // The exports write the grid as shown: the captions and no test.
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("plan.xlsx"));
    const QString page = dir.filePath(QStringLiteral("plan.html"));
    m_platform->answerSave(workbook);
    click(child<QToolButton>(w, "BitBtnExportGridToExcel"));
    m_platform->answerSave(page);
    click(child<QToolButton>(w, "BitBtnExportGridToHTML"));
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));
    // The first worksheet, read from inside the workbook's zip.
    const QByteArray sheet = testsupport::zipPart(workbook, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Row 1, the captions, only.
    QVERIFY(sheet.contains("<row r=\"1\""));
    QVERIFY(!sheet.contains("<row r=\"2\""));
    const QByteArray html = testsupport::contentsOf(page);
    QVERIFY(html.contains("<th>Name</th>"));
    // Header cells only, no data cells.
    QVERIFY(!html.contains("<td"));
}

void TestPlans::newPlanTimesAreLocalNow_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("offset"); // seconds east of UTC
    // In POSIX TZ text the sign counts west of UTC, so "-14" is fourteen hours east.
    QTest::newRow("UTC+14") << QByteArray("<+14>-14") << 14 * 3600;
    QTest::newRow("UTC-11") << QByteArray("<-11>+11") << -11 * 3600;
}

void TestPlans::newPlanTimesAreLocalNow()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, offset);
    openStore();
    // The zone is set before anything reads the clock.
    const TimeZone timeZone(zone);
    // The case stops if the zone did not take.
    QVERIFY2(QDateTime::currentDateTime().offsetFromUtc() == offset, "the time zone did not take");
    // The local wall clock, worked out from UTC.
    const auto localNow = [offset] { return wallClockText(QDateTime::currentDateTimeUtc().addSecs(offset)); };

    // Lower bound, as local wall-clock text.
    const QString before = localNow();
    QString shownStart;
    QString shownEnd;
    m_platform->onModal([&](QDialog &dialog) {
        // The pickers' values as the dialog came up.
        shownStart = wallClockText(child<QDateTimeEdit>(dialog, "RzDateTimePickerStartDate")->dateTime());
        shownEnd = wallClockText(child<QDateTimeEdit>(dialog, "RzDateTimePickerEndDate")->dateTime());
        // A new author, so that its created and modified times are checked as well.
        chooseItem(child<QComboBox>(dialog, "RzComboBoxProviders"), 3);
        QTest::keyClicks(child<QLineEdit>(dialog, "RzEditNewReference"), QStringLiteral("Night Shift"));
        child<QLineEdit>(dialog, "RzEditName")->setText(QStringLiteral("Late"));
        // The dates as the pickers came up.
        click(child<QCheckBox>(dialog, "CheckBoxEnableDates"));
        click(child<QPushButton>(dialog, "RzButtonCreate"));
    });
    click(child<QLabel>(mainWindow(), "RzLabelCreateNewPlan"));
    // Upper bound, as local wall-clock text.
    const QString after = localNow();
    QVERIFY2(m_platform->errors.isEmpty(), qPrintable(m_platform->errors.join(QLatin1Char('\n'))));

    const QStringList plan = planRowInStore(*m_db, m_db->scalar(QStringLiteral(
                                                       "SELECT id FROM emulation_plan WHERE name IS 'Late'")));
    QCOMPARE(plan.size(), 11);
    // A query template: %1 is the author column to read.
    const QString author = QStringLiteral("SELECT %1 FROM sdos_object WHERE name IS 'Night Shift'");
    const QList<std::pair<const char *, QString>> times = {
        {"start picker", shownStart},
        {"end picker", shownEnd},
        {"plan created", plan[5]},
        {"plan modified", plan[6]},
        {"plan start date", plan[7]},
        {"plan end date", plan[8]},
        {"author created", m_db->scalar(author.arg(QStringLiteral("created")))},
        {"author modified", m_db->scalar(author.arg(QStringLiteral("modified")))},
    };
    // Every time must lie between before and after as text, which fixed-width timestamps compare
    // in time order.
    for (const auto &[what, text] : times)
        QVERIFY2(text >= before && text <= after,
                 qPrintable(QStringLiteral("%1 %2, local time %3 to %4").arg(QLatin1String(what), text, before, after)));
}

// Creates the application and runs every private slot of the class.
QTEST_MAIN(TestPlans)
#include "tst_plans.moc"
