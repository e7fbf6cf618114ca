/*
 * Tests the navigator layer export in three groups: the string helpers that escape text and
 * convert it to the Windows-1252 code page; whole layer files compared byte for byte; and the
 * export dialog, driven by simulated clicks. Fixture rows go into a store through the insert
 * helpers. openDialog hands the form a connection and plan fields before Setup(). Each export test
 * first queues a save path on a ScriptedPlatform, which records save dialogs, errors and messages,
 * and then clicks Export. m_plans is built once in initTestCase and only read afterwards; any test
 * that changes rows builds its own Fixture. The ScriptedPlatform is always created before the
 * dialog it serves.
 */
#include "navigator/NavigatorExportUnit.h"
#include "navigator/NavigatorLayer.h"
#include "store/Query.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Fixture.h"
#include "tests/support/Looks.h"
#include "tests/support/ScriptedPlatform.h"
#include "widgets/ColorButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;

namespace {

// ---- the expected files, line by line ----------------------------------------

QByteArray file(std::initializer_list<QByteArray> lines)
{
    // Ends every line with CR LF, so an expected file has exactly one newline per listed line; for
    // example {"{", "}"} gives "{\r\n}\r\n", which is 6 bytes.
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}

// Builds the 19 lines from the opening brace through the techniques key. The name and description
// are pasted in raw, so callers pass them already escaped and already as code-page bytes.
QByteArray head(const QByteArray &name, const QByteArray &description)
{
    return file({
        "{",
        "\t\"name\": \"" + name + "\",",
        "\t\"version\": \"2.0\",",
        "\t\"domain\": \"mitre-enterprise\",",
        "\t\"description\": \"" + description + "\",",
        "\t\"filters\": {",
        "\t\t\"stages\": [",
        "\t\t\t\"act\"",
        "\t\t],",
        "\t\t\"platforms\": [",
        "\t\t\t\"windows\",",
        "\t\t\t\"linux\",",
        "\t\t\t\"mac\"",
        "\t\t]",
        "\t},",
        "\t\"sorting\": 0,",
        "\t\"viewMode\": 0,",
        "\t\"hideDisabled\": false,",
        "\t\"techniques\": [",
    });
}

// Decides whether an entry's closing brace takes a trailing comma, which depends on whether
// another row follows.
enum Closing { More, Last };

// Builds the 7 lines of one technique row; every row has an empty comment and is enabled.
QByteArray entry(const QByteArray &technique, const QByteArray &tactic, const QByteArray &color, Closing closing)
{
    return file({
        "\t\t{",
        "\t\t\t\"techniqueID\": \"" + technique + "\",",
        "\t\t\t\"tactic\": \"" + tactic + "\",",
        "\t\t\t\"color\": \"" + color + "\",",
        "\t\t\t\"comment\": \"\",",
        "\t\t\t\"enabled\": true",
        closing == Last ? "\t\t}" : "\t\t},",
    });
}

// Builds the 6 closing lines of a single-plan layer, with an empty legend; together with head this
// makes 25 lines before any rows.
QByteArray singleTail()
{
    return file({
        "\t],",
        "\t\"legendItems\": [],",
        "\t\"showTacticRowBackground\": true,",
        "\t\"tacticRowBackground\": \"#99ccff\",",
        "\t\"selectTechniquesAcrossTactics\": true",
        "}",
    });
}

// Builds the 19 closing lines of a comparison layer. The legend lines are indented with spaces
// while the rest uses tabs, and the file must match either way. The legend colours are hard-coded,
// so this fits only tests that keep the default colours.
QByteArray comparisonTail(const QByteArray &first, const QByteArray &second)
{
    return file({
        "\t],",
        "    \"legendItems\": [",
        "        {",
        "            \"label\": \"" + first + "\",",
        "            \"color\": \"#FFFF00\"",
        "        },",
        "        {",
        "            \"label\": \"" + second + "\",",
        "            \"color\": \"#FF0000\"",
        "        },",
        "        {",
        "            \"label\": \"Overlapping Techniques\",",
        "            \"color\": \"#FF8C00\"",
        "        }",
        "    ],",
        "\t\"showTacticRowBackground\": true,",
        "\t\"tacticRowBackground\": \"#99ccff\",",
        "\t\"selectTechniquesAcrossTactics\": true",
        "}",
    });
}

// The default colours of the three colour buttons, as closeButtonSitsCentredAndCloses checks. In
// comparison rows they mark first-plan-only, second-plan-only and shared rows.
const QByteArray Yellow = "#FFFF00";
const QByteArray Red = "#FF0000";
const QByteArray Orange = "#FF8C00";

// ---- fixture rows ----------------------------------------------------------------

void insert(Fixture &db, const char *sql, const QStringList &values)
{
    // Binds value i at position i, in list order, and executes the statement once.
    store::Query q(QString::fromUtf8(sql), &db.connection());
    for (int i = 0; i < values.size(); ++i)
        q.bind(i, values[i]);
    q.execSQL();
}

// Only the id, name and description vary between plans; every other column gets a fixed value.
void addPlan(Fixture &db, const QString &id, const QString &name, const QString &description = QString())
{
    insert(db,
           "INSERT INTO emulation_plan (fk_bundle_id, id, created_by_ref, name, description, created, modified, "
           "start_date, end_date, revoked, marked_color) VALUES ('', :id, '', :name, :description, '', '', '', '', "
           "'false', '#C0DCC0');",
           {id, name, description});
}

// Links a test to its plan through fk_emulation_plan_id.
void addTest(Fixture &db, const QString &planId, const QString &testId)
{
    insert(db,
           "INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, order_no, marked_color) "
           "VALUES (:plan, :id, :id, '1', '#A6CAF0');",
           {planId, testId});
}

// The object id selects the tactics through kill_chain_phases, while the technique number is what
// the layer writes as techniqueID. The two are set separately, so one number can point at
// different objects.
void addLink(Fixture &db, const QString &testId, const QString &techniqueObject, const QString &techniqueNumber)
{
    // Never reset, so link row ids stay unique across the shared fixture and every per-test
    // fixture in the run.
    static int key = 0;
    insert(db,
           "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, "
           "id) VALUES (:test, :object, :number, :id);",
           {testId, techniqueObject, techniqueNumber, QStringLiteral("db-key--%1").arg(++key)});
}

// Adds one object row plus one phase row per tactic. An empty list makes a technique without a
// tactic, and the layer leaves out links to it.
void addTechnique(Fixture &db, const QString &object, const QStringList &tactics)
{
    insert(db, "INSERT INTO sdos_object (id, type) VALUES (:id, 'attack-pattern');", {object});
    for (const QString &tactic : tactics)
        insert(db,
               "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) "
               "VALUES (:id, 'mitre-attack', :phase);",
               {object, tactic});
}

// Returns an empty array when the file is missing or unreadable, so a comparison against expected
// content fails instead of aborting the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Plan Loaded with a test of T1003, plan Bravo with a test of T1059.
void addLoadedAndBravo(Fixture &db)
{
    // The two plans share no technique, so each comparison row has a single owner.
    addTechnique(db, "attack-pattern--1003", {"credential-access"});
    addTechnique(db, "attack-pattern--1059", {"execution"});
    addPlan(db, "emulation-plan--L", "Loaded");
    addTest(db, "emulation-plan--L", "testing-guideline--L1");
    addLink(db, "testing-guideline--L1", "attack-pattern--1003", "T1003");
    addPlan(db, "emulation-plan--B", "Bravo");
    addTest(db, "emulation-plan--B", "testing-guideline--B1");
    addLink(db, "testing-guideline--B1", "attack-pattern--1059", "T1059");
}

// QVERIFY inside a void helper returns only from the helper, so a failed open leaves the calling
// test running with no file written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An independent reading of the file's code page (Qt's ICU converter).
QString decodeAnsi(const QByteArray &bytes)
{
    // Aborts the run, because the layer checks cannot be judged without this decoder.
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        qFatal("no windows-1252 decoder");
    return decoder(bytes);
}

// The dialog as its opener hands it over.
struct Dialog
{
    // Owns the form, which is destroyed when the Dialog goes out of scope.
    std::unique_ptr<TNavigatorExportForm> form;

