#include "planner/AboutUnit.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"
#include "tests/support/Fixture.h"
#include "tests/support/Program.h"
#include "tests/support/ScriptedPlatform.h"
#include "widgets/CenteringPanel.h"
#include "widgets/GroupingGrid.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

using testsupport::Fixture;
using testsupport::ScriptedPlatform;
using testsupport::setImmutable;

namespace {

const QString DatabaseMessage = QStringLiteral("Something went wrong! Please contact ") + QStringLiteral(KORVANE_SUPPORT_CONTACT);
const QString GroupingInstruction =
    QStringLiteral("Drag and drop any of the column headers (except \"Content\" column) to group search results...");

// What the search grid's grouping box says while it is empty.
QString groupingBoxText(const testsupport::Program &program)
{
    return program.find<GroupingGrid>("cxGridSearch")->groupByBox()->prompt();
}

using testsupport::Program;

QStringList tablesOf(const QString &path)
{
    store::Connection c;
    c.open(path);
    store::Query q(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                  "'search_database_%' ORDER BY name;"),
                   &c);
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names << q.field(QStringLiteral("name"));
    return names;
}

// The per-user store as another program sees it: on Windows the key
// HKEY_CURRENT_USER\SOFTWARE\Korvane, elsewhere the per-user file.
std::unique_ptr<QSettings> userSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Korvane"), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane"));
#endif
}

