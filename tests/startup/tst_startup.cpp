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
#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

// The per-user settings file, where the settings store keeps it. A QSettings
// reads its file as soon as it is made, which would wait for ever on a named
// pipe and read a file of gigabytes whole; so the folder is asked of one for
// a name that has no file.
QString settingsPath()
{
    const QString standIn = QStringLiteral("Korvane settings folder of the tests");
    const QString path = QSettings(QSettings::NativeFormat, QSettings::UserScope, standIn).fileName();
    return QFileInfo(path).absolutePath() + QStringLiteral("/Korvane.conf");
}

// Puts `contents` in the place of the per-user file.
bool writeSettingsFile(const QByteArray &contents)
{
    QFile file(settingsPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// While this lives, the per-user settings live in a folder of the case's own,
// `below` the folder it makes (that folder itself when empty).
class OwnSettingsFolder
{
public:
    explicit OwnSettingsFolder(const QString &below = QString())
        : m_folder(below.isEmpty() ? m_home.path() : m_home.filePath(below))
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder);
    }
    ~OwnSettingsFolder()
    {
        // A case may have made them read-only; an ordinary user could then
        // not remove what they hold.
        for (const QString &folder : {m_home.path(), m_folder})
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        testsupport::useOwnSettingsFolder();
    }
    OwnSettingsFolder(const OwnSettingsFolder &) = delete;
    OwnSettingsFolder &operator=(const OwnSettingsFolder &) = delete;

    bool isValid() const { return m_home.isValid() && QFileInfo(settingsPath()).absolutePath() == m_folder; }
    QString home() const { return m_home.path(); }
    QString folder() const { return m_folder; }

private:
    QTemporaryDir m_home;
    QString m_folder;
};

// Starts the helper that writes `name` `writes` times from a process of its
// own, and waits until it is ready to begin (on "go" on its input).
bool startSettingsWriter(QProcess &process, const QString &name, int writes)
{
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer"),
                  {QFileInfo(settingsPath()).absolutePath(), name, QString::number(writes)});
    if (!process.waitForStarted())
        return false;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return false;
    }
    return process.readLine() == "ready\n";
}

// Why a case that needs a read-only file or folder to refuse a write cannot
// run here; empty where it can.
QString whyPermissionsCannotRefuse()
{
    if (testsupport::childrenCanHonourPermissionBits())
        return QString();
    return QStringLiteral("the tests run as the super-user, whose programs pass over permission bits, and without "
                          "CAP_SETPCAP they cannot take that from the program they start");
}