    // Looks up a control by object name and aborts on a miss, so a renamed control stops the run
    // instead of dereferencing null.
    template <typename T> T *child(const char *name) const
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QComboBox *plans() const { return child<QComboBox>("RzComboBoxPlans"); }
    QCheckBox *compare() const { return child<QCheckBox>("CheckBoxEnableComparison"); }
    QPushButton *exportButton() const { return child<QPushButton>("BitBtnExportToNavigator"); }
    ColorButton *planColor() const { return child<ColorButton>("scColorButtonPlanOneColor"); }
    ColorButton *secondColor() const { return child<ColorButton>("scColorButtonSecondPlanColor"); }
    ColorButton *overlapColor() const { return child<ColorButton>("scColorButtonOverlappingColor"); }
    QFrame *panel() const { return child<QFrame>("RzPanelComparison"); }

    // Clicks 8 pixels in from the left edge, half way down. Each call flips the box, so tests tick
    // and untick by calling it again.
    void clickCompare() const { QTest::mouseClick(compare(), Qt::LeftButton, {}, QPoint(8, compare()->height() / 2)); }
    void clickExport() const { QTest::mouseClick(exportButton(), Qt::LeftButton); }
};

// The connection and plan fields are set before Setup(), and show() runs before any test asks
// whether the form is still visible.
Dialog openDialog(Fixture &db, const QString &planId, const QString &name, const QString &description = QString())
{
    Dialog d;
    d.form = std::make_unique<TNavigatorExportForm>();
    d.form->FConnectionObj = &db.connection();
    d.form->FPlanID = planId;
    d.form->FPlanName = name;
    d.form->FPlanDescription = description;
    d.form->Setup();
    d.form->show();
    return d;
}

} // namespace

// Test slots run in declaration order; data-driven slots run once per row of their _data function.
class TestNavigator : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase; the later tests only read it.
    std::unique_ptr<Fixture> m_plans; // the plans of the layer cases
    // Holds the output files; each test uses its own file names in it.
    QTemporaryDir m_out;

private slots:
    void initTestCase();

    void escaping_data();
    void escaping();
    void codePage_data();
    void codePage();

    void layerFiles_data();
    void layerFiles();

    void planListHoldsTheOtherPlansInStoredOrder();
    void sameNamedPlansAreToldApartByPosition();
    void withoutOtherPlansComparisonWritesNothing();
    void checkBoxEnablesThePanelAndKeepsTheChoice();
    void colourButtonsShowTheirColour_data();
    void colourButtonsShowTheirColour();
    void cancelledSaveWritesNothing();
    void secondExportWritesTheNewColour();
    void failingStatementAsksForNoPath();
    void exportOfAPlanDeletedElsewhere_data();
    void exportOfAPlanDeletedElsewhere();
    void exportWhileAnotherProgramWrites_data();
    void exportWhileAnotherProgramWrites();
    void writeFailureKeepsTheExistingFile_data();
    void writeFailureKeepsTheExistingFile();
    void exportRefusesWhatIsNotARegularFile_data();
    void exportRefusesWhatIsNotARegularFile();
    void exportKeepsAProtectedFile_data();
    void exportKeepsAProtectedFile();
    void closeButtonSitsCentredAndCloses();
    void tabOrder();
};

// Builds the shared store in which each plan is set up to exercise one feature of the layer file.
void TestNavigator::initTestCase()
{
    QVERIFY(m_out.isValid());
    m_plans = std::make_unique<Fixture>();
    Fixture &db = *m_plans;

    addTechnique(db, "attack-pattern--1003", {"credential-access"});
    // T1055 has two tactics, so a plan linking it gets two rows.
    addTechnique(db, "attack-pattern--1055", {"defense-evasion", "privilege-escalation"});
    // An older object of the same technique number, under one tactic only.
    addTechnique(db, "attack-pattern--1055-old", {"defense-evasion"});
    // Bravo links T1059 only, which makes it a second-plan-only row in comparisons with Alpha.
    addTechnique(db, "attack-pattern--1059", {"execution"});
    addTechnique(db, "attack-pattern--1082", {"discovery"});
    // This object has no tactic, so every link to it is dropped from the layer.
    addTechnique(db, "attack-pattern--no-phase", {});

    // Empty plan has no tests; Idle plan has a test without links. Both layers therefore have no
    // rows.
    addPlan(db, "emulation-plan--EMPTY", "Empty plan");
    addPlan(db, "emulation-plan--IDLE", "Idle plan", "has a test without techniques");
    addTest(db, "emulation-plan--IDLE", "testing-guideline--I1");

    // Alpha links T1055 twice, through A1 and A2, but writes one row per tactic: T1003, T1055
    // defense-evasion and T1055 privilege-escalation make 3 rows. A3's link to the phaseless
    // object adds none.
    addPlan(db, "emulation-plan--ALPHA", "Alpha", "Alpha plan");
    addTest(db, "emulation-plan--ALPHA", "testing-guideline--A1");
    addTest(db, "emulation-plan--ALPHA", "testing-guideline--A2");
    addTest(db, "emulation-plan--ALPHA", "testing-guideline--A3");
    addLink(db, "testing-guideline--A1", "attack-pattern--1055", "T1055");
    addLink(db, "testing-guideline--A2", "attack-pattern--1003", "T1003");
    addLink(db, "testing-guideline--A2", "attack-pattern--1055", "T1055");
    addLink(db, "testing-guideline--A3", "attack-pattern--no-phase", "T9999");

    // Bravo's T1055 link points at the old object, so against Alpha it shares T1055 only under
    // defense-evasion.
    addPlan(db, "emulation-plan--BRAVO", "Bravo");
    addTest(db, "emulation-plan--BRAVO", "testing-guideline--B1");
    addLink(db, "testing-guideline--B1", "attack-pattern--1059", "T1059");
    addLink(db, "testing-guideline--B1", "attack-pattern--1055-old", "T1055");

    // Charlie's only row, T1003 credential-access, is also Alpha's.
    addPlan(db, "emulation-plan--CHARLIE", "Charlie");
    addTest(db, "emulation-plan--CHARLIE", "testing-guideline--C1");
    addLink(db, "testing-guideline--C1", "attack-pattern--1003", "T1003");

    // Delta's description holds CR LF pairs, quotes and a backslash, for the single-plan
    // description escaping.
    addPlan(db, "emulation-plan--DELTA", "Delta", "First line\r\nSecond line\r\n\"Third\" \\ end");
    addTest(db, "emulation-plan--DELTA", "testing-guideline--D1");
    addLink(db, "testing-guideline--D1", "attack-pattern--1082", "T1082");

    // Echo's name mixes escapes with letters both inside and outside the code page.
    addPlan(db, "emulation-plan--ECHO", QString::fromUtf8("Say \"hi\" \\ to\tCaf\u00e9 \u20acuro \u03a9mega"),
            "Tab\there");
    addTest(db, "emulation-plan--ECHO", "testing-guideline--E1");
    addLink(db, "testing-guideline--E1", "attack-pattern--1082", "T1082");

    // Golf is Echo's comparison partner; its name also needs escaping.
    addPlan(db, "emulation-plan--GOLF", QString::fromUtf8("Zo\u00eb's \"other\""));
    addTest(db, "emulation-plan--GOLF", "testing-guideline--G1");
    addLink(db, "testing-guideline--G1", "attack-pattern--1059", "T1059");

    // Names, a technique number and a tactic that need escaping.
    addTechnique(db, "attack-pattern--odd", {"odd \"tactic\" \\ x\r\ny"});
    // Hotel and India both link the odd technique, so a comparison of the two marks it as shared.
    addPlan(db, "emulation-plan--HOTEL", "Hotel\r\nsecond line", "One\r\nTwo");
    addTest(db, "emulation-plan--HOTEL", "testing-guideline--H1");
    addLink(db, "testing-guideline--H1", "attack-pattern--odd", "T9\"8\\7");
    addPlan(db, "emulation-plan--INDIA", "India \"quoted\" \\ back\r\n");
    addTest(db, "emulation-plan--INDIA", "testing-guideline--IN1");
    addLink(db, "testing-guideline--IN1", "attack-pattern--odd", "T9\"8\\7");
    addLink(db, "testing-guideline--IN1", "attack-pattern--1082", "T1082");

    // Foxtrot's only link goes to the phaseless object, so its layer has no rows.
    addPlan(db, "emulation-plan--FOXTROT", "Foxtrot");
    addTest(db, "emulation-plan--FOXTROT", "testing-guideline--F1");
    addLink(db, "testing-guideline--F1", "attack-pattern--no-phase", "T9999");
}

