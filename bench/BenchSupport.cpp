/*
 * Gives the benchmark cases their shared groundwork: where the knowledge base lives, writable
 * copies of it, a seeded plan of tests with technique links and tags, and bare sqlite3 statements
 * that run the store's statement texts for comparison. A case first puts a copy of the knowledge
 * base in place, through KnowledgeBaseCopy or installPlanBesideProgram, and then times the
 * application's work against BareStatement or BareGridRows reading the same rows. BareStatement
 * resets itself after each pass, so one prepared statement can be bound and read again on every
 * iteration. LongTestValues saves the stored values when it is constructed, so set(false) can
 * always put them back after a case has swapped in long texts.
 */
#include "bench/BenchSupport.h"

#include "store/Query.h"
#include "store/Statements.h"
#include "store/Values.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace bench {

QString knowledgeBasePath()
{
    // The path is the KORVANE_KB_FILE macro, fixed when the program is compiled, and is not looked
    // up at run time.
    return QStringLiteral(KORVANE_KB_FILE);
}

KnowledgeBaseCopy::KnowledgeBaseCopy()
{
    // If the temporary folder could not be made or the knowledge base is missing, m_path stays
    // empty and isValid() is false, so callers must check isValid() before they use path().
    if (!m_dir.isValid() || !QFileInfo::exists(knowledgeBasePath()))
        return;
    const QString path = m_dir.filePath(QStringLiteral("korvane_db.sqlite"));
    // A failed copy also leaves the path empty. The permissions are then set to owner read and
    // write so the case can write to the copy, whatever permissions the copied file came with.
    if (QFile::copy(knowledgeBasePath(), path)) {
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_path = path;
    }
}

QString programDatabasePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvane_db.sqlite");
}

