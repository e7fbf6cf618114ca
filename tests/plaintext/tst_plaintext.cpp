// Names from the database reach the desktop's own prompts and the test
// editor's tag list: they are shown as they are stored, never read as markup.

#include "tests/interaction/PlannerWindow.h"

#include "planner/SearchResultsModel.h"
#include "store/Query.h"
#include "tests/support/ModalAnswers.h"
#include "tests/support/PipeTrap.h"
#include "widgets/GroupingGrid.h"
#include "widgets/HtmlListBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeView>
#include <QWindow>

using namespace plannerwindow;
using testsupport::ModalAnswers;
using testsupport::PipeTrap;
using testsupport::ShownBox;

namespace {

// A stored text that reads as markup: a picture read from the trap's pipe,
// or bold type.
QString markupText(const QString &kind, const PipeTrap &pipe)
{
    if (kind == QLatin1String("picture"))
        return QStringLiteral("<img src=\"%1\">Probe").arg(pipe.path());
    return QStringLiteral("<b>Probe</b>");
}

QString sqlText(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// What a row of the tag list shows: the text of the document it is drawn from.
QStringList shownTags(const HtmlListBox &list)
{
    QStringList shown;
    for (int r = 0; r < list.count(); ++r) {
        QTextDocument document;
        document.setHtml(list.item(r)->text());
        shown.append(document.toPlainText());
    }
    return shown;
}

// The tags of a test, in their order: tag|colour.
QString storedTags(Fixture &fx, const QString &testId)
{
    return fx.scalar(QStringLiteral("SELECT group_concat(tag || '|' || tag_color, ',') FROM "
                                    "(SELECT tag, tag_color FROM testing_guideline_tags "
                                    "WHERE fk_testing_guideline_id = %1 ORDER BY rowid)")
                         .arg(sqlText(testId)));
}

} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetSettings();
        // Qt's own message boxes and dialogs answer.
        platform::install(nullptr);
    }

    void promptsShowStoredNamesAsTheyStand_data();
    void promptsShowStoredNamesAsTheyStand();
    void tagListShowsStoredTagsAsTheyStand_data();
    void tagListShowsStoredTagsAsTheyStand();
    void titlesShowStoredNamesAsTheyStand_data();
    void titlesShowStoredNamesAsTheyStand();
};

void TestPlainText::promptsShowStoredNamesAsTheyStand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("kind");   // of markup in the name
    QTest::addColumn<QString>("holder"); // of the name: a test's or a plan's row, or a trigger's error text
    QTest::addColumn<QList<int>>("answers");
    const QList<int> no{QMessageBox::No};
    const QList<int> cancel{QMessageBox::Cancel};
    const QList<int> ok{QMessageBox::Ok};
    for (const char *kind : {"picture", "bold"}) {
        const auto row = [kind](const char *action) -> QTestData & {
            return QTest::addRow("%s, %s", action, kind) << QString::fromLatin1(action) << QString::fromLatin1(kind);
        };
        // Questions.
        row("delete test") << "test" << no;
        row("delete plan") << "plan" << no;
        // The task prompt: its heading, its informative text with the name, its check box.
        row("copy test") << "test" << cancel;
        row("copy plan") << "plan" << cancel;
        // Messages.
        row("test gone") << "test" << ok;
        row("plan gone") << "plan" << ok;
        // Yes to the question; the failure's message, then the error box with SQLite's text.
        row("database error") << "error" << QList<int>{QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok};
    }
}