// The per-user file's bytes as Qt's own settings read them, in a file of
// their own (Qt keeps one view of each file per process).
std::unique_ptr<QSettings> qtReading(const QByteArray &contents)
{
    static QTemporaryDir folder;
    static int files = 0;
    const QString path = folder.filePath(QStringLiteral("read-%1.conf").arg(++files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Puts `contents` in the place of the per-user file.
bool writeSettingsFile(const QByteArray &contents)
{
    QFile file(userSettings()->fileName());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// Starts the helper that writes `name` `writes` times from a process of its
// own, and waits until it is ready to begin (on "go" on its input).
bool startSettingsWriter(QProcess &process, const QString &name, int writes)
{
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer"),
                  {QFileInfo(userSettings()->fileName()).absolutePath(), name, QString::number(writes)});
    if (!process.waitForStarted())
        return false;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return false;
    }
    return process.readLine() == "ready\n";
}

// The settings writer in a process of its own, set to write
// DontPromptTestCopy true once; ended when it outlives this object.
class OneWrite
{
public:
    OneWrite()
    {
        // A read that never ends (a link to a device that never runs dry)
        // stops at this much memory instead of taking the machine's.
        m_writer.setChildProcessModifier([] {
            const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
            ::setrlimit(RLIMIT_AS, &memory);
        });
        m_ready = startSettingsWriter(m_writer, QStringLiteral("DontPromptTestCopy"), 1);
    }
    ~OneWrite()
    {
        if (m_writer.state() != QProcess::NotRunning) {
            m_writer.kill();
            m_writer.waitForFinished();
        }
    }
    OneWrite(const OneWrite &) = delete;
    OneWrite &operator=(const OneWrite &) = delete;

    bool ready() const { return m_ready; }
    void go()
    {
        m_sinceGo.start();
        m_writer.write("go\n");
        m_writer.waitForBytesWritten();
    }
    // Whether the write ends within `ms` from now.
    bool endsWithin(int ms) { return m_writer.waitForFinished(ms); }
    qint64 msSinceGo() const { return m_sinceGo.elapsed(); }
    int exitCode() const { return m_writer.exitStatus() == QProcess::NormalExit ? m_writer.exitCode() : -1; }
    // What it said on its error output.
    QString said() { return QString::fromLocal8Bit(m_writer.readAllStandardError()).trimmed(); }

private:
    QProcess m_writer;
    bool m_ready = false;
    QElapsedTimer m_sinceGo;
};

// What stands at a path, for comparing before and after: nothing, a file
// with its bytes, a folder, a pipe, a device, or a link with its target.
QString entryAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("pipe");
    if (S_ISREG(status.st_mode))
        return QStringLiteral("file ") + QString::fromLatin1(testsupport::contentsOf(path).toHex());
    return QStringLiteral("device");
}

// A lock left by a program that ended without taking it away: the number of
// a process that cannot exist on this machine.
QByteArray staleLockContents()
{
    return "1073741824\nkorvane\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

// A stored value as the settings store reads it: a number other than 0 is
// true, and so is text holding one.
bool readsTrue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return value.toLongLong() != 0;
    bool number = false;
    const int read = value.toString().trimmed().toInt(&number);
    return number && read != 0;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

public:
    // What is made unchangeable, even for the super-user, once the lock's
    // place is taken.
    enum class Unchangeable { Nothing, Lock, Folder };
    Q_ENUM(Unchangeable)

private slots:
    void initTestCase();
    void cleanup();

    void completeDatabase();
    void searchTableEmptiedAtStart();
    void missingDatabaseFile();
    void databaseThatCannotBeOpened();
    void databaseThatCannotBeWritten();
    void aboutBoxReused();
    void aboutBoxCentredByItsFrame();
    void centringArithmetic_data();
    void centringArithmetic();
    void bandsKeepTheirChildCentred();

    void settingsAbsentReadFalse();
    void settingsStoredForms_data();
    void settingsStoredForms();
    void settingWritesOneAndLeavesTheOther();
    void settingsReadAfresh();
    void settingWriteKeepsTheRestOfTheFile_data();
    void settingWriteKeepsTheRestOfTheFile();
    void settingWriteRefusedWhereItWouldNotReadBack_data();
    void settingWriteRefusedWhereItWouldNotReadBack();
    void settingsFileThatIsNotARegularFile();
    void settingsWrittenByTwoProcessesAtOnce();
    void settingWriteWaitsForTheLockOfQtSettings();
    void settingsLockThatIsNotARegularFile_data();
    void settingsLockThatIsNotARegularFile();
    void settingsLockThatNoProgramHolds_data();
    void settingsLockThatNoProgramHolds();
    void settingsLockHeldByAnotherProgram();
    void settingsLockLetGoInAFolderThatCannotBeChanged();
    void settingWriteMakesTheMissingFolder();

private:
    // Writes the setting from a process of its own, in a settings folder of
    // the case's own where `makeLock` puts something in the lock's place, and
    // checks that the write ends at once with `refusal` (%1 the settings
    // file, %2 its lock), or is written when that is empty.
    void checkWriteBesideLock(const std::function<bool(const QString &folder, const QString &lock)> &makeLock,
                              Unchangeable unchangeable, const QString &refusal);

    // The grouping box's text as the platform gives it, before any start-up
    // of this run replaced it (the replacement holds for the whole process).
    QString m_platformGroupingText;
};

void TestStartup::initTestCase()
{
    testsupport::useOwnSettingsFolder();
    m_platformGroupingText = GroupingGrid::groupByPrompt();
    QVERIFY(m_platformGroupingText != GroupingInstruction);
}

void TestStartup::cleanup()
{
    const QString path = testsupport::programDatabasePath();
    setImmutable(path, false);
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    testsupport::removeProgramDatabase();
    QFile::remove(userSettings()->fileName());
    // Each case starts as a new run of the program would.
    GroupingGrid::setGroupByPrompt(m_platformGroupingText);
}

void TestStartup::completeDatabase()
{
    Fixture db(Fixture::Place::BesideProgram);
    ScriptedPlatform platform;
    Program program;

    QVERIFY(platform.messages.isEmpty());
    QVERIFY(platform.errors.isEmpty());
    QCOMPARE(program.main->windowTitle(), QStringLiteral("Korvane - 1.0"));
    auto *pages = program.find<QTabWidget>("RzPageControlViews");
    QCOMPARE(pages->tabPosition(), QTabWidget::South);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetPlanner"));
    const QStringList captions = {"Planner View", "Spreadsheet View", "Coverage View", "Search View"};
    QCOMPARE(pages->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pages->tabText(i), captions[i]);

    // Of the planner toolbar only "ABOUT" is enabled.
    const QList<QWidget *> toolbar = program.find<QWidget>("RzPanelToolBar")->findChildren<QWidget *>(
        QString(), Qt::FindDirectChildrenOnly);
    int enabled = 0;
    for (QWidget *w : toolbar) {
        if (!qobject_cast<QAbstractButton *>(w))
            continue;
        if (w->isEnabled()) {
            ++enabled;
            QCOMPARE(w->objectName(), QStringLiteral("BitBtnAbout"));
        } else {
            QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
        }
    }
    QCOMPARE(enabled, 1);
    QCOMPARE(program.find<QToolButton>("BitBtnAbout")->text(), QStringLiteral("ABOUT"));
    QVERIFY(program.find<QToolButton>("SpeedButtonFit")->isCheckable());
    QVERIFY(!program.find<QToolButton>("SpeedButtonFit")->isChecked());

    const struct { const char *name; const char *text; bool shown; } links[] = {
        {"RzLabelLoadExistingPlan", "Load Existing Plan", true},
        {"RzLabelCreateNewPlan", "Create New Plan", true},
        {"RzLabelCopyPlan", "Copy Plan", false},
        {"RzLabelDeletePlan", "Delete Plan", false},
    };
    for (const auto &link : links) {
        auto *label = program.find<QLabel>(link.name);
        QCOMPARE(label->text(), QLatin1String(link.text));
        QCOMPARE(!label->isHidden(), link.shown);
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    }

    QVERIFY(!program.find<QWidget>("RzPanelSpreadsheetToolbar")->isEnabled());
    for (const char *name : {"BitBtnExportGridToExcel", "BitBtnExportGridToHTML", "BitBtnRefreshSpreadsheet",
                             "RzLabelShowHideAttributes", "cxCheckComboBoxViewOptions"})
        QVERIFY2(!program.find<QWidget>(name)->isEnabled(), name);
    QVERIFY(!program.find<QWidget>("RzButtonAddMissing")->isEnabled());
    auto *search = program.find<QLineEdit>("cxButtonEditAllEventsSearchText");
    QVERIFY(search->isEnabled());
    QVERIFY(search->text().isEmpty());
    QCOMPARE(search->placeholderText(), QStringLiteral("Search all data..."));
    QCOMPARE(search->width(), 601);
    QCOMPARE(groupingBoxText(program), GroupingInstruction);
}

void TestStartup::searchTableEmptiedAtStart()
{
    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE search_database USING FTS5(object_id, source_table, source_column, "
                           "search_result); INSERT INTO search_database VALUES ('a', 'Plan', 'Name', 'left over');"));
    ScriptedPlatform platform;
    Program program;
    QVERIFY(platform.messages.isEmpty());
    QCOMPARE(db.count(QStringLiteral("search_database")), 0);
}

