// The comparison export of two plans with 300 technique links each, on a copy
// of the real knowledge base, next to the bare SQLite cost of its statements
// (prepared once, then bind / step / column_text each time): in one
// transaction, the check that both plans are still stored and the three
// queries.

#include "navigator/NavigatorLayer.h"
#include "platform/Files.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "store/statements/NavigatorExportUnit.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

namespace SQL = Statements::NavigatorExportForm;

// With 300 links per plan and 10 links per test, each plan has 30 tests.
constexpr int LinksPerPlan = 300;
constexpr int LinksPerTest = 10;
// Each id also serves as its plan's name.
const QString PlanA = QStringLiteral("emulation-plan--BENCH-A");
const QString PlanB = QStringLiteral("emulation-plan--BENCH-B");

// A copy of the knowledge base with two plans of 300 links each; the second
// plan's techniques start halfway through the first plan's, so that half of
// them overlap.
struct BenchDatabase
{
    QTemporaryDir dir;
    QString path;
    store::Connection connection;

    // Throws when the copy fails or no techniques are found. database() catches this and skips the
    // cases.
    BenchDatabase()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (!QFile::copy(QStringLiteral(KORVANE_KB_FILE), path))
            throw std::runtime_error("cannot copy the knowledge base");
        connection.open(path);

        // Sorting by external id makes the technique rows the same on every run.
        store::Query techniques(QStringLiteral(
                                    "SELECT sdos_object.id, external_references.external_id FROM sdos_object "
                                    "INNER JOIN external_references ON external_references.fk_object_id = sdos_object.id "
                                    "WHERE sdos_object.type IS \"attack-pattern\" "
                                    "AND external_references.source_name IS \"mitre-attack\" ORDER BY 2;"),
                                &connection);
        techniques.open();
        const int available = techniques.rowCount();
        if (available == 0)
            throw std::runtime_error("the knowledge base holds no techniques");

        connection.exec(QStringLiteral("BEGIN;"));
        store::Query plan(QString::fromUtf8(Statements::Shared::InsertNewPlan), &connection);
        store::Query test(QString::fromUtf8(Statements::Shared::InsertTestingGuideline), &connection);
        store::Query link(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTechniques), &connection);
        const struct
        {
            QString id;
            int firstTechnique;
        } plans[] = {{PlanA, 0}, {PlanB, LinksPerPlan / 2}};
        for (const auto &p : plans) {
            plan.clearBindings();
            plan.bind(QStringLiteral("id"), p.id);
            plan.bind(QStringLiteral("name"), p.id);
            plan.bind(QStringLiteral("marked_color"), QStringLiteral("#C0DCC0"));
            plan.execSQL();
            QString testId;
            for (int i = 0; i < LinksPerPlan; ++i) {
                // A new test starts at every tenth link (i = 0, 10, 20 and so on), and testId
                // carries over to the links that follow it.
                if (i % LinksPerTest == 0) {
                    testId = store::NewRecordId(QString::fromLatin1(store::TestIdPrefix));
                    test.clearBindings();
                    test.bind(QStringLiteral("fk_emulation_plan_id"), p.id);
                    test.bind(QStringLiteral("id"), testId);
                    // order_no is the index of the test's first link: 0, 10, 20 and so on.
                    test.bind(QStringLiteral("order_no"), QString::number(i));
                    test.execSQL();
                }
                const int t = (p.firstTechnique + i) % available;
                link.bind(QStringLiteral("fk_testing_guideline_id"), testId);
                link.bind(QStringLiteral("fk_attack_id"), techniques.value(t, 0));
                link.bind(QStringLiteral("fk_attack_external_id"), techniques.value(t, 1));
                link.bind(QStringLiteral("id"), store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)));
                link.execSQL();
            }
        }
        connection.exec(QStringLiteral("COMMIT;"));
    }
};

// The database is built on first use and shared by all three cases. The tried flag stops a failed
// build from being retried; afterwards every call returns null and marks its case skipped.
BenchDatabase *database(benchmark::State &state)
{
    static std::unique_ptr<BenchDatabase> db;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!QFile::exists(QStringLiteral(KORVANE_KB_FILE))) {
            std::fprintf(stderr, "NavigatorExport: no knowledge base at %s (build the target knowledge_base); skipped\n",
                         KORVANE_KB_FILE);
        } else {
            try {
                db = std::make_unique<BenchDatabase>();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "NavigatorExport: %s; skipped\n", e.what());
            }
        }
    }
    if (!db)
        state.SkipWithError("no knowledge base");
    return db.get();
}

