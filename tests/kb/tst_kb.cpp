#include "tests/kb/HandmadeInputs.h"
#include "tests/support/Fixture.h"
#include "tools/kb/KnowledgeBaseBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <optional>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

using namespace kbtest;

namespace {

kb::BuildOptions optionsIn(const QString &dir, const QString &output)
{
    kb::BuildOptions options;
    options.attackJson = (dir + "/bundle.json").toStdString();
    options.atomicsDir = (dir + "/atomics").toStdString();
    options.outputPath = output.toStdString();
    return options;
}

// Reads a built file without ever creating one.
class ReadOnlyDatabase
{
public:
    explicit ReadOnlyDatabase(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~ReadOnlyDatabase() { sqlite3_close(m_db); }
    bool isOpen() const { return m_db != nullptr; }

    // The first column of the first row, or "<error: ...>" when the statement fails.
    QString scalar(const QString &sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
        QString value;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        else if (rc != SQLITE_DONE)
            value = QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3 *m_db = nullptr;
};

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The ways an input can be broken; each names the file that must be reported.
enum class Fault {
    BundleNotJson,
    BundleNumberOutOfRange,
    BundleNotABundle,
    BundleObjectWithoutId,
    BundleMissing,
    BundleNestedDeep,
    BundleNestedPastTheLimit,
    BundleKeyTwiceAtTheTop,
    BundleKeyTwiceInAnObject,
    BundleKeyTwiceInANestedObject,
    BundleKeyTwiceInABigObject,
    BundleKeyTwiceOnceEscaped,
    YamlDoesNotParse,
    YamlWithoutTechnique,
    YamlTestsNotAList,
    TechniqueTwice,
    AtomicsMissing,
    AtomicsWithoutTechniqueFiles,
    TechniqueFileIsAFifo,
    TechniqueFileIsAFolder,
    TechniqueFileIsABrokenLink,
    OutputFolderMissing,
};

// `content` with `from` replaced by `to`; `from` must be there.
QByteArray edited(QByteArray content, const char *from, const char *to)
{
    if (!content.contains(from))
        qFatal("the handmade input holds no %s", from);
    return content.replace(from, to);
}

// Breaks the handmade inputs in `dir`; returns the path the message must name.
QString breakInput(const QString &dir, Fault fault, QString &output)
{
    const QString bundle = dir + "/bundle.json";
    const QString atomics = dir + "/atomics";
    switch (fault) {
    case Fault::BundleNotJson:
        writeFile(bundle, QByteArray(HandmadeBundle).left(400));
        return bundle;
    case Fault::BundleNumberOutOfRange:
        // JSON, but past the largest number the parser holds.
        writeFile(bundle, edited(HandmadeBundle, R"("name": "Phishing Lure",)",
                                 R"("name": "Phishing Lure", "x_weight": 1e400,)"));
        return bundle;
    case Fault::BundleNotABundle:
        writeFile(bundle, "[1, 2, 3]");
        return bundle;
    case Fault::BundleObjectWithoutId:
        writeFile(bundle, R"({"type": "bundle", "id": "bundle--x", "objects": [{"type": "attack-pattern"}]})");
        return bundle;
    case Fault::BundleMissing:
        QFile::remove(bundle);
        return bundle;
    case Fault::BundleNestedDeep:
        // A description of 60 000 lists, one inside the other.
        writeFile(bundle, R"({"type": "bundle", "id": "bundle--x", "objects": [{"type": "attack-pattern", )"
                          R"("id": "attack-pattern--deep", "description": )"
                              + QByteArray(60000, '[') + QByteArray(60000, ']') + "}]}");
        return bundle;
    case Fault::BundleNestedPastTheLimit:
        // 101 levels (the bundle, its objects, an object and 98 lists) in a
        // value the builder does not even read.
        writeFile(bundle, QByteArray(HandmadeBundle)
                              .replace(R"("name": "Phishing Lure",)", R"("name": "Phishing Lure", "x_extra": )"
                                                                          + QByteArray(98, '[') + QByteArray(98, ']')
                                                                          + ","));
        return bundle;
    case Fault::BundleKeyTwiceAtTheTop:
        // The second list, empty, would stand for the first.
        writeFile(bundle, edited(HandmadeBundle, "\n  ]\n}", "\n  ],\n  \"objects\": []\n}"));
        return bundle;
    case Fault::BundleKeyTwiceInAnObject:
        writeFile(bundle, edited(HandmadeBundle, R"("name": "Phishing Lure",)",
                                 R"("name": "Phishing Lure", "x_note": "9.9", "name": "Lure",)"));
        return bundle;
    case Fault::BundleKeyTwiceInANestedObject:
        writeFile(bundle, edited(HandmadeBundle, R"("phase_name": "initial-access"})",
                                 R"("phase_name": "initial-access", "phase_name": "impact"})"));
        return bundle;
    case Fault::BundleKeyTwiceInABigObject:
        // The second "name" comes after the twenty other keys of the technique,
        // as many as a technique of the real bundle has.
        writeFile(bundle, edited(HandmadeBundle, R"x("(Citation: Vendor Report 2020)"}]})x",
                                 R"x("(Citation: Vendor Report 2020)"}], "name": "Lure"})x"));
        return bundle;
    case Fault::BundleKeyTwiceOnceEscaped:
        writeFile(bundle, edited(HandmadeBundle, R"("name": "Phishing Lure",)",
                                 R"("name": "Phishing Lure", "n\u0061me": "Lure",)"));
        return bundle;
    case Fault::YamlDoesNotParse:
        writeFile(atomics + "/T1001.001/T1001.001.yaml",
                  "attack_technique: T1001.001\natomic_tests:\n- name: [not closed\n  description: x\n");
        return atomics + "/T1001.001/T1001.001.yaml";
    case Fault::YamlWithoutTechnique:
        writeFile(atomics + "/T1001.001/T1001.001.yaml", "display_name: Nothing\natomic_tests: []\n");
        return atomics + "/T1001.001/T1001.001.yaml";
    case Fault::YamlTestsNotAList:
        writeFile(atomics + "/T1001.001/T1001.001.yaml", "attack_technique: T1001.001\natomic_tests: many\n");
        return atomics + "/T1001.001/T1001.001.yaml";
    case Fault::TechniqueTwice:
        // Read after both good files, so the build fails with rows written.
        writeFile(atomics + "/T1001x/T1001.yaml", LureAtomics);
        return atomics + "/T1001x/T1001.yaml";
    case Fault::AtomicsMissing:
        QDir(atomics).removeRecursively();
        return atomics;
    case Fault::AtomicsWithoutTechniqueFiles:
        QDir(atomics).removeRecursively();
        writeFile(atomics + "/Indexes/index.yaml", "{}\n");
        return atomics;
    case Fault::TechniqueFileIsAFifo:
    case Fault::TechniqueFileIsAFolder:
    case Fault::TechniqueFileIsABrokenLink: {
        const QString file = atomics + "/T1001.001/T1001.001.yaml";
        QFile::remove(file);
        const QByteArray path = QFile::encodeName(file);
        const bool made = fault == Fault::TechniqueFileIsAFifo     ? ::mkfifo(path.constData(), 0644) == 0
                          : fault == Fault::TechniqueFileIsAFolder ? QDir().mkdir(file)
                                                                   : QFile::link("T1001.001-gone.yaml", file);
        if (!made)
            throw std::runtime_error("cannot make " + file.toStdString());
        return file;
    }
    case Fault::OutputFolderMissing:
        output = dir + "/no-such-folder/korvane_kb.sqlite";
        return output;
    }
    return QString();
}

// What the output path can be besides a regular file.
enum class NotAFile { Fifo, LinkToFifo, DeviceNode, Folder };

// What a folder holds, each entry with its kind as it stands (a link is not
// followed, but shown with its target).
QStringList entriesIn(const QString &dir)
{
    QStringList entries;
    const QDir::Filters filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString &name : QDir(dir).entryList(filter, QDir::Name)) {
        const QByteArray path = QFile::encodeName(dir + "/" + name);
        struct stat status = {};
        QString kind = "unreadable";
        if (::lstat(path.constData(), &status) == 0)
            kind = S_ISREG(status.st_mode)    ? "file"
                   : S_ISDIR(status.st_mode)  ? "folder"
                   : S_ISFIFO(status.st_mode) ? "FIFO"
                   : S_ISCHR(status.st_mode)  ? "device"
                   : S_ISLNK(status.st_mode)  ? "link to " + QFileInfo(dir + "/" + name).symLinkTarget()
                                              : "other";
        entries << name + ": " + kind;
    }
    return entries;
}

// Makes `path`, which does not exist, into what `kind` says (the FIFO that a
// link leads to is "pipe" beside it); false when this user cannot.
bool makeNotAFile(NotAFile kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case NotAFile::Fifo:
        return ::mkfifo(name.constData(), 0644) == 0;
    case NotAFile::LinkToFifo:
        return ::mkfifo(QFile::encodeName(QFileInfo(path).absolutePath() + "/pipe").constData(), 0644) == 0
               && QFile::link("pipe", path);
    case NotAFile::DeviceNode:
        // A node of the device that /dev/null is.
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case NotAFile::Folder:
        return QDir().mkdir(path);
    }
    return false;
}

bool underCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

const QByteArray EarlierOutput = "the earlier database";

// The output of the builder in `dir`: out/korvane_kb.sqlite, its folder made.
QString outputIn(const QString &dir)
{
    QDir().mkpath(dir + "/out");
    return dir + "/out/korvane_kb.sqlite";
}

// One run of the builder program on the inputs in a folder.
struct Run
{
    bool finished = false;
    bool signalled = false;
    int exitCode = -1;
    QString errors;

