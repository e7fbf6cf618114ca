// The tests grid on the real knowledge base: a plan of 500 tests, each with
// three technique links and two tags, reloaded, painted and exported, next to
// the bare SQLite cost of the statements a reload runs.
#include "bench/BenchSupport.h"
#include "planner/MainUnit.h"
#include "planner/SpreadsheetExport.h"
#include "store/Query.h"
#include "store/Transaction.h"
#include "store/Values.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include "bench/MainFormAccess.h"

#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Row count of the plan built below; the window's reload must list exactly this many rows, while
// the bare reload is only required to report more than it.
constexpr int GridTests = 500;
// Fixed plan id: every inserted test carries it, and both the window's reload and the bare
// statements select by it.
const QString GridPlanId = QStringLiteral("emulation-plan--5B7A0C1E-0000-4000-8000-000000000500");

// The knowledge base beside the program with the 500-test plan added.
bool installGridDatabase(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return false;
    const QString path = bench::programDatabasePath();
    // Removed first because QFile::copy does not overwrite an existing file, so a copy left by an
    // earlier run would make the copy fail.
    QFile::remove(path);
    if (!QFile::copy(bench::knowledgeBasePath(), path)) {
        state.SkipWithError("cannot copy the knowledge base");
        return false;
    }
    // The copy can carry the source's permissions; owner read and write lets the inserts below and
    // the program's own writes succeed.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    store::Connection db;
    db.open(path);
    // Ordered by external id so every run links the same techniques to the same tests.
    store::Query techniques(QStringLiteral("SELECT sdos_object.id, external_references.external_id FROM sdos_object"
                                           " INNER JOIN external_references ON external_references.fk_object_id = sdos_object.id"
                                           " WHERE sdos_object.type IS 'attack-pattern'"
                                           " AND external_references.source_name IS 'mitre-attack'"
                                           " ORDER BY external_references.external_id;"),
                            &db);
    techniques.open();
    // Also guards the modulo below, which would divide by zero on an empty result.
    if (techniques.rowCount() == 0) {
        state.SkipWithError("the knowledge base holds no techniques");
        return false;
    }
    // All 500 tests with their 1500 links and 1000 tags go in under this one transaction and are
    // committed once at the end.
    store::Transaction transaction(db);
    store::Query test(QString::fromUtf8(Statements::Shared::InsertTestingGuideline), &db);
    store::Query link(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTechniques), &db);
    store::Query tag(QString::fromUtf8(Statements::Shared::InsertTestingGuidelineTags), &db);
    const QString description = QStringLiteral("Runs the procedure on a domain-joined workstation and records what the "
                                               "sensors report, then compares it with the expected telemetry.");
    for (int n = 0; n < GridTests; ++n) {
        const QString id = store::NewRecordId(QString::fromUtf8(store::TestIdPrefix));
        // Bound by position in this order; the twelfth value counts down from 500 for test 0 to 1
        // for test 499, and the colour is the low 24 bits of an unsigned product, which wraps
        // instead of overflowing: n = 1 gives 0x3779B1, n = 0 gives 0.
        const QStringList values = {GridPlanId, id, QStringLiteral("Emulation test %1").arg(n), description,
                                    QStringLiteral("Atomic Red Team"), QStringLiteral("Step one\r\nStep two"),
                                    QString(), QString(), QString(), QStringLiteral("false"), QStringLiteral("false"),
                                    QString::number(GridTests - n), store::ColorToHex(int((unsigned(n) * 2654435761u) & 0xFFFFFFu))};
        for (int i = 0; i < values.size(); ++i)
            test.bind(i, values[i]);
        test.execSQL();
        for (int l = 0; l < 3; ++l) {
            // Consecutive tests take consecutive techniques and wrap at the end: with 600
            // techniques test 0 gets rows 0, 1, 2, test 1 rows 3, 4, 5 and test 200 wraps back to
            // 0, 1, 2; with fewer than three techniques one test gets the same row twice.
            const int row = (n * 3 + l) % techniques.rowCount();
            link.bind(0, id);
            link.bind(1, techniques.value(row, 0));
            link.bind(2, techniques.value(row, 1));
            // Each link row gets its own new key id.
            link.bind(3, store::NewRecordId(QString::fromUtf8(store::KeyIdPrefix)));
            link.execSQL();
        }
        // Both tags share one colour; only their texts differ.
        for (const char *text : {"red team", "quarter 3"}) {
            tag.bind(0, id);
            tag.bind(1, QLatin1String(text));
            tag.bind(2, QStringLiteral("#FF8C00"));
            tag.bind(3, store::NewRecordId(QString::fromUtf8(store::KeyIdPrefix)));
            tag.execSQL();
        }
    }
    transaction.commit();
    return true;
}