// ---- text values and the code page -----------------------------------------------

void TestNavigator::escaping_data()
{
    // crlfAsLineFeed selects the description mode, in which a CR LF pair becomes a single \n.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("crlfAsLineFeed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Plan 1" << false << "Plan 1";
    // Quotes and backslashes get a backslash; a solidus stays unescaped.
    QTest::newRow("quotation mark") << "a \"b\"" << false << "a \\\"b\\\"";
    QTest::newRow("reverse solidus") << "C:\\x" << false << "C:\\\\x";
    QTest::newRow("solidus kept") << "a/b" << false << "a/b";
    QTest::newRow("tab") << "a\tb" << false << "a\\tb";
    QTest::newRow("other control") << QString::fromUtf8("a\x01" "b\x1f") << false << "a\\u0001b\\u001F";
    // In a name, CR and LF are escaped one by one.
    QTest::newRow("crlf in a name") << "a\r\nb" << false << "a\\r\\nb";
    QTest::newRow("crlf in the description") << "a\r\nb\r\n" << true << "a\\nb\\n";
    // Only an adjacent CR LF pair merges in description mode. Here "\n\r" is LF then CR, so it
    // stays as \n\r, and the lone \r and \n stay as they are.
    QTest::newRow("lone cr and lf") << "a\rb\nc\n\r" << true << "a\\rb\\nc\\n\\r";
    QTest::newRow("blanks kept") << "  x  " << false << "  x  ";
    // Non-ASCII text passes through unchanged; conversion to the code page is a separate step.
    QTest::newRow("non-ASCII kept") << QString::fromUtf8("Caf\u00e9 \u03a9") << false << QString::fromUtf8("Caf\u00e9 \u03a9");
}

void TestNavigator::escaping()
{
    QFETCH(QString, text);
    QFETCH(bool, crlfAsLineFeed);
    QFETCH(QString, expected);
    // jsonStringContent returns string content without surrounding quotes.
    const QString escaped = navigator::jsonStringContent(text, crlfAsLineFeed);
    QCOMPARE(escaped, expected);
    // The content parses back to the text (a description's CR LF as LF).
    QJsonParseError error;
    // Wraps the content in quotes inside an array, so QJsonDocument can parse it as a complete
    // document.
    const QJsonDocument doc = QJsonDocument::fromJson(("[\"" + escaped + "\"]").toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QString back = text;
    // In description mode the round trip gives LF where the text had CR LF; lone CRs and LFs come
    // back unchanged.
    if (crlfAsLineFeed)
        back.replace("\r\n", "\n");
    QCOMPARE(doc.array().at(0).toString(), back);
}

void TestNavigator::codePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // Plain ASCII, including tabs and CR LF, passes through byte for byte.
    QTest::newRow("ASCII") << "{\t\"a\": 1}\r\n" << QByteArray("{\t\"a\": 1}\r\n");
    QTest::newRow("Latin-1 letters") << QString::fromUtf8("\u00e9\u00fc\u00ff\u00a0") << QByteArray("\xE9\xFC\xFF\xA0");
    QTest::newRow("code page's own upper half")
        << QString::fromUtf8("\u20ac\u2019\u0160\u0178\u2122") << QByteArray("\x80\x92\x8A\x9F\x99");
    // A character the code page lacks becomes a question mark.
    QTest::newRow("missing letter") << QString::fromUtf8("\u03a9x") << QByteArray("?x");
    // Code points in this range are not taken from the code page either; each becomes a question
    // mark.
    QTest::newRow("C1 controls are not in it") << QString::fromUtf8("\u0081\u0090") << QByteArray("??");
    // A character outside the BMP is a surrogate pair in QString but gives one question mark, not
    // two.
    QTest::newRow("outside the BMP, one mark") << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
}

void TestNavigator::codePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // Compares against the helper's raw bytes, with no decoding in between.
    QCOMPARE(navigator::toAnsiCodePage(text), expected);
}

// ---- the layer files, byte for byte ----------------------------------------------------