void TestStartup::missingDatabaseFile()
{
    testsupport::removeProgramDatabase();
    ScriptedPlatform platform;
    {
        Program program;
        QCOMPARE(platform.messages, QStringList{DatabaseMessage});
        QVERIFY(platform.errors.isEmpty());
        QCOMPARE(program.find<QComboBox>("RzComboBoxGroup")->count(), 0);
        QCOMPARE(program.find<QComboBox>("RzComboBoxPlan")->count(), 0);
        QCOMPARE(program.find<QTabWidget>("RzPageControlViews")->currentIndex(), 0);
        // The start-up steps after the failure were skipped.
        QCOMPARE(groupingBoxText(program), m_platformGroupingText);
    }
    QVERIFY(QFileInfo::exists(testsupport::programDatabasePath()));
    QCOMPARE(tablesOf(testsupport::programDatabasePath()), QStringList{"search_database"});
}

void TestStartup::databaseThatCannotBeOpened()
{
    // A folder in the place of the file: opening it fails.
    QVERIFY(QDir().mkpath(testsupport::programDatabasePath()));
    ScriptedPlatform platform;
    Program program;
    QCOMPARE(platform.messages, QStringList{DatabaseMessage});
    QCOMPARE(program.find<QComboBox>("RzComboBoxPlan")->count(), 0);
    QVERIFY(!program.main->FDConnection.isOpen());
    QCOMPARE(groupingBoxText(program), m_platformGroupingText);

    // Every later database action fails with the message, and nothing crashes.
    platform.clearRecords();
    store::Query q(QStringLiteral("SELECT * FROM emulation_plan;"), &program.main->FDConnection);
    QVERIFY_THROWS_EXCEPTION(store::DatabaseError, q.open());
    QCOMPARE(platform.messages, QStringList{DatabaseMessage});
}

void TestStartup::databaseThatCannotBeWritten()
{
    Fixture db(Fixture::Place::BesideProgram);
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE search_database USING FTS5(object_id, source_table, source_column, "
                           "search_result); INSERT INTO search_database VALUES ('a', 'Plan', 'Name', 'kept');"));
    db.closeConnection();
    if (!setImmutable(db.path(), true))
        QSKIP("this file system cannot make a file read-only for the super-user");

    ScriptedPlatform platform;
    {
        Program program;
        // Emptying the search table fails: one message, and the steps after it are skipped.
        QCOMPARE(platform.messages, QStringList{DatabaseMessage});
        QCOMPARE(program.find<QComboBox>("RzComboBoxPlan")->count(), 0);
        QCOMPARE(groupingBoxText(program), m_platformGroupingText);
    }
    setImmutable(db.path(), false);
    QCOMPARE(db.count(QStringLiteral("search_database")), 1);
}

void TestStartup::aboutBoxReused()
{
    Fixture db(Fixture::Place::BesideProgram);
    ScriptedPlatform platform;
    Program program;
    QList<QDialog *> shown;
    for (int i = 0; i < 2; ++i) {
        platform.onModal([&](QDialog &dialog) {
            shown << &dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
            QCOMPARE(dialog.size(), QSize(507, 114));
            auto *label = dialog.findChild<QLabel *>(QStringLiteral("HTMLabelAbout"));
            QVERIFY(label && label->text().contains(QStringLiteral("Korvane (1.1)")));
            QVERIFY(label->text().contains(QStringLiteral("#C63F1F")));
            auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("ButtonOk"));
            QCOMPARE(ok->text(), QStringLiteral("&Ok"));
            QTest::mouseClick(ok, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        QTest::mouseClick(program.find<QToolButton>("BitBtnAbout"), Qt::LeftButton);
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], static_cast<QDialog *>(AboutForm));
    QCOMPARE(shown[1], shown[0]);
    QVERIFY(platform.errors.isEmpty());
}

void TestStartup::aboutBoxCentredByItsFrame()
{
    Fixture db(Fixture::Place::BesideProgram);
    ScriptedPlatform platform;
    Program program;
    program.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.main.get()));
    // Shown twice, the second time over the main window moved elsewhere.
    for (const QPoint &mainAt : {QPoint(0, 0), QPoint(140, 90)}) {
        program.main->move(mainAt);
        QCoreApplication::processEvents();
        QRect box, boxInside;
        platform.onModal([&](QDialog &dialog) {
            box = dialog.frameGeometry();
            boxInside = dialog.geometry();
        });
        QTest::mouseClick(program.find<QToolButton>("BitBtnAbout"), Qt::LeftButton);
        const QRect owner = program.main->frameGeometry();
        if (box == boxInside)
            QSKIP("this platform draws no window frame");
        QCOMPARE(boxInside.size(), QSize(507, 114));
        // The whole box, frame included, sits in the middle of the main
        // window's frame: the gaps on either side differ by the rounding only.
        const int leftGap = box.left() - owner.left(), rightGap = owner.right() - box.right();
        const int topGap = box.top() - owner.top(), bottomGap = owner.bottom() - box.bottom();
        QVERIFY2(qAbs(leftGap - rightGap) <= 1, qPrintable(QStringLiteral("left %1, right %2").arg(leftGap).arg(rightGap)));
        QVERIFY2(qAbs(topGap - bottomGap) <= 1, qPrintable(QStringLiteral("top %1, bottom %2").arg(topGap).arg(bottomGap)));
    }
}