// The statements of one reload, on bare sqlite3, inside one read
// transaction as the reload runs them.
struct BareReload
{
    explicit BareReload(sqlite3 *db) : begin(db, "BEGIN;"), commit(db, "COMMIT;"), grid(db, GridPlanId) {}
    int run()
    {
        begin.run();
        // The row count is returned after the commit, so the caller can both check it and feed it
        // to DoNotOptimize.
        const int rows = grid.run();
        commit.run();
        return rows;
    }
    bench::BareStatement begin, commit;
    bench::BareGridRows grid;
};

// Mean wall time of one run in microseconds; f must return a value, since its result is passed to
// DoNotOptimize. For example, 5 runs taking 2000 us in all give 400.
template <typename F> double gridMicroseconds(F &&f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        benchmark::DoNotOptimize(f());
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

// The window with the grid tab showing, as the user sees it.
struct GridWindow
{
    GridWindow()
    {
        // A fixed window size keeps the painted area the same from run to run.
        form.resize(1187, 703);
        form.findChild<QWidget *>(QStringLiteral("RzPageControlViews"))->setProperty("currentIndex", 1);
        form.show();
        // Lets the show and the tab switch be handled before the grid is looked up and painted.
        QCoreApplication::processEvents();
        grid = form.findChild<QTableView *>(QStringLiteral("cxGridSpreadsheet"));
    }
    int refresh()
    {
        // Returns the model's row count after the reload, used both as a load check and as a value
        // the optimiser cannot discard.
        MainFormTestAccess::spreadsheetBenchRefresh(form, GridPlanId);
        return grid->model()->rowCount();
    }
    int paint()
    {
        // Cleared each time so every paint starts from a blank image; the width is returned only
        // to give the caller a value.
        image.fill(Qt::white);
        grid->render(&image);
        return image.width();
    }
    TMainForm form;
    QTableView *grid = nullptr;
    QImage image{1187, 640, QImage::Format_ARGB32_Premultiplied};
};

// Both times are in microseconds, whatever unit the benchmark itself reports; with a bare time of
// zero the ratio is infinite.
void report(benchmark::State &state, const char *what, double ours, double sqlite)
{
    state.counters["ours_us"] = ours;
    state.counters["sqlite_us"] = sqlite;
    state.counters["ratio"] = ours / sqlite;
    std::fprintf(stderr, "Spreadsheet: %s %.1f us, bare sqlite3 reload %.1f us, ratio %.2f\n", what, ours, sqlite,
                 ours / sqlite);
}

void BM_SpreadsheetRefresh(benchmark::State &state)
{
    if (!installGridDatabase(state))
        return;
    {
        GridWindow window;
        bench::BareDatabase bareDb(bench::programDatabasePath());
        BareReload bare(bareDb.handle());
        // Either side failing to load skips the benchmark before anything is timed.
        if (window.refresh() != GridTests || bare.run() <= GridTests) {
            state.SkipWithError("the plan did not load");
            return;
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(window.refresh());
        // The comparison is timed outside the benchmark loop in four rounds that alternate the two
        // sides, five runs each, and the four round means are averaged.
        double ours = 0, sqlite = 0;
        for (int round = 0; round < 4; ++round) {
            ours += gridMicroseconds([&] { return window.refresh(); }, 5);
            sqlite += gridMicroseconds([&] { return bare.run(); }, 5);
        }
        report(state, "reload of 500 tests", ours / 4, sqlite / 4);
    }
    // Reached after the inner block has destroyed the window and the bare connection, so the file
    // is no longer open when it is removed.
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_SpreadsheetRefresh)->Unit(benchmark::kMillisecond);

void BM_SpreadsheetRefreshAndPaint(benchmark::State &state)
{
    if (!installGridDatabase(state))
        return;
    {
        GridWindow window;
        bench::BareDatabase bareDb(bench::programDatabasePath());
        BareReload bare(bareDb.handle());
        // One load before the loop, so the first timed iteration is not the first load.
        window.refresh();
        for (auto _ : state)
            benchmark::DoNotOptimize(window.refresh() + window.paint());
        double ours = 0, paint = 0, sqlite = 0;
        for (int round = 0; round < 4; ++round) {
            ours += gridMicroseconds([&] { return window.refresh() + window.paint(); }, 5);
            // Paint alone is timed so paint_us separates the painting cost from the
            // reload-and-paint total.
            paint += gridMicroseconds([&] { return window.paint(); }, 5);
            sqlite += gridMicroseconds([&] { return bare.run(); }, 5);
        }
        state.counters["paint_us"] = paint / 4;
        report(state, "reload and first paint of 500 tests", ours / 4, sqlite / 4);
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_SpreadsheetRefreshAndPaint)->Unit(benchmark::kMillisecond);

// The grid of 500 tests in which the first test shown has a name of a
// million characters and the last one an implementation of 300 000, each a
// pasted payload of one unbroken line: reloaded and painted, scrolled to its
// end and painted, next to the same grid with the tests' own texts.
void BM_SpreadsheetLongValues(benchmark::State &state)
{
    if (!installGridDatabase(state))
        return;
    {
        GridWindow window;
        // The grid must be loaded before the model can give the ids of its first and last rows.
        window.refresh();
        const QAbstractItemModel *model = window.grid->model();
        const int idColumn = 0;
        // Row 0 and row GridTests - 1 are the first and last tests shown; the first gets the long
        // name, the last the long implementation.
        bench::LongTestValues values(bench::programDatabasePath(),
                                     {{model->index(0, idColumn).data().toString(), "name", bench::unbrokenPayload(1000000)},
                                      {model->index(GridTests - 1, idColumn).data().toString(), "implementation",
                                       bench::unbrokenPayload(300000)}});
        QScrollBar *bar = window.grid->verticalScrollBar();
        // Shows the top, where the long name is, then the bottom, where the long implementation
        // is, painting each; the summed value keeps the work from being optimised away.
        const auto showBothEnds = [&] {
            int shown = window.refresh();
            window.grid->scrollToTop();
            shown += window.paint();
            // The scroll bar's maximum brings the last rows into view.
            bar->setValue(bar->maximum());
            return shown + window.paint() + bar->value();
        };
        values.compare(state,
                       "Spreadsheet: reload, paint, scroll to the end and paint of 500 tests, a name of 1 000 000 and "
                       "an implementation of 300 000 characters",
                       showBothEnds, 5);
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_SpreadsheetLongValues)->Unit(benchmark::kMillisecond);

void spreadsheetExport(benchmark::State &state, bool workbook)
{
    if (!installGridDatabase(state))
        return;
    {
        GridWindow window;
        bench::BareDatabase bareDb(bench::programDatabasePath());
        BareReload bare(bareDb.handle());
        window.refresh();
        // The directory and the exported file are deleted when dir goes out of scope at the end of
        // the block; every run overwrites the same file.
        QTemporaryDir dir;
        const QString path = dir.filePath(workbook ? QStringLiteral("plan.xlsx") : QStringLiteral("plan.html"));
        const auto exportOnce = [&] {
            // The table is rebuilt from the form on every run, so the export time includes
            // collecting the grid's contents.
            const SpreadsheetExport::Table table = MainFormTestAccess::spreadsheetBenchTable(window.form);
            if (workbook)
                SpreadsheetExport::writeXlsx(path, table);
            else
                SpreadsheetExport::writeHtml(path, table);
            return int(table.rows.size());
        };
        for (auto _ : state)
            benchmark::DoNotOptimize(exportOnce());
        double ours = 0, sqlite = 0;
        for (int round = 0; round < 4; ++round) {
            // Three runs per round here, against five in the other benchmarks.
            ours += gridMicroseconds(exportOnce, 3);
            sqlite += gridMicroseconds([&] { return bare.run(); }, 3);
        }
        // Read after the last export and before the temporary directory is removed.
        state.counters["file_bytes"] = double(QFileInfo(path).size());
        report(state, workbook ? "XLSX export of 500 tests" : "HTML export of 500 tests", ours / 4, sqlite / 4);
    }
    QFile::remove(bench::programDatabasePath());
}

void BM_SpreadsheetExportXlsx(benchmark::State &state)
{
    // Thin wrappers let each file format be registered and reported as its own benchmark.
    spreadsheetExport(state, true);
}
BENCHMARK(BM_SpreadsheetExportXlsx)->Unit(benchmark::kMillisecond);

void BM_SpreadsheetExportHtml(benchmark::State &state)
{
    spreadsheetExport(state, false);
}
BENCHMARK(BM_SpreadsheetExportHtml)->Unit(benchmark::kMillisecond);

// Times only the bare reload, as a baseline reported in the same unit as the other benchmarks.
void BM_SpreadsheetBareSqlite(benchmark::State &state)
{
    if (!installGridDatabase(state))
        return;
    {
        bench::BareDatabase bareDb(bench::programDatabasePath());
        BareReload bare(bareDb.handle());
        for (auto _ : state)
            benchmark::DoNotOptimize(bare.run());
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_SpreadsheetBareSqlite)->Unit(benchmark::kMillisecond);

} // namespace