void TestNavigator::layerFiles_data()
{
    // plan, planName and planDescription are the values the opener hands the form; entries is the
    // expected number of technique rows.
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("planName");
    QTest::addColumn<QString>("planDescription");
    QTest::addColumn<QString>("secondPlanName"); // empty: the single-plan layer
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("entries");

    // Written out in full: an empty techniques array is just its opening and closing lines, 25 in
    // all.
    QTest::newRow("plan without links")
        << "emulation-plan--EMPTY" << "Empty plan" << "" << ""
        << file({
               "{",
               "\t\"name\": \"Empty plan\",",
               "\t\"version\": \"2.0\",",
               "\t\"domain\": \"mitre-enterprise\",",
               "\t\"description\": \"\",",
               "\t\"filters\": {",
               "\t\t\"stages\": [",
               "\t\t\t\"act\"",
               "\t\t],",
               "\t\t\"platforms\": [",
               "\t\t\t\"windows\",",
               "\t\t\t\"linux\",",
               "\t\t\t\"mac\"",
               "\t\t]",
               "\t},",
               "\t\"sorting\": 0,",
               "\t\"viewMode\": 0,",
               "\t\"hideDisabled\": false,",
               "\t\"techniques\": [",
               "\t],",
               "\t\"legendItems\": [],",
               "\t\"showTacticRowBackground\": true,",
               "\t\"tacticRowBackground\": \"#99ccff\",",
               "\t\"selectTechniquesAcrossTactics\": true",
               "}",
           })
        << 0;

    // Rows follow the single-plan colour, Yellow by default; the link to the phaseless object is
    // dropped.
    QTest::newRow("technique under two tactics, link without tactic left out")
        << "emulation-plan--ALPHA" << "Alpha" << "Alpha plan" << ""
        << head("Alpha", "Alpha plan") + entry("T1003", "credential-access", Yellow, More)
               + entry("T1055", "defense-evasion", Yellow, More) + entry("T1055", "privilege-escalation", Yellow, Last)
               + singleTail()
        << 3;

    QTest::newRow("links only to techniques without tactic")
        << "emulation-plan--FOXTROT" << "Foxtrot" << "" << "" << head("Foxtrot", "") + singleTail() << 0;

    QTest::newRow("description of several lines")
        << "emulation-plan--DELTA" << "Delta" << "First line\r\nSecond line\r\n\"Third\" \\ end" << ""
        << head("Delta", "First line\\nSecond line\\n\\\"Third\\\" \\\\ end")
               + entry("T1082", "discovery", Yellow, Last) + singleTail()
        << 1;

    QTest::newRow("name with quotation marks, reverse solidus, TAB and letters beyond ASCII")
        << "emulation-plan--ECHO" << QString::fromUtf8("Say \"hi\" \\ to\tCaf\u00e9 \u20acuro \u03a9mega")
        << "Tab\there" << ""
        << head("Say \\\"hi\\\" \\\\ to\\tCaf\xE9 \x80uro ?mega", "Tab\\there")
               + entry("T1082", "discovery", Yellow, Last) + singleTail()
        << 1;

    // Only the single-plan layer's description turns CR LF into "\n"; in a
    // name each of the two is escaped.
    QTest::newRow("CR LF in the name, technique number and tactic that need escaping")
        << "emulation-plan--HOTEL" << "Hotel\r\nsecond line" << "One\r\nTwo" << ""
        << head("Hotel\\r\\nsecond line", "One\\nTwo")
               + entry("T9\\\"8\\\\7", "odd \\\"tactic\\\" \\\\ x\\r\\ny", Yellow, Last) + singleTail()
        << 1;

    // In a comparison, both name and description are "first vs. second"; the given description
    // "not written" must not appear.
    QTest::newRow("comparison, both without rows")
        << "emulation-plan--EMPTY" << "Empty plan" << "not written" << "Idle plan"
        << file({
               "{",
               "\t\"name\": \"Empty plan vs. Idle plan\",",
               "\t\"version\": \"2.0\",",
               "\t\"domain\": \"mitre-enterprise\",",
               "\t\"description\": \"Empty plan vs. Idle plan\",",
               "\t\"filters\": {",
               "\t\t\"stages\": [",
               "\t\t\t\"act\"",
               "\t\t],",
               "\t\t\"platforms\": [",
               "\t\t\t\"windows\",",
               "\t\t\t\"linux\",",
               "\t\t\t\"mac\"",
               "\t\t]",
               "\t},",
               "\t\"sorting\": 0,",
               "\t\"viewMode\": 0,",
               "\t\"hideDisabled\": false,",
               "\t\"techniques\": [",
               "\t],",
               "    \"legendItems\": [",
               "        {",
               "            \"label\": \"Empty plan\",",
               "            \"color\": \"#FFFF00\"",
               "        },",
               "        {",
               "            \"label\": \"Idle plan\",",
               "            \"color\": \"#FF0000\"",
               "        },",
               "        {",
               "            \"label\": \"Overlapping Techniques\",",
               "            \"color\": \"#FF8C00\"",
               "        }",
               "    ],",
               "\t\"showTacticRowBackground\": true,",
               "\t\"tacticRowBackground\": \"#99ccff\",",
               "\t\"selectTechniquesAcrossTactics\": true",
               "}",
           })
        << 0;

    // Rows come in first-plan order, then second-plan-only rows; here every row is Bravo's alone,
    // so each is Red.
    QTest::newRow("comparison, only the second plan has rows")
        << "emulation-plan--EMPTY" << "Empty plan" << "" << "Bravo"
        << head("Empty plan vs. Bravo", "Empty plan vs. Bravo") + entry("T1055", "defense-evasion", Red, More)
               + entry("T1059", "execution", Red, Last) + comparisonTail("Empty plan", "Bravo")
        << 2;

    // Charlie's only row, T1003, is also Alpha's, so it turns Orange and adds no row of its own.
    QTest::newRow("comparison, every second-plan row also the first plan's")
        << "emulation-plan--ALPHA" << "Alpha" << "" << "Charlie"
        << head("Alpha vs. Charlie", "Alpha vs. Charlie") + entry("T1003", "credential-access", Orange, More)
               + entry("T1055", "defense-evasion", Yellow, More) + entry("T1055", "privilege-escalation", Yellow, Last)
               + comparisonTail("Alpha", "Charlie")
        << 3;

    // A pair counts as shared only if both technique and tactic match: T1055 is Orange under
    // defense-evasion but Yellow under privilege-escalation, and T1059 comes last as a Red row.
    QTest::newRow("comparison, a pair shared under one tactic only")
        << "emulation-plan--ALPHA" << "Alpha" << "" << "Bravo"
        << head("Alpha vs. Bravo", "Alpha vs. Bravo") + entry("T1003", "credential-access", Yellow, More)
               + entry("T1055", "defense-evasion", Orange, More) + entry("T1055", "privilege-escalation", Yellow, More)
               + entry("T1059", "execution", Red, Last) + comparisonTail("Alpha", "Bravo")
        << 4;

    // T1082 is Echo's, then T1059 is Golf's, so rows follow plan order rather than technique
    // number.
    QTest::newRow("comparison of names that need escaping")
        << "emulation-plan--ECHO" << QString::fromUtf8("Say \"hi\" \\ to\tCaf\u00e9 \u20acuro \u03a9mega") << ""
        << QString::fromUtf8("Zo\u00eb's \"other\"")
        << head("Say \\\"hi\\\" \\\\ to\\tCaf\xE9 \x80uro ?mega vs. Zo\xEB's \\\"other\\\"",
                "Say \\\"hi\\\" \\\\ to\\tCaf\xE9 \x80uro ?mega vs. Zo\xEB's \\\"other\\\"")
               + entry("T1082", "discovery", Yellow, More) + entry("T1059", "execution", Red, Last)
               + comparisonTail("Say \\\"hi\\\" \\\\ to\\tCaf\xE9 \x80uro ?mega", "Zo\xEB's \\\"other\\\"")
        << 2;

    // The odd technique is in both plans and turns Orange; India's T1082 is appended in Red.
    QTest::newRow("comparison of names with CR LF, tactic that needs escaping")
        << "emulation-plan--HOTEL" << "Hotel\r\nsecond line" << "" << "India \"quoted\" \\ back\r\n"
        << head("Hotel\\r\\nsecond line vs. India \\\"quoted\\\" \\\\ back\\r\\n",
                "Hotel\\r\\nsecond line vs. India \\\"quoted\\\" \\\\ back\\r\\n")
               + entry("T9\\\"8\\\\7", "odd \\\"tactic\\\" \\\\ x\\r\\ny", Orange, More)
               + entry("T1082", "discovery", Red, Last)
               + comparisonTail("Hotel\\r\\nsecond line", "India \\\"quoted\\\" \\\\ back\\r\\n")
        << 2;
}