void TestStartup::centringArithmetic_data()
{
    QTest::addColumn<QRect>("alignRect");
    QTest::addColumn<QSize>("child");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("smaller") << QRect(0, 0, 1000, 40) << QSize(601, 26) << QPoint(199, 7);
    QTest::newRow("equal") << QRect(0, 0, 300, 28) << QSize(300, 28) << QPoint(0, 0);
    QTest::newRow("larger: overlaps both edges") << QRect(0, 0, 500, 20) << QSize(601, 26) << QPoint(-50, -3);
    QTest::newRow("odd sizes truncate toward zero") << QRect(0, 0, 7, 7) << QSize(4, 10) << QPoint(1, -1);
    QTest::newRow("offset rectangle") << QRect(5, 10, 100, 50) << QSize(50, 20) << QPoint(30, 25);
}

void TestStartup::centringArithmetic()
{
    QFETCH(QRect, alignRect);
    QFETCH(QSize, child);
    QFETCH(QPoint, position);
    int left = 0, top = 0;
    centreControl(alignRect, child, left, top);
    QCOMPARE(QPoint(left, top), position);
}

void TestStartup::bandsKeepTheirChildCentred()
{
    Fixture db(Fixture::Place::BesideProgram);
    ScriptedPlatform platform;
    Program program;
    program.main->show();
    program.find<QTabWidget>("RzPageControlViews")->setCurrentIndex(3);
    auto *band = program.find<QWidget>("PanelSearchAllEvents");
    auto *box = program.find<QWidget>("cxButtonEditAllEventsSearchText");
    for (int width : {1187, 900, 401}) {
        program.main->resize(width, 703);
        QCoreApplication::processEvents();
        QCOMPARE(box->x(), (band->contentsRect().width() - box->width()) / 2);
        QCOMPARE(box->y(), (band->contentsRect().height() - box->height()) / 2);
    }
}

void TestStartup::settingsAbsentReadFalse()
{
    TSharedResourcesModule settings;
    QVERIFY(!settings.DontPromptPlanCopy());
    QVERIFY(!settings.DontPromptTestCopy());
}

void TestStartup::settingsStoredForms_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("reads");
    QTest::newRow("string 1") << QVariant(QStringLiteral("1")) << true;
    QTest::newRow("string 0") << QVariant(QStringLiteral("0")) << false;
    QTest::newRow("integer 1") << QVariant(1) << true;
    QTest::newRow("integer 7") << QVariant(7) << true;
    QTest::newRow("word yes") << QVariant(QStringLiteral("yes")) << false;
    QTest::newRow("empty") << QVariant(QString()) << false;
}

void TestStartup::settingsStoredForms()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, reads);
    {
        userSettings()->setValue(QStringLiteral("Korvane/DontPromptTestCopy"), stored);
    }
    TSharedResourcesModule settings;
    QCOMPARE(settings.DontPromptTestCopy(), reads);
}

void TestStartup::settingWritesOneAndLeavesTheOther()
{
    TSharedResourcesModule settings;
    settings.setDontPromptTestCopy(true);
    const auto stored = userSettings();
    QCOMPARE(stored->value(QStringLiteral("Korvane/DontPromptTestCopy")).toString(), QStringLiteral("1"));
    QVERIFY(!stored->contains(QStringLiteral("Korvane/DontPromptPlanCopy")));
    QVERIFY(settings.DontPromptTestCopy());
    QVERIFY(!settings.DontPromptPlanCopy());
    // Also after a restart: a new store reads what was written.
    TSharedResourcesModule restarted;
    QVERIFY(restarted.DontPromptTestCopy());
    settings.setDontPromptTestCopy(false);
    QCOMPARE(testsupport::contentsOf(stored->fileName()), QByteArray("[Korvane]\nDontPromptTestCopy=0\n"));
}

