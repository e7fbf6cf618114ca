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

const QString PlanID = QStringLiteral("emulation-plan--BENCH-TESTCOMMANDS");
const QString SourceTestID = QStringLiteral("testing-guideline--BENCH-COPY-SOURCE");

QString programDatabase()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvane_db.sqlite");
}

bool installPlanDatabase(int tests, int links, int tags)
{
    return bench::installPlanBesideProgram(PlanID, tests, links, tags, SourceTestID);
}

// One bare statement, prepared once; each run binds by position, steps
// through every row reading every column as text and keeps the wanted
// columns of each row.
class BareRun
{
public:
    BareRun(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~BareRun() { sqlite3_finalize(m_stmt); }
    BareRun(const BareRun &) = delete;
    BareRun &operator=(const BareRun &) = delete;

    void bind(int position, const std::string &value)
    {
        sqlite3_bind_text(m_stmt, position, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    }
    int column(const char *name) const
    {
        for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
            if (std::string(sqlite3_column_name(m_stmt, c)) == name)
                return c;
        return -1;
    }
    std::vector<std::vector<std::string>> run(const std::vector<int> &wanted = {})
    {
        std::vector<std::vector<std::string>> rows;
        const int columns = sqlite3_column_count(m_stmt);
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
            if (!wanted.empty()) {
                std::vector<std::string> row;
                for (int c : wanted) {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
                    row.emplace_back(text ? text : "");
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return rows;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

template <typename F> double millisecondsPerRun(F &&f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

std::string newKey() { return store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)).toStdString(); }

// ---- RefreshTestNodes ------------------------------------------------------------

void BM_RefreshTestNodes(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    if (!installPlanDatabase(500, 3, 2)) {
        state.SkipWithError("cannot add the plan to a copy of the knowledge base");
        return;
    }
    {
        TMainForm form;
        Access::testCommandsBenchLoad(form, PlanID); // technique-centred
        OrgChart &chart = Access::testCommandsBenchChart(form);
        benchmark::DoNotOptimize(chart.FullWidth());

        // The test ids of the test nodes, in the chart's order: the bare side
        // reads each one as the refresh does.
        std::vector<std::string> testNodeIDs;
        {
            bench::BareDatabase db(programDatabase());
            BareRun ids(db.handle(),
                        "SELECT fk_testing_guideline_id FROM testing_guideline_technique WHERE fk_testing_guideline_id "
                        "IN (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS ?1);");
            ids.bind(1, PlanID.toStdString());
            for (auto &row : ids.run({0}))
                testNodeIDs.push_back(row[0]);
        }
        bench::BareDatabase db(programDatabase());
        BareRun guideline(db.handle(), SQL::FDQueryGetGuideline);
        const std::vector<int> wanted{guideline.column("name"), guideline.column("framework"),
                                      guideline.column("marked_color")};
        const auto bare = [&] {
            for (const std::string &id : testNodeIDs) {
                guideline.bind(1, id);
                benchmark::DoNotOptimize(guideline.run(wanted));
            }
        };
        const auto ours = [&] { Access::testCommandsBenchRefreshTestNodes(form); };
        // With the layout the chart makes before it paints again.
        const auto oursLaidOut = [&] {
            ours();
            benchmark::DoNotOptimize(chart.FullWidth());
        };

        for (auto _ : state)
            ours();

        constexpr int Runs = 5;
        double oursMs = 0, sqliteMs = 0, laidOutMs = 0;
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
        state.counters["ratio"] = oursMs / sqliteMs;
        state.counters["with_layout_ms"] = laidOutMs;
        std::fprintf(stderr,
                     "RefreshTestNodes: %zu test nodes of %d, refresh %.2f ms, bare sqlite3 %.2f ms, ratio %.2f; "
                     "refresh and layout %.2f ms\n",
                     testNodeIDs.size(), chart.count(), oursMs, sqliteMs, oursMs / sqliteMs, laidOutMs);
    }
    QFile::remove(programDatabase());
}
BENCHMARK(BM_RefreshTestNodes)->Unit(benchmark::kMillisecond);

// ---- the test copy -----------------------------------------------------------------

void BM_TestCopy(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    if (!installPlanDatabase(1, 10, 5)) {
        state.SkipWithError("cannot add the plan to a copy of the knowledge base");
        return;
    }
    {
        TMainForm form;
        Access::testCommandsBenchLoad(form, PlanID);

        bench::BareDatabase db(programDatabase());
        sqlite3 *h = db.handle();
        BareRun begin(h, "BEGIN IMMEDIATE;"), commit(h, "COMMIT;");
        BareRun guideline(h, SQL::FDQueryGetGuideline);
        BareRun insertTest(h, SQL::FDQueryInsertTestingGuideline);
        BareRun links(h, SQL::FDQueryGetGuidelineTechniques);
        BareRun insertLink(h, SQL::FDQueryInsertTestingGuidelineTechniques);
        BareRun tags(h, SQL::FDQueryGetTags);
        BareRun insertTag(h, SQL::FDQueryInsertTestingGuidelineTags);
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
            const std::string copy = store::NewRecordId(QString::fromLatin1(store::TestIdPrefix)).toStdString();
            begin.run();
            guideline.bind(1, source);
            const auto row = guideline.run(testColumns).at(0);
            insertTest.bind(1, plan);
            insertTest.bind(2, copy);
            insertTest.bind(3, "Copy of " + row[0]);
            for (int c = 1; c <= 8; ++c)
                insertTest.bind(3 + c, row[size_t(c)]);
            insertTest.bind(12, "1");
            insertTest.bind(13, row[9]);
            insertTest.run();
            links.bind(1, source);
            for (const auto &link : links.run(linkColumns)) {
                insertLink.bind(1, copy);
                insertLink.bind(2, link[0]);
                insertLink.bind(3, link[1]);
                insertLink.bind(4, newKey());
                insertLink.run();
            }
            tags.bind(1, source);
            for (const auto &tag : tags.run(tagColumns)) {
                insertTag.bind(1, copy);
                insertTag.bind(2, tag[0]);
                insertTag.bind(3, tag[1]);
                insertTag.bind(4, newKey());
                insertTag.run();
            }
            commit.run();
        };
        const auto ours = [&] {
            benchmark::DoNotOptimize(Access::testCommandsBenchCopy(
                form, SourceTestID, store::NewRecordId(QString::fromLatin1(store::TestIdPrefix))));
        };

        for (auto _ : state)
            ours();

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
    QFile::remove(programDatabase());
}
BENCHMARK(BM_TestCopy)->Unit(benchmark::kMillisecond);

} // namespace