bool installPlanBesideProgram(const QString &PlanID, int tests, int links, int tags, const QString &firstTestID)
{
    // QFile::copy does not overwrite an existing file, so the old database is removed first;
    // otherwise the copy would fail on every run after the first.
    QFile::remove(programDatabasePath());
    if (!QFile::copy(bench::knowledgeBasePath(), programDatabasePath()))
        return false;
    QFile(programDatabasePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    store::Connection connection;
    connection.open(programDatabasePath());
    // Techniques are sorted by external id (column 2), so a given test and link number maps to the
    // same technique on every run.
    store::Query techniques(QStringLiteral("SELECT sdos_object.id, external_references.external_id FROM sdos_object "
                                           "INNER JOIN external_references ON external_references.fk_object_id = sdos_object.id "
                                           "WHERE sdos_object.type IS \"attack-pattern\" "
                                           "AND external_references.source_name IS \"mitre-attack\" ORDER BY 2;"),
                            &connection);
    techniques.open();
    const int available = techniques.rowCount();
    // With no techniques, nothing can be linked, and the function returns false before any plan
    // rows are written.
    if (available == 0)
        return false;

    // All the inserts share one transaction; in SQLite's autocommit mode each execSQL would
    // otherwise commit by itself.
    connection.exec(QStringLiteral("BEGIN;"));
    store::Query plan(QString::fromUtf8(Statements::Shared::InsertNewPlan), &connection);
    plan.bind(QStringLiteral("id"), PlanID);
    plan.bind(QStringLiteral("name"), QStringLiteral("Benchmark plan"));
    plan.bind(QStringLiteral("marked_color"), QStringLiteral("#C0DCC0"));
    plan.execSQL();
    store::Query test(QString::fromUtf8(Statements::Shared::InsertTestingGuideline), &connection);
    store::Query link(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTechniques), &connection);
    store::Query tag(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTags), &connection);
    for (int i = 0; i < tests; ++i) {
        // Only test 0 can take firstTestID, so a case can later address one test by a known id.
        // Every other test gets a fresh id with the test prefix.
        const QString testID = i == 0 && !firstTestID.isEmpty() ? firstTestID : store::NewRecordId(QString::fromLatin1(store::TestIdPrefix));
        test.clearBindings();
        test.bind(QStringLiteral("fk_emulation_plan_id"), PlanID);
        test.bind(QStringLiteral("id"), testID);
        test.bind(QStringLiteral("name"), QStringLiteral("Test number %1").arg(i));
        test.bind(QStringLiteral("description"), QStringLiteral("What test %1 does, in a sentence or two.").arg(i));
        test.bind(QStringLiteral("framework"), QStringLiteral("Atomic Red Team"));
        test.bind(QStringLiteral("implementation"), QStringLiteral("How it is done."));
        test.bind(QStringLiteral("revoked"), QStringLiteral("false"));
        test.bind(QStringLiteral("test_completed"), QStringLiteral("false"));
        test.bind(QStringLiteral("order_no"), QString::number(i));
        test.bind(QStringLiteral("marked_color"), QStringLiteral("#A6CAF0"));
        test.execSQL();
        for (int k = 0; k < links; ++k) {
            // Technique rows are assigned in sequence across tests. With links = 10 and 600
            // techniques available, test 3 gets rows 30 to 39. The index only wraps to row 0 when
            // tests × links goes past the number of techniques.
            const int t = (i * links + k) % available;
            link.bind(QStringLiteral("fk_testing_guideline_id"), testID);
            link.bind(QStringLiteral("fk_attack_id"), techniques.value(t, 0));
            link.bind(QStringLiteral("fk_attack_external_id"), techniques.value(t, 1));
            link.bind(QStringLiteral("id"), store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
            link.execSQL();
        }
        for (int k = 0; k < tags; ++k) {
            tag.bind(QStringLiteral("fk_testing_guideline_id"), testID);
            // Tag texts cycle through seven names, shifted by the test index. With tags = 3, test
            // 2 gets "tag 2", "tag 3" and "tag 4", so the same tag texts recur across tests.
            tag.bind(QStringLiteral("tag"), QStringLiteral("tag %1").arg((i + k) % 7));
            tag.bind(QStringLiteral("tag_color"), QStringLiteral("#FF0000"));
            tag.bind(QStringLiteral("id"), store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
            tag.execSQL();
        }
    }
    connection.exec(QStringLiteral("COMMIT;"));
    return true;
}

bool requireKnowledgeBase(benchmark::State &state)
{
    // On false the case has already been marked skipped, and the caller must return without
    // running its loop.
    if (QFileInfo::exists(knowledgeBasePath()))
        return true;
    state.SkipWithError("the knowledge base (korvane_kb.sqlite) has not been built");
    return false;
}

BareStatement::BareStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused. If preparing
    // fails, the constructor throws with the database's message, so no object with a null
    // statement is ever made.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

BareStatement::~BareStatement()
{
    sqlite3_finalize(m_stmt);
}

void BareStatement::bind(int position, const std::string &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be destroyed as soon
    // as bind returns.
    sqlite3_bind_text(m_stmt, position, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
}

int BareStatement::column(const char *name) const
{
    // This is a linear scan of the result column names. The first exact match wins, and the result
    // is -1 when no column has that name.
    for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
        if (std::string(sqlite3_column_name(m_stmt, c)) == name)
            return c;
    return -1;
}

std::vector<std::vector<std::string>> BareStatement::rows(const std::vector<int> &wanted)
{
    std::vector<std::vector<std::string>> kept;
    const int columns = sqlite3_column_count(m_stmt);
    int rc;
    // Every column of every row is fetched as text, even when the row is not kept, so the cost
    // matches readAll. DoNotOptimize stops the compiler from dropping those calls.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
        if (!wanted.empty()) {
            std::vector<std::string> row;
            row.reserve(wanted.size());
            for (int c : wanted) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
                // A NULL column yields a null pointer, which is stored as an empty string.
                row.emplace_back(text ? text : "");
            }
            kept.push_back(std::move(row));
        }
    }
    // The reset comes before the error check, so the statement can run again even after a failed
    // step. Any result other than SQLITE_DONE then throws.
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    return kept;
}

std::vector<std::string> BareStatement::values(int wanted)
{
    std::vector<std::string> kept;
    // This reuses rows with a one-column list, so each kept row has exactly one text, which is
    // moved out.
    for (auto &row : rows({wanted}))
        kept.push_back(std::move(row[0]));
    return kept;
}

int BareStatement::readAll()
{
    int count = 0;
    const int columns = sqlite3_column_count(m_stmt);
    int rc;
    // This is the same loop as rows, but it only counts the rows; every column is still read.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
        ++count;
    }
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    return count;
}

void BareStatement::run()
{
    // Steps until no more rows come back, discarding them. It serves BEGIN, COMMIT and inserts,
    // where only the effect matters, and the reset lets it run again.
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
    }
    sqlite3_reset(m_stmt);
}