void TestStartup::settingsReadAfresh()
{
    TSharedResourcesModule settings;
    QVERIFY(!settings.DontPromptPlanCopy());
    // Another program writes the file meanwhile.
    const QString file = userSettings()->fileName();
    QTest::qWait(1100); // the file's modification time must move on
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Korvane]\nDontPromptPlanCopy=1\n");
    f.close();
    QVERIFY(settings.DontPromptPlanCopy());
}

void TestStartup::settingWriteKeepsTheRestOfTheFile_data()
{
    // The file as found, what DontPromptTestCopy reads in it, and the file
    // after that setting was written with the other value.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("another section only")
        << QByteArray("[Other]\nkey=v\n") << false << QByteArray("[Other]\nkey=v\n\n[Korvane]\nDontPromptTestCopy=1\n");
    QTest::newRow("replaced where it stands")
        << QByteArray("; kept\n[Korvane]\nDontPromptTestCopy=0\nDontPromptPlanCopy=1\n[Other]\nkey=v\n") << false
        << QByteArray("; kept\n[Korvane]\nDontPromptTestCopy=1\nDontPromptPlanCopy=1\n[Other]\nkey=v\n");
    QTest::newRow("added to its section")
        << QByteArray("[Korvane]\nDontPromptPlanCopy=1\n\n[Other]\nDontPromptTestCopy=0\n") << false
        << QByteArray("[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n\n[Other]\nDontPromptTestCopy=0\n");
    QTest::newRow("repeated") << QByteArray("[Korvane]\nDontPromptTestCopy=0\nDontPromptTestCopy = 0\n") << false
                              << QByteArray("[Korvane]\nDontPromptTestCopy=1\n");
    QTest::newRow("no line break at the end")
        << QByteArray("[Korvane]\nDontPromptPlanCopy=1") << false
        << QByteArray("[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n");

    // What else Qt's reader takes for the same section and name.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Korvane]\nDontPromptTestCopy=1\n") << true
                                     << QByteArray("\xEF\xBB\xBF[Korvane]\nDontPromptTestCopy=0\n");
    QTest::newRow("quoted value") << QByteArray("[Korvane]\nDontPromptTestCopy=\"1\"\n") << true
                                  << QByteArray("[Korvane]\nDontPromptTestCopy=0\n");
    QTest::newRow("blanks in the section header")
        << QByteArray("[ Korvane ]\nDontPromptPlanCopy=1\n") << false
        << QByteArray("[ Korvane ]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n");
    QTest::newRow("comment after the section header")
        << QByteArray("[Korvane] ; set by hand\nDontPromptTestCopy=1\n") << true
        << QByteArray("[Korvane] ; set by hand\nDontPromptTestCopy=0\n");
    QTest::newRow("comment after the value") << QByteArray("[Korvane]\nDontPromptTestCopy=1 ; by hand\n") << true
                                             << QByteArray("[Korvane]\nDontPromptTestCopy=0 ; by hand\n");
    QTest::newRow("indented") << QByteArray("  [Korvane]\n\tDontPromptTestCopy = 1\n") << true
                              << QByteArray("  [Korvane]\n\tDontPromptTestCopy=0\n");
    QTest::newRow("lines ended by CR") << QByteArray("[Korvane]\rDontPromptTestCopy=1\r") << true
                                       << QByteArray("[Korvane]\rDontPromptTestCopy=0\r");
    QTest::newRow("lines ended by CR LF")
        << QByteArray("[Korvane]\r\nDontPromptPlanCopy=1\r\n") << false
        << QByteArray("[Korvane]\r\nDontPromptPlanCopy=1\r\nDontPromptTestCopy=1\r\n");
    QTest::newRow("escaped name") << QByteArray("[Korvane]\nDontPromptTestCop%79=1\n") << true
                                  << QByteArray("[Korvane]\nDontPromptTestCopy=0\n");
    QTest::newRow("escaped section name") << QByteArray("[Korvan%65]\nDontPromptTestCopy=1\n") << true
                                          << QByteArray("[Korvan%65]\nDontPromptTestCopy=0\n");
    QTest::newRow("escaped value") << QByteArray("[Korvane]\nDontPromptTestCopy=\\x31\n") << true
                                   << QByteArray("[Korvane]\nDontPromptTestCopy=0\n");
    QTest::newRow("value continued on the next line")
        << QByteArray("[Korvane]\nDontPromptTestCopy=\\\n1\nDontPromptPlanCopy=1\n") << true
        << QByteArray("[Korvane]\nDontPromptTestCopy=0\nDontPromptPlanCopy=1\n");
    QTest::newRow("byte array") << QByteArray("[Korvane]\nDontPromptTestCopy=@ByteArray(1)\n") << true
                                << QByteArray("[Korvane]\nDontPromptTestCopy=0\n");
    QTest::newRow("header not closed") << QByteArray("[Korvane\nDontPromptTestCopy=1\n") << true
                                       << QByteArray("[Korvane\nDontPromptTestCopy=0\n");
    QTest::newRow("the later section counts")
        << QByteArray("[Korvane]\nDontPromptTestCopy=0\n[Other]\na=b\n[Korvane]\nDontPromptTestCopy=1\n") << true
        << QByteArray("[Korvane]\nDontPromptTestCopy=0\n[Other]\na=b\n[Korvane]\n");

    // And what it does not take.
    QTest::newRow("list of values") << QByteArray("[Korvane]\nDontPromptTestCopy=1, 1\n") << false
                                    << QByteArray("[Korvane]\nDontPromptTestCopy=1\n");
    QTest::newRow("hash starts no comment") << QByteArray("[Korvane]\nDontPromptTestCopy=1 # by hand\n") << false
                                            << QByteArray("[Korvane]\nDontPromptTestCopy=1\n");
    QTest::newRow("commented out") << QByteArray("[Korvane]\n;DontPromptTestCopy=1\n") << false
                                   << QByteArray("[Korvane]\n;DontPromptTestCopy=1\nDontPromptTestCopy=1\n");
    QTest::newRow("section name in another case")
        << QByteArray("[korvane]\nDontPromptTestCopy=1\n") << false
        << QByteArray("[korvane]\nDontPromptTestCopy=1\n\n[Korvane]\nDontPromptTestCopy=1\n");
    QTest::newRow("name inside a quoted value")
        << QByteArray("[Korvane]\nNote=\"a\nDontPromptTestCopy=1\"\n") << false
        << QByteArray("[Korvane]\nNote=\"a\nDontPromptTestCopy=1\"\nDontPromptTestCopy=1\n");
}