// The settings writer in a process of its own, set to write
// DontPromptTestCopy true once; ended when it outlives this object. It meets
// permission bits as any user does, also where the tests run as the
// super-user (when they can: see whyPermissionsCannotRefuse).
class OneWrite
{
public:
    OneWrite()
    {
        const bool honour = testsupport::childrenCanHonourPermissionBits();
        m_writer.setChildProcessModifier([honour] {
            // A read that never ends (a link to a device that never runs
            // dry) stops at this much memory instead of taking the machine's.
            const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
            ::setrlimit(RLIMIT_AS, &memory);
            if (honour && !testsupport::honourPermissionBits())
                ::_exit(125);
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
// with its bytes, a folder with what it holds, a pipe, a device, or a link
// with its target.
QString entryAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (S_ISDIR(status.st_mode)) {
        QStringList entries;
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                        QDir::Name))
            entries << name + QStringLiteral(": ") + entryAt(path + QLatin1Char('/') + name);
        return QStringLiteral("folder {") + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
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

// Who holds the lock at `path`, as a refusal names it.
QString holderOf(const QString &path)
{
    qint64 pid = 0;
    QString host, program;
    if (!QLockFile(path).getLockInfo(&pid, &host, &program))
        return QStringLiteral("nobody");
    return QStringLiteral("%1 (process %2 on %3)").arg(program).arg(pid).arg(host);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

public:
    // What the permissions refuse a write.
    enum class Refusing { ReadOnlyFile, UnreadableFile, ReadOnlyFolder, ReadOnlyFolderAboveAMissingOne };
    Q_ENUM(Refusing)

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
    void settingWriteKeepsTheOtherFlag_data();
    void settingWriteKeepsTheOtherFlag();
    void settingsReadAfresh();
    void settingsFileThatIsNotARegularFile();
    void settingsWrittenByTwoProcessesAtOnce();
    void settingWriteWaitsWhileAnotherProgramHoldsTheLock();
    void settingWritesWhileAnotherProgramTakesAndLetsGoOfTheLock();
    void settingsLockThatIsNotARegularFile_data();
    void settingsLockThatIsNotARegularFile();
    void settingsLockOfAProgramThatEnded();
    void settingsLockLeftWithoutItsHolder_data();
    void settingsLockLeftWithoutItsHolder();
    void settingWriteNotPassedOverByProgramsThatWriteAllTheTime();
    void settingsFileFarLargerThanKorvanesOwn_data();
    void settingsFileFarLargerThanKorvanesOwn();
    void settingWriteRefusedByPermissions_data();
    void settingWriteRefusedByPermissions();
    void settingsLockHeldByAnotherProgram_data();
    void settingsLockHeldByAnotherProgram();
    void settingWriteMakesTheMissingFolder();

private:
    // Writes the setting from a process of its own, in a settings folder of
    // the case's own where `makeLock` puts something in the lock's place, and
    // checks that the write ends within `withinMs` (at once, by default)
    // with `refusal` (%1 the settings file, %2 its lock), or is written when
    // that is empty.
    void checkWriteBesideLock(const std::function<bool(const QString &folder, const QString &lock)> &makeLock,
                              const QString &refusal, int withinMs = 3000);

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
    QFile::remove(settingsPath());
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
    // The settings file as another program or the user left it, and what
    // DontPromptTestCopy reads in it.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("reads");
    QTest::newRow("1") << QByteArray("[Korvane]\nDontPromptTestCopy=1\n") << true;
    QTest::newRow("0") << QByteArray("[Korvane]\nDontPromptTestCopy=0\n") << false;
    QTest::newRow("another number") << QByteArray("[Korvane]\nDontPromptTestCopy=7\n") << true;
    QTest::newRow("a number below 0") << QByteArray("[Korvane]\nDontPromptTestCopy=-1\n") << true;
    QTest::newRow("the word yes") << QByteArray("[Korvane]\nDontPromptTestCopy=yes\n") << false;
    QTest::newRow("no value") << QByteArray("[Korvane]\nDontPromptTestCopy=\n") << false;
    QTest::newRow("blanks around name and value") << QByteArray("[Korvane]\n  DontPromptTestCopy = 1 \n") << true;
    QTest::newRow("lines ended by CR LF") << QByteArray("[Korvane]\r\nDontPromptTestCopy=1\r\n") << true;
    // As some editors save it: the file begins with the UTF-8 byte-order mark.
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF[Korvane]\nDontPromptTestCopy=1\n") << true;
    QTest::newRow("a byte-order mark and lines ended by CR LF")
        << QByteArray("\xEF\xBB\xBF[Korvane]\r\nDontPromptPlanCopy=0\r\nDontPromptTestCopy=1\r\n") << true;
    QTest::newRow("the later of two counts")
        << QByteArray("[Korvane]\nDontPromptTestCopy=1\nDontPromptTestCopy=0\n") << false;
    QTest::newRow("the other flag only") << QByteArray("[Korvane]\nDontPromptPlanCopy=1\n") << false;
    QTest::newRow("in another section")
        << QByteArray("[Other]\nDontPromptTestCopy=1\n[Korvane]\nDontPromptPlanCopy=1\n") << false;
    QTest::newRow("outside every section") << QByteArray("DontPromptTestCopy=1\n[Korvane]\n") << false;
    QTest::newRow("not settings text") << QByteArray("\x01\x7f garbage\n[Korvane\nno value here\n") << false;
    // Korvane's file holds three short lines; what lies past its first
    // kilobyte is no setting of Korvane's, and neither is a line that goes on
    // past it: here the value 1x, which is not a number, cut after its 1.
    const QByteArray section = "[Korvane]\n";
    const QByteArray flag = "DontPromptTestCopy=1";
    const QByteArray comment = "; " + QByteArray(1024 - section.size() - flag.size() - 3, 'x') + '\n';
    QTest::newRow("a flag past the first kilobyte")
        << section + "; " + QByteArray(2000, 'x') + '\n' + flag + '\n' << false;
    QTest::newRow("a line that goes on past the first kilobyte") << section + comment + flag + "x\n" << false;
    QTest::newRow("a value of a million characters") << section + flag + QByteArray(1000000, '1') + '\n' << false;
}

void TestStartup::settingsStoredForms()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, reads);
    QVERIFY(writeSettingsFile(contents));
    TSharedResourcesModule settings;
    QCOMPARE(settings.DontPromptTestCopy(), reads);
}

void TestStartup::settingWritesOneAndLeavesTheOther()
{
    const QString path = settingsPath();
    TSharedResourcesModule settings;
    settings.setDontPromptTestCopy(true);
    QCOMPARE(testsupport::contentsOf(path), QByteArray("[Korvane]\nDontPromptTestCopy=1\n"));
    QVERIFY(settings.DontPromptTestCopy());
    QVERIFY(!settings.DontPromptPlanCopy());
    // Also after a restart: a new store reads what was written.
    TSharedResourcesModule restarted;
    QVERIFY(restarted.DontPromptTestCopy());
    restarted.setDontPromptPlanCopy(true);
    QCOMPARE(testsupport::contentsOf(path), QByteArray("[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n"));
    settings.setDontPromptTestCopy(false);
    QCOMPARE(testsupport::contentsOf(path), QByteArray("[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=0\n"));
    QVERIFY(settings.DontPromptPlanCopy());
    QVERIFY(!settings.DontPromptTestCopy());
}

void TestStartup::settingWriteKeepsTheOtherFlag_data()
{
    // The file as found, and as it is once DontPromptTestCopy was set true:
    // the other flag as it read before, in the stored form; nothing but the
    // two flags.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray planCopyKept = "[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n";
    const QByteArray testCopyOnly = "[Korvane]\nDontPromptTestCopy=1\n";
    QTest::newRow("the other flag as another number") << QByteArray("[Korvane]\nDontPromptPlanCopy=7\n") << planCopyKept;
    QTest::newRow("the other flag as a word")
        << QByteArray("[Korvane]\nDontPromptPlanCopy=yes\n")
        << QByteArray("[Korvane]\nDontPromptPlanCopy=0\nDontPromptTestCopy=1\n");
    QTest::newRow("the flag before the other")
        << QByteArray("[Korvane]\nDontPromptTestCopy=0\nDontPromptPlanCopy=1\n") << planCopyKept;
    QTest::newRow("lines ended by CR LF") << QByteArray("[Korvane]\r\nDontPromptPlanCopy=1\r\n") << planCopyKept;
    QTest::newRow("no line break at the end") << QByteArray("[Korvane]\nDontPromptPlanCopy=1") << planCopyKept;
    QTest::newRow("lines that hold no flag")
        << QByteArray("; by hand\n[Korvane]\nNote=x\nDontPromptPlanCopy=1\n\n[Other]\nkey=v\n") << planCopyKept;
    QTest::newRow("the other flag in another section") << QByteArray("[Other]\nDontPromptPlanCopy=1\n") << testCopyOnly;
    QTest::newRow("not settings text") << QByteArray("\x01\x7f garbage\n[Korvane\nno value here\n") << testCopyOnly;
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF[Korvane]\nDontPromptPlanCopy=1\n") << planCopyKept;
    QTest::newRow("a million characters after the other flag")
        << "[Korvane]\nDontPromptPlanCopy=1\n" + QByteArray(1000000, 'x') + '\n' << planCopyKept;
}

void TestStartup::settingWriteKeepsTheOtherFlag()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(writeSettingsFile(before));
    TSharedResourcesModule settings;
    const bool planCopy = settings.DontPromptPlanCopy();
    settings.setDontPromptTestCopy(true);
    QCOMPARE(testsupport::contentsOf(settingsPath()), after);
    QVERIFY(settings.DontPromptTestCopy());
    QCOMPARE(settings.DontPromptPlanCopy(), planCopy);
}