    // How it ended, for a failure's message.
    QString ending() const
    {
        return (signalled ? QString("ended by signal %1").arg(exitCode) : QString("exit code %1").arg(exitCode))
               + ": " + errors;
    }
};

QStringList builderArguments(const QString &dir, const QString &output)
{
    return {"--attack", dir + "/bundle.json", "--atomics", dir + "/atomics", "--out", output};
}

// With a file-size limit no file of the builder may grow past it, as on a
// full disk. The signal of a write past the limit takes its usual course, as
// from a terminal: the builder, which ignores it, must see the failing write
// instead. A run that has not ended within `timeout` ms is stopped: it has
// not finished.
Run runBuilder(const QString &dir, const QString &output, rlim_t fileSizeLimit = 0, int timeout = 120000)
{
    QProcess process;
    if (fileSizeLimit)
        process.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(QStringLiteral(KORVANE_KB_PROGRAM), builderArguments(dir, output));
    Run run;
    run.finished = process.waitForFinished(timeout);
    run.signalled = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A file system of its own at `dir` that holds `bytes`: a file on it meets a
// full disk as on any disk that fills up. Mounting needs the super-user; the
// file system is taken away again at the end.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &dir, int bytes)
        : m_dir(QFile::encodeName(dir))
    {
        QDir().mkpath(dir);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = ::mount("korvane-test", m_dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            options.constData())
                    == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_dir;
    bool m_mounted = false;
};

// A full disk for SQLite in this process, where no file system can be
// mounted: while this lives, SQLite's own file layer serves every file, but a
// write that would make a database file larger than `bytes` gets SQLITE_FULL,
// as that layer answers when the disk is full.
class FullDiskInThisProcess
{
public:
    explicit FullDiskInThisProcess(sqlite3_int64 bytes)
    {
        s_limit = bytes;
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "korvane-test-full-disk";
        m_vfs.xOpen = open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FullDiskInThisProcess()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_base, 1);
    }
    FullDiskInThisProcess(const FullDiskInThisProcess &) = delete;
    FullDiskInThisProcess &operator=(const FullDiskInThisProcess &) = delete;

private:
    static int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        const int rc = s_base->xOpen(s_base, name, file, flags, outFlags);
        if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && file->pMethods) {
            s_baseMethods = file->pMethods;
            s_methods = *file->pMethods;
            s_methods.xWrite = write;
            file->pMethods = &s_methods;
        }
        return rc;
    }
    static int write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
    {
        if (offset + amount > s_limit)
            return SQLITE_FULL;
        return s_baseMethods->xWrite(file, data, amount, offset);
    }

    static inline sqlite3_vfs *s_base = nullptr;
    static inline const sqlite3_io_methods *s_baseMethods = nullptr;
    static inline sqlite3_io_methods s_methods = {};
    static inline sqlite3_int64 s_limit = 0;
    sqlite3_vfs m_vfs = {};
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(NotAFile)

class TestKnowledgeBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handmadeBuild_data();
    void handmadeBuild();
    void rebuildReplacesOutput();
    void badInput_data();
    void badInput();
    void bracketsInTextAreNotNesting();
    void inputsLikeRefusedOnesAreRead_data();
    void inputsLikeRefusedOnesAreRead();
    void escapedCharactersAreStoredAsUtf8_data();
    void escapedCharactersAreStoredAsUtf8();
    void badAtomicFile_data();
    void badAtomicFile();
    void outputNotARegularFile_data();
    void outputNotARegularFile();
    void outputTurnedIntoNotAFileWhileBuilt_data();
    void outputTurnedIntoNotAFileWhileBuilt();
    void interruptRemovesTemporaryFile_data();
    void interruptRemovesTemporaryFile();
    void signalLeavesTheBuildToGoOn_data();
    void signalLeavesTheBuildToGoOn();
    void fullDiskNamesTheOutput_data();
    void fullDiskNamesTheOutput();
    void program_data();
    void program();
    void realKnowledgeBaseCounts_data();
    void realKnowledgeBaseCounts();
    void realKnowledgeBaseContent_data();
    void realKnowledgeBaseContent();

private:
    // Opens the knowledge base of the build, or fails (under CI) or skips.
    bool openRealKnowledgeBase();
    void expectRefused(const QString &dir, const QString &output, const QString &named, const QStringList &values);
    void expectEarlierOutputAlone(const QString &output);

    // The big inputs that the runs of the builder program which are ended
    // or signalled share (read only): bundle.json and atomics/.
    QString bigInputs();

    QTemporaryDir m_dir;
    QTemporaryDir m_bigInputs;
    bool m_bigInputsWritten = false;
    QString m_output;
    std::unique_ptr<ReadOnlyDatabase> m_built;
    std::unique_ptr<ReadOnlyDatabase> m_real;
};

void TestKnowledgeBase::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_bigInputs.isValid());
    writeHandmadeInputs(m_dir.path());
    m_output = m_dir.filePath("out/korvane_kb.sqlite");
    QDir().mkpath(m_dir.filePath("out"));
    kb::build(optionsIn(m_dir.path(), m_output));
    QCOMPARE(filesIn(m_dir.filePath("out")), QStringList{"korvane_kb.sqlite"});
    m_built = std::make_unique<ReadOnlyDatabase>(m_output);
    QVERIFY(m_built->isOpen());
}

