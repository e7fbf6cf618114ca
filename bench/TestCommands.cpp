// Two test commands on the real knowledge base, each next to the bare SQLite
// cost of the same statements in the same sequence:
//  - the refresh of every test node after a colour change, on the
//    technique-centred diagram of a plan of 500 tests (3 technique links and
//    2 tags each, so 1500 test nodes);
//  - the copy of a test with 10 technique links and 5 tags.
#include "bench/BenchSupport.h"
#include "bench/MainFormAccess.h"
#include "store/Query.h"
#include "store/Values.h"
#include "store/statements/MainTestCommands.h"
#include "widgets/OrgChart.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Access = MainFormTestAccess;
namespace SQL = Statements::MainForm;

// The plan that installPlanDatabase adds, and the test inside it whose copy BM_TestCopy times.
const QString PlanID = QStringLiteral("emulation-plan--BENCH-TESTCOMMANDS");
const QString SourceTestID = QStringLiteral("testing-guideline--BENCH-COPY-SOURCE");

// Returns false when the plan cannot be added beside the program database. Both benchmarks turn
// that into a skip with an error.
bool installPlanDatabase(int tests, int links, int tags)
{
    return bench::installPlanBesideProgram(PlanID, tests, links, tags, SourceTestID);
}

// Runs f back to back `runs` times on the steady clock and returns the mean in milliseconds; for
// example, 5 runs taking 40 ms give 8. `runs` must be positive.
template <typename F> double millisecondsPerRun(F &&f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

// A fresh record id with the key prefix, used as the id of each link and tag row that the bare
// copy inserts.
std::string newKey() { return store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)).toStdString(); }

// ---- RefreshTestNodes ------------------------------------------------------------