void TestStartup::settingsReadAfresh()
{
    TSharedResourcesModule settings;
    QVERIFY(!settings.DontPromptPlanCopy());
    // Another program writes the file meanwhile.
    const QString file = settingsPath();
    QTest::qWait(1100); // the file's modification time must move on
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Korvane]\nDontPromptPlanCopy=1\n");
    f.close();
    QVERIFY(settings.DontPromptPlanCopy());
}

void TestStartup::settingsFileThatIsNotARegularFile()
{
    // A named pipe in the place of the file: opening it would wait for a
    // writer for ever.
    const QString path = settingsPath();
    const QByteArray pipe = QFile::encodeName(path);
    QCOMPARE(::mkfifo(pipe.constData(), 0644), 0);
    // Should an open wait all the same, the case fails instead of hanging.
    const testsupport::PipeVisits visits(path);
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
    QCOMPARE(testsupport::contentsOf(settingsPath()),
             QByteArray("[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n"));
}

void TestStartup::settingWriteWaitsWhileAnotherProgramHoldsTheLock()
{
    // Another copy of the program writes the settings, and holds the lock
    // meanwhile.
    const QString path = settingsPath();
    QLockFile other(path + QStringLiteral(".lock"));
    QVERIFY(other.lock());

    QProcess writer;
    QVERIFY(startSettingsWriter(writer, QStringLiteral("DontPromptTestCopy"), 1));
    writer.write("go\n");
    QVERIFY(writer.waitForBytesWritten());
    // While the lock is held the write waits.
    QVERIFY(!writer.waitForFinished(500));
    QVERIFY(!QFileInfo::exists(path));

    other.unlock();
    QVERIFY(writer.waitForFinished(10000));
    QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
             writer.readAllStandardOutput() + writer.readAllStandardError());
    QVERIFY(TSharedResourcesModule().DontPromptTestCopy());
}