// What the handmade inputs give, one fact of the built file per row.
void TestKnowledgeBase::handmadeBuild_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const char *sql, const QString &expected) {
        QTest::newRow(name) << QString::fromUtf8(sql) << expected;
    };

    // Objects: every current one, the marking definition, revoked and
    // deprecated objects left out.
    row("current objects only", "SELECT group_concat(id, ' ') FROM (SELECT id FROM sdos_object ORDER BY id)",
        "attack-pattern--lure attack-pattern--lure-link campaign--ice identity--author intrusion-set--one "
        "malware--crab tool--pry");
    row("bundle", "SELECT id || '|' || type || '|' || spec_version FROM bundle",
        "bundle--0a0a0a0a-1111-4222-8333-444444444444|bundle|2.0");
    row("objects belong to the bundle",
        "SELECT COUNT(*) FROM sdos_object WHERE fk_bundle_id IS NOT 'bundle--0a0a0a0a-1111-4222-8333-444444444444'",
        "0");
    row("technique columns",
        "SELECT type || '|' || name || '|' || description || '|' || created || '|' || modified || '|' || "
        "created_by_ref || '|' || x_mitre_version || '|' || x_mitre_detection FROM sdos_object "
        "WHERE id IS 'attack-pattern--lure'",
        "attack-pattern|Phishing Lure|Sends a lure.|2020-01-01T10:00:00.000Z|2024-05-02T11:22:33.444Z|"
        "identity--author|1.2|Watch the mail.");
    row("flags of a technique",
        "SELECT revoked || '|' || x_mitre_deprecated || '|' || x_mitre_is_subtechnique FROM sdos_object "
        "WHERE id IS 'attack-pattern--lure'",
        "false|false|false");
    row("flags of a sub-technique without revoked or deprecated values",
        "SELECT revoked || '|' || x_mitre_deprecated || '|' || x_mitre_is_subtechnique FROM sdos_object "
        "WHERE id IS 'attack-pattern--lure-link'",
        "false|false|true");
    row("system requirements one per line",
        "SELECT x_mitre_system_requirements FROM sdos_object WHERE id IS 'attack-pattern--lure'",
        "Mail client\nUser interaction");
    row("values an object lacks are NULL",
        "SELECT (description IS NULL) || (x_mitre_detection IS NULL) || (x_mitre_system_requirements IS NULL) || "
        "(created_by_ref IS NULL) FROM sdos_object WHERE id IS 'attack-pattern--lure-link'",
        "1111");
    row("identity", "SELECT type || '|' || name || '|' || identity_class FROM sdos_object WHERE id IS 'identity--author'",
        "identity|The Example Corporation|organization");

    // Platform flags: Windows, macOS, Linux.
    const char *platforms = "SELECT x_mitre_platforms_windows || '|' || x_mitre_platforms_macOS || '|' || "
                            "x_mitre_platforms_linux FROM sdos_object WHERE id IS '%1'";
    auto platformRow = [&](const char *name, const char *id, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(platforms).arg(id) << QString::fromUtf8(expected);
    };
    platformRow("platforms Windows and Linux", "attack-pattern--lure", "true|false|true");
    platformRow("platform macOS", "attack-pattern--lure-link", "false|true|false");
    platformRow("platform of software", "malware--crab", "true|false|false");
    platformRow("no platforms", "tool--pry", "false|false|false");

    // External references.
    row("ATT&CK reference of a technique",
        "SELECT external_id || '|' || url FROM external_references "
        "WHERE fk_object_id IS 'attack-pattern--lure' AND source_name IS 'mitre-attack'",
        "T1001|https://attack.mitre.org/techniques/T1001");
    row("reference without number or address",
        "SELECT (external_id IS NULL) || '|' || (url IS NULL) || '|' || description FROM external_references "
        "WHERE fk_object_id IS 'attack-pattern--lure' AND source_name IS 'Vendor Report'",
        "1|1|(Citation: Vendor Report 2020)");
    row("references of current objects only",
        "SELECT group_concat(external_id, ' ') FROM (SELECT external_id FROM external_references "
        "ORDER BY external_id)",
        "G0001 S0001 S0002 T1001 T1001.001");

    // Kill-chain phases.
    row("phases of a technique",
        "SELECT group_concat(kill_chain_name || ':' || phase_name, ' ') FROM (SELECT * FROM kill_chain_phases "
        "WHERE fk_object_id IS 'attack-pattern--lure' ORDER BY phase_name)",
        "mitre-attack:execution mitre-attack:initial-access");
    row("phases of current objects only", "SELECT COUNT(*) FROM kill_chain_phases", "3");

    // The list attributes.
    row("data sources",
        "SELECT group_concat(x_mitre_data_source, ',') FROM (SELECT * FROM x_mitre_data_sources "
        "WHERE fk_object_id IS 'attack-pattern--lure' ORDER BY 2)",
        "Email: Message,File: File Creation");
    row("permissions required",
        "SELECT fk_object_id || '|' || x_mitre_permission_required FROM x_mitre_permissions_required",
        "attack-pattern--lure|User");
    row("effective permissions",
        "SELECT fk_object_id || '|' || x_mitre_effective_permission FROM x_mitre_effective_permissions",
        "attack-pattern--lure|SYSTEM");
    row("defenses bypassed",
        "SELECT group_concat(x_mitre_defense_bypassed, ',') FROM (SELECT * FROM x_mitre_defenses_bypassed "
        "WHERE fk_object_id IS 'attack-pattern--lure' ORDER BY 2)",
        "Anti-virus,Application control");
    row("contributors of current objects only",
        "SELECT group_concat(fk_object_id || '|' || x_mitre_contributor, ',') FROM x_mitre_contributors",
        "attack-pattern--lure|Jane Doe");

    // Aliases: of groups and campaigns from "aliases", of software from
    // "x_mitre_aliases".
    const char *aliases = "SELECT group_concat(x_mitre_alias, ',') FROM (SELECT * FROM x_mitre_aliases "
                          "WHERE fk_object_id IS '%1' ORDER BY x_mitre_alias)";
    auto aliasRow = [&](const char *name, const char *id, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(aliases).arg(id) << QString::fromUtf8(expected);
    };
    aliasRow("aliases of a group", "intrusion-set--one", "Group One,Tidal Bear");
    aliasRow("aliases of a campaign", "campaign--ice", "Cold Snap,Operation Ice");
    aliasRow("aliases of malware", "malware--crab", "Crab,CrabLoader");
    aliasRow("aliases of a tool", "tool--pry", "Pry");
    row("no aliases of a revoked group", "SELECT COUNT(*) FROM x_mitre_aliases WHERE fk_object_id IS 'intrusion-set--old'",
        "0");

    // Relationships: only between current objects, and only current ones.
    row("relationships kept",
        "SELECT group_concat(id, ' ') FROM (SELECT id FROM relationship ORDER BY id)",
        "relationship--crab-uses-link relationship--group-uses-lure relationship--link-of-lure");
    row("relationship columns",
        "SELECT relationship_type || '|' || source_ref || '|' || target_ref || '|' || description FROM relationship "
        "WHERE id IS 'relationship--group-uses-lure'",
        "uses|intrusion-set--one|attack-pattern--lure|Group One sends lures.");

    // The Atomic Red Team catalogue: technique files only.
    row("atomic techniques",
        "SELECT group_concat(id || '|' || fk_attack_external_id || '|' || display_name, ' / ') FROM "
        "(SELECT * FROM atomic_attack ORDER BY id)",
        "atomic-attack--T1001|T1001|Phishing Lure / atomic-attack--T1001.001|T1001.001|Phishing Lure: Link");
    row("atomic test with its guid as id",
        "SELECT fk_atomic_attack_id || '|' || name || '|' || description || '|' || executor_name || '|' || "
        "executor_command FROM atomic_attack_test WHERE id IS '6f1d7a2e-1111-4aaa-8bbb-0123456789ab'",
        "atomic-attack--T1001|Send a lure|Sends a lure.\nTwice.\n|powershell|"
        "Send-Lure -To #{recipient} -Count #{count}\n");
    row("atomic test without a guid gets an id of its own",
        "SELECT id || '|' || name FROM atomic_attack_test WHERE fk_atomic_attack_id IS 'atomic-attack--T1001' "
        "AND id IS NOT '6f1d7a2e-1111-4aaa-8bbb-0123456789ab'",
        "atomic-test--T1001-2|Lure without a guid");
    row("manual test has no command",
        "SELECT executor_name || '|' || (executor_command IS NULL) FROM atomic_attack_test "
        "WHERE id IS '0c0c0c0c-2222-4ccc-8ddd-0123456789ab'",
        "manual|1");

    const char *argument = "SELECT description || '|' || type || '|' || ifnull(default_value, '<null>') "
                           "FROM atomic_input_arguments "
                           "WHERE fk_atomic_attack_test_id IS '6f1d7a2e-1111-4aaa-8bbb-0123456789ab' AND name IS '%1'";
    auto argumentRow = [&](const char *name, const char *argumentName, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(argument).arg(argumentName) << QString::fromUtf8(expected);
    };
    argumentRow("input default text", "recipient", "Who gets the lure|string|user@example.com");
    argumentRow("input default number kept as written", "count", "How many|integer|007");
    argumentRow("input default decimal kept as written", "ratio", "Share of clicks|float|1.50");
    argumentRow("input without default", "attachment", "Optional attachment|path|<null>");
    row("input arguments of tests without any", "SELECT COUNT(*) FROM atomic_input_arguments", "4");

    // The planner's own tables come empty with the file.
    row("planner tables present and empty",
        "SELECT (SELECT COUNT(*) FROM emulation_plan) + (SELECT COUNT(*) FROM testing_guideline) + "
        "(SELECT COUNT(*) FROM testing_guideline_technique) + (SELECT COUNT(*) FROM testing_guideline_tags)",
        "0");
}

void TestKnowledgeBase::handmadeBuild()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(m_built->scalar(sql), expected);
}

// A build replaces what the output held: a second build gives the same rows,
// not twice as many, and whatever the file held before is gone.
void TestKnowledgeBase::rebuildReplacesOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    const QString output = dir.filePath("korvane_kb.sqlite");
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(output.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE earlier (x); INSERT INTO earlier VALUES (1);", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }

    kb::build(optionsIn(dir.path(), output));
    kb::build(optionsIn(dir.path(), output));

    ReadOnlyDatabase db(output);
    QVERIFY(db.isOpen());
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IS 'earlier'"), QString("0"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM sdos_object"), QString("7"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM relationship"), QString("3"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM atomic_attack_test"), QString("3"));
    QCOMPARE(filesIn(dir.path()), (QStringList{"bundle.json", "korvane_kb.sqlite"}));
}