void TestNavigator::layerFiles()
{
    QFETCH(QString, plan);
    QFETCH(QString, planName);
    QFETCH(QString, planDescription);
    QFETCH(QString, secondPlanName);
    QFETCH(QByteArray, expected);
    QFETCH(int, entries);

    // Constructed before the dialog, so the dialog's save prompts and errors reach it.
    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, plan, planName, planDescription);
    // The second plan is picked by its text in the combo box, after the tick enables the panel.
    if (!secondPlanName.isEmpty()) {
        d.clickCompare();
        const int index = d.plans()->findText(secondPlanName);
        QVERIFY(index >= 0);
        d.plans()->setCurrentIndex(index);
    }
    // Names the output after the row tag, with spaces made underscores, so no two rows share a
    // file.
    const QString path = m_out.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".json");
    platform.answerSave(path);
    d.clickExport();

    QCOMPARE(platform.errors, QStringList());
    QCOMPARE(platform.saveDialogs.size(), 1);
    const QByteArray written = readFile(path);
    QCOMPARE(written, expected);
    // 19 head lines plus 6 tail lines give 25 for a single plan; a comparison tail has 19 lines,
    // giving 38. Each row adds 7, so Alpha vs. Bravo has 38 + 4 × 7 = 66 lines.
    QCOMPARE(written.count('\n'), (secondPlanName.isEmpty() ? 25 : 38) + 7 * entries);

    QJsonParseError error;
    // Decodes the code page first, because QJsonDocument reads only UTF-8.
    const QJsonDocument doc = QJsonDocument::fromJson(decodeAnsi(written).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value("techniques").toArray().size(), entries);
    QCOMPARE(doc.object().value("version").toString(), QStringLiteral("2.0"));
    // The names read back as typed, but for the letters the code page lacks.
    QString name = secondPlanName.isEmpty() ? planName : planName + " vs. " + secondPlanName;
    // Omega is the only letter in these plan names that the code page lacks, so it reads back as a
    // question mark.
    name.replace(QChar(0x03A9), QLatin1Char('?'));
    QCOMPARE(doc.object().value("name").toString(), name);
    // The dialog stays open after a successful export.
    QVERIFY(d.form->isVisible());
}

// ---- the dialog ------------------------------------------------------------------------------

void TestNavigator::planListHoldsTheOtherPlansInStoredOrder()
{
    // Stored order is Zulu, Loaded, Alpha; the list omits the loaded plan, leaving Zulu then
    // Alpha.
    Fixture db;
    addPlan(db, "emulation-plan--Z", "Zulu");
    addPlan(db, "emulation-plan--L", "Loaded");
    addPlan(db, "emulation-plan--A", "Alpha");

    ScriptedPlatform platform;
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");
    QCOMPARE(d.plans()->count(), 2);
    QCOMPARE(d.plans()->itemText(0), QStringLiteral("Zulu"));
    QCOMPARE(d.plans()->itemText(1), QStringLiteral("Alpha"));
    // The first other plan is preselected, and the comparison panel starts off.
    QCOMPARE(d.plans()->currentIndex(), 0);
    QVERIFY(!d.plans()->isEditable());
    QVERIFY(!d.panel()->isEnabled());
    QVERIFY(!d.compare()->isChecked());
}

// Two plans share a name, so only the combo box position can tell them apart.
void TestNavigator::sameNamedPlansAreToldApartByPosition()
{
    Fixture db;
    addTechnique(db, "attack-pattern--1003", {"credential-access"});
    addTechnique(db, "attack-pattern--1059", {"execution"});
    addPlan(db, "emulation-plan--L", "Loaded");
    addPlan(db, "emulation-plan--S1", "Same");
    addTest(db, "emulation-plan--S1", "testing-guideline--1");
    addLink(db, "testing-guideline--1", "attack-pattern--1003", "T1003");
    addPlan(db, "emulation-plan--S2", "Same");
    addTest(db, "emulation-plan--S2", "testing-guideline--2");
    addLink(db, "testing-guideline--2", "attack-pattern--1059", "T1059");

    ScriptedPlatform platform;
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");
    QCOMPARE(d.plans()->count(), 2);
    QCOMPARE(d.plans()->itemText(0), QStringLiteral("Same"));
    QCOMPARE(d.plans()->itemText(1), QStringLiteral("Same"));

    d.clickCompare();
    const struct
    {
        int index;
        QByteArray technique;
        QByteArray absent;
    } cases[] = {{1, "T1059", "T1003"}, {0, "T1003", "T1059"}};
    // Index 1 is exported first, so the second pass shows the selection switching back, not just
    // keeping a default.
    for (const auto &c : cases) {
        d.plans()->setCurrentIndex(c.index);
        const QString path = m_out.filePath(QStringLiteral("same-%1.json").arg(c.index));
        platform.answerSave(path);
        d.clickExport();
        const QByteArray written = readFile(path);
        QVERIFY2(written.contains("\"techniqueID\": \"" + c.technique + "\""), written.constData());
        // Each file holds its own plan's technique and not the other's.
        QVERIFY(!written.contains(c.absent));
    }
}

// With no other plan to compare, an export with comparison on shows no dialog, no error and no
// file.
void TestNavigator::withoutOtherPlansComparisonWritesNothing()
{
    Fixture db;
    addPlan(db, "emulation-plan--L", "Loaded");

    ScriptedPlatform platform;
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");
    QCOMPARE(d.plans()->count(), 0);
    // An empty list has no current item, so the index is -1.
    QCOMPARE(d.plans()->currentIndex(), -1);

    d.clickCompare();
    QVERIFY(d.panel()->isEnabled());
    const QString path = m_out.filePath("nothing.json");
    platform.answerSave(path);
    d.clickExport();
    QCOMPARE(platform.saveDialogs.size(), 0);
    QCOMPARE(platform.errors, QStringList());
    QVERIFY(!QFile::exists(path));

    // The single-plan layer is written as usual once the box is unticked.
    d.clickCompare();
    d.clickExport();
    QCOMPARE(platform.saveDialogs.size(), 1);
    QCOMPARE(readFile(path), head("Loaded", "") + singleTail());
}