void TestStartup::settingWritesWhileAnotherProgramTakesAndLetsGoOfTheLock()
{
    // Another copy of the program writes the settings again and again for two
    // seconds, as the lock lets it: it takes the lock, holds it for about a
    // millisecond and lets go. Here that program is a thread of the test,
    // which takes the lock as any copy of the program does. The folder lies
    // deep down, so that each look at the lock takes a while (as on a slow
    // file system) and the other program often lets go in the middle of one.
    OwnSettingsFolder home(QStringList(200, QStringLiteral("d")).join(QLatin1Char('/')));
    QVERIFY(QDir().mkpath(home.folder()));
    QVERIFY(home.isValid());
    const QString path = settingsPath();
    std::atomic<bool> done = false;
    std::thread other([&] {
        QLockFile lock(path + QStringLiteral(".lock"));
        QElapsedTimer running;
        running.start();
        while (!running.hasExpired(2000)) {
            if (lock.tryLock(0)) {
                std::this_thread::sleep_for(std::chrono::microseconds(500 + QRandomGenerator::global()->bounded(500)));
                lock.unlock();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(10));
        }
        done = true;
    });
    const auto stop = qScopeGuard([&] { other.join(); });

    // Each write waits for the other program and goes through.
    TSharedResourcesModule settings;
    int writes = 0;
    bool value = false;
    do {
        value = !value;
        try {
            settings.setDontPromptTestCopy(value);
        } catch (const std::runtime_error &e) {
            QFAIL(qPrintable(QStringLiteral("write %1 refused: %2").arg(writes + 1).arg(QString::fromUtf8(e.what()))));
        }
        ++writes;
        QCOMPARE(settings.DontPromptTestCopy(), value);
    } while (!done);
}