void TestKnowledgeBase::badInput_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("values");
    const auto row = [](const char *name, Fault fault, const QStringList &values = {}) {
        QTest::newRow(name) << fault << values;
    };
    row("bundle is not JSON", Fault::BundleNotJson);
    row("bundle number out of range", Fault::BundleNumberOutOfRange, {"1e400", "line 11"});
    row("bundle is not a STIX bundle", Fault::BundleNotABundle);
    row("bundle object without id", Fault::BundleObjectWithoutId);
    row("bundle missing", Fault::BundleMissing);
    row("bundle nested 60 000 levels deep", Fault::BundleNestedDeep, {"100 levels", "line 1"});
    row("bundle nested past the limit in a value not read", Fault::BundleNestedPastTheLimit,
        {"100 levels", "line 11"});
    row("YAML does not parse", Fault::YamlDoesNotParse);
    row("YAML without technique number", Fault::YamlWithoutTechnique);
    row("YAML tests not a list", Fault::YamlTestsNotAList);
    row("two files for one technique", Fault::TechniqueTwice);
    row("atomics folder missing", Fault::AtomicsMissing);
    row("atomics folder without technique files", Fault::AtomicsWithoutTechniqueFiles);
    row("bundle key twice at the top", Fault::BundleKeyTwiceAtTheTop,
        {"the key \"objects\" occurs twice", "line 73"});
    row("bundle key twice in an object", Fault::BundleKeyTwiceInAnObject,
        {"the key \"name\" occurs twice", "line 11"});
    row("bundle key twice in a nested object", Fault::BundleKeyTwiceInANestedObject,
        {"the key \"phase_name\" occurs twice", "line 22"});
    row("bundle key twice in an object of many keys", Fault::BundleKeyTwiceInABigObject,
        {"the key \"name\" occurs twice", "line 26"});
    row("bundle key twice, once escaped", Fault::BundleKeyTwiceOnceEscaped,
        {"the key \"name\" occurs twice", "line 11"});
    row("technique file is a named pipe", Fault::TechniqueFileIsAFifo, {"not a regular file", "named pipe"});
    row("technique file is a folder", Fault::TechniqueFileIsAFolder, {"not a regular file", "folder"});
    row("technique file is a broken link", Fault::TechniqueFileIsABrokenLink, {"not a regular file", "broken link"});
    row("output folder missing", Fault::OutputFolderMissing);
}

// A broken input stops the build with a message that names the file; the
// output stays as it was (absent, or with its earlier content) and nothing
// half-written is left beside it.
void TestKnowledgeBase::badInput()
{
    QFETCH(Fault, fault);
    QFETCH(QStringList, values);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    QString output = outputIn(dir.path());
    const QString named = breakInput(dir.path(), fault, output);
    expectRefused(dir.path(), output, named, values);
}

// Only lists and objects count as nesting, not brackets in a text, even
// after an escaped quote, nor in the text after one that ends in an escaped
// backslash.
void TestKnowledgeBase::bracketsInTextAreNotNesting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    const QByteArray brackets(150, '[');
    const QByteArray statement = R"("Copyright \" )" + brackets + R"( \\", "note": ")" + brackets + R"(")";
    writeFile(dir.filePath("bundle.json"),
              QByteArray(HandmadeBundle).replace(R"("Copyright")", statement));
    const QString output = dir.filePath("korvane_kb.sqlite");
    try {
        kb::build(optionsIn(dir.path(), output));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(ReadOnlyDatabase(output).scalar("SELECT COUNT(*) FROM sdos_object"), QString("7"));
}

void TestKnowledgeBase::inputsLikeRefusedOnesAreRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // The Atomic techniques built, each with the number of its tests.
    QTest::addColumn<QString>("techniques");
    const QString handmadeTechniques = "T1001:2 T1001.001:1";
    const auto row = [&](const char *name, const char *file, const QByteArray &content,
                         const QString &techniques = QString()) {
        QTest::newRow(name) << file << content << (techniques.isEmpty() ? handmadeTechniques : techniques);
    };
    // A key again in an object inside the object that holds it, and after it.
    row("bundle key in a nested object too", "bundle.json",
        edited(HandmadeBundle, R"("name": "Phishing Lure",)",
               R"("x_note": {"name": "inner", "x_note": [{"x_note": 1}, {"x_note": 2}]}, )"
               R"("name": "Phishing Lure",)"));
    // A text twice in a list: the texts of a list are values, not keys.
    row("bundle list holding one text twice", "bundle.json",
        edited(HandmadeBundle, R"("x_mitre_platforms": ["Windows", "Linux"])",
               R"("x_mitre_platforms": ["Linux", "Windows", "Windows"])"));
    // "<<" as a text, quoted or tagged as one, is a key like any other.
    const auto key = [&](const char *name, const char *written) {
        row(name, "atomics/T1001/T1001.yaml",
            edited(LureAtomics, "    command: echo lure\n", QByteArray("    command: echo lure\n    ") + written + ": z\n"));
    };
    key("\"<<\" in double quotes", "\"<<\"");
    key("\"<<\" in single quotes", "'<<'");
    key("\"<<\" tagged as a text", "!!str <<");
    key("\"<<\" with the non-specific tag", "! <<");
    // A technique without tests yet: its tests list empty, however written.
    const QString withoutTests = handmadeTechniques + " T1002:0";
    row("tests list with an empty value", "atomics/T1002/T1002.yaml",
        "attack_technique: T1002\ndisplay_name: Not yet\natomic_tests:\n", withoutTests);
    row("tests list written empty", "atomics/T1002/T1002.yaml",
        "attack_technique: T1002\ndisplay_name: Not yet\natomic_tests: []\n", withoutTests);
    // An empty document after the one read holds nothing.
    row("empty document at the end", "atomics/T1001/T1001.yaml", LureAtomics + QByteArray("---\n"));
    row("empty document at the end, no line end", "atomics/T1001/T1001.yaml", LureAtomics + QByteArray("---"));
}

// Inputs that look like refused ones but hold nothing the builder would
// lose are built.
void TestKnowledgeBase::inputsLikeRefusedOnesAreRead()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, techniques);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    writeFile(dir.filePath(file), content);
    const QString output = dir.filePath("korvane_kb.sqlite");
    try {
        kb::build(optionsIn(dir.path(), output));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    const ReadOnlyDatabase db(output);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM sdos_object"), QString("7"));
    QCOMPARE(db.scalar("SELECT name FROM sdos_object WHERE id IS 'attack-pattern--lure'"), QString("Phishing Lure"));
    QCOMPARE(db.scalar("SELECT group_concat(executor_command, '|') FROM (SELECT executor_command FROM "
                       "atomic_attack_test ORDER BY id)"),
             QString("Send-Lure -To #{recipient} -Count #{count}\n|echo lure"));
    QCOMPARE(db.scalar("SELECT group_concat(technique, ' ') FROM (SELECT fk_attack_external_id || ':' || "
                       "(SELECT COUNT(*) FROM atomic_attack_test WHERE fk_atomic_attack_id IS atomic_attack.id) "
                       "AS technique FROM atomic_attack ORDER BY id)"),
             techniques);
}

void TestKnowledgeBase::escapedCharactersAreStoredAsUtf8_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QByteArray>("expected");
    // Where the escapes are written: the description of the second test; in
    // the first, the name of an input argument (a key) and a default written
    // as a list (stored as YAML text).
    const QString description = "SELECT description FROM atomic_attack_test WHERE id IS 'atomic-test--T1001-2'";
    const auto inDescription = [&](const char *name, const char *written, const QByteArray &stored) {
        QTest::newRow(name) << QByteArray("  description: Second test.\n")
                            << "  description: \"" + QByteArray(written) + "\"\n" << description << stored;
    };
    inDescription("\\N, the next line", R"(a\Nb)", "a\xc2\x85" "b");
    inDescription("\\_, the space that does not break", R"(a\_b)", "a\xc2\xa0" "b");
    // What the YAML library already writes in UTF-8, these two characters
    // among them, stays as it is.
    inDescription("\\L, \\P, \\x85 and \\u00a0", R"(a\Lb\Pc\x85d\u00a0e)",
                  "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xc2\x85" "d\xc2\xa0" "e");
    inDescription("\\N after letters whose last byte is that of \\N or \\_", "\xc3\x85\xc3\xa0\\N",
                  "\xc3\x85\xc3\xa0\xc2\x85");
    QTest::newRow("\\N in the name of an input argument")
        << QByteArray("    count:\n") << QByteArray("    \"co\\Nunt\":\n")
        << QString("SELECT name FROM atomic_input_arguments WHERE description IS 'How many'")
        << QByteArray("co\xc2\x85unt");
    QTest::newRow("\\_ in a default written as a list")
        << QByteArray("      default: 007\n") << QByteArray("      default: [\"a\\_b\"]\n")
        << QString("SELECT default_value FROM atomic_input_arguments WHERE description IS 'How many'")
        << QByteArray("[a\xc2\xa0" "b]");
}