// The statements of the export, on the bench database's connection.
struct ExportQueries
{
    // All three statements are created once on the shared connection and reused on every export.
    explicit ExportQueries(store::Connection &connection)
        : connection(connection),
          plan(QString::fromUtf8(SQL::FDQueryGetPlan), &connection),
          overlap(QString::fromUtf8(SQL::FDQueryGetPlansOverlappingTechniques), &connection),
          techniques(QString::fromUtf8(SQL::FDQueryGetPlanTechniques), &connection)
    {
    }
    store::Connection &connection;
    store::Query plan;
    store::Query overlap;
    store::Query techniques;
};

// The export as the dialog runs it, up to the bytes of the file.
size_t comparisonExport(ExportQueries &q)
{
    navigator::ComparisonLayer layer;
    {
        // The plan check and the three reads happen in one read transaction, which ends at the
        // closing brace, before the file is built.
        store::Transaction reading(q.connection, store::Transaction::Read);
        // hasRow is called once for each plan, and the export throws if either plan is no longer
        // stored.
        if (!store::hasRow(q.plan, PlanA) || !store::hasRow(q.plan, PlanB))
            throw std::runtime_error("a bench plan is gone");
        layer.overlap = navigator::readOverlapKeys(q.overlap, PlanA, PlanB);
        layer.firstRows = navigator::readPlanTechniques(q.techniques, PlanA);
        layer.secondRows = navigator::readPlanTechniques(q.techniques, PlanB);
    }
    // Colours and names are set after the transaction has ended, since they need no reads.
    layer.firstColor = store::ColorToHex(0x00FFFF);
    layer.secondColor = store::ColorToHex(0x0000FF);
    layer.overlapColor = store::ColorToHex(0x008CFF);
    layer.firstName = PlanA;
    layer.secondName = PlanB;
    // Only the size of the generated file content is returned; nothing is written to disk.
    return size_t(navigator::comparisonLayerFile(layer).size());
}

// The same statements on bare SQLite.
struct BareStatements
{
    sqlite3 *db;
    sqlite3_stmt *begin = nullptr;
    sqlite3_stmt *rollback = nullptr;
    sqlite3_stmt *plan = nullptr;
    sqlite3_stmt *overlap = nullptr;
    sqlite3_stmt *techniques = nullptr;

    explicit BareStatements(sqlite3 *handle) : db(handle)
    {
        sqlite3_prepare_v2(db, "BEGIN;", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "ROLLBACK;", -1, &rollback, nullptr);
        sqlite3_prepare_v2(db, SQL::FDQueryGetPlan, -1, &plan, nullptr);
        sqlite3_prepare_v2(db, SQL::FDQueryGetPlansOverlappingTechniques, -1, &overlap, nullptr);
        sqlite3_prepare_v2(db, SQL::FDQueryGetPlanTechniques, -1, &techniques, nullptr);
    }
    ~BareStatements()
    {
        for (sqlite3_stmt *stmt : {begin, rollback, plan, overlap, techniques})
            sqlite3_finalize(stmt);
    }

    // Takes a single step and resets. That is enough for BEGIN, ROLLBACK and the plan check, where
    // only the first row or the effect counts.
    static void once(sqlite3_stmt *stmt)
    {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }

    // Reads the first two columns of every row as text and sums their byte lengths.
    static size_t drain(sqlite3_stmt *stmt)
    {
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 2; ++c) {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                benchmark::DoNotOptimize(text);
                bytes += size_t(sqlite3_column_bytes(stmt, c));
            }
        }
        sqlite3_reset(stmt);
        return bytes;
    }

    size_t run()
    {
        // SQLITE_STATIC means SQLite does not copy the text, so a and b must stay alive while the
        // statements step. Every run binds again before stepping, so the pointers left bound after
        // a run ends are never read.
        const QByteArray a = PlanA.toUtf8(), b = PlanB.toUtf8();
        once(begin);
        for (const QByteArray *id : {&a, &b}) {
            sqlite3_bind_text(plan, 1, id->constData(), int(id->size()), SQLITE_STATIC);
            once(plan);
        }
        sqlite3_bind_text(overlap, 1, a.constData(), int(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(overlap, 2, b.constData(), int(b.size()), SQLITE_STATIC);
        size_t bytes = drain(overlap);
        for (const QByteArray *id : {&a, &b}) {
            sqlite3_bind_text(techniques, 1, id->constData(), int(id->size()), SQLITE_STATIC);
            bytes += drain(techniques);
        }
        // ROLLBACK ends the read transaction; nothing was written, so it has the same effect as
        // COMMIT.
        once(rollback);
        return bytes;
    }
};

// Returns the mean microseconds of one call over `runs` calls.
template <typename F> double microsecondsPerRun(F &&f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        benchmark::DoNotOptimize(f());
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

void BM_NavigatorComparisonExport(benchmark::State &state)
{
    BenchDatabase *db = database(state);
    if (!db)
        return;
    ExportQueries queries(db->connection);
    BareStatements bare(db->connection.handle());
    // Each side runs once before timing, so first-use costs do not land in the measured figures.
    bare.run(); // warm both sides
    comparisonExport(queries);

    for (auto _ : state)
        benchmark::DoNotOptimize(comparisonExport(queries));

    // Both sides timed again, alternately, for the ratio.
    constexpr int Runs = 50;
    double ours = 0, sqlite = 0;
    // Four alternating rounds of 50 runs give each side the same conditions. The sums are divided
    // by 4 below.
    for (int round = 0; round < 4; ++round) {
        ours += microsecondsPerRun([&] { return comparisonExport(queries); }, Runs);
        sqlite += microsecondsPerRun([&] { return bare.run(); }, Runs);
    }
    state.counters["ours_us"] = ours / 4;
    state.counters["sqlite_us"] = sqlite / 4;
    state.counters["ratio"] = ours / sqlite;
    // file_bytes comes from one more export after timing.
    state.counters["file_bytes"] = double(comparisonExport(queries));
    std::fprintf(stderr, "NavigatorExport: comparison export %.1f us, bare sqlite3 %.1f us, ratio %.2f\n", ours / 4,
                 sqlite / 4, ours / sqlite);
}
BENCHMARK(BM_NavigatorComparisonExport)->Unit(benchmark::kMicrosecond);

void BM_NavigatorComparisonBareSqlite(benchmark::State &state)
{
    BenchDatabase *db = database(state);
    if (!db)
        return;
    BareStatements bare(db->connection.handle());
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.run());
}
BENCHMARK(BM_NavigatorComparisonBareSqlite)->Unit(benchmark::kMicrosecond);

// The same export written to a file (temporary file renamed over the target).
void BM_NavigatorComparisonExportToFile(benchmark::State &state)
{
    BenchDatabase *db = database(state);
    if (!db)
        return;
    // Unlike comparisonExport, this skips the plan check and the read transaction, so each read
    // runs on its own.
    store::Query overlapQuery(QString::fromUtf8(SQL::FDQueryGetPlansOverlappingTechniques), &db->connection);
    store::Query techniquesQuery(QString::fromUtf8(SQL::FDQueryGetPlanTechniques), &db->connection);
    const QString target = db->dir.filePath(QStringLiteral("layer.json"));
    for (auto _ : state) {
        navigator::ComparisonLayer layer;
        layer.overlap = navigator::readOverlapKeys(overlapQuery, PlanA, PlanB);
        layer.firstRows = navigator::readPlanTechniques(techniquesQuery, PlanA);
        layer.secondRows = navigator::readPlanTechniques(techniquesQuery, PlanB);
        // All three colours are the same here, since only the cost of writing the file is
        // measured.
        layer.firstColor = layer.secondColor = layer.overlapColor = QStringLiteral("#FFFF00");
        platform::Files::writeWhole(target, navigator::comparisonLayerFile(layer));
    }
}
BENCHMARK(BM_NavigatorComparisonExportToFile)->Unit(benchmark::kMicrosecond);

} // namespace