void TestPlainText::promptsShowStoredNamesAsTheyStand()
{
    QFETCH(QString, action);
    QFETCH(QString, kind);
    QFETCH(QString, holder);
    QFETCH(QList<int>, answers);
    const PipeTrap pipe;
    QVERIFY(pipe.isValid());
    const QString name = markupText(kind, pipe);
    QString rows;
    if (holder == QLatin1String("test"))
        rows = QStringLiteral("UPDATE testing_guideline SET name = %1 WHERE id = %2;").arg(sqlText(name), sqlText(TestScan));
    else if (holder == QLatin1String("plan"))
        rows = QStringLiteral("UPDATE emulation_plan SET name = %1 WHERE id = %2;").arg(sqlText(name), sqlText(PlanRed));
    else
        rows = QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON testing_guideline "
                              "BEGIN SELECT RAISE(ABORT, %1); END;")
                   .arg(sqlText(name));
    Program p(rows);
    p.load();
    const QString before = p.fixture->scalar(QStringLiteral(
        "SELECT (SELECT group_concat(id || name, ',') FROM testing_guideline) || '|' || "
        "(SELECT group_concat(id || name, ',') FROM emulation_plan)"));

    ModalAnswers modal;
    for (int answer : answers)
        modal.answerBox(QMessageBox::StandardButton(answer));
    if (action == QLatin1String("delete test") || action == QLatin1String("database error")) {
        p.click(p.nodeOf(TestScan));
        p.press("BitBtnDeleteTest");
    } else if (action == QLatin1String("delete plan")) {
        QTest::mouseClick(p.find<QLabel>("RzLabelDeletePlan"), Qt::LeftButton);
    } else if (action == QLatin1String("copy test")) {
        p.click(p.nodeOf(TestScan));
        p.press("BitBtnCopyTest");
    } else if (action == QLatin1String("copy plan")) {
        QTest::mouseClick(p.find<QLabel>("RzLabelCopyPlan"), Qt::LeftButton);
    } else if (action == QLatin1String("test gone")) {
        p.fixture->exec(QString::fromUtf8(DeleteScan));
        p.doubleClick(p.nodeOf(TestScan));
    } else if (action == QLatin1String("plan gone")) {
        p.click(p.nodeOf(TestScan));
        p.fixture->exec(QString::fromUtf8(DeleteRed));
        p.press("BitBtnCopyTest");
    }

    // The pipe was never opened: no box read the name as a picture.
    QCOMPARE(pipe.opens(), 0);
    QCOMPARE(modal.unanswered(), 0);
    QCOMPARE(modal.unexpected, QStringList());
    QCOMPARE(modal.boxes.size(), answers.size());
    bool named = false;
    for (const ShownBox &box : std::as_const(modal.boxes)) {
        // Every label, the informative text's as well, shows its text as it stands.
        for (const auto &label : box.labels)
            QVERIFY2(label.format == Qt::PlainText, qPrintable(label.text));
        named = named || box.shows(name);
    }
    QVERIFY2(named, qPrintable(name));
    if (holder == QLatin1String("error"))
        QCOMPARE(modal.boxes.last().text, name);

    // The database holds the names as they were: No and Cancel changed
    // nothing but the copy that Cancel keeps.
    if (action == QLatin1String("copy test"))
        QCOMPARE(p.fixture->count(QStringLiteral("testing_guideline"),
                                  QStringLiteral("name = %1").arg(sqlText(QStringLiteral("Copy of ") + name))),
                 1);
    else if (action == QLatin1String("copy plan"))
        QCOMPARE(p.fixture->count(QStringLiteral("emulation_plan"),
                                  QStringLiteral("name = %1").arg(sqlText(QStringLiteral("Copy of ") + name))),
                 1);
    else if (!action.endsWith(QLatin1String(" gone")))
        QCOMPARE(p.fixture->scalar(QStringLiteral(
                     "SELECT (SELECT group_concat(id || name, ',') FROM testing_guideline) || '|' || "
                     "(SELECT group_concat(id || name, ',') FROM emulation_plan)")),
                 before);
}

void TestPlainText::tagListShowsStoredTagsAsTheyStand_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("kind"); // of markup in the tag
    for (const char *kind : {"picture", "bold"})
        for (const char *opening : {"planner", "search result", "test copy"})
            QTest::addRow("%s, %s", opening, kind) << QString::fromLatin1(opening) << QString::fromLatin1(kind);
}

