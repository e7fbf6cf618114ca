// The store's read path: the eleven tactic technique lists of the test editor
// read through store::Query, next to the same SQL read with bare sqlite3 calls.
#include "bench/BenchSupport.h"
#include "planner/AddTestingGuidelineUnit.h"
#include "store/Query.h"
#include "store/Statements.h"

namespace {

// One store::Query is prepared once and reused for every phase. For each phase it binds the name
// at index 0, opens the query, reads the name field of each row, adds the row count and closes the
// query before the next bind.
void BM_TacticReadsQuery(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    store::Connection connection;
    connection.open(bench::knowledgeBasePath());
    store::Query query(QString::fromUtf8(Statements::AddTestingGuidelineForm::FDQueryGetPhaseTechniques), &connection);
    int rows = 0;
    for (auto _ : state) {
        // Reset each iteration, so the rows counter reports one pass over all phases rather than a
        // total across the 200 iterations.
        rows = 0;
        for (const QString &phase : KillChainPhaseNames) {
            query.bind(0, phase);
            query.open();
            for (query.first(); !query.eof(); query.next())
                benchmark::DoNotOptimize(query.field(QStringLiteral("name")));
            rows += query.rowCount();
            query.close();
        }
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_TacticReadsQuery)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same SQL through a raw prepared statement. SQLite parameters are 1-based, while store::Query
// binds at 0. The phase names are converted to std::string before the loop, so the conversion is
// never timed.
void BM_TacticReadsBareSqlite(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    bench::BareDatabase db(bench::knowledgeBasePath());
    bench::BareStatement statement(db.handle(), Statements::AddTestingGuidelineForm::FDQueryGetPhaseTechniques);
    std::vector<std::string> phases;
    for (const QString &phase : KillChainPhaseNames)
        phases.push_back(phase.toStdString());
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const std::string &phase : phases) {
            statement.bind(1, phase);
            // readAll steps through every row; its result is added up the same way as rowCount on
            // the store side.
            rows += statement.readAll();
        }
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_TacticReadsBareSqlite)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