void TestStartup::settingWriteKeepsTheRestOfTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, reads);
    QFETCH(QByteArray, after);
    const QString path = userSettings()->fileName();
    QVERIFY(writeSettingsFile(before));
    const QString testCopy = QStringLiteral("Korvane/DontPromptTestCopy");
    const QString planCopy = QStringLiteral("Korvane/DontPromptPlanCopy");
    TSharedResourcesModule settings;
    QCOMPARE(settings.DontPromptTestCopy(), reads);
    // Qt's own reader agrees.
    QCOMPARE(readsTrue(qtReading(before)->value(testCopy)), reads);
    const bool planCopyReads = settings.DontPromptPlanCopy();
    QCOMPARE(readsTrue(qtReading(before)->value(planCopy)), planCopyReads);

    settings.setDontPromptTestCopy(!reads);
    QCOMPARE(testsupport::contentsOf(path), after);
    QCOMPARE(settings.DontPromptTestCopy(), !reads);
    QCOMPARE(settings.DontPromptPlanCopy(), planCopyReads);
    const auto qt = qtReading(after);
    QCOMPARE(readsTrue(qt->value(testCopy)), !reads);
    QCOMPARE(readsTrue(qt->value(planCopy)), planCopyReads);
}

void TestStartup::settingWriteRefusedWhereItWouldNotReadBack_data()
{
    // Files whose last line stays open: Qt's reader would take an entry added
    // after it into that line.
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("quote never closed") << QByteArray("[Korvane]\nNote=\"open\n");
    QTest::newRow("backslash at the end") << QByteArray("[Korvane]\nDontPromptPlanCopy=1\\");
}

void TestStartup::settingWriteRefusedWhereItWouldNotReadBack()
{
    QFETCH(QByteArray, before);
    const QString path = userSettings()->fileName();
    QVERIFY(writeSettingsFile(before));
    TSharedResourcesModule settings;
    const bool planCopy = settings.DontPromptPlanCopy();
    try {
        settings.setDontPromptTestCopy(true);
        QFAIL("the write went through");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Cannot write \"%1\": the setting DontPromptTestCopy would not read back from it as "
                                "written.")
                     .arg(path));
    }
    QCOMPARE(testsupport::contentsOf(path), before);
    QVERIFY(!settings.DontPromptTestCopy());
    QCOMPARE(settings.DontPromptPlanCopy(), planCopy);
}