void TestPlainText::tagListShowsStoredTagsAsTheyStand()
{
    QFETCH(QString, opening);
    QFETCH(QString, kind);
    const PipeTrap pipe;
    QVERIFY(pipe.isValid());
    const QString tag = markupText(kind, pipe);
    Program p(QStringLiteral("UPDATE testing_guideline_tags SET tag = %1 WHERE id = 'db-key--G1';").arg(sqlText(tag)));
    const QString tagsBefore = storedTags(*p.fixture, TestScan);

    // The editor, once open, shows its Tags tab, as when the user clicks it.
    ModalAnswers modal;
    QStringList shown;
    int opensWhileOpen = -1;
    if (opening == QLatin1String("test copy"))
        modal.answerBox(QMessageBox::Ok);
    modal.then([&](QWidget &window) {
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("RzPageControlMain"));
        auto *list = window.findChild<HtmlListBox *>(QStringLiteral("HtListBoxTags"));
        if (!tabs || !list) {
            static_cast<QDialog &>(window).reject();
            return;
        }
        tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("TabSheetTags")));
        QApplication::processEvents();
        list->viewport()->grab(); // every row drawn
        opensWhileOpen = pipe.opens();
        shown = shownTags(*list);
        static_cast<QDialog &>(window).reject();
    });

    if (opening == QLatin1String("planner")) {
        p.load();
        p.doubleClick(p.nodeOf(TestScan));
    } else if (opening == QLatin1String("search result")) {
        auto *views = p.find<QTabWidget>("RzPageControlViews");
        views->setCurrentWidget(p.find<QWidget>("TabSheetSearch"));
        QLineEdit *box = p.find<QLineEdit>("cxButtonEditAllEventsSearchText");
        QTest::keyClicks(box, QStringLiteral("Probe"));
        QTest::keyClick(box, Qt::Key_Return);
        auto *grid = p.find<GroupingGrid>("cxGridSearch");
        const QAbstractItemModel *model = grid->model();
        QModelIndex link;
        for (int r = 0; r < model->rowCount() && !link.isValid(); ++r)
            if (model->index(r, SearchResultsModel::SourceTable).data().toString() == QLatin1String("Tag"))
                link = model->index(r, SearchResultsModel::Ref);
        QVERIFY(link.isValid());
        grid->view()->scrollTo(link);
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->visualRect(link).center());
    } else {
        p.load();
        p.click(p.nodeOf(TestScan));
        p.press("BitBtnCopyTest");
    }

    QCOMPARE(modal.unanswered(), 0);
    QCOMPARE(modal.unexpected, QStringList());
    // Neither drawing the rows nor anything else opened the pipe.
    QCOMPARE(opensWhileOpen, 0);
    QCOMPARE(pipe.opens(), 0);
    QCOMPARE(shown, (QStringList{tag, QStringLiteral("blue tag")}));
    // The stored tags are as they were; a copy carries them exactly.
    QCOMPARE(storedTags(*p.fixture, TestScan), tagsBefore);
    if (opening == QLatin1String("test copy")) {
        const QString copy = p.fixture->scalar(QStringLiteral("SELECT id FROM testing_guideline WHERE name = 'Copy of Scan'"));
        QCOMPARE(storedTags(*p.fixture, copy), tagsBefore);
    }
}

void TestPlainText::titlesShowStoredNamesAsTheyStand_data()
{
    // The window opened, whose row the name is stored in, and the title it
    // shows around the name.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // the name as the title shows it
    const QString nul = QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("after");
    const QString nulShown = QStringLiteral("nul") + QChar(0x2400) + QStringLiteral("after");
    for (const char *opening : {"plan dialog", "test editor", "new test"}) {
        QTest::addRow("%s, Qt's modified mark", opening) << opening << "Probe[*] %1" << "Probe[*] %1";
        QTest::addRow("%s, two marks", opening) << opening << "[*][*]" << "[*][*]";
        QTest::addRow("%s, a NUL", opening) << opening << nul << nulShown;
    }
}

// Qt reads "[*]" in a window title as the place of its modified mark, and
// the desktop ends a title at a NUL: a stored name in a title shows as it
// stands, a NUL as the symbol for null.
void TestPlainText::titlesShowStoredNamesAsTheyStand()
{
    QFETCH(QString, opening);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Program p;
    const bool testName = opening == QLatin1String("test editor");
    store::Query rename(testName ? QStringLiteral("UPDATE testing_guideline SET name = :NAME WHERE id = :ID;")
                                 : QStringLiteral("UPDATE emulation_plan SET name = :NAME WHERE id = :ID;"),
                        &p.fixture->connection());
    rename.bind(0, name);
    rename.bind(1, testName ? TestScan : PlanRed);
    rename.execSQL();
    p.load();

    ModalAnswers modal;
    QString title;
    modal.then([&](QWidget &window) {
        QVERIFY(window.windowHandle());
        title = window.windowHandle()->title();
        static_cast<QDialog &>(window).reject();
    });
    if (opening == QLatin1String("plan dialog"))
        p.doubleClick(p.chart()->nodeAtIndex(0));
    else if (testName)
        p.doubleClick(p.nodeOf(TestScan));
    else
        p.press("BitBtnAddTest");
    QCOMPARE(modal.unanswered(), 0);
    QCOMPARE(modal.unexpected, QStringList());

    const QString heading = opening == QLatin1String("plan dialog")   ? QStringLiteral("Edit Emulation Plan (")
                            : opening == QLatin1String("test editor") ? QStringLiteral("Edit Testing Guideline (")
                                                                      : QStringLiteral("Add Testing Guideline (");
    QCOMPARE(title, heading + shown + QLatin1Char(')'));
}

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