// Unticking disables the panel's controls but keeps the chosen plan and colour.
void TestNavigator::checkBoxEnablesThePanelAndKeepsTheChoice()
{
    Fixture db;
    addPlan(db, "emulation-plan--L", "Loaded");
    addPlan(db, "emulation-plan--B", "Bravo");
    addPlan(db, "emulation-plan--C", "Charlie");

    ScriptedPlatform platform;
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");
    // Holds the controls on the comparison panel; each is checked by object name in the messages.
    const QList<QWidget *> onPanel = {d.plans(), d.secondColor(), d.overlapColor(),
                                      d.child<QLabel>("RzLabelSecondPlanColor"),
                                      d.child<QLabel>("RzLabelOverlappingTechniqueColor")};
    for (QWidget *w : onPanel)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));

    d.clickCompare();
    QVERIFY(d.compare()->isChecked());
    for (QWidget *w : onPanel)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    // Index 1 is Charlie, since Loaded is left out of the list.
    d.plans()->setCurrentIndex(1);
    d.secondColor()->setColor(QColor(0x11, 0x22, 0x33));

    d.clickCompare();
    QVERIFY(!d.compare()->isChecked());
    for (QWidget *w : onPanel)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(d.plans()->currentIndex(), 1);
    QCOMPARE(d.secondColor()->color(), QColor(0x11, 0x22, 0x33));

    // Ticked again, the comparison uses the kept choice.
    d.clickCompare();
    const QString path = m_out.filePath("kept.json");
    platform.answerSave(path);
    d.clickExport();
    const QByteArray written = readFile(path);
    // The kept index still selects Charlie.
    QVERIFY(written.contains("\t\"name\": \"Loaded vs. Charlie\",\r\n"));
    // The kept colour reaches the second legend entry as #112233.
    QVERIFY(written.contains("            \"color\": \"#112233\"\r\n"));
}

void TestNavigator::colourButtonsShowTheirColour_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("chosen"); // invalid: the default colour kept
    QTest::addColumn<QColor>("shown");

    // A default-constructed QColor is invalid, which this test reads as "leave the button's
    // default colour".
    const QColor keep;
    QTest::newRow("second-plan colour") << "scColorButtonSecondPlanColor" << keep << QColor(0xFF, 0x00, 0x00);
    QTest::newRow("overlap colour") << "scColorButtonOverlappingColor" << keep << QColor(0xFF, 0x8C, 0x00);
    QTest::newRow("overlap colour chosen") << "scColorButtonOverlappingColor" << QColor(0x12, 0x34, 0x56)
                                           << QColor(0x12, 0x34, 0x56);
}

