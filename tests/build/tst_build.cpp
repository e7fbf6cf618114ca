#include "store/Connection.h"
#include "tests/support/Fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs cmake with the arguments; its exit code and everything it printed.
struct CMakeRun
{
    int exitCode = -1;
    QString output;
};

CMakeRun runCMake(const QStringList &arguments, const QString &folder,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess cmake;
    cmake.setWorkingDirectory(folder);
    cmake.setProcessEnvironment(environment);
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(KORVANE_CMAKE), arguments);
    if (!cmake.waitForFinished(180000))
        return {};
    return {cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1, QString::fromUtf8(cmake.readAll())};
}

// The file the program makes when it starts without a database: the schema
// nowhere, only its search table.
void makeSearchTableOnly(const QString &path)
{
    store::Connection c;
    c.open(path);
    c.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS search_database USING fts5(object_id, source_table, "
                          "source_column, search_result); DELETE FROM search_database;"));
}

} // namespace

class TestBuild : public QObject
{
    Q_OBJECT

private slots:
    void databaseFileBesideTheProgram_data();
    void databaseFileBesideTheProgram();
    void configureWithoutTheData_data();
    void configureWithoutTheData();
};

void TestBuild::databaseFileBesideTheProgram_data()
{
    QTest::addColumn<QString>("existing"); // what stands at the program's database file before the build
    QTest::addColumn<bool>("withSqlite3"); // whether the sqlite3 program is on the PATH
    QTest::addColumn<bool>("replaced");
    QTest::newRow("no file") << "none" << true << true;
    QTest::newRow("an empty file") << "empty" << true << true;
    QTest::newRow("the search table alone, as a start without a database leaves it") << "search table" << true
                                                                                       << true;
    QTest::newRow("the tables without a plan") << "schema" << true << false;
    QTest::newRow("a plan") << "plan" << true << false;
    QTest::newRow("no database at all") << "text" << true << false;
    // Without the sqlite3 program nothing can tell a file that holds plans
    // from one that holds none: every file is kept.
    QTest::newRow("no file, no sqlite3") << "none" << false << true;
    QTest::newRow("the search table alone, no sqlite3") << "search table" << false << false;
    QTest::newRow("the tables without a plan, no sqlite3") << "schema" << false << false;
    QTest::newRow("a plan, no sqlite3") << "plan" << false << false;
    QTest::newRow("no database at all, no sqlite3") << "text" << false << false;
}

// The build puts its knowledge base in place of the program's database file
// only where that file cannot hold the user's work.
void TestBuild::databaseFileBesideTheProgram()
{
    QFETCH(QString, existing);
    QFETCH(bool, withSqlite3);
    QFETCH(bool, replaced);

    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    testsupport::Fixture knowledgeBase;
    knowledgeBase.exec(QStringLiteral("INSERT INTO sdos_object (id, type, name) VALUES ('identity--K', 'identity', "
                                      "'From the knowledge base');"));
    knowledgeBase.closeConnection();
    const QString target = folder.filePath(QStringLiteral("korvane_db.sqlite"));

    if (existing == QLatin1String("empty")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (existing == QLatin1String("search table")) {
        makeSearchTableOnly(target);
    } else if (existing == QLatin1String("schema") || existing == QLatin1String("plan")) {
        testsupport::Fixture work;
        makeSearchTableOnly(work.path());
        if (existing == QLatin1String("plan"))
            work.exec(QStringLiteral("INSERT INTO emulation_plan (id, name) VALUES ('emulation-plan--MINE', 'Mine');"));
        work.closeConnection();
        QVERIFY(QFile::copy(work.path(), target));
    } else if (existing == QLatin1String("text")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes of my own\n");
    }
    const QByteArray before = contentsOf(target);

    // A machine without the sqlite3 program: a PATH of one empty folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QTemporaryDir noPrograms;
    QVERIFY(noPrograms.isValid());
    if (!withSqlite3)
        environment.insert(QStringLiteral("PATH"), noPrograms.path());

    const CMakeRun run = runCMake({QStringLiteral("-DSOURCE=") + knowledgeBase.path(),
                                   QStringLiteral("-DTARGET=") + target, QStringLiteral("-P"),
                                   QStringLiteral(KORVANE_INSTALL_DATABASE)},
                                  folder.path(), environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    if (replaced) {
        QCOMPARE(contentsOf(target), contentsOf(knowledgeBase.path()));
    } else {
        QCOMPARE(contentsOf(target), before);
        // The build says which file it kept where it could not look inside.
        if (!withSqlite3)
            QVERIFY2(run.output.contains(QStringLiteral("Kept ") + target), qPrintable(run.output));
    }
}

void TestBuild::configureWithoutTheData_data()
{
    // What each of the two settings names: "unset" (the data folder's
    // default), "nothing", "a file" or "a folder".
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("atomics");
    QTest::newRow("no data folder") << "unset" << "unset";
    QTest::newRow("no bundle") << "nothing" << "a folder";
    QTest::newRow("no atomics folder") << "a file" << "nothing";
    QTest::newRow("a folder for the bundle") << "a folder" << "a folder";
    QTest::newRow("a file for the atomics folder") << "a file" << "a file";
}

// Without the data the build stops at once and says which settings point
// the build at a download; it never goes on to make a database without the
// knowledge base.
void TestBuild::configureWithoutTheData()
{
    QFETCH(QString, bundle);
    QFETCH(QString, atomics);
    const QTemporaryDir build;
    QVERIFY(build.isValid());
    // Makes what a setting names under `name`; the path.
    const auto make = [&](const QString &kind, const QString &name) {
        const QString path = build.filePath(name);
        if (kind == QLatin1String("a folder")) {
            QDir().mkpath(path);
        } else if (kind == QLatin1String("a file")) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("{}\n");
        }
        return path;
    };
    QStringList arguments{QStringLiteral("-S"), QStringLiteral(KORVANE_SOURCE_DIR), QStringLiteral("-B"),
                          build.filePath(QStringLiteral("build"))};
    if (bundle == QLatin1String("unset") && atomics == QLatin1String("unset")) {
        arguments << QStringLiteral("-DKORVANE_DATA_DIR=") + build.filePath(QStringLiteral("no data here"));
    } else {
        arguments << QStringLiteral("-DKORVANE_ATTACK_JSON=") + make(bundle, QStringLiteral("enterprise-attack.json"))
                  << QStringLiteral("-DKORVANE_ATOMICS_DIR=") + make(atomics, QStringLiteral("atomics"));
    }

    const CMakeRun run = runCMake(arguments, build.path());
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
    for (const char *setting : {"KORVANE_ATTACK_JSON", "KORVANE_ATOMICS_DIR"})
        QVERIFY2(run.output.contains(QLatin1String(setting)), qPrintable(run.output));
    QVERIFY(!QFile::exists(build.filePath(QStringLiteral("build/Makefile"))));
}

QTEST_GUILESS_MAIN(TestBuild)
#include "tst_build.moc"