// A YAML escape is stored as the UTF-8 of the character it stands for,
// whichever escape writes it.
void TestKnowledgeBase::escapedCharactersAreStoredAsUtf8()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, sql);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    writeFile(dir.filePath("atomics/T1001/T1001.yaml"), edited(LureAtomics, from.constData(), to.constData()));
    const QString output = dir.filePath("korvane_kb.sqlite");
    try {
        kb::build(optionsIn(dir.path(), output));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    // The bytes as stored, in hexadecimal.
    QCOMPARE(ReadOnlyDatabase(output).scalar("SELECT hex((" + sql + "))"), QString(expected.toHex().toUpper()));
}

// The builder program refuses the inputs in `dir`: exit code 1 and a message
// that names `named` and holds each of `values`. With no output yet there is
// none afterwards; an earlier output stays byte for byte; nothing is left
// beside it.
void TestKnowledgeBase::expectRefused(const QString &dir, const QString &output, const QString &named,
                                      const QStringList &values)
{
    const QString outDir = QFileInfo(output).absolutePath();
    const bool outputFolderExists = QDir(outDir).exists();
    const auto refused = [&] {
        // These inputs are small: whatever they hold, the refusal comes at
        // once, well within this bound (a check that runs away takes minutes).
        const int bound = 10000;
        const Run run = runBuilder(dir, output, 0, bound);
        QVERIFY2(run.finished, qPrintable(QString("the builder has not ended after %1 ms").arg(bound)));
        QVERIFY2(!run.signalled && run.exitCode == 1, qPrintable(run.ending()));
        QVERIFY2(run.errors.contains(named), qPrintable(run.errors));
        for (const QString &value : values)
            QVERIFY2(run.errors.contains(value), qPrintable(QString("no %1 in: %2").arg(value, run.errors)));
    };

    refused();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!QFileInfo::exists(output));
    if (!outputFolderExists)
        return;
    QCOMPARE(filesIn(outDir), QStringList());

    writeFile(output, EarlierOutput);
    refused();
    if (QTest::currentTestFailed())
        return;
    expectEarlierOutputAlone(output);
}

// The earlier output is there as it was, and nothing beside it.
void TestKnowledgeBase::expectEarlierOutputAlone(const QString &output)
{
    QCOMPARE(readFile(output), EarlierOutput);
    QCOMPARE(filesIn(QFileInfo(output).absolutePath()), QStringList{QFileInfo(output).fileName()});
}

// A technique file must give a technique number of ATT&CK's form and a list
// of tests, each with a name and an executor, and hold every key once; one
// that does not is refused, naming the file and what it holds.
void TestKnowledgeBase::badAtomicFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("values");

    const QByteArray lure = LureAtomics;
    const auto changed = [&](const char *from, const char *to) { return edited(lure, from, to); };
    const auto number = [&](const char *name, const char *written, const char *shown) {
        QTest::newRow(name) << changed("attack_technique: T1001\n", written) << QStringList{shown};
    };
    number("stray quote", "attack_technique: T1001\"\n", "\"T1001\"\"");
    number("three digits", "attack_technique: T100\n", "\"T100\"");
    number("five digits", "attack_technique: T10011\n", "\"T10011\"");
    number("sub-technique of two digits", "attack_technique: T1001.01\n", "\"T1001.01\"");
    number("sub-technique of four digits", "attack_technique: T1001.0011\n", "\"T1001.0011\"");
    number("dot without digits", "attack_technique: T1001.\n", "\"T1001.\"");
    number("lower-case letter", "attack_technique: t1001\n", "\"t1001\"");
    number("digits alone", "attack_technique: 1001\n", "\"1001\"");
    number("blank at the end", "attack_technique: \"T1001 \"\n", "\"T1001 \"");
    number("a list", "attack_technique: [T1001]\n", "[T1001]");

    QTest::newRow("no tests list") << changed("atomic_tests:\n", "tests:\n") << QStringList{"\"atomic_tests\""};
    QTest::newRow("test without name") << changed("- name: Lure without a guid\n  description", "- description")
                                       << QStringList{"#2", "\"name\""};
    QTest::newRow("test with an empty name") << changed("- name: Lure without a guid\n", "- name: \"\"\n")
                                             << QStringList{"#2", "\"name\""};
    QTest::newRow("test without executor")
        << changed("  executor:\n    name: sh\n    command: echo lure\n", "")
        << QStringList{"#2", "Lure without a guid", "\"executor\""};
    QTest::newRow("executor without name") << changed("    name: sh\n", "")
                                           << QStringList{"#2", "Lure without a guid", "\"executor\""};

    // Duplicated keys, with the line of the second one.
    QTest::newRow("key twice at the top") << changed("display_name: \"Phishing Lure\"\n",
                                                     "display_name: \"Phishing Lure\"\ndisplay_name: Again\n")
                                          << QStringList{"\"display_name\"", "line 3"};
    QTest::newRow("technique number twice")
        << changed("attack_technique: T1001\n", "attack_technique: T1001\nattack_technique: T1002\n")
        << QStringList{"\"attack_technique\"", "line 2"};
    QTest::newRow("key twice in a test") << changed("- name: Send a lure\n", "- name: Send a lure\n  name: Again\n")
                                         << QStringList{"\"name\"", "line 5"};
    QTest::newRow("key twice, once written with an escape")
        << lure + "\"x_mark\\u0085\": 1\n\"x_mark\\N\": 2\n" << QStringList{"occurs twice", "line 39"};
    QTest::newRow("key twice in an input argument")
        << changed("      default: user@example.com\n", "      default: user@example.com\n      default: root\n")
        << QStringList{"\"default\"", "line 16"};

    // What the YAML library would read in part and drop the rest of without a
    // word: a second document, merge keys, aliases.
    QTest::newRow("second document") << lure + "---\nattack_technique: T1002\natomic_tests: []\n"
                                     << QStringList{"second YAML document", "line 39"};
    QTest::newRow("second document after an empty one")
        << lure + "---\n---\nattack_technique: T1002\natomic_tests: []\n"
        << QStringList{"second YAML document", "line 40"};
    QTest::newRow("merge key of an anchor")
        << edited(changed("  executor:\n    name: powershell\n", "  executor: &shell\n    name: powershell\n"),
                  "    command: echo lure\n", "    <<: *shell\n")
        << QStringList{"\"<<\"", "line 37"};
    QTest::newRow("merge key of a map") << changed("    command: echo lure\n", "    <<: {command: echo lure}\n")
                                        << QStringList{"\"<<\"", "line 37"};
    // A merge key is one by its tag too, however the tag is written.
    const auto taggedMerge = [&](const char *name, const char *key) {
        QTest::newRow(name) << changed("    command: echo lure\n", QByteArray("    ") + key + ": {command: z}\n")
                            << QStringList{"merge key", "\"<<\"", "line 37"};
    };
    taggedMerge("merge key tagged", "!!merge <<");
    taggedMerge("merge key tagged in full", "!<tag:yaml.org,2002:merge> <<");
    taggedMerge("merge key tagged with an escaped letter", "!!m%65rge <<");
    taggedMerge("merge key tagged with its last letter escaped", "!!merg%65 <<");
    taggedMerge("merge key tagged, quoted", "!!merge \"<<\"");
    QTest::newRow("merge key tagged through a tag directive")
        << "%TAG !yaml! tag:yaml.org,2002:\n---\n"
               + changed("    command: echo lure\n", "    !yaml!merge <<: {command: z}\n")
        << QStringList{"merge key", "\"<<\"", "line 39"};
    QTest::newRow("alias")
        << edited(changed("  description: |\n", "  description: &lure |\n"), "  description: Second test.\n",
                  "  description: *lure\n")
        << QStringList{"alias", "\"description\"", "line 6"};
    QTest::newRow("alias of its own list") << lure + "x_loop: &loop [*loop]\n"
                                           << QStringList{"alias", "\"x_loop\"", "line 38"};
    // Each level names the one before ten times: read through its aliases,
    // the last stands for a thousand million values.
    QByteArray levels = "x_level_0: &level0 [lure, lure, lure, lure, lure, lure, lure, lure, lure, lure]\n";
    for (int level = 1; level < 9; ++level) {
        const QByteArray alias = "*level" + QByteArray::number(level - 1);
        levels += "x_level_" + QByteArray::number(level) + ": &level" + QByteArray::number(level) + " ["
                  + QList<QByteArray>(10, alias).join(", ") + "]\n";
    }
    QTest::newRow("nested aliases") << lure + levels << QStringList{"alias", "\"x_level_1\"", "line 38"};
    QTest::newRow("nested deeper than the limit")
        << lure + "x_deep: " + QByteArray(100, '[') + QByteArray(100, ']') + "\n"
        << QStringList{"100 levels", "line 38"};

    // Input arguments come as a map of maps.
    QTest::newRow("input arguments as a list")
        << changed("  description: Second test.\n", "  description: Second test.\n  input_arguments:\n  - target\n")
        << QStringList{"#2", "Lure without a guid", "\"input_arguments\""};
    QTest::newRow("input arguments as a text")
        << changed("  description: Second test.\n", "  description: Second test.\n  input_arguments: target\n")
        << QStringList{"#2", "Lure without a guid", "\"input_arguments\""};
    const char *recipient =
        "    recipient:\n      description: Who gets the lure\n      type: string\n      default: user@example.com\n";
    QTest::newRow("input argument as a text") << changed(recipient, "    recipient: user@example.com\n")
                                              << QStringList{"#1", "Send a lure", "\"recipient\""};
    QTest::newRow("input argument as a list") << changed(recipient, "    recipient: [user@example.com]\n")
                                              << QStringList{"#1", "Send a lure", "\"recipient\""};
    // ... in a later test too, after one without any.
    QByteArray firstWithout = lure;
    const qsizetype arguments = firstWithout.indexOf("  input_arguments:\n");
    firstWithout.remove(arguments, firstWithout.indexOf("  executor:\n    name: powershell\n") - arguments);
    const auto secondTest = [&](const char *name, const char *written, const char *shown) {
        QTest::newRow(name) << edited(firstWithout, "  description: Second test.\n",
                                      QByteArray("  description: Second test.\n") + written)
                            << QStringList{"#2", "Lure without a guid", shown};
    };
    secondTest("input arguments as a list after a test without any", "  input_arguments:\n  - target\n",
               "\"input_arguments\"");
    secondTest("input arguments as a text after a test without any", "  input_arguments: target\n",
               "\"input_arguments\"");
    secondTest("input argument as a text after a test without any", "  input_arguments:\n    target: host\n",
               "\"target\"");
    secondTest("input argument as a list after a test without any", "  input_arguments:\n    target: [host]\n",
               "\"target\"");

    // Text that is not UTF-8, with the line it is on.
    QTest::newRow("Latin-1 letter") << changed("    Sends a lure.\n", "    Sends a lure to Jos\xe9.\n")
                                    << QStringList{"UTF-8", "line 7"};
    QTest::newRow("UTF-8 character cut short") << changed("    Twice.\n", "    Twice \xe2\x82.\n")
                                               << QStringList{"UTF-8", "line 8"};
    QTest::newRow("UTF-16 surrogate written as UTF-8")
        << changed("  description: Second test.\n", "  description: Second test \xed\xa0\x80.\n")
        << QStringList{"UTF-8", "line 34"};
}