// What the user sees of a comparison's colour button: while the comparison
// is on, the pixels of its colour; while it is off, a swatch that looks off
// (grey, and no stronger than the text of a control that is off), and its
// colour again once the comparison is on again.
void TestNavigator::colourButtonsShowTheirColour()
{
    QFETCH(QString, button);
    QFETCH(QColor, chosen);
    QFETCH(QColor, shown);

    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    // Waits for the window to appear so grab() renders real pixels.
    QVERIFY(QTest::qWaitForWindowExposed(d.form.get()));
    auto *colour = d.child<ColorButton>(qPrintable(button));
    // Converts to RGB32 so each pixel compares exactly against the colour.
    const auto picture = [&] { return colour->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Counts pixels that exactly equal the colour being looked for.
    const auto pixelsOf = [&](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == shown;
        return count;
    };
    d.clickCompare();
    // A chosen colour is set while the comparison is on, so the later checks cover a chosen colour
    // as well as a default.
    if (chosen.isValid())
        colour->setColor(chosen);
    QVERIFY(d.panel()->isEnabled());
    const QImage on = picture();
    d.clickCompare();
    QVERIFY(!d.panel()->isEnabled());
    const QImage off = picture();

    // The swatch is 24 x 16 pixels inside its frame.
    QVERIFY2(pixelsOf(on) >= 200, qPrintable(QStringLiteral("%1 pixels of %2").arg(pixelsOf(on)).arg(shown.name())));
    // Centres the icon-sized swatch in the button, after taking off the width of the menu
    // indicator.
    const QRect swatch = QRect(QPoint(0, 0), colour->iconSize()).translated(
        (colour->width() - colour->iconSize().width() - colour->style()->pixelMetric(QStyle::PM_MenuButtonIndicator)) / 2,
        (colour->height() - colour->iconSize().height()) / 2);
    const QColor disabledText = colour->palette().color(QPalette::Disabled, QPalette::ButtonText);
    // Compares the swatch area of the on and off images, with the disabled text colour as the
    // limit.
    const testsupport::OnOffLook look = testsupport::onOffLook(on, off, swatch, disabledText, 60);
    QVERIFY2(look.greyOff, qPrintable(look.measured));
    QVERIFY2(look.faintOff, qPrintable(look.measured));
    // While off, not a single pixel keeps the exact colour.
    QCOMPARE(pixelsOf(off), 0);

    // Ticked again, the button shows its own colour again.
    d.clickCompare();
    QVERIFY2(pixelsOf(picture()) >= 200, qPrintable(shown.name()));
}

void TestNavigator::cancelledSaveWritesNothing()
{
    // A cancelled save dialog writes nothing and shows no error or message.
    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    const QStringList before = QDir(m_out.path()).entryList(QDir::Files);
    platform.cancelSave();
    d.clickExport();

    QCOMPARE(platform.saveDialogs.size(), 1);
    // Records how the save dialog was asked: title, filter, default extension and overwrite
    // prompt.
    const platform::SaveDialogOptions &asked = platform.saveDialogs.first();
    QCOMPARE(asked.title, QStringLiteral("Save Exported Techniques to Navigator (JSON)"));
    QCOMPARE(asked.filter, QStringLiteral("JSON Files (*.JSON)|*.JSON"));
    QCOMPARE(asked.defaultExtension, QStringLiteral("JSON"));
    QVERIFY(asked.overwritePrompt);
    // The first export offers no file name.
    QVERIFY(asked.fileName.isEmpty());

    // The output folder is unchanged by the cancelled export.
    QCOMPARE(QDir(m_out.path()).entryList(QDir::Files), before);
    QCOMPARE(platform.errors, QStringList());
    QCOMPARE(platform.messages, QStringList());
    QVERIFY(d.form->isVisible());
}

// Each export writes the current colour into a fresh file; colours are written as uppercase hex.
void TestNavigator::secondExportWritesTheNewColour()
{
    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--CHARLIE", "Charlie");
    const QString first = m_out.filePath("colour-1.json");
    const QString second = m_out.filePath("colour-2.json");

    platform.answerSave(first);
    d.clickExport();
    d.planColor()->setColor(QColor(0x12, 0xAB, 0xEF));
    platform.answerSave(second);
    d.clickExport();
    // Over the first file too: it is replaced whole.
    d.planColor()->setColor(QColor(0, 0, 0));
    platform.answerSave(first);
    d.clickExport();

    QCOMPARE(platform.saveDialogs.size(), 3);
    // The second and third dialogs offer the path chosen in the one before.
    QCOMPARE(platform.saveDialogs[1].fileName, first); // the name chosen before is offered
    QCOMPARE(platform.saveDialogs[2].fileName, second);
    QCOMPARE(readFile(second),
             head("Charlie", "") + entry("T1003", "credential-access", "#12ABEF", Last) + singleTail());
    // The file written first now holds only the last layer, in black, with nothing of the earlier
    // text left.
    QCOMPARE(readFile(first), head("Charlie", "") + entry("T1003", "credential-access", "#000000", Last) + singleTail());
    QCOMPARE(platform.messages, QStringList());
    QVERIFY(d.form->isVisible());
}

// Dropping kill_chain_phases makes the export's query fail, for both the single layer and the
// comparison.
void TestNavigator::failingStatementAsksForNoPath()
{
    Fixture db;
    addPlan(db, "emulation-plan--L", "Loaded");
    addPlan(db, "emulation-plan--B", "Bravo");
    db.exec("DROP TABLE kill_chain_phases;");

    ScriptedPlatform platform;
    // The hook turns each database error into the message the test expects.
    db.connection().setErrorHook(
        [](const store::DatabaseError &) { platform::Prompts::showMessage(nullptr, "database error"); });
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");

    // The first pass exports the single layer; the second ticks comparison and exports again.
    for (bool comparison : {false, true}) {
        platform.clearRecords();
        if (comparison)
            d.clickCompare();
        platform.answerSave(m_out.filePath("failing.json"));
        // The query fails before the save dialog, so no path is asked for.
        d.clickExport();
        QCOMPARE(platform.messages, QStringList{"database error"});
        QCOMPARE(platform.errors.size(), 1);
        QVERIFY2(platform.errors.first().contains("kill_chain_phases"), qPrintable(platform.errors.first()));
        QCOMPARE(platform.saveDialogs.size(), 0);
        QVERIFY(d.form->isVisible());
        // The queued answer went unused and is cleared, so it cannot carry over into the next
        // pass.
        platform.savePaths.clear();
    }
    // Neither pass created the file.
    QVERIFY(!QFile::exists(m_out.filePath("failing.json")));
}

// Each row deletes the loaded plan or the second plan, either with its tests and links or as the
// plan row alone.
void TestNavigator::exportOfAPlanDeletedElsewhere_data()
{
    QTest::addColumn<bool>("comparison");
    QTest::addColumn<QString>("gonePlan");
    QTest::addColumn<bool>("wholePlan");
    QTest::addColumn<QString>("goneName");

    for (const bool whole : {true, false}) {
        const char *how = whole ? "whole" : "(its row alone)";
        QTest::addRow("layer, the loaded plan deleted %s", how) << false << "emulation-plan--L" << whole << "Loaded";
        QTest::addRow("comparison, the loaded plan deleted %s", how) << true << "emulation-plan--L" << whole << "Loaded";
        QTest::addRow("comparison, the second plan deleted %s", how) << true << "emulation-plan--B" << whole << "Bravo";
    }
}

// A plan that another process deleted while the dialog is open is named and
// no layer is written: not even an empty one under its name.
void TestNavigator::exportOfAPlanDeletedElsewhere()
{
    QFETCH(bool, comparison);
    QFETCH(QString, gonePlan);
    QFETCH(bool, wholePlan);
    QFETCH(QString, goneName);

    // Builds its own fixture, since it deletes rows.
    Fixture db;
    addLoadedAndBravo(db);

    ScriptedPlatform platform;
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");
    if (comparison)
        d.clickCompare();
    // Deleting the whole plan removes its links, then its tests, then the plan row; otherwise only
    // the plan row goes.
    if (wholePlan)
        db.exec(QStringLiteral("DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id IN "
                               "(SELECT id FROM testing_guideline WHERE fk_emulation_plan_id = '%1');"
                               "DELETE FROM testing_guideline WHERE fk_emulation_plan_id = '%1';")
                    .arg(gonePlan));
    db.exec(QStringLiteral("DELETE FROM emulation_plan WHERE id = '%1';").arg(gonePlan));
    // A fresh folder, so the file's absence is tested in isolation.
    const QTemporaryDir out;
    const QString path = out.filePath("gone.json");
    platform.answerSave(path);
    // While the message waits for the user, the export holds no lock:
    // another process can still write.
    QString writtenElsewhere = QStringLiteral("no message shown");
    // Another write is attempted while the message is showing; an empty result means it succeeded.
    platform.onMessage([&](const QString &) { writtenElsewhere = db.writeFromElsewhere(); });
    d.clickExport();

    // Stays "no message shown" unless the message appeared and triggered the write.
    QCOMPARE(writtenElsewhere, QString());
    QCOMPARE(platform.errors, QStringList());
    QCOMPARE(platform.messages,
             QStringList{"The plan \"" + goneName + "\" is no longer in the database; nothing was exported."});
    QCOMPARE(platform.saveDialogs.size(), 0);
    QVERIFY(!QFile::exists(path));
    QVERIFY(d.form->isVisible());
    // FPlanGone is set only when the loaded plan is gone.
    QCOMPARE(d.form->FPlanGone, gonePlan == QLatin1String("emulation-plan--L"));
    // With the loaded plan gone nothing is left to export; a second plan
    // found gone is offered no more.
    QCOMPARE(d.exportButton()->isEnabled(), gonePlan != QLatin1String("emulation-plan--L"));
    // A gone second plan is dropped from the list; with the loaded plan gone, Bravo stays listed.
    QCOMPARE(d.plans()->count(), gonePlan == QLatin1String("emulation-plan--B") ? 0 : 1);

    // With only Bravo gone, the loaded plan can still be exported.
    if (gonePlan == QLatin1String("emulation-plan--B")) {
        // The loaded plan's own layer is written as usual.
        d.clickCompare();
        // The unused answer from the failed export is still pending and serves this export.
        d.clickExport();
        QCOMPARE(platform.saveDialogs.size(), 1);
        QCOMPARE(readFile(path), head("Loaded", "") + entry("T1003", "credential-access", "#FFFF00", Last) + singleTail());
    }
}

// Each case runs for the single layer and for the comparison.
void TestNavigator::exportWhileAnotherProgramWrites_data()
{
    QTest::addColumn<bool>("comparison");
    QTest::newRow("layer") << false;
    QTest::newRow("comparison") << true;
}

// Another program in the middle of a write (a second Korvane saving, say)
// holds the write lock; the export only reads, beside it, and sees the
// store as it was before that write.
void TestNavigator::exportWhileAnotherProgramWrites()
{
    QFETCH(bool, comparison);

    Fixture db;
    addLoadedAndBravo(db);
    // Bravo also gets T1003, so both plans share a row in the comparison.
    addLink(db, "testing-guideline--B1", "attack-pattern--1003", "T1003");

    ScriptedPlatform platform;
    Dialog d = openDialog(db, "emulation-plan--L", "Loaded");
    if (comparison)
        d.clickCompare();

    // Writes a layer first, before any other writer holds a lock, as the baseline for the second
    // export.
    const QTemporaryDir out;
    const QString before = out.filePath("before.json");
    platform.answerSave(before);
    d.clickExport();
    QVERIFY(readFile(before).contains("\"techniqueID\": \"T1003\""));

    // Opens a second connection to the same store file.
    testsupport::OtherConnection writer(db.path());
    // An empty string means success. BEGIN IMMEDIATE takes the write lock, and the inserted link
    // stays uncommitted.
    QCOMPARE(writer.exec("BEGIN IMMEDIATE;"
                         "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, "
                         "fk_attack_external_id, id) VALUES ('testing-guideline--L1', 'attack-pattern--1059', "
                         "'T1059', 'db-key--UNCOMMITTED');"),
             QString());
    const QString beside = out.filePath("beside.json");
    platform.answerSave(beside);
    // Exports while the other connection still holds its open transaction.
    d.clickExport();

    QCOMPARE(platform.messages, QStringList());
    QCOMPARE(platform.errors, QStringList());
    QCOMPARE(platform.saveDialogs.size(), 2);
    // The second layer matches the first, so the uncommitted link to T1059 was not seen.
    QCOMPARE(readFile(beside), readFile(before));

    // The other program's write goes on and commits after the export.
    QCOMPARE(writer.exec("COMMIT;"), QString());
}

// Each case makes the layer's write fail, either through a folder that does not exist or through a
// file size limit.
void TestNavigator::writeFailureKeepsTheExistingFile_data()
{
    QTest::addColumn<bool>("fullDisk"); // else: a folder that does not exist
    QTest::newRow("missing folder") << false;
    QTest::newRow("full disk") << true;
}

void TestNavigator::writeFailureKeepsTheExistingFile()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The missing-folder path points into a subfolder that is never created.
    const QString path = fullDisk ? folder.filePath("layer.json") : folder.filePath("missing/layer.json");
    const QByteArray old = "an earlier layer\r\n";
    if (fullDisk)
        writeFile(path, old);

    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    platform.answerSave(path);

    {
        // No file may grow past 64 bytes: the layer's write fails as on a full disk.
        std::optional<testsupport::FileSizeLimit> limit;
        // The limit applies only inside this block and ends with it, so the later file reads are
        // not affected.
        if (fullDisk) {
            limit.emplace(64);
            QVERIFY(limit->active);
        }
        d.clickExport();
    }

    // The path was chosen, then the write failed and produced exactly one error.
    QCOMPARE(platform.saveDialogs.size(), 1);
    QCOMPARE(platform.errors.size(), 1);
    // The error names the file.
    QVERIFY2(platform.errors.first().contains("layer.json"), qPrintable(platform.errors.first()));
    QVERIFY(d.form->isVisible());
    if (fullDisk) {
        QCOMPARE(readFile(path), old);
        // Hidden files are listed too, so a leftover temporary file next to the layer would be
        // caught.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"layer.json"});
    } else {
        // A failed write into a missing folder leaves no file.
        QVERIFY(!QFile::exists(path));
    }
}

