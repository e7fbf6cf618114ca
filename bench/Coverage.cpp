// Coverage view: recomputing the view for the group with the most techniques
// against a plan of 300 technique links, next to the bare SQLite cost of the
// statements it runs.
#include "bench/BenchSupport.h"
#include "planner/MainUnit.h"
#include "store/Statements.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// This id must match the literal id in the plan INSERT below. It is bound as the test's plan and
// as the plan in the bare statements.
const char PlanId[] = "emulation-plan--BENCH";

// The group id is bound in the bare statements, and the group name is how the window's group combo
// box is searched.
struct Workload
{
    std::string groupId;
    std::string groupName;
};

// The real knowledge base beside the program, with a plan of 30 tests and 300
// technique links: half on techniques of the busiest group, half on others,
// some techniques linked by several tests, every third test completed.
Workload installWorkload()
{
    // The old file is removed first because QFile::copy will not overwrite an existing file.
    QFile::remove(bench::programDatabasePath());
    QFile::copy(bench::knowledgeBasePath(), bench::programDatabasePath());
    QFile(bench::programDatabasePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    bench::BareDatabase db(bench::programDatabasePath());
    Workload workload;
    {
        sqlite3_stmt *stmt = nullptr;
        // Picks the intrusion set with the most relationship rows to attack patterns. If no group
        // matches, both fields stay empty.
        sqlite3_prepare_v2(db.handle(),
                           "SELECT g.id, g.name FROM sdos_object g JOIN relationship r ON r.source_ref = g.id"
                           " JOIN sdos_object t ON t.id = r.target_ref AND t.type = 'attack-pattern'"
                           " WHERE g.type = 'intrusion-set' GROUP BY g.id ORDER BY COUNT(*) DESC LIMIT 1;",
                           -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            workload.groupId = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            workload.groupName = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        }
        sqlite3_finalize(stmt);
    }

    // Runs one technique query with the group id bound at ?1 and collects pairs of (object id,
    // mitre-attack external id), ordered by object id.
    const auto techniques = [&](const char *sql) {
        std::vector<std::pair<std::string, std::string>> rows;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db.handle(), sql, -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, workload.groupId.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                              reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        sqlite3_finalize(stmt);
        return rows;
    };
    // The %s becomes "" or "NOT", choosing the techniques the group uses or all the others.
    const char *techniqueSelect = "SELECT o.id, e.external_id FROM sdos_object o JOIN external_references e"
                                  " ON e.fk_object_id = o.id AND e.source_name = 'mitre-attack'"
                                  " WHERE o.type = 'attack-pattern' AND o.id %s IN"
                                  " (SELECT target_ref FROM relationship WHERE source_ref = ?1) ORDER BY o.id;";
    char sql[512];
    std::snprintf(sql, sizeof sql, techniqueSelect, "");
    const auto groupTechniques = techniques(sql);
    std::snprintf(sql, sizeof sql, techniqueSelect, "NOT");
    const auto otherTechniques = techniques(sql);

    sqlite3_exec(db.handle(), "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_exec(db.handle(),
                 "INSERT INTO emulation_plan (id, name, description, marked_color)"
                 " VALUES ('emulation-plan--BENCH', 'Bench Plan', '', '#C0DCC0');",
                 nullptr, nullptr, nullptr);
    bench::BareStatement test(db.handle(),
                              "INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, test_completed, order_no)"
                              " VALUES (?1, ?2, ?2, ?3, ?4);");
    bench::BareStatement link(db.handle(),
                              "INSERT INTO testing_guideline_technique"
                              " (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id) VALUES (?1, ?2, ?3, ?4);");
    int links = 0;
    // 30 tests of 10 links each give 300 links. The links counter runs across all tests, so every
    // link key suffix is unique.
    for (int t = 0; t < 30; ++t) {
        const std::string testId = "testing-guideline--BENCH-" + std::to_string(t);
        test.bind(1, PlanId);
        test.bind(2, testId);
        test.bind(3, t % 3 == 0 ? "true" : "false");
        test.bind(4, std::to_string(t));
        test.run();
        // Even link numbers go to the group's techniques, at index links/2 modulo half the group's
        // count, rounded up. With 100 group techniques the modulus is 50: the 150 even links cover
        // indices 0 to 49 three times each. Odd links, and every link when the group has no
        // techniques, take otherTechniques[links*7 % size].
        for (int j = 0; j < 10; ++j, ++links) {
            // Half of the group's techniques, each linked by about three tests.
            const auto &technique = links % 2 == 0 && !groupTechniques.empty()
                                        ? groupTechniques[size_t(links / 2) % ((groupTechniques.size() + 1) / 2)]
                                        : otherTechniques[size_t(links * 7) % otherTechniques.size()];
            link.bind(1, testId);
            link.bind(2, technique.first);
            link.bind(3, technique.second);
            link.bind(4, "db-key--BENCH-" + std::to_string(links));
            link.run();
        }
    }
    sqlite3_exec(db.handle(), "COMMIT;", nullptr, nullptr, nullptr);
    return workload;
}

// The statements of one recomputation, bare: prepared once, every row stepped
// and every column read as text.
double bareRecomputeSeconds(const Workload &workload, int repetitions)
{
    using namespace Statements::MainForm;
    // Opens a separate handle on the same file the window will use.
    bench::BareDatabase db(bench::programDatabasePath());
    bench::BareStatement all(db.handle(), FDQueryListAllTechniques);
    bench::BareStatement total(db.handle(), FDQueryGetGroupTotalTechniques);
    bench::BareStatement planned(db.handle(), FDQueryGetPlannedTests);
    bench::BareStatement tested(db.handle(), FDQueryGetOnlyTested);
    // The recompute's reads are one read transaction, in which the plan is
    // found before its reads.
    bench::BareStatement begin(db.handle(), "BEGIN;");
    bench::BareStatement commit(db.handle(), "COMMIT;");
    bench::BareStatement plan(db.handle(), FDQueryGetPlanDetails);
    const auto start = std::chrono::steady_clock::now();
    // Each repetition binds again and reads all columns of every statement inside one BEGIN and
    // COMMIT, so the bare figure includes the transaction cost.
    for (int i = 0; i < repetitions; ++i) {
        begin.run();
        all.bind(1, workload.groupId);
        benchmark::DoNotOptimize(all.readAll());
        plan.bind(1, PlanId);
        total.bind(1, workload.groupId);
        planned.bind(1, PlanId);
        tested.bind(1, PlanId);
        benchmark::DoNotOptimize(plan.readAll() + total.readAll() + planned.readAll() + tested.readAll());
        commit.run();
    }
    // The result is the mean seconds of one repetition.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repetitions;
}

void BM_CoverageRecompute(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    // The workload must be installed before TMainForm is constructed, because constructing the
    // window opens the database beside the program.
    const Workload workload = installWorkload();
    const double bare = bareRecomputeSeconds(workload, 200);

    TMainForm form;
    // The combo boxes are found by object name. findText returns -1 when the group or plan is not
    // listed, and that case is skipped.
    auto *groupBox = form.findChild<QComboBox *>(QStringLiteral("RzComboBoxGroup"));
    auto *planBox = form.findChild<QComboBox *>(QStringLiteral("RzComboBoxPlan"));
    const int group = groupBox->findText(QString::fromStdString(workload.groupName));
    const int plan = planBox->findText(QStringLiteral("Bench Plan"));
    if (group < 0 || plan < 0) {
        state.SkipWithError("the group or the plan is not offered");
        return;
    }
    // The plan is chosen before the group, so each timed group activation works against the bench
    // plan.
    planBox->setCurrentIndex(plan);
    groupBox->setCurrentIndex(group);

    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to trigger the
        // recompute as a user's choice would. Only that emission is timed.
        emit groupBox->activated(group);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The per-iteration mean is reported in milliseconds. A ratio above 1 means the window is
    // slower than the bare statements.
    ours /= double(state.iterations());
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["ratio"] = ours / bare;
    // The database beside the program is removed so no bench plan is left behind.
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_CoverageRecompute)->Unit(benchmark::kMillisecond);

} // namespace
