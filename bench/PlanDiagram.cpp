// The plan diagram built in both layouts for a plan of 500 tests, each linked
// to three techniques and carrying two tags, on the real knowledge base, next
// to the bare SQLite cost of the same statements run in the same sequence.
#include "bench/BenchSupport.h"
#include "bench/MainFormAccess.h"
#include "planner/MainUnit.h"
#include "store/Query.h"
#include "store/Values.h"
#include "store/statements/MainDiagram.h"
#include "widgets/OrgChart.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace SQL = Statements::MainForm;

constexpr int Tests = 500;
constexpr int LinksPerTest = 3;
constexpr int TagsPerTest = 2;
const QString PlanID = QStringLiteral("emulation-plan--BENCH-DIAGRAM");

// The knowledge base beside the bench, with the plan added to it.
bool installPlanDatabase()
{
    return bench::installPlanBesideProgram(PlanID, Tests, LinksPerTest, TagsPerTest);
}

// The statements a build runs, in the order each builder runs them, inside
// one read transaction as the builders run them: the diagram's, then the
// tests grid's, which every build reloads.
struct BareDiagram
{
    explicit BareDiagram(sqlite3 *db)
        : begin(db, "BEGIN;"), commit(db, "COMMIT;"), count(db, SQL::FDQueryListAllTestsCount),
          plan(db, SQL::FDQueryGetPlanDetails),
          techniques(db, SQL::FDQueryGetPlanTechniques), technique(db, SQL::FDQueryGetTechniqueFromExternalID),
          testsForTechnique(db, SQL::FDQueryGetTestsForTechniques), planTests(db, SQL::FDQueryGetPlanGuidelines),
          testTechniques(db, SQL::FDQueryGetTestingGuidelineIDAndName), tags(db, SQL::FDQueryGetTags),
          grid(db, PlanID)
    {
    }

    void head()
    {
        begin.run();
        plan.bind(1, planID);
        plan.readAll();
        count.readAll();
    }
    void techniqueView()
    {
        head();
        techniques.bind(1, planID);
        for (const std::string &number : techniques.values(0)) {
            technique.bind(1, number);
            technique.readAll();
            testsForTechnique.bind(1, number);
            testsForTechnique.bind(2, planID);
            for (const std::string &test : testsForTechnique.values(testIdColumn())) {
                tags.bind(1, test);
                tags.readAll();
            }
        }
        grid.run();
        commit.run();
    }
    void testView()
    {
        head();
        planTests.bind(1, planID);
        for (const std::string &test : planTests.values(testIdColumn())) {
            testTechniques.bind(1, test);
            testTechniques.readAll();
            tags.bind(1, test);
            tags.readAll();
        }
        grid.run();
        commit.run();
    }
    // Both tests statements read SELECT * of testing_guideline, id second.
    static int testIdColumn() { return 1; }

    const std::string planID = PlanID.toStdString();
    bench::BareStatement begin, commit, count, plan, techniques, technique, testsForTechnique, planTests, testTechniques, tags;
    bench::BareGridRows grid;
};

template <typename F> double millisecondsPerRun(F &&f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

enum class Layout { TechniqueCentred, TestCentred };

void BM_PlanDiagramBuild(benchmark::State &state, Layout layout)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    if (!installPlanDatabase()) {
        state.SkipWithError("cannot add the plan to a copy of the knowledge base");
        return;
    }
    {
        TMainForm form;
        const auto build = [&] {
            if (layout == Layout::TechniqueCentred)
                MainFormTestAccess::diagramBenchTechniqueView(form, PlanID);
            else
                MainFormTestAccess::diagramBenchTestView(form, PlanID);
        };
        OrgChart &chart = MainFormTestAccess::testCommandsBenchChart(form);
        bench::BareDatabase db(bench::programDatabasePath());
        BareDiagram bare(db.handle());
        const auto bareBuild = [&] {
            if (layout == Layout::TechniqueCentred)
                bare.techniqueView();
            else
                bare.testView();
        };
        // The first build of a new window, laid out as for its first paint:
        // every node text measured once.
        const double first = millisecondsPerRun([&] { build(); benchmark::DoNotOptimize(chart.FullWidth()); }, 1);
        bareBuild();

        for (auto _ : state) {
            build();
            benchmark::DoNotOptimize(chart.count());
        }

        // Both sides timed again, alternately, for the ratio; then the build
        // with the layout the chart makes before it first paints.
        constexpr int Runs = 5;
        double ours = 0, sqlite = 0, laidOut = 0;
        for (int round = 0; round < 4; ++round) {
            ours += millisecondsPerRun(build, Runs);
            sqlite += millisecondsPerRun(bareBuild, Runs);
            laidOut += millisecondsPerRun([&] { build(); benchmark::DoNotOptimize(chart.FullWidth()); }, Runs);
        }
        ours /= 4;
        sqlite /= 4;
        laidOut /= 4;
        state.counters["nodes"] = chart.count();
        state.counters["ours_ms"] = ours;
        state.counters["sqlite_ms"] = sqlite;
        state.counters["ratio"] = ours / sqlite;
        state.counters["with_layout_ms"] = laidOut;
        state.counters["first_ms"] = first;
        std::fprintf(stderr,
                     "PlanDiagram %s: %d nodes, build %.2f ms, bare sqlite3 %.2f ms, ratio %.2f; "
                     "build and layout %.2f ms, first build and layout %.2f ms\n",
                     layout == Layout::TechniqueCentred ? "technique-centred" : "test-centred", chart.count(), ours,
                     sqlite, ours / sqlite, laidOut, first);
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK_CAPTURE(BM_PlanDiagramBuild, TechniqueCentred, Layout::TechniqueCentred)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlanDiagramBuild, TestCentred, Layout::TestCentred)->Unit(benchmark::kMillisecond);

} // namespace