void TestNavigator::exportRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<bool>("throughLink"); // the path chosen is a symbolic link to the pipe
    QTest::newRow("named pipe") << false;
    QTest::newRow("link to a named pipe") << true;
}

void TestNavigator::exportRefusesWhatIsNotARegularFile()
{
    QFETCH(bool, throughLink);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pipe = folder.filePath("pipe.json");
    // Creates a named pipe at the chosen name, and for the link case adds a symbolic link to it.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString chosen = throughLink ? folder.filePath("link.json") : pipe;
    if (throughLink)
        QVERIFY(QFile::link(pipe, chosen));
    // A reader that never waits keeps the pipe open: a writer would not block
    // on it, and whatever it wrote could be seen.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    // Opening the reader non-blocking does not wait for a writer.
    QVERIFY(reader >= 0);
    // Closes the reader on every exit path of the test.
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    // Records every entry, including hidden and system ones, so anything added during the export
    // shows up.
    const QStringList entries = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                              | QDir::NoDotAndDotDot);

    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    platform.answerSave(chosen);
    d.clickExport();

    QCOMPARE(platform.saveDialogs.size(), 1);
    QCOMPARE(platform.errors,
             QStringList{QStringLiteral("Cannot write \"%1\": it is not a regular file.").arg(chosen)});
    QVERIFY(d.form->isVisible());
    // lstat looks at the pipe itself, not through a link, so replacing it by a rename would be
    // seen.
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    QVERIFY2(S_ISFIFO(status.st_mode), "the pipe was replaced");
    // The link still points at the pipe.
    if (throughLink)
        QCOMPARE(QFileInfo(chosen).symLinkTarget(), pipe);
    char byte = 0;
    // A read of 0 or less means no byte reached the pipe.
    QVERIFY2(::read(reader, &byte, 1) <= 0, "the layer was written into the pipe");
    // Nothing was added beside it (no temporary file).
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             entries);
}

void TestNavigator::exportKeepsAProtectedFile_data()
{
    QTest::addColumn<bool>("immutable"); // else: no write permission for anyone
    QTest::newRow("immutable file") << true;
    QTest::newRow("file without write permission") << false;
}

void TestNavigator::exportKeepsAProtectedFile()
{
    QFETCH(bool, immutable);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("layer.json");
    const QByteArray old = "an earlier layer\r\n";
    writeFile(path, old);
    // In the immutable case the owner may write, so only the immutable flag protects the file;
    // otherwise nobody has write permission.
    QVERIFY(QFile::setPermissions(path, immutable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  : QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                                        | QFileDevice::ReadOther));
    // The test is skipped where the file system cannot set the immutable flag.
    if (immutable && !testsupport::setImmutable(path, true))
        QSKIP("this file system cannot make a file immutable");
    // Clears the flag on every exit path, so the temporary folder can be deleted.
    const auto release = qScopeGuard([&] {
        if (immutable)
            testsupport::setImmutable(path, false);
    });

    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    platform.answerSave(path);
    d.clickExport();

    // Both kinds of protection give the same read-only error, naming the path.
    QCOMPARE(platform.errors, QStringList{QStringLiteral("Cannot write \"%1\": the file is read-only.").arg(path)});
    QVERIFY(d.form->isVisible());
    // The earlier content is kept, and no other file was added beside it.
    QCOMPARE(readFile(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"layer.json"});
}

void TestNavigator::closeButtonSitsCentredAndCloses()
{
    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    QCOMPARE(d.form->windowTitle(), QStringLiteral("Navigator Export"));
    // Checks the dialog's fixed size, in pixels.
    QCOMPARE(d.form->size(), QSize(290, 225));
    // All three buttons start at their automatic colour and share one tooltip.
    for (ColorButton *b : {d.planColor(), d.secondColor(), d.overlapColor()}) {
        QCOMPARE(b->automaticColor(), b->color());
        QCOMPARE(b->toolTip(), QStringLiteral("Change test color"));
    }
    QCOMPARE(d.planColor()->color(), QColor(0xFF, 0xFF, 0x00));
    QCOMPARE(d.secondColor()->color(), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(d.overlapColor()->color(), QColor(0xFF, 0x8C, 0x00));

    auto *panel = d.child<QWidget>("PanelBottom");
    auto *close = d.child<QPushButton>("RzButtonCreate");
    QCOMPARE(close->text(), QStringLiteral("Close"));
    // The button is centred in the bottom panel on both axes.
    QCOMPARE(close->pos(), QPoint((panel->width() - close->width()) / 2, (panel->height() - close->height()) / 2));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!d.form->isVisible());
    // Clicking it hides the form with an Accepted result.
    QCOMPARE(d.form->result(), int(QDialog::Accepted));
}

void TestNavigator::tabOrder()
{
    ScriptedPlatform platform;
    Dialog d = openDialog(*m_plans, "emulation-plan--ALPHA", "Alpha");
    d.clickCompare(); // the panel's controls take part only while enabled
    QStringList order;
    QWidget *w = d.form.get();
    // Follows the focus chain from the form until it comes back round, collecting the enabled
    // widgets that take Tab focus.
    do {
        w = w->nextInFocusChain();
        // The form itself and controls without Tab focus are skipped.
        if (w != d.form.get() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            order << w->objectName();
    } while (w != d.form.get());
    // The plan colour comes first, then Export, the check box and the panel's controls, and Close
    // last.
    const QStringList expected = {"scColorButtonPlanOneColor",    "BitBtnExportToNavigator",
                                  "CheckBoxEnableComparison",     "RzComboBoxPlans",
                                  "scColorButtonSecondPlanColor", "scColorButtonOverlappingColor",
                                  "RzButtonCreate"};
    QCOMPARE(order, expected);
}

// Provides main(), which creates the application object and runs every slot of TestNavigator.
QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