void TestKnowledgeBase::badAtomicFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, values);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    const QString file = dir.filePath("atomics/T1001/T1001.yaml");
    writeFile(file, content);
    expectRefused(dir.path(), outputIn(dir.path()), file, values);
}

void TestKnowledgeBase::outputNotARegularFile_data()
{
    QTest::addColumn<NotAFile>("kind");
    QTest::addColumn<bool>("brokenBundle");
    const auto rows = [](const char *name, NotAFile kind) {
        QTest::newRow(name) << kind << false;
        QTest::addRow("%s, bundle broken too", name) << kind << true;
    };
    rows("FIFO", NotAFile::Fifo);
    rows("link to a FIFO", NotAFile::LinkToFifo);
    rows("device node", NotAFile::DeviceNode);
    rows("folder", NotAFile::Folder);
}

// An output that is not a regular file, once links are followed, is refused
// before anything is read: the message names it even when an input is broken
// too; it stays what it was and nothing is left beside it.
void TestKnowledgeBase::outputNotARegularFile()
{
    QFETCH(NotAFile, kind);
    QFETCH(bool, brokenBundle);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    QString output = outputIn(dir.path());
    const QString bundle = brokenBundle ? breakInput(dir.path(), Fault::BundleNotJson, output) : QString();
    if (!makeNotAFile(kind, output)) {
        QVERIFY2(kind == NotAFile::DeviceNode, qPrintable("cannot make " + output));
        QSKIP("this user cannot make device nodes");
    }
    const QStringList before = entriesIn(dir.filePath("out"));

    const Run run = runBuilder(dir.path(), output);
    QVERIFY(run.finished);
    QVERIFY2(!run.signalled && run.exitCode == 1, qPrintable(run.ending()));
    QVERIFY2(run.errors.contains("Cannot write \"" + output + "\": it is not a regular file."), qPrintable(run.errors));
    if (brokenBundle)
        QVERIFY2(!run.errors.contains(bundle), qPrintable(run.errors));
    QCOMPARE(entriesIn(dir.filePath("out")), before);
}

void TestKnowledgeBase::outputTurnedIntoNotAFileWhileBuilt_data()
{
    QTest::addColumn<NotAFile>("kind");
    QTest::newRow("FIFO") << NotAFile::Fifo;
    QTest::newRow("link to a FIFO") << NotAFile::LinkToFifo;
    QTest::newRow("device node") << NotAFile::DeviceNode;
    QTest::newRow("folder") << NotAFile::Folder;
}