void TestStartup::checkWriteBesideLock(const std::function<bool(const QString &, const QString &)> &makeLock,
                                       const QString &refusal, int withinMs)
{
    OwnSettingsFolder home;
    QVERIFY(home.isValid());
    const QString path = settingsPath();
    const QString lock = path + QStringLiteral(".lock");
    const QByteArray before = "[Korvane]\nDontPromptTestCopy=0\n";
    QVERIFY(writeSettingsFile(before));
    QVERIFY(makeLock(home.folder(), lock));
    const QString lockBefore = entryAt(lock);

    // A program that holds the lock is waited for up to 10 s.
    OneWrite write;
    QVERIFY(write.ready());
    write.go();
    QVERIFY2(write.endsWithin(withinMs),
             qPrintable(QStringLiteral("still writing after %1 ms").arg(write.msSinceGo())));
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
    // writer for ever), or a link to one, or to a device, or a folder.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("refusal");
    const QString notAFile = QStringLiteral("Cannot write \"%2\": it is not a regular file.");
    QTest::newRow("named pipe") << QStringLiteral("pipe") << notAFile;
    QTest::newRow("link to a named pipe") << QStringLiteral("link to pipe") << notAFile;
    QTest::newRow("link to a device that never runs dry") << QStringLiteral("link to /dev/zero") << notAFile;
    QTest::newRow("link to a device that holds nothing") << QStringLiteral("link to /dev/null") << notAFile;
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Cannot write \"%2\": it is a folder.");
}

void TestStartup::settingsLockThatIsNotARegularFile()
{
    QFETCH(QString, entry);
    QFETCH(QString, refusal);
    checkWriteBesideLock(
        [&](const QString &folder, const QString &lock) {
            if (entry == QLatin1String("pipe"))
                return ::mkfifo(QFile::encodeName(lock).constData(), 0644) == 0;
            if (entry == QLatin1String("folder"))
                return QDir().mkdir(lock);
            if (entry == QLatin1String("link to pipe"))
                return ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0644) == 0
                       && QFile::link(QStringLiteral("pipe"), lock);
            return QFile::link(entry.mid(QStringLiteral("link to ").size()), lock);
        },
        refusal);
}

void TestStartup::settingsLockOfAProgramThatEnded()
{
    // The lock of a program that ended without letting go of it is taken
    // over at once.
    checkWriteBesideLock(
        [](const QString &, const QString &lock) {
            QFile file(lock);
            return file.open(QIODevice::WriteOnly) && file.write(staleLockContents()) == staleLockContents().size();
        },
        QString());
}

void TestStartup::settingsLockLeftWithoutItsHolder_data()
{
    // A writer killed while it took the lock leaves a lock file that names no
    // process: empty, as it is between its making and its first write.
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text that names no process") << QByteArray("korvane\n");
}

void TestStartup::settingsLockLeftWithoutItsHolder()
{
    // It is taken over within the wait, once it has stood unchanged for
    // longer than any write takes: within seconds, not after 10 s or more.
    QFETCH(QByteArray, contents);
    checkWriteBesideLock(
        [&](const QString &, const QString &lock) {
            QFile file(lock);
            return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
        },
        QString(), 8000);
}

