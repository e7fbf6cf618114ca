// A test program whose tests reach the desktop's prompts with and without a
// scripted answer, the way a test that forgets one does. It is run by
// tst_scripted, which reads what it reports.

#include "tests/interaction/PlannerWindow.h"

#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

using namespace plannerwindow;

namespace {

int storedTests(Program &p, const QString &id)
{
    return p.fixture->count(QStringLiteral("testing_guideline"), QStringLiteral("id IS '%1'").arg(id));
}

int storedPlans(Program &p)
{
    return p.fixture->count(QStringLiteral("emulation_plan"), QStringLiteral("id IS '%1'").arg(PlanRed));
}

} // namespace

class Unscripted : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPlatform> platform;

private slots:
    void initTestCase() { resetSettings(); }
    void init() { platform = std::make_unique<ScriptedPlatform>(); }
    void cleanup() { platform.reset(); }

    // Each of these fails on its prompt alone: the answer it gets changes
    // nothing, which the checks after it show.
    void deleteTest()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        p.press("BitBtnDeleteTest");
        QCOMPARE(storedTests(p, TestScan), 1);
    }

    void deletePlan_data()
    {
        QTest::addColumn<QString>("name"); // SQL
        QTest::newRow("Red") << "'Red'";
        QTest::newRow("long") << "'Red' || replace(hex(zeroblob(500000)), '0', 'N')";
        QTest::newRow("control characters") << "'nul' || char(0) || 'after' || char(9) || 'tab\\'";
    }
    void deletePlan()
    {
        QFETCH(QString, name);
        Program p(QStringLiteral("UPDATE emulation_plan SET name = %1 WHERE id IS '%2';").arg(name, PlanRed));
        p.load();
        QTest::mouseClick(p.find<QLabel>("RzLabelDeletePlan"), Qt::LeftButton);
        QCOMPARE(storedPlans(p), 1);
        QCOMPARE(Access::planID(*p.main), PlanRed);
    }

    // Cancel keeps the copy and opens no editor.
    void copyTest()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        p.press("BitBtnCopyTest");
        QCOMPARE(platform->prompts.size(), 1);
        QCOMPARE(platform->modalDialogs, QStringList());
    }

    void exportPicture()
    {
        Program p;
        p.load();
        p.press("BitBtnExportBMP");
        QCOMPARE(platform->saveDialogs.size(), 1);
        QVERIFY(platform->errors.isEmpty());
    }

    // The question comes while a modal window runs its own event loop: the
    // failure is reported, the loop goes on and ends.
    void deleteTestInModalLoop()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        QDialog window(p.main);
        window.setModal(true);
        QTimer::singleShot(0, &window, [&] {
            Access::deleteTest(*p.main);
            window.accept();
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(storedTests(p, TestScan), 1);
    }

    // What was scripted is answered as scripted.
    void answered()
    {
        Program p;
        p.load();
        p.click(p.nodeOf(TestScan));
        platform->answerYesNo(true);
        p.press("BitBtnDeleteTest");
        QCOMPARE(storedTests(p, TestScan), 0);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plan.BMP"));
        platform->answerSave(path);
        p.press("BitBtnExportBMP");
        QVERIFY(QFile::exists(path));

        platform->cancelSave();
        p.press("BitBtnExportBMP");

        p.click(p.nodeOf(TestBeta));
        platform->answerPrompt(false);
        p.press("BitBtnCopyTest");
        QCOMPARE(platform->modalDialogs, QStringList());

        platform->answerYesNo(false);
        QTest::mouseClick(p.find<QLabel>("RzLabelDeletePlan"), Qt::LeftButton);
        QCOMPARE(storedPlans(p), 1);
        QCOMPARE(platform->questions.size(), 2);
        QCOMPARE(platform->saveDialogs.size(), 2);
        QCOMPARE(platform->prompts.size(), 1);
    }
};

QTEST_MAIN(Unscripted)
#include "unscripted.moc"