// The output path is checked again just before the finished file takes its
// place: what it has turned into meanwhile is refused and left as it is, and
// the finished file is gone.
void TestKnowledgeBase::outputTurnedIntoNotAFileWhileBuilt()
{
    QFETCH(NotAFile, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    const QString output = outputIn(dir.path());
    writeFile(output, EarlierOutput);

    kb::BuildOptions options = optionsIn(dir.path(), output);
    bool made = false;
    QStringList turnedInto;
    options.beforeReplacingOutput = [&] {
        QFile::remove(output);
        made = makeNotAFile(kind, output);
        // What the folder holds then, but the finished file.
        for (const QString &entry : entriesIn(dir.filePath("out")))
            if (!entry.startsWith("korvane_kb.sqlite.part-"))
                turnedInto << entry;
    };
    QString errors;
    try {
        kb::build(options);
    } catch (const std::exception &e) {
        errors = QString::fromLocal8Bit(e.what());
    }
    if (!made) {
        QVERIFY2(kind == NotAFile::DeviceNode, qPrintable("cannot make " + output));
        QSKIP("this user cannot make device nodes");
    }
    QVERIFY2(!turnedInto.isEmpty(), "the build ended without being about to replace its output");
    QCOMPARE(errors, "Cannot write \"" + output + "\": it is not a regular file.");
    QCOMPARE(entriesIn(dir.filePath("out")), turnedInto);
}

// The big inputs' technique files, and the tests in each.
constexpr int BigInputFiles = 300;
constexpr int BigInputTests = 40;

QString TestKnowledgeBase::bigInputs()
{
    if (!m_bigInputsWritten) {
        writeFile(m_bigInputs.filePath("bundle.json"), HandmadeBundle);
        writeBigAtomics(m_bigInputs.filePath("atomics"), BigInputFiles, BigInputTests);
        m_bigInputsWritten = true;
    }
    return m_bigInputs.path();
}

namespace {

// Runs the builder program on the inputs in the folder `inputs`, started
// with `signal` in the disposition `startedWith` (SIG_DFL or SIG_IGN), and
// sends it the signal once rows reach its own file beside `output`. False
// when the build ended before that.
bool signalWhileItWrites(QProcess &process, const QString &inputs, const QString &output, int signal,
                         void (*startedWith)(int))
{
    // The signal takes the course it was started with, and is not held
    // back, whatever this process does with it. No core file of the signals
    // that leave one.
    process.setChildProcessModifier([signal, startedWith] {
        std::signal(signal, startedWith);
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, signal);
        sigprocmask(SIG_UNBLOCK, &held, nullptr);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
    process.start(QStringLiteral(KORVANE_KB_PROGRAM), builderArguments(inputs, output));
    if (!process.waitForStarted())
        return false;
    const auto writing = [&] {
        for (const QFileInfo &file : QFileInfo(output).absoluteDir().entryInfoList(QDir::Files | QDir::Hidden))
            if (file.fileName() != QFileInfo(output).fileName() && file.size() > 0)
                return true;
        return false;
    };
    bool signalled = false;
    while (!signalled && !process.waitForFinished(1))
        signalled = writing() && ::kill(pid_t(process.processId()), signal) == 0;
    return signalled;
}

} // namespace

void TestKnowledgeBase::interruptRemovesTemporaryFile_data()
{
    QTest::addColumn<int>("signal");
    const auto row = [](const char *name, int signal) { QTest::newRow(name) << signal; };
    // The interrupts of a terminal and of a session, and a request to end.
    row("SIGINT", SIGINT);
    row("SIGTERM", SIGTERM);
    row("SIGHUP", SIGHUP);
    row("SIGQUIT", SIGQUIT);
    // The faults of a program: an abort (a failed assertion, an exception
    // that nothing catches), a bad address, arithmetic or instruction, a
    // trap, a bad system call.
    row("SIGABRT", SIGABRT);
    row("SIGSEGV", SIGSEGV);
    row("SIGBUS", SIGBUS);
    row("SIGFPE", SIGFPE);
    row("SIGILL", SIGILL);
    row("SIGTRAP", SIGTRAP);
    row("SIGSYS", SIGSYS);
    // Timers and limits.
    row("SIGALRM", SIGALRM);
    row("SIGVTALRM", SIGVTALRM);
    row("SIGPROF", SIGPROF);
    row("SIGXCPU", SIGXCPU);
    // A write to a pipe that nobody reads, and the signals of no set meaning
    // to the builder, whoever sends them.
    row("SIGPIPE", SIGPIPE);
    row("SIGUSR1", SIGUSR1);
    row("SIGUSR2", SIGUSR2);
    row("SIGIO", SIGIO);
    row("SIGPWR", SIGPWR);
    row("SIGSTKFLT", SIGSTKFLT);
    // Every real-time signal.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        const QByteArray name = signal == SIGRTMIN ? QByteArray("SIGRTMIN")
                                : signal == SIGRTMAX ? QByteArray("SIGRTMAX")
                                                     : "SIGRTMIN+" + QByteArray::number(signal - SIGRTMIN);
        row(name.constData(), signal);
    }
}

// Ended by a signal while it writes, the builder takes its unfinished file
// with it, ends by that signal as it would have, and leaves the earlier
// output as it was.
void TestKnowledgeBase::interruptRemovesTemporaryFile()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = outputIn(dir.path());
    writeFile(output, EarlierOutput);

    // The builder leaves a signal alone that it was started to ignore (as a
    // program started in the background or without a terminal may be): the
    // signal is made to take its usual course, as from a terminal.
    QProcess process;
    QVERIFY2(signalWhileItWrites(process, bigInputs(), output, signal, SIG_DFL),
             "the build ended before it wrote its file");
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);
    expectEarlierOutputAlone(output);
}

void TestKnowledgeBase::signalLeavesTheBuildToGoOn_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("startedIgnored");
    // The signals that a process ignores unless it asks for them: a child
    // ended, urgent data on a socket, a terminal resized, a process
    // continued.
    QTest::newRow("SIGCHLD") << int(SIGCHLD) << false;
    QTest::newRow("SIGURG") << int(SIGURG) << false;
    QTest::newRow("SIGWINCH") << int(SIGWINCH) << false;
    QTest::newRow("SIGCONT") << int(SIGCONT) << false;
    // A signal that ends a process, but that the build was started to
    // ignore: the hang-up of a terminal after "nohup", an interrupt of a
    // terminal after "&" in a script.
    QTest::newRow("SIGHUP, started ignored") << int(SIGHUP) << true;
    QTest::newRow("SIGINT, started ignored") << int(SIGINT) << true;
}

// A signal that would not end the build without the builder's handlers
// leaves it to go on to its end: the output is the new knowledge base, and
// nothing is left beside it.
void TestKnowledgeBase::signalLeavesTheBuildToGoOn()
{
    QFETCH(int, signal);
    QFETCH(bool, startedIgnored);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = outputIn(dir.path());
    writeFile(output, EarlierOutput);

    QProcess process;
    QVERIFY2(signalWhileItWrites(process, bigInputs(), output, signal, startedIgnored ? SIG_IGN : SIG_DFL),
             "the build ended before it wrote its file");
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(filesIn(QFileInfo(output).absolutePath()), QStringList{QFileInfo(output).fileName()});
    const ReadOnlyDatabase built(output);
    QVERIFY(built.isOpen());
    QCOMPARE(built.scalar("SELECT COUNT(*) FROM atomic_attack_test"),
             QString::number(BigInputFiles * BigInputTests));
}

void TestKnowledgeBase::fullDiskNamesTheOutput_data()
{
    QTest::addColumn<bool>("bigBundle");
    QTest::addColumn<bool>("bigAtomics");
    QTest::addColumn<bool>("fileSystemFills");
    const auto rows = [](const char *when, bool bigBundle, bool bigAtomics) {
        QTest::newRow(when) << bigBundle << bigAtomics << false;
        QTest::addRow("file system full %s", when) << bigBundle << bigAtomics << true;
    };
    rows("while the objects are written", true, false);
    rows("while the Atomic tests are written", false, true);
    rows("when the rows are committed", false, false);
}

// A file that cannot grow (a file-size limit, which SQLite reports as an I/O
// error) or a disk that is full (SQLite's own "database or disk is full")
// fails the build with a message that names the output, wherever the write
// stops; the earlier output stays.
void TestKnowledgeBase::fullDiskNamesTheOutput()
{
    QFETCH(bool, bigBundle);
    QFETCH(bool, bigAtomics);
    QFETCH(bool, fileSystemFills);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    if (bigBundle)
        writeFile(dir.filePath("bundle.json"), kbtest::bigBundle(8000));
    if (bigAtomics)
        writeBigAtomics(dir.filePath("atomics"), 150, 40);
    const int room = 64 * 1024;

    QString output = outputIn(dir.path());
    std::optional<SmallFileSystem> disk;
    if (fileSystemFills) {
        disk.emplace(dir.filePath("disk"), room);
        output = dir.filePath("disk/korvane_kb.sqlite");
    }
    writeFile(output, EarlierOutput);

    QString errors;
    if (disk && !disk->isMounted()) {
        FullDiskInThisProcess full(room);
        try {
            kb::build(optionsIn(dir.path(), output));
        } catch (const std::exception &e) {
            errors = QString::fromLocal8Bit(e.what());
        }
        QVERIFY2(!errors.isEmpty(), "the build ended as if the disk had room");
    } else {
        const Run run = runBuilder(dir.path(), output, fileSystemFills ? 0 : room);
        QVERIFY(run.finished);
        QVERIFY2(!run.signalled && run.exitCode == 1, qPrintable(run.ending()));
        errors = run.errors;
    }
    QVERIFY2(errors.contains(output + ": cannot be written"), qPrintable(errors));
    if (fileSystemFills)
        QVERIFY2(errors.contains(output + ": cannot be written: database or disk is full"), qPrintable(errors));
    QVERIFY2(!errors.contains(".part-"), qPrintable(errors));
    QVERIFY2(!errors.contains(dir.filePath("bundle.json")), qPrintable(errors));
    QVERIFY2(!errors.contains(dir.filePath("atomics")), qPrintable(errors));
    expectEarlierOutputAlone(output);
}