void TestStartup::settingsFileThatIsNotARegularFile()
{
    // A named pipe in the place of the file: opening it would wait for a
    // writer for ever.
    const QString path = userSettings()->fileName();
    const QByteArray pipe = QFile::encodeName(path);
    QCOMPARE(::mkfifo(pipe.constData(), 0644), 0);
    // Should an open wait all the same, the case fails instead of hanging.
    const testsupport::PipeVisits visits(path);
    // The pipe goes before anything else looks: Qt's own settings open it.
    const auto removePipe = qScopeGuard([&] { QFile::remove(path); });

    TSharedResourcesModule settings;
    QVERIFY(!settings.DontPromptTestCopy());
    QString refusal;
    try {
        settings.setDontPromptTestCopy(true);
    } catch (const std::runtime_error &e) {
        refusal = QString::fromUtf8(e.what());
    }
    QCOMPARE(visits.visits(), 0);
    QCOMPARE(refusal, QStringLiteral("Cannot write \"%1\": it is not a regular file.").arg(path));
    struct stat status {};
    QCOMPARE(::lstat(pipe.constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestStartup::settingsWrittenByTwoProcessesAtOnce()
{
    QProcess first, second;
    QVERIFY(startSettingsWriter(first, QStringLiteral("DontPromptPlanCopy"), 60));
    QVERIFY(startSettingsWriter(second, QStringLiteral("DontPromptTestCopy"), 60));
    // Both start writing at the same moment.
    first.write("go\n");
    second.write("go\n");
    QVERIFY(first.waitForBytesWritten());
    QVERIFY(second.waitForBytesWritten());
    for (QProcess *process : {&first, &second}) {
        QVERIFY(process->waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(process->readAllStandardOutput() + process->readAllStandardError());
        QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0, qPrintable(said));
    }
    TSharedResourcesModule settings;
    QVERIFY(settings.DontPromptPlanCopy());
    QVERIFY(settings.DontPromptTestCopy());
    const auto qt = qtReading(testsupport::contentsOf(userSettings()->fileName()));
    QCOMPARE(qt->value(QStringLiteral("Korvane/DontPromptPlanCopy")).toString(), QStringLiteral("1"));
    QCOMPARE(qt->value(QStringLiteral("Korvane/DontPromptTestCopy")).toString(), QStringLiteral("1"));
}

void TestStartup::settingWriteWaitsForTheLockOfQtSettings()
{
    // Qt's settings hold this lock while they write the file.
    const QString path = userSettings()->fileName();
    QLockFile qtLock(path + QStringLiteral(".lock"));
    QVERIFY(qtLock.lock());

    QProcess writer;
    QVERIFY(startSettingsWriter(writer, QStringLiteral("DontPromptTestCopy"), 1));
    writer.write("go\n");
    QVERIFY(writer.waitForBytesWritten());
    // While the lock is held the write waits.
    QVERIFY(!writer.waitForFinished(500));
    QVERIFY(!QFileInfo::exists(path));

    qtLock.unlock();
    QVERIFY(writer.waitForFinished(10000));
    QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
             writer.readAllStandardOutput() + writer.readAllStandardError());
    QVERIFY(TSharedResourcesModule().DontPromptTestCopy());
}

void TestStartup::checkWriteBesideLock(const std::function<bool(const QString &, const QString &)> &makeLock,
                                       Unchangeable unchangeable, const QString &refusal)
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.path();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    const QString path = userSettings()->fileName();
    const QString lock = path + QStringLiteral(".lock");
    const auto restore = qScopeGuard([&] {
        setImmutable(folder, false);
        setImmutable(lock, false);
        testsupport::useOwnSettingsFolder();
    });
    QCOMPARE(QFileInfo(path).absolutePath(), folder);
    const QByteArray before = "[Korvane]\nDontPromptTestCopy=0\n";
    QVERIFY(writeSettingsFile(before));
    QVERIFY(makeLock(folder, lock));
    if (unchangeable != Unchangeable::Nothing && !setImmutable(unchangeable == Unchangeable::Lock ? lock : folder, true))
        QSKIP("this file system cannot make a file or folder unchangeable for the super-user");
    const QString lockBefore = entryAt(lock);

    // At once: a program that holds the lock is waited for up to 10 s.
    OneWrite write;
    QVERIFY(write.ready());
    write.go();
    QVERIFY2(write.endsWithin(3000), qPrintable(QStringLiteral("still writing after %1 ms").arg(write.msSinceGo())));
    if (refusal.isEmpty()) {
        QVERIFY2(write.exitCode() == 0, qPrintable(write.said()));
        QCOMPARE(entryAt(lock), QStringLiteral("nothing"));
        QVERIFY(TSharedResourcesModule().DontPromptTestCopy());
        return;
    }
    QCOMPARE(write.exitCode(), 2);
    QCOMPARE(write.said(), QString(refusal).replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), lock));
    // Nothing was changed: neither what stands in the lock's place nor the value.
    QCOMPARE(entryAt(lock), lockBefore);
    QCOMPARE(testsupport::contentsOf(path), before);
    QVERIFY(!TSharedResourcesModule().DontPromptTestCopy());
}

void TestStartup::settingsLockThatIsNotARegularFile_data()
{
    // What stands in the lock's place: a named pipe (opening it waits for a
    // writer for ever), or a link to one, or to a device.
    QTest::addColumn<QString>("target"); // a link's, or empty for the pipe itself
    QTest::newRow("named pipe") << QString();
    QTest::newRow("link to a named pipe") << QStringLiteral("pipe");
    QTest::newRow("link to a device that never runs dry") << QStringLiteral("/dev/zero");
    QTest::newRow("link to a device that holds nothing") << QStringLiteral("/dev/null");
}

void TestStartup::settingsLockThatIsNotARegularFile()
{
    QFETCH(QString, target);
    checkWriteBesideLock(
        [&](const QString &folder, const QString &lock) {
            if (target.isEmpty())
                return ::mkfifo(QFile::encodeName(lock).constData(), 0644) == 0;
            if (target == QLatin1String("pipe")
                && ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0644) != 0)
                return false;
            return QFile::link(target, lock);
        },
        Unchangeable::Nothing, QStringLiteral("Cannot write \"%2\": it is not a regular file."));
}

