// The save dialogs as the user sees them: the desktop layer's own dialog,
// opened by the windows' export buttons, with the file types it lists.
#include "navigator/NavigatorExportUnit.h"
#include "platform/Platform.h"
#include "tests/support/Fixture.h"
#include "tests/support/Program.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using testsupport::Fixture;

namespace {

// What a file dialog showed.
struct ShownDialog
{
    QString title;
    QStringList types; // the entries of its file-type list, as shown
    // The dialog's default suffix, which a file dialog adds to a typed name that has none.
    QString suffix;
    // True unless the dialog has QFileDialog::DontConfirmOverwrite set.
    bool asksBeforeReplacing = false;
};

// Notes what the next file dialog shows and cancels it.
class DialogWatch : public QObject
{
public:
    // Polling starts at construction, so the watch must exist before the click. If the click
    // blocks in a dialog's own event loop, the timer still fires there.
    DialogWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Every 10 ms all top-level widgets are scanned, and only a visible QFileDialog is
            // recorded.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                ShownDialog seen{dialog->windowTitle(), {}, dialog->defaultSuffix(),
                                 !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
                // The type entries come from the dialog's combo box, found by its object name; if
                // no such box exists, types stays empty.
                if (const auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                    for (int i = 0; i < types->count(); ++i)
                        seen.types << types->itemText(i);
                // The timer stops once a dialog is recorded, so later ticks cannot overwrite it.
                // Rejecting the dialog cancels it, which lets the click return.
                shown = seen;
                m_timer.stop();
                dialog->reject();
            }
        });
        m_timer.start(10);
    }
    // Empty until a visible file dialog has been seen.
    std::optional<ShownDialog> shown;

private:
    QTimer m_timer;
};

// The button is found by its object name anywhere under window. If it is missing, QVERIFY2 records
// a failure and leaves only this helper.
void click(QWidget *window, const char *name)
{
    auto *button = window->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    // Enabled, as loading a plan leaves it (with its toolbar).
    for (QWidget *w = button; w && w != window; w = w->parentWidget())
        w->setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filterText_data();
    void filterText();
    void exportDialogs_data();
    void exportDialogs();
};

void TestFileDialogs::init()
{
    // The desktop layer's own dialogs, no scripted answers.
    platform::install(nullptr);
}

void TestFileDialogs::cleanup()
{
    testsupport::removeProgramDatabase();
}

// Each row pairs a "|"-separated filter with the text the dialog should list.
void TestFileDialogs::filterText_data()
{
    QTest::addColumn<QString>("filter"); // "Description|patterns|..."
    QTest::addColumn<QString>("shown");  // the dialog's file-type entries, ";;" between two
    // A description that already contains "(pattern)" in the same case is shown unchanged.
    QTest::newRow("description naming its pattern") << "Excel Files (*.XLSX)|*.XLSX" << "Excel Files (*.XLSX)";
    // Patterns joined by ";" are shown in parentheses, separated by spaces.
    QTest::newRow("description without its pattern") << "Pictures|*.png;*.bmp" << "Pictures (*.png *.bmp)";
    QTest::newRow("description with other parentheses") << "Text (plain)|*.txt" << "Text (plain) (*.txt)";
    // The check for the pattern in the description is case-sensitive, so here the pattern is
    // appended a second time.
    QTest::newRow("pattern named in another case") << "Excel Files (*.xlsx)|*.XLSX" << "Excel Files (*.xlsx) (*.XLSX)";
    // Each description and pattern pair becomes one entry, and entries are joined by ";;".
    QTest::newRow("two types") << "JSON Files (*.JSON)|*.JSON|All Files|*.*" << "JSON Files (*.JSON);;All Files (*.*)";
    QTest::newRow("no filter") << "" << "";
}

void TestFileDialogs::filterText()
{
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    QCOMPARE(platform::toQtFilter(filter), shown);
}

void TestFileDialogs::exportDialogs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("suffix");
    // The suffix column keeps each button's own casing, so the expected suffixes are "xlsx" and
    // "html" but "BMP" and "JSON".
    QTest::newRow("tests grid to XLSX") << "BitBtnExportGridToExcel" << "Save Exported Plan to XLSX"
                                        << "Excel Files (*.XLSX)" << "xlsx";
    QTest::newRow("tests grid to HTML") << "BitBtnExportGridToHTML" << "Save Exported Plan to HTML"
                                        << "HTML Files (*.HTML)" << "html";
    QTest::newRow("diagram picture") << "BitBtnExportBMP" << "Save Exported Plan to PNG" << "BMP Files (*.BMP)"
                                     << "BMP";
    QTest::newRow("Navigator layer") << "BitBtnExportToNavigator" << "Save Exported Techniques to Navigator (JSON)"
                                     << "JSON Files (*.JSON)" << "JSON";
}

void TestFileDialogs::exportDialogs()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, type);
    QFETCH(QString, suffix);
    Fixture db(Fixture::Place::BesideProgram);
    testsupport::Program program;
    std::unique_ptr<TNavigatorExportForm> navigator;
    QWidget *window = program.main.get();
    // The Navigator export button sits on its own form rather than the main window. That form gets
    // a plan row whose id matches FPlanID, and its connection, id and name are set before Setup()
    // is called.
    if (button == QLatin1String("BitBtnExportToNavigator")) {
        db.exec(QStringLiteral("INSERT INTO emulation_plan (id, name, marked_color) VALUES "
                               "('emulation-plan--00000000-0000-0000-0000-000000000001', 'Plan', '#C0DCC0');"));
        navigator = std::make_unique<TNavigatorExportForm>();
        navigator->FConnectionObj = &db.connection();
        navigator->FPlanID = QStringLiteral("emulation-plan--00000000-0000-0000-0000-000000000001");
        navigator->FPlanName = QStringLiteral("Plan");
        navigator->Setup();
        window = navigator.get();
    }
    window->show();
    // The test waits until the window is exposed, so the mouse click lands on a shown widget.
    QVERIFY(QTest::qWaitForWindowExposed(window));

    DialogWatch watch;
    // The click only returns once the watch has cancelled the dialog, or at once if no dialog
    // opens.
    click(window, button.toLatin1().constData());
    QVERIFY(watch.shown);
    QCOMPARE(watch.shown->title, title);
    // The dialog must list exactly one file type, the one the row expects.
    QCOMPARE(watch.shown->types, QStringList{type});
    QCOMPARE(watch.shown->suffix, suffix);
    QVERIFY(watch.shown->asksBeforeReplacing);
    // Cancelled: the window stays as it was.
    QVERIFY(window->isVisible());
}

// QTEST_MAIN creates the application object that the widgets and dialogs need, then runs every
// slot and data row.
QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