void TestKnowledgeBase::program_data()
{
    QTest::addColumn<bool>("breakBundle");
    QTest::addColumn<bool>("withArguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("outputWritten");
    QTest::newRow("good inputs") << false << true << 0 << true;
    QTest::newRow("bundle is not JSON") << true << true << 1 << false;
    QTest::newRow("no arguments") << false << false << 2 << false;
}

// The program the build runs: its exit code and its message.
void TestKnowledgeBase::program()
{
    QFETCH(bool, breakBundle);
    QFETCH(bool, withArguments);
    QFETCH(int, exitCode);
    QFETCH(bool, outputWritten);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeHandmadeInputs(dir.path());
    const QString bundle = dir.filePath("bundle.json");
    if (breakBundle)
        writeFile(bundle, "{\"type\": \"bundle\", ");
    const QString output = dir.filePath("korvane_kb.sqlite");

    QProcess process;
    QStringList arguments;
    if (withArguments)
        arguments << "--attack" << bundle << "--atomics" << dir.filePath("atomics") << "--out" << output;
    process.start(QStringLiteral(KORVANE_KB_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QFileInfo::exists(output), outputWritten);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (breakBundle)
        QVERIFY2(errors.contains(bundle), qPrintable(errors));
    if (exitCode == 0)
        QCOMPARE(errors, QString());
}

bool TestKnowledgeBase::openRealKnowledgeBase()
{
    const QString path = testsupport::realKnowledgeBasePath();
    if (!m_real && QFileInfo::exists(path))
        m_real = std::make_unique<ReadOnlyDatabase>(path);
    if (m_real && m_real->isOpen())
        return true;
    const QByteArray message = "the knowledge base of the build is missing: " + path.toUtf8()
                               + " (build the knowledge_base target from the ATT&CK and Atomic Red Team data)";
    if (underCi())
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    else
        QTest::qSkip(message.constData(), __FILE__, __LINE__);
    return false;
}

void TestKnowledgeBase::realKnowledgeBaseCounts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("atLeast");
    QTest::newRow("techniques with a technique number")
        << QString("SELECT COUNT(DISTINCT sdos_object.id) FROM sdos_object "
                   "INNER JOIN external_references ON sdos_object.id = external_references.fk_object_id "
                   "WHERE type IS 'attack-pattern' AND source_name IS 'mitre-attack' AND external_id IS NOT NULL")
        << 600;
    QTest::newRow("groups") << QString("SELECT COUNT(*) FROM sdos_object WHERE type IS 'intrusion-set'") << 150;
    QTest::newRow("tools and malware")
        << QString("SELECT COUNT(*) FROM sdos_object WHERE type IS 'tool' OR type IS 'malware'") << 600;
    QTest::newRow("identities") << QString("SELECT COUNT(*) FROM sdos_object WHERE type IS 'identity'") << 1;
    QTest::newRow("group-to-technique relationships")
        << QString("SELECT COUNT(*) FROM relationship WHERE source_ref LIKE 'intrusion-set--%' "
                   "AND target_ref LIKE 'attack-pattern--%'")
        << 3000;
    QTest::newRow("techniques with tactics")
        << QString("SELECT COUNT(DISTINCT fk_object_id) FROM kill_chain_phases") << 600;
    QTest::newRow("group aliases") << QString("SELECT COUNT(*) FROM x_mitre_aliases WHERE fk_object_id IN "
                                              "(SELECT id FROM sdos_object WHERE type IS 'intrusion-set')")
                                   << 300;
    QTest::newRow("Atomic techniques") << QString("SELECT COUNT(*) FROM atomic_attack") << 300;
    QTest::newRow("Atomic tests") << QString("SELECT COUNT(*) FROM atomic_attack_test") << 1500;
    QTest::newRow("Atomic input defaults")
        << QString("SELECT COUNT(*) FROM atomic_input_arguments WHERE default_value IS NOT NULL") << 1500;
}

void TestKnowledgeBase::realKnowledgeBaseCounts()
{
    QFETCH(QString, sql);
    QFETCH(int, atLeast);
    if (!openRealKnowledgeBase())
        return;
    const QString value = m_real->scalar(sql);
    bool ok = false;
    const int count = value.toInt(&ok);
    QVERIFY2(ok, qPrintable(value));
    QVERIFY2(count >= atLeast, qPrintable(QString("%1 < %2").arg(count).arg(atLeast)));
}

void TestKnowledgeBase::realKnowledgeBaseContent_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // Objects that the data marks revoked or deprecated are left out, with
    // everything that hangs on them: their references, tactics, aliases and
    // relationships (each one named here has some of these in the data).
    const QString leftOut = "SELECT (SELECT COUNT(*) FROM sdos_object WHERE id IS '%1') || '|' || "
                            "(SELECT COUNT(*) FROM external_references WHERE fk_object_id IS '%1') || '|' || "
                            "(SELECT COUNT(*) FROM kill_chain_phases WHERE fk_object_id IS '%1') || '|' || "
                            "(SELECT COUNT(*) FROM x_mitre_aliases WHERE fk_object_id IS '%1') || '|' || "
                            "(SELECT COUNT(*) FROM relationship WHERE source_ref IS '%1' OR target_ref IS '%1')";
    const auto leftOutRow = [&](const char *name, const char *id) {
        QTest::newRow(name) << leftOut.arg(id) << "0|0|0|0|0";
    };
    leftOutRow("deprecated technique T1053.004 Launchd", "attack-pattern--8faedf87-dceb-4c35-b2a2-7286f59a3bc3");
    leftOutRow("deprecated group G0014 Night Dragon", "intrusion-set--23b6a0f5-fa95-46f9-a6f3-4549c5e45ec8");
    leftOutRow("deprecated malware S0609 TRITON", "malware--93ae2edf-a598-4d2d-acd7-bcae0c021923");
    leftOutRow("revoked technique T1574.002 DLL Side-Loading", "attack-pattern--e64c62cf-9cd7-4a14-94ec-cdaac43ab44b");
    leftOutRow("revoked group G0057 APT34", "intrusion-set--68ba94ab-78b8-43e7-83e2-aed3466882c6");
    leftOutRow("revoked malware S0209 Darkmoon", "malware--310f437b-29e7-4844-848c-7220868d074a");
    QTest::newRow("every relationship joins two objects")
        << QString("SELECT COUNT(*) FROM relationship WHERE source_ref NOT IN (SELECT id FROM sdos_object) "
                   "OR target_ref NOT IN (SELECT id FROM sdos_object)")
        << "0";
    QTest::newRow("one technique per technique number")
        << QString("SELECT COUNT(*) FROM (SELECT external_id FROM external_references "
                   "INNER JOIN sdos_object ON sdos_object.id = external_references.fk_object_id "
                   "WHERE type IS 'attack-pattern' AND source_name IS 'mitre-attack' "
                   "GROUP BY external_id HAVING COUNT(*) > 1)")
        << "0";
    QTest::newRow("every atomic test belongs to a technique")
        << QString("SELECT COUNT(*) FROM atomic_attack_test WHERE fk_atomic_attack_id NOT IN "
                   "(SELECT id FROM atomic_attack)")
        << "0";
    QTest::newRow("a technique with its tactic and platform")
        << QString("SELECT name || '|' || phase_name || '|' || x_mitre_platforms_windows || x_mitre_platforms_macOS "
                   "|| x_mitre_platforms_linux FROM sdos_object "
                   "INNER JOIN kill_chain_phases ON sdos_object.id = kill_chain_phases.fk_object_id "
                   "WHERE sdos_object.id IN (SELECT fk_object_id FROM external_references "
                   "WHERE external_id IS 'T1003.001' AND source_name IS 'mitre-attack')")
        << "LSASS Memory|credential-access|truefalsefalse";
    QTest::newRow("a group's alias")
        << QString("SELECT COUNT(*) FROM x_mitre_aliases WHERE x_mitre_alias IS 'Fancy Bear' AND fk_object_id IN "
                   "(SELECT fk_object_id FROM external_references WHERE external_id IS 'G0007')")
        << "1";
    QTest::newRow("an Atomic test with its input default")
        << QString("SELECT atomic_attack.display_name || '|' || atomic_attack_test.executor_name || '|' || "
                   "atomic_input_arguments.default_value FROM atomic_attack "
                   "INNER JOIN atomic_attack_test ON atomic_attack_test.fk_atomic_attack_id = atomic_attack.id "
                   "INNER JOIN atomic_input_arguments ON atomic_input_arguments.fk_atomic_attack_test_id = "
                   "atomic_attack_test.id "
                   "WHERE atomic_attack.fk_attack_external_id IS 'T1003.001' AND atomic_input_arguments.name IS "
                   "'output_file' AND atomic_attack_test.name IS 'Dump LSASS.exe Memory using ProcDump'")
        << "OS Credential Dumping: LSASS Memory|command_prompt|C:\\Windows\\Temp\\lsass_dump.dmp";
}

void TestKnowledgeBase::realKnowledgeBaseContent()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    if (!openRealKnowledgeBase())
        return;
    QCOMPARE(m_real->scalar(sql), expected);
}

QTEST_GUILESS_MAIN(TestKnowledgeBase)
#include "tst_kb.moc"