void TestStartup::settingWriteNotPassedOverByProgramsThatWriteAllTheTime()
{
    // Other copies of the program write one after another without a pause,
    // so that the lock is free only for moments: here for 40 ms at the end
    // of every half second, and taken again straight after. A waiting write
    // must try often enough to find one of them free within its 10 s. Tries
    // that grow apart (100 ms, then 200, 400, 800 ms ...) can each fall while
    // the lock is taken, and do with these moments.
    OwnSettingsFolder home;
    QVERIFY(home.isValid());
    const QString lock = settingsPath() + QStringLiteral(".lock");
    OneWrite write;
    QVERIFY(write.ready());

    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    std::atomic<bool> held = false, done = false;
    Clock::time_point start;
    std::thread others([&] {
        QLockFile taken(lock);
        if (!taken.lock())
            return;
        start = Clock::now();
        held = true;
        for (int period = 1; !done; ++period) {
            std::this_thread::sleep_until(start + period * 500ms - 40ms);
            taken.unlock();
            std::this_thread::sleep_until(start + period * 500ms);
            while (!done && !taken.tryLock(0))
                std::this_thread::sleep_for(1ms);
        }
    });
    const auto stop = qScopeGuard([&] {
        done = true;
        others.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(held, 5000);
    write.go();

    QVERIFY2(write.endsWithin(5000), qPrintable(QStringLiteral("still writing after %1 ms").arg(write.msSinceGo())));
    QVERIFY2(write.exitCode() == 0, qPrintable(write.said()));
    QVERIFY(TSharedResourcesModule().DontPromptTestCopy());
}

void TestStartup::settingsFileFarLargerThanKorvanesOwn_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("1 GB") << (qint64(1) << 30);
    QTest::newRow("20 GB") << (qint64(20) << 30);
}

void TestStartup::settingsFileFarLargerThanKorvanesOwn()
{
    // A file that begins with the lines of Korvane's and goes on with zeros
    // to its size; sparse, so it takes no room on the disk.
    QFETCH(qint64, size);
    OwnSettingsFolder home;
    QVERIFY(home.isValid());
    const QString path = settingsPath();
    {
        QFile file(path);
        const QByteArray lines = "[Korvane]\nDontPromptPlanCopy=1\n";
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size());
        QVERIFY(file.resize(size));
    }

    // Another copy of the program, in at most 1 GB of memory, reads the file
    // as it starts and then writes the other flag. Its write replaces the
    // file with Korvane's own lines, the flag it found at the head kept.
    OneWrite write;
    QVERIFY2(write.ready(), qPrintable(QStringLiteral("the read failed: ") + write.said()));
    write.go();
    QVERIFY2(write.endsWithin(3000), qPrintable(QStringLiteral("still writing after %1 ms").arg(write.msSinceGo())));
    QVERIFY2(write.exitCode() == 0, qPrintable(write.said()));
    // Its size first: here too the file must not be read whole.
    QCOMPARE(QFileInfo(path).size(), qint64(52));
    QCOMPARE(testsupport::contentsOf(path), QByteArray("[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=1\n"));
}

void TestStartup::settingWriteRefusedByPermissions_data()
{
    // What the permissions refuse, and the refusal: %1 the settings file, %2
    // its lock, %3 its folder.
    QTest::addColumn<Refusing>("refusing");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a read-only settings file")
        << Refusing::ReadOnlyFile << QStringLiteral("Cannot write \"%1\": the file is read-only.");
    // Its other flag, which the write keeps, cannot be read.
    QTest::newRow("a settings file that cannot be read")
        << Refusing::UnreadableFile << QStringLiteral("Cannot read \"%1\": Permission denied");
    QTest::newRow("a read-only folder")
        << Refusing::ReadOnlyFolder
        << QStringLiteral("Cannot write \"%1\": its lock file \"%2\" cannot be made: its folder does not allow it.");
    QTest::newRow("a read-only folder that the missing folder goes in")
        << Refusing::ReadOnlyFolderAboveAMissingOne
        << QStringLiteral("Cannot write \"%1\": its folder \"%3\" cannot be made.");
}

