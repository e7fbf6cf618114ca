// Start-up: the main window made on the real knowledge base (open, search
// table, clearing, the coverage lists), next to the bare SQLite cost of the
// same statements.
#include "bench/BenchSupport.h"
#include "planner/MainUnit.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Replaces the program's database with a fresh copy of the knowledge base. The remove must come
// first, because QFile::copy does not overwrite an existing file. The permissions are then set so
// the owner can write to the copy, whatever the source file allows.
void installKnowledgeBase()
{
    QFile::remove(bench::programDatabasePath());
    QFile::copy(bench::knowledgeBasePath(), bench::programDatabasePath());
    QFile(bench::programDatabasePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The copy is installed once before the loop. Each iteration builds and destroys a whole TMainForm
// on it, so later iterations see whatever earlier ones wrote to the file.
void BM_StartupMainWindow(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    installKnowledgeBase();
    for (auto _ : state) {
        TMainForm form;
        benchmark::DoNotOptimize(&form);
    }
    // Removes the copy, so no later benchmark opens the database this one changed.
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_StartupMainWindow)->Unit(benchmark::kMillisecond);

// The bare counterpart runs the same start-up statements on a raw handle: it creates the search
// table if it is absent, empties it, then reads every plan and every intrusion-set object. The two
// row counts are summed so neither read can be optimised away.
void BM_StartupBareSqlite(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    installKnowledgeBase();
    for (auto _ : state) {
        bench::BareDatabase db(bench::programDatabasePath());
        // IF NOT EXISTS makes this a no-op once the table exists, so only the first iteration
        // creates it.
        sqlite3_exec(db.handle(),
                     "CREATE VIRTUAL TABLE IF NOT EXISTS search_database USING FTS5("
                     "object_id, source_table, source_column, search_result);",
                     nullptr, nullptr, nullptr);
        bench::BareStatement clear(db.handle(), "DELETE FROM search_database;");
        clear.run();
        bench::BareStatement plans(db.handle(), "SELECT * FROM emulation_plan;");
        bench::BareStatement groups(db.handle(), "SELECT * FROM sdos_object WHERE type IS \"intrusion-set\";");
        benchmark::DoNotOptimize(plans.readAll() + groups.readAll());
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_StartupBareSqlite)->Unit(benchmark::kMillisecond);

} // namespace
