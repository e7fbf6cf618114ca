// The search view on the real knowledge base: from the click on the search
// box's button to a filled, painted grid, for "powershell", "a" and the empty
// term, next to the bare SQLite cost of the same statements (the clearing and
// the five batches in one transaction, then every result row read).
#include "bench/BenchSupport.h"
#include "planner/MainUnit.h"
#include "planner/SearchResultsModel.h"
#include "store/Query.h"
#include "store/statements/MainSearch.h"
#include "widgets/GroupingGrid.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>
#include <QTabWidget>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace S = Statements::MainForm;
using Clock = std::chrono::steady_clock;

// Every statement of a text of several, prepared once.
class BareBatch
{
public:
    BareBatch(sqlite3 *db, const char *sql)
    {
        const char *tail = sql;
        while (tail && *tail) {
            sqlite3_stmt *stmt = nullptr;
            const char *next = nullptr;
            if (sqlite3_prepare_v3(db, tail, -1, SQLITE_PREPARE_PERSISTENT, &stmt, &next) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
            if (stmt)
                m_statements.push_back(stmt);
            tail = next;
        }
    }
    ~BareBatch()
    {
        for (sqlite3_stmt *stmt : m_statements)
            sqlite3_finalize(stmt);
    }
    void run(const std::string &term)
    {
        for (sqlite3_stmt *stmt : m_statements) {
            for (int p = 1; p <= sqlite3_bind_parameter_count(stmt); ++p)
                sqlite3_bind_text(stmt, p, term.c_str(), int(term.size()), SQLITE_STATIC);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
            }
            sqlite3_reset(stmt);
        }
    }

private:
    std::vector<sqlite3_stmt *> m_statements;
};

struct BareSearch
{
    bench::BareDatabase db;
    BareBatch begin, commit, clear, atomic, attack, tags, tests, plan;
    bench::BareStatement results;

    explicit BareSearch(const QString &path)
        : db(path), begin(db.handle(), "BEGIN IMMEDIATE"), commit(db.handle(), "COMMIT"),
          clear(db.handle(), S::FDQueryClearSearchData), atomic(db.handle(), S::FDQuerySearchAtomic),
          attack(db.handle(), S::FDQuerySearchATTACK), tags(db.handle(), S::FDQuerySearchTags),
          tests(db.handle(), S::FDQuerySearchTests), plan(db.handle(), S::FDQuerySearchPlan),
          results(db.handle(), S::FDQueryGetSearchResults)
    {
    }

    int run(const std::string &term)
    {
        begin.run(term);
        clear.run(term);
        for (BareBatch *batch : {&atomic, &attack, &tags, &tests, &plan})
            batch->run(term);
        const int rows = results.readAll();
        commit.run(term);
        return rows;
    }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The main window with the search view showing and a term in its box.
struct SearchWindow
{
    explicit SearchWindow(const QString &term)
    {
        form->show();
        auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("RzPageControlViews"));
        tabs->setCurrentWidget(form->findChild<QWidget *>(QStringLiteral("TabSheetSearch")));
        QCoreApplication::processEvents();
        auto *box = form->findChild<QLineEdit *>(QStringLiteral("cxButtonEditAllEventsSearchText"));
        grid = form->findChild<GroupingGrid *>(QStringLiteral("cxGridSearch"));
        find = box->actions().first();
        box->setText(term);
    }
    std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
    GroupingGrid *grid = nullptr;
    QAction *find = nullptr;
};