void TestStartup::settingWriteRefusedByPermissions()
{
    QFETCH(Refusing, refusing);
    QFETCH(QString, refusal);
    // A file that grants no one write permission is refused by the store
    // itself, whoever runs it.
    if (const QString why = whyPermissionsCannotRefuse(); refusing != Refusing::ReadOnlyFile && !why.isEmpty())
        QSKIP(qPrintable(why));
    const bool missingFolder = refusing == Refusing::ReadOnlyFolderAboveAMissingOne;
    OwnSettingsFolder home(missingFolder ? QStringLiteral("fresh") : QString());
    QVERIFY(home.isValid());
    const QString path = settingsPath();
    const QByteArray before = "[Korvane]\nDontPromptPlanCopy=1\nDontPromptTestCopy=0\n";
    if (!missingFolder)
        QVERIFY(writeSettingsFile(before));
    const QString homeBefore = entryAt(home.home());
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    switch (refusing) {
    case Refusing::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, readable));
        break;
    case Refusing::UnreadableFile:
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        break;
    case Refusing::ReadOnlyFolder:
    case Refusing::ReadOnlyFolderAboveAMissingOne:
        QVERIFY(QFile::setPermissions(home.home(), readable | enterable));
        break;
    }

    OneWrite write;
    QVERIFY(write.ready());
    write.go();
    QVERIFY2(write.endsWithin(3000), qPrintable(QStringLiteral("still writing after %1 ms").arg(write.msSinceGo())));
    QCOMPARE(write.exitCode(), 2);
    QCOMPARE(write.said(), QString(refusal)
                               .replace(QLatin1String("%1"), path)
                               .replace(QLatin1String("%2"), path + QStringLiteral(".lock"))
                               .replace(QLatin1String("%3"), home.folder()));
    // Nothing was changed or left behind, and both flags read as before.
    if (!missingFolder)
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(home.home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(entryAt(home.home()), homeBefore);
    TSharedResourcesModule settings;
    QCOMPARE(settings.DontPromptPlanCopy(), !missingFolder);
    QVERIFY(!settings.DontPromptTestCopy());
}

void TestStartup::settingsLockHeldByAnotherProgram_data()
{
    // Who holds the lock, longer than the write waits for it.
    QTest::addColumn<bool>("running"); // else a program that ended in a folder that may not be changed
    QTest::newRow("a program that runs") << true;
    QTest::newRow("a program that ended, in a folder that does not allow its removal") << false;
}

void TestStartup::settingsLockHeldByAnotherProgram()
{
    QFETCH(bool, running);
    if (const QString why = whyPermissionsCannotRefuse(); !running && !why.isEmpty())
        QSKIP(qPrintable(why));
    OwnSettingsFolder home;
    QVERIFY(home.isValid());
    const QString path = settingsPath();
    const QString lock = path + QStringLiteral(".lock");
    QLockFile held(lock);
    if (running) {
        QVERIFY(held.lock());
    } else {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(staleLockContents()) == staleLockContents().size());
        file.close();
        QVERIFY(QFile::setPermissions(home.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString folderBefore = entryAt(home.folder());
    const QString holder = holderOf(lock);

    OneWrite write;
    QVERIFY(write.ready());
    write.go();
    QVERIFY2(write.endsWithin(15000), "still writing after 15 s");
    // It waited its 10 s, and then no longer.
    const qint64 waited = write.msSinceGo();
    QVERIFY2(waited >= 10000 && waited < 12000, qPrintable(QStringLiteral("ended after %1 ms").arg(waited)));
    QCOMPARE(write.exitCode(), 2);
    QCOMPARE(write.said(), QStringLiteral("Cannot write \"%1\": its lock file \"%2\", taken by %3, was not let go of "
                                          "within 10 seconds.")
                               .arg(path, lock, holder));
    // The lock is still the other program's, and nothing was written.
    QCOMPARE(held.isLocked(), running);
    QCOMPARE(entryAt(home.folder()), folderBefore);
    QVERIFY(!TSharedResourcesModule().DontPromptTestCopy());
}

void TestStartup::settingWriteMakesTheMissingFolder()
{
    // A fresh account: the folder of the per-user settings is not there yet.
    OwnSettingsFolder home(QStringLiteral("config/fresh"));
    QVERIFY(home.isValid());
    const QString path = settingsPath();
    QVERIFY(!QFileInfo::exists(home.folder()));

    TSharedResourcesModule settings;
    QVERIFY(!settings.DontPromptPlanCopy());
    QVERIFY_THROWS_NO_EXCEPTION(settings.setDontPromptPlanCopy(true));
    QVERIFY(settings.DontPromptPlanCopy());
    QCOMPARE(testsupport::contentsOf(path), QByteArray("[Korvane]\nDontPromptPlanCopy=1\n"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