BareDatabase::BareDatabase(const QString &path)
{
    // The file is opened read-write without the create flag, so a missing file makes the
    // constructor throw instead of silently creating an empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
}

BareDatabase::~BareDatabase()
{
    // sqlite3_close_v2 defers the real close until every statement on the handle is finalized, so
    // statements destroyed after the database do not stop it from closing.
    sqlite3_close_v2(m_db);
}

BareGridRows::BareGridRows(sqlite3 *db, const QString &planId)
    : m_planId(planId.toStdString()), m_tests(db, Statements::MainForm::FDQuerySpreadsheetTests),
      m_links(db, Statements::Shared::GetATTACKList), m_tags(db, Statements::Shared::GetTags)
{
    sqlite3_stmt *stmt = nullptr;
    // Test ids are collected once, at construction. Tests added to the plan later are not visited
    // by run().
    sqlite3_prepare_v2(db, "SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS ?1;", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, m_planId.c_str(), int(m_planId.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        m_testIds.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
}

int BareGridRows::run()
{
    // The total counts test rows plus link rows and tag rows for each test. For example, 30 tests
    // with 10 links and 3 tags each give 30 + 300 + 90 = 420 rows.
    m_tests.bind(1, m_planId);
    int rows = m_tests.readAll();
    for (const std::string &id : m_testIds) {
        m_links.bind(1, id);
        rows += m_links.readAll();
        m_tags.bind(1, id);
        rows += m_tags.readAll();
    }
    return rows;
}

QString unbrokenPayload(qsizetype length)
{
    // Each character is digits[(i*7919 + i/16) % 16]. For i = 0, 1 and 2 this gives '0', 'F' and
    // 'E'. The text holds only hex characters and no spaces, so it offers no place to break the
    // line.
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = digits[int((i * 7919 + i / 16) % digits.size())];
    return text;
}

LongTestValues::LongTestValues(const QString &path, std::vector<Field> fields)
    : m_fields(std::move(fields))
{
    m_db.open(path);
    for (const Field &field : m_fields) {
        // The column name is spliced into the SQL text because a column cannot be bound as a
        // parameter, so Field::column must name a real column of testing_guideline. Position 0 is
        // :ID, and value(0, 0) is the first row's only column. That saved value is stored at the
        // same index as its field.
        store::Query read(QStringLiteral("SELECT %1 FROM testing_guideline WHERE id IS :ID;").arg(QLatin1String(field.column)),
                          &m_db);
        read.bind(0, field.testId);
        read.open();
        m_shortValues.push_back(read.value(0, 0));
    }
}

void LongTestValues::set(bool longValues)
{
    // A statement is built for each field, and index i pairs m_fields with m_shortValues.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        store::Query write(QStringLiteral("UPDATE testing_guideline SET %1 = :VALUE WHERE id IS :ID;")
                               .arg(QLatin1String(m_fields[i].column)),
                           &m_db);
        // Position 0 is :VALUE and position 1 is :ID.
        write.bind(0, longValues ? m_fields[i].longValue : m_shortValues[i]);
        write.bind(1, m_fields[i].testId);
        write.execSQL();
    }
}

void LongTestValues::compare(benchmark::State &state, const char *what, const std::function<int()> &pass, int runs)
{
    // Returns the mean milliseconds of one pass, averaged over `runs` passes.
    const auto milliseconds = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            benchmark::DoNotOptimize(pass());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
    };
    set(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(pass());
    double longValues = 0, ownValues = 0;
    // The long and own values alternate over four rounds, so drift in machine load affects both
    // sides alike. Because set(false) runs last, the stored fields end up with their own values
    // again.
    for (int round = 0; round < 4; ++round) {
        set(true);
        longValues += milliseconds();
        set(false);
        ownValues += milliseconds();
    }
    state.counters["long_ms"] = longValues / 4;
    state.counters["own_ms"] = ownValues / 4;
    // A ratio above 1 means the long values are slower. For example, 8 ms against 2 ms gives 4.
    state.counters["ratio"] = longValues / ownValues;
    std::fprintf(stderr, "%s: %.2f ms with the long values, %.2f ms with the tests' own texts, ratio %.2f\n", what,
                 longValues / 4, ownValues / 4, longValues / ownValues);
}

} // namespace bench
