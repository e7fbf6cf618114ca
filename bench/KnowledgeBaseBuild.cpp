// Building the knowledge base from the real ATT&CK bundle and Atomic Red Team
// catalogue into a temporary file: reading the JSON and YAML and writing every
// row in one transaction.
#include "tools/kb/KnowledgeBaseBuilder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Rows of the knowledge-base tables in a built file.
double knowledgeBaseRows(const std::string &path)
{
    // Returns the total rows across nine knowledge-base tables. It is 0 when the file cannot be
    // opened or the query fails, and sqlite3_close on a null handle does nothing.
    sqlite3 *db = nullptr;
    double rows = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const char *sql = "SELECT (SELECT COUNT(*) FROM sdos_object) + (SELECT COUNT(*) FROM external_references) + "
                          "(SELECT COUNT(*) FROM kill_chain_phases) + (SELECT COUNT(*) FROM relationship) + "
                          "(SELECT COUNT(*) FROM x_mitre_aliases) + (SELECT COUNT(*) FROM x_mitre_contributors) + "
                          "(SELECT COUNT(*) FROM atomic_attack) + (SELECT COUNT(*) FROM atomic_attack_test) + "
                          "(SELECT COUNT(*) FROM atomic_input_arguments)";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            rows = double(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

void KnowledgeBaseBuild(benchmark::State &state)
{
    std::error_code ec;
    // Both inputs come from build-time macros. The case is skipped when either is missing.
    if (!fs::is_regular_file(KORVANE_ATTACK_JSON, ec) || !fs::is_directory(KORVANE_ATOMICS_DIR, ec)) {
        state.SkipWithError("no ATT&CK bundle or Atomic Red Team folder (KORVANE_ATTACK_JSON, KORVANE_ATOMICS_DIR)");
        return;
    }
    // The folder name carries the process id, so runs in separate processes do not share one
    // output file.
    const fs::path dir = fs::temp_directory_path() / ("korvane-bench-kb-" + std::to_string(::getpid()));
    fs::create_directories(dir, ec);

    kb::BuildOptions options;
    options.attackJson = KORVANE_ATTACK_JSON;
    options.atomicsDir = KORVANE_ATOMICS_DIR;
    options.outputPath = (dir / "korvane_kb.sqlite").string();

    // Every iteration rebuilds the same output file. A thrown build error skips the case and stops
    // the loop.
    for (auto _ : state) {
        try {
            kb::build(options);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }

    const double rows = knowledgeBaseRows(options.outputPath);
    state.counters["rows"] = rows;
    // kIsIterationInvariantRate multiplies the row count by the iterations and divides by the
    // total time, which gives rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
    fs::remove_all(dir, ec);
}

} // namespace

// The count is fixed at three iterations instead of letting the library pick one.
BENCHMARK(KnowledgeBaseBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