void TestStartup::settingsLockThatNoProgramHolds_data()
{
    // How the lock's place is taken; the refusal, empty where the write goes
    // through.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<Unchangeable>("unchangeable");
    QTest::addColumn<QString>("refusal");
    const QString stale = QStringLiteral("Cannot write \"%1\": its stale lock file \"%2\" cannot be removed.");
    QTest::newRow("stale lock") << QStringLiteral("stale") << Unchangeable::Nothing << QString();
    QTest::newRow("folder") << QStringLiteral("folder") << Unchangeable::Nothing
                            << QStringLiteral("Cannot write \"%2\": it is a folder.");
    QTest::newRow("stale lock that cannot be changed") << QStringLiteral("stale") << Unchangeable::Lock << stale;
    QTest::newRow("stale lock in a folder that cannot be changed")
        << QStringLiteral("stale") << Unchangeable::Folder << stale;
    QTest::newRow("link to nothing") << QStringLiteral("link to nothing") << Unchangeable::Nothing << stale;
}

void TestStartup::settingsLockThatNoProgramHolds()
{
    QFETCH(QString, lock);
    QFETCH(Unchangeable, unchangeable);
    QFETCH(QString, refusal);
    checkWriteBesideLock(
        [&](const QString &folder, const QString &lockPath) {
            if (lock == QLatin1String("folder"))
                return QDir().mkdir(lockPath);
            if (lock == QLatin1String("link to nothing"))
                return QFile::link(folder + QStringLiteral("/gone"), lockPath);
            QFile file(lockPath);
            return file.open(QIODevice::WriteOnly) && file.write(staleLockContents()) == staleLockContents().size();
        },
        unchangeable, refusal);
}

void TestStartup::settingsLockHeldByAnotherProgram()
{
    // Another program holds the lock all the while, and longer than the
    // write waits for it.
    const QString path = userSettings()->fileName();
    QLockFile held(path + QStringLiteral(".lock"));
    QVERIFY(held.lock());
    const QByteArray lockContents = testsupport::contentsOf(held.fileName());

    OneWrite write;
    QVERIFY(write.ready());
    write.go();
    QVERIFY2(write.endsWithin(15000), "still writing after 15 s");
    // It waited its 10 s, and then no longer.
    const qint64 waited = write.msSinceGo();
    QVERIFY2(waited >= 10000 && waited < 12000, qPrintable(QStringLiteral("ended after %1 ms").arg(waited)));
    QCOMPARE(write.exitCode(), 2);
    QCOMPARE(write.said(), QStringLiteral("Cannot write \"%1\": another program holds its lock file \"%2\".")
                             .arg(path, held.fileName()));
    // The lock is still the other program's, and nothing was written.
    QVERIFY(held.isLocked());
    QCOMPARE(testsupport::contentsOf(held.fileName()), lockContents);
    QVERIFY(!QFileInfo::exists(path));
    held.unlock();
    QVERIFY(!TSharedResourcesModule().DontPromptTestCopy());
}

void TestStartup::settingsLockLetGoInAFolderThatCannotBeChanged()
{
    // Another program holds the lock when its folder stops taking changes:
    // while it holds the lock the write waits for it; once it lets go, the
    // lock file it could not remove stays, and the write says so.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    const auto restore = qScopeGuard([&] {
        setImmutable(home.path(), false);
        testsupport::useOwnSettingsFolder();
    });
    const QString path = userSettings()->fileName();
    QLockFile held(path + QStringLiteral(".lock"));
    QVERIFY(held.lock());
    if (!setImmutable(home.path(), true))
        QSKIP("this file system cannot make a folder unchangeable for the super-user");

    OneWrite write;
    QVERIFY(write.ready());
    write.go();
    QVERIFY2(!write.endsWithin(1500), qPrintable(write.said()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not remove our own lock file")));
    held.unlock();
    QVERIFY2(write.endsWithin(3000), "still writing 3 s after the lock was let go");
    QCOMPARE(write.exitCode(), 2);
    QCOMPARE(write.said(), QStringLiteral("Cannot write \"%1\": its stale lock file \"%2\" cannot be removed.")
                               .arg(path, held.fileName()));
    QVERIFY(!QFileInfo::exists(path));
}

void TestStartup::settingWriteMakesTheMissingFolder()
{
    // A fresh account: the folder of the per-user settings is not there yet.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("config/fresh"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    const auto restore = qScopeGuard([] { testsupport::useOwnSettingsFolder(); });
    const QString path = userSettings()->fileName();
    QVERIFY(path.startsWith(folder + QLatin1Char('/')));
    QVERIFY(!QFileInfo::exists(folder));

    TSharedResourcesModule settings;
    QVERIFY(!settings.DontPromptPlanCopy());
    QVERIFY_THROWS_NO_EXCEPTION(settings.setDontPromptPlanCopy(true));
    QVERIFY(settings.DontPromptPlanCopy());
    QCOMPARE(testsupport::contentsOf(path), QByteArray("[Korvane]\nDontPromptPlanCopy=1\n"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
