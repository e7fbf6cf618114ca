// Names from the database reach the desktop's own prompts: they are shown as
// they are stored, never read as markup.

#include "tests/interaction/PlannerWindow.h"

#include "tests/support/ModalAnswers.h"
#include "tests/support/PipeTrap.h"

#include <QLabel>
#include <QMessageBox>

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

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