void BM_RefreshTestNodes(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    // 500 tests with 3 technique links and 2 tags each. The form and both connections live in the
    // inner block below, so they are all closed before the copy is removed at the end.
    if (!installPlanDatabase(500, 3, 2)) {
        state.SkipWithError("cannot add the plan to a copy of the knowledge base");
        return;
    }
    {
        TMainForm form;
        // Loads the plan into the form's technique-centred diagram; the first FullWidth call makes
        // the chart lay itself out once before timing starts.
        Access::testCommandsBenchLoad(form, PlanID); // technique-centred
        OrgChart &chart = Access::testCommandsBenchChart(form);
        benchmark::DoNotOptimize(chart.FullWidth());

        // The test ids of the test nodes, in the chart's order: the bare side
        // reads each one as the refresh does.
        std::vector<std::string> testNodeIDs;
        {
            bench::BareDatabase db(bench::programDatabasePath());
            // Yields one row per technique link of each plan test, not one per test, so a test
            // with 3 links appears 3 times: 500 tests × 3 links = 1500 ids, the same count as the
            // test nodes.
            bench::BareStatement ids(db.handle(),
                        "SELECT fk_testing_guideline_id FROM testing_guideline_technique WHERE fk_testing_guideline_id "
                        "IN (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS ?1);");
            ids.bind(1, PlanID.toStdString());
            for (auto &row : ids.rows({0}))
                testNodeIDs.push_back(row[0]);
        }
        bench::BareDatabase db(bench::programDatabasePath());
        bench::BareStatement guideline(db.handle(), SQL::FDQueryGetGuideline);
        // In one read transaction, as the refresh reads.
        bench::BareStatement begin(db.handle(), "BEGIN;");
        bench::BareStatement commit(db.handle(), "COMMIT;");
        // Only the columns the refresh uses are kept from each guideline row: name, framework and
        // marked_color.
        const std::vector<int> wanted{guideline.column("name"), guideline.column("framework"),
                                      guideline.column("marked_color")};
        // Reads the guideline row once per test node, with BEGIN and COMMIT around all of them, so
        // every read shares one transaction.
        const auto bare = [&] {
            begin.run();
            for (const std::string &id : testNodeIDs) {
                guideline.bind(1, id);
                benchmark::DoNotOptimize(guideline.rows(wanted));
            }
            commit.run();
        };
        const auto ours = [&] { Access::testCommandsBenchRefreshTestNodes(form); };
        // With the layout the chart makes before it paints again.
        const auto oursLaidOut = [&] {
            ours();
            benchmark::DoNotOptimize(chart.FullWidth());
        };

        // The framework's own loop times only the refresh; the comparison with bare SQLite is
        // measured by hand below.
        for (auto _ : state)
            ours();

        constexpr int Runs = 5;
        double oursMs = 0, sqliteMs = 0, laidOutMs = 0;
        // Four rounds of 5 runs, with the refresh, the bare reads and the refresh plus layout
        // taking turns, so drift during the run falls on all three alike. Each total is then
        // divided by 4; for example, round means of 10, 12, 11 and 11 ms average to 11.
        for (int round = 0; round < 4; ++round) {
            oursMs += millisecondsPerRun(ours, Runs);
            sqliteMs += millisecondsPerRun(bare, Runs);
            laidOutMs += millisecondsPerRun(oursLaidOut, Runs);
        }
        oursMs /= 4;
        sqliteMs /= 4;
        laidOutMs /= 4;
        state.counters["test_nodes"] = double(testNodeIDs.size());
        state.counters["ours_ms"] = oursMs;
        state.counters["sqlite_ms"] = sqliteMs;
        // Above 1 when the refresh takes longer than the bare reads of the same rows.
        state.counters["ratio"] = oursMs / sqliteMs;
        state.counters["with_layout_ms"] = laidOutMs;
        // Prints the chart's node count, chart.count(), next to the number of test-node ids read
        // above.
        std::fprintf(stderr,
                     "RefreshTestNodes: %zu test nodes of %d, refresh %.2f ms, bare sqlite3 %.2f ms, ratio %.2f; "
                     "refresh and layout %.2f ms\n",
                     testNodeIDs.size(), chart.count(), oursMs, sqliteMs, oursMs / sqliteMs, laidOutMs);
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_RefreshTestNodes)->Unit(benchmark::kMillisecond);

// ---- the test copy -----------------------------------------------------------------

void BM_TestCopy(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    // A single test with 10 technique links and 5 tags: the copy being timed.
    if (!installPlanDatabase(1, 10, 5)) {
        state.SkipWithError("cannot add the plan to a copy of the knowledge base");
        return;
    }
    {
        TMainForm form;
        Access::testCommandsBenchLoad(form, PlanID);

        bench::BareDatabase db(bench::programDatabasePath());
        sqlite3 *h = db.handle();
        // BEGIN IMMEDIATE takes the write lock at the start, because every copy writes rows.
        bench::BareStatement begin(h, "BEGIN IMMEDIATE;"), commit(h, "COMMIT;");
        bench::BareStatement planRow(h, SQL::FDQueryGetPlanDetails);
        bench::BareStatement guideline(h, SQL::FDQueryGetGuideline);
        bench::BareStatement insertTest(h, SQL::FDQueryInsertTestingGuideline);
        bench::BareStatement links(h, SQL::FDQueryGetGuidelineTechniques);
        bench::BareStatement insertLink(h, SQL::FDQueryInsertTestingGuidelineTechniques);
        bench::BareStatement tags(h, SQL::FDQueryGetTags);
        bench::BareStatement insertTag(h, SQL::FDQueryInsertTestingGuidelineTags);
        // The order matters: row[0] is the name, row[1] to row[8] fill insert parameters 4 to 11,
        // and row[9] is the colour bound at parameter 13.
        const std::vector<int> testColumns{guideline.column("name"),           guideline.column("description"),
                                           guideline.column("framework"),      guideline.column("implementation"),
                                           guideline.column("result"),         guideline.column("detected_ioc"),
                                           guideline.column("lessons_learned"), guideline.column("revoked"),
                                           guideline.column("test_completed"), guideline.column("marked_color")};
        const std::vector<int> linkColumns{links.column("fk_attack_id"), links.column("fk_attack_external_id")};
        const std::vector<int> tagColumns{tags.column("tag"), tags.column("tag_color")};
        const std::string source = SourceTestID.toStdString();
        const std::string plan = PlanID.toStdString();

        const auto bare = [&] {
            // Each run makes a new test id, so repeated copies never reuse a key.
            const std::string copy = store::NewRecordId(QString::fromLatin1(store::TestIdPrefix)).toStdString();
            begin.readAll();
            planRow.bind(1, plan);
            planRow.readAll();
            guideline.bind(1, source);
            // The source test must exist; at(0) throws std::out_of_range on an empty result.
            const auto row = guideline.rows(testColumns).at(0);
            insertTest.bind(1, plan);
            insertTest.bind(2, copy);
            insertTest.bind(3, "Copy of " + row[0]);
            // Worked example: c = 1 binds parameter 4 from row[1] (description), and c = 8 binds
            // parameter 11 from row[8] (test_completed).
            for (int c = 1; c <= 8; ++c)
                insertTest.bind(3 + c, row[size_t(c)]);
            insertTest.bind(12, "1");
            insertTest.bind(13, row[9]);
            insertTest.readAll();
            links.bind(1, source);
            // One link row is inserted for each source link, 10 here, each with a fresh key; the
            // tags loop below does the same for 5 tags.
            for (const auto &link : links.rows(linkColumns)) {
                insertLink.bind(1, copy);
                insertLink.bind(2, link[0]);
                insertLink.bind(3, link[1]);
                insertLink.bind(4, newKey());
                insertLink.readAll();
            }
            tags.bind(1, source);
            for (const auto &tag : tags.rows(tagColumns)) {
                insertTag.bind(1, copy);
                insertTag.bind(2, tag[0]);
                insertTag.bind(3, tag[1]);
                insertTag.bind(4, newKey());
                insertTag.readAll();
            }
            commit.readAll();
        };
        // The form's copy also gets a fresh test id on each call. Every run, on both sides, adds
        // another test to the plan, so the plan grows as the benchmark goes on.
        const auto ours = [&] {
            benchmark::DoNotOptimize(Access::testCommandsBenchCopy(
                form, SourceTestID, store::NewRecordId(QString::fromLatin1(store::TestIdPrefix))));
        };

        for (auto _ : state)
            ours();

        // 50 runs per round over 4 rounds gives 200 copies on each side, on top of those made by
        // the framework loop above.
        constexpr int Runs = 50;
        double oursMs = 0, sqliteMs = 0;
        for (int round = 0; round < 4; ++round) {
            oursMs += millisecondsPerRun(ours, Runs);
            sqliteMs += millisecondsPerRun(bare, Runs);
        }
        oursMs /= 4;
        sqliteMs /= 4;
        state.counters["ours_ms"] = oursMs;
        state.counters["sqlite_ms"] = sqliteMs;
        state.counters["ratio"] = oursMs / sqliteMs;
        std::fprintf(stderr, "Test copy (10 links, 5 tags): copy %.3f ms, bare sqlite3 %.3f ms, ratio %.2f\n", oursMs,
                     sqliteMs, oursMs / sqliteMs);
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_TestCopy)->Unit(benchmark::kMillisecond);

} // namespace