void BM_Search(benchmark::State &state, const char *term)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    QFile::remove(bench::programDatabasePath());
    QFile::copy(bench::knowledgeBasePath(), bench::programDatabasePath());
    QFile(bench::programDatabasePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        SearchWindow window(QString::fromUtf8(term));
        GroupingGrid *grid = window.grid;
        QAction *find = window.find;

        BareSearch bare(bench::programDatabasePath());
        const std::string bareTerm = term;
        double ours = 0, bareTime = 0;
        int rows = 0;
        // One warm-up of each, so both start from a filled scratch table.
        find->trigger();
        bare.run(bareTerm);
        for (auto _ : state) {
            const auto t0 = Clock::now();
            find->trigger();
            grid->view()->viewport()->repaint();
            const auto t1 = Clock::now();
            rows = bare.run(bareTerm);
            const auto t2 = Clock::now();
            ours += seconds(t1 - t0);
            bareTime += seconds(t2 - t1);
        }
        if (grid->model()->rowCount() != rows)
            state.SkipWithError("the grid and the bare statements disagree");
        const double n = double(state.iterations());
        state.counters["rows"] = rows;
        state.counters["ours_ms"] = ours / n * 1e3;
        state.counters["bare_ms"] = bareTime / n * 1e3;
        state.counters["ratio"] = bareTime > 0 ? ours / bareTime : 0;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    }
    QFile::remove(bench::programDatabasePath());
}

// The search for "powershell" when two tests it finds hold pasted payloads
// of one unbroken line, a name of a million characters and an
// implementation of 300 000: from the click to the painted grid, then
// scrolled to each of those rows and painted; next to the same search with
// the tests' own texts.
void BM_SearchLongValues(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    const QString planId = QStringLiteral("emulation-plan--5B7A0C1E-0000-4000-8000-00000000FFFF");
    const QString nameTest = QStringLiteral("testing-guideline--5B7A0C1E-0000-4000-8000-000000000001");
    if (!bench::installPlanBesideProgram(planId, 20, 2, 1, nameTest)) {
        state.SkipWithError("the plan could not be stored");
        return;
    }
    {
        store::Connection db;
        db.open(bench::programDatabasePath());
        store::Query tests(QStringLiteral("SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS :PLAN_ID "
                                          "AND id IS NOT :ID LIMIT 1;"),
                           &db);
        tests.bind(0, planId);
        tests.bind(1, nameTest);
        tests.open();
        const QString implementationTest = tests.value(0, 0);
        // Both tests are found by the term, with their own texts too.
        db.exec(QStringLiteral("UPDATE testing_guideline SET name = 'Invoke-PowerShell stager', "
                               "implementation = 'powershell.exe -EncodedCommand' WHERE fk_emulation_plan_id IS '%1';")
                    .arg(planId));
        bench::LongTestValues values(
            bench::programDatabasePath(),
            {{nameTest, "name", QStringLiteral("Invoke-PowerShell ") + bench::unbrokenPayload(1000000)},
             {implementationTest, "implementation", QStringLiteral("powershell.exe -EncodedCommand ") + bench::unbrokenPayload(300000)}});

        SearchWindow window(QStringLiteral("powershell"));
        GroupingGrid *grid = window.grid;
        QAction *find = window.find;
        // The rows of the two tests, as the search lists them.
        values.set(true);
        find->trigger();
        const QAbstractItemModel *model = grid->model();
        std::vector<int> longRows;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, SearchResultsModel::SearchResult).data().toString().size() > 100000)
                longRows.push_back(r);
        if (longRows.size() != 2) {
            state.SkipWithError("the search does not list the two tests");
            return;
        }
        QTreeView *view = grid->view();
        const auto searchAndShowThem = [&] {
            find->trigger();
            view->viewport()->repaint();
            for (const int row : longRows) {
                view->scrollTo(model->index(row, SearchResultsModel::SearchResult), QAbstractItemView::PositionAtTop);
                view->viewport()->repaint();
            }
            return view->verticalScrollBar()->value();
        };
        values.compare(state,
                       "Search: \"powershell\" and its two test rows shown, a name of 1 000 000 and an implementation "
                       "of 300 000 characters among the results",
                       searchAndShowThem, 3);
    }
    QFile::remove(bench::programDatabasePath());
}
BENCHMARK(BM_SearchLongValues)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Search, powershell, "powershell")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Search, a, "a")->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK_CAPTURE(BM_Search, empty, "")->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
