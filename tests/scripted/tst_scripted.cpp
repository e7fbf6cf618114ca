// The scripted platform fails a test at a prompt it has no answer for, and
// names what was asked: a question, the task prompt, a save dialog. The tests
// that forget their answer run in a program of their own (unscripted), whose
// report is read here. And the desktop's own question is Yes only for Yes.

#include "platform/Platform.h"
#include "tests/support/ModalAnswers.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The question names the test as its node shows it, on two lines.
const QString DeleteScan =
    QStringLiteral("No answer scripted for the question \"Are you sure you wan to delete [  Scan  \\r\\n  [MITRE]  ] ?\"");

// What the program reported per test function (and row, "name:row"):
// "name: PASS" or "name: FAIL <message>", in its order, the whole-run
// functions left out; and its exit code. Empty with a note in `why` when it
// did not end.
struct Run
{
    QStringList results;
    int exitCode = -1;
    QString why;
};

Run runUnscripted(const QStringList &functions)
{
    Run run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/unscripted"), functions);
    // A program that waits for an answer never ends; these tests take a
    // second or two.
    if (!process.waitForFinished(120000)) {
        run.why = QStringLiteral("the program did not end: ") + process.errorString();
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        run.why = QStringLiteral("the program crashed");
        return run;
    }
    run.exitCode = process.exitCode();
    static const QRegularExpression result(
        QStringLiteral("^(PASS   |FAIL!  ): Unscripted::(\\w+)\\(([^)]*)\\)(?: (.*))?$"));
    const QStringList lines = QString::fromUtf8(process.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = result.match(line);
        if (!m.hasMatch() || m.captured(2) == QLatin1String("initTestCase")
            || m.captured(2) == QLatin1String("cleanupTestCase"))
            continue;
        const QString function = m.captured(3).isEmpty() ? m.captured(2) : m.captured(2) + QLatin1Char(':') + m.captured(3);
        if (m.captured(1).startsWith(QLatin1String("PASS")))
            run.results.append(function + QStringLiteral(": PASS"));
        else
            run.results.append(function + QStringLiteral(": FAIL ") + m.captured(4));
    }
    return run;
}

} // namespace

class TestScripted : public QObject
{
    Q_OBJECT

private slots:
    // Qt's own question box: Yes only for its Yes button, however else it
    // closes.
    void questionIsYesOnlyForYes_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("close box") << "close box" << false;
        QTest::newRow("closed by the program") << "reject" << false;
    }
    void questionIsYesOnlyForYes()
    {
        QFETCH(QString, closed);
        QFETCH(bool, yes);
        platform::install(nullptr);
        testsupport::ModalAnswers modal;
        QString shown;
        modal.then([&](QWidget &window) {
            auto &box = static_cast<QMessageBox &>(window);
            shown = box.text();
            if (closed == QLatin1String("Yes"))
                box.button(QMessageBox::Yes)->click();
            else if (closed == QLatin1String("No"))
                box.button(QMessageBox::No)->click();
            else if (closed == QLatin1String("Escape"))
                QTest::keyClick(&box, Qt::Key_Escape);
            else if (closed == QLatin1String("close box"))
                box.close();
            else
                box.reject();
        });
        const bool answer = platform::Prompts::askYesNo(nullptr, QStringLiteral("Delete it?"));
        QCOMPARE(modal.unanswered(), 0);
        QCOMPARE(modal.unexpected, QStringList());
        QCOMPARE(shown, QStringLiteral("Delete it?"));
        QCOMPARE(answer, yes);
    }

    // A test that reaches a prompt with no answer scripted fails there, once,
    // naming it: the answer it gets (No, Cancel, a cancelled save) changes
    // nothing, as the checks after it show, so nothing else fails.
    void unansweredPromptFailsTheTest_data()
    {
        QTest::addColumn<QStringList>("functions");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<int>("failed");
        QTest::newRow("delete test") << QStringList{"deleteTest"} << QStringList{"deleteTest: FAIL " + DeleteScan} << 1;
        QTest::newRow("delete plan")
            << QStringList{"deletePlan:Red"}
            << QStringList{"deletePlan:Red: FAIL No answer scripted for the question \"Are you sure you wan to delete [Red] ?\""}
            << 1;
        QTest::newRow("delete plan of a name with a NUL, a tab and a backslash")
            << QStringList{"deletePlan:control characters"}
            << QStringList{"deletePlan:control characters: FAIL No answer scripted for the question "
                           "\"Are you sure you wan to delete [nul\\x00after\\ttab\\\\] ?\""}
            << 1;
        QTest::newRow("copy test's prompt")
            << QStringList{"copyTest"}
            << QStringList{"copyTest: FAIL No answer scripted for the task prompt \"Copied Test\" \"Copied \\\"Copy of Scan\\\" "
                           "successfully, the test editor will display now for any further modifications.\""}
            << 1;
        QTest::newRow("save dialog")
            << QStringList{"exportPicture"}
            << QStringList{"exportPicture: FAIL No answer scripted for the save dialog \"Save Exported Plan to PNG\""} << 1;
        QTest::newRow("in a modal window's event loop, and the next test runs")
            << QStringList{"deleteTestInModalLoop", "answered"}
            << QStringList{"deleteTestInModalLoop: FAIL " + DeleteScan, "answered: PASS"} << 1;
        QTest::newRow("each answer scripted") << QStringList{"answered"} << QStringList{"answered: PASS"} << 0;
    }
    void unansweredPromptFailsTheTest()
    {
        QFETCH(QStringList, functions);
        QFETCH(QStringList, results);
        QFETCH(int, failed);
        const Run run = runUnscripted(functions);
        QVERIFY2(run.why.isEmpty(), qPrintable(run.why));
        QCOMPARE(run.results, results);
        QCOMPARE(run.exitCode, failed);
    }

    // A question about a name of a million characters is named by its head
    // and its length, not printed whole.
    void longQuestionIsNamedByItsHead()
    {
        const Run run = runUnscripted({QStringLiteral("deletePlan:long")});
        QVERIFY2(run.why.isEmpty(), qPrintable(run.why));
        QCOMPARE(run.results.size(), 1);
        const QString shown = run.results.constFirst();
        const QString head = QStringLiteral(
            "deletePlan:long: FAIL No answer scripted for the question \"Are you sure you wan to delete [RedNNNN");
        QVERIFY2(shown.startsWith(head), qPrintable(shown));
        const qsizetype asked = QStringLiteral("Are you sure you wan to delete [Red] ?").size() + 1000000;
        QVERIFY2(shown.endsWith(QStringLiteral("\"... (%1 characters)").arg(asked)), qPrintable(shown));
        QVERIFY2(shown.size() < 1000, qPrintable(shown));
        QCOMPARE(run.exitCode, 1);
    }
};

QTEST_MAIN(TestScripted)
#include "tst_scripted.moc"
