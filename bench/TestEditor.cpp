// The test editor on the real knowledge base: Setup for a new test, Setup
// for an edited test with 20 technique links, one change of a platform box,
// and the untouched save of the edited test; each next to the bare SQLite
// cost of the statements it runs.
#include "bench/BenchSupport.h"
#include "planner/AddTestingGuidelineUnit.h"
#include "ui_AddTestingGuidelineUnit.h"

#include "store/Connection.h"
#include "store/Query.h"
#include "store/statements/AddTestingGuidelineUnit.h"
#include "store/Values.h"

#include <QPushButton>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace S = Statements::AddTestingGuidelineForm;
using Clock = std::chrono::steady_clock;

// The test id and link count that EditorDatabase writes; BareSave and the Setup calls refer to the
// same test.
const char EditedTest[] = "testing-guideline--BENCH";
constexpr int EditedLinks = 20;

// A copy of the knowledge base holding one plan with one test linked to 20
// techniques of the tactic lists, with two tags.
struct EditorDatabase
{
    // Declared before connection, so it is built first and destroyed last, after the connection
    // closes.
    bench::KnowledgeBaseCopy copy;
    store::Connection connection;

    EditorDatabase()
    {
        // If the copy failed, the connection is left unopened; every benchmark checks
        // requireKnowledgeBase before it calls database().
        if (!copy.isValid())
            return;
        connection.open(copy.path());
        // A single exec holds all three statements: the plan, its test, and two tags with fixed
        // keys.
        connection.exec(QStringLiteral(
            "INSERT INTO emulation_plan (id, name, marked_color) VALUES ('emulation-plan--BENCH', 'Bench', '#C0DCC0');"
            "INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description, framework, implementation,"
            " result, detected_ioc, lessons_learned, revoked, test_completed, order_no, marked_color) VALUES"
            " ('emulation-plan--BENCH', 'testing-guideline--BENCH', 'Bench test', 'd', 'MITRE', 'i', '', '', '',"
            " 'false', 'false', '1', '#A6CAF0');"
            "INSERT INTO testing_guideline_tags VALUES ('testing-guideline--BENCH', 'one', '#FF0000', 'db-key--T1'),"
            " ('testing-guideline--BENCH', 'two', '#00FF00', 'db-key--T2');"));
        // Links the test to up to EditedLinks distinct mitre-attack techniques from four tactics,
        // taken in external_id order. Each link id is 'db-key--L' followed by the technique id,
        // and fewer than N rows are inserted if fewer match.
        store::Query links(QStringLiteral(
                               "INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id,"
                               " fk_attack_external_id, id)"
                               " SELECT 'testing-guideline--BENCH', id, external_id, 'db-key--L' || id FROM"
                               " (SELECT DISTINCT sdos_object.id AS id, external_id FROM sdos_object"
                               "  JOIN external_references ON sdos_object.id = external_references.fk_object_id"
                               "  JOIN kill_chain_phases ON kill_chain_phases.fk_object_id = sdos_object.id"
                               "  WHERE source_name = 'mitre-attack' AND external_id IS NOT NULL"
                               "    AND phase_name IN ('initial-access', 'execution', 'persistence', 'discovery')"
                               "  ORDER BY external_id LIMIT :N);"),
                           &connection);
        links.bind(0, QString::number(EditedLinks));
        links.execSQL();
    }
};

// A function-local static, built on the first call and shared by every benchmark in the process.
// Rows written by the save benchmark therefore stay in the copy for later ones.
EditorDatabase &database()
{
    static EditorDatabase db;
    return db;
}

// The statements of one opening, run bare, inside one read transaction as
// the editor runs them; and those of a platform box's click, likewise.
struct BareEditorStatements
{
    bench::BareDatabase db;
    bench::BareStatement begin, commit, phase, tools, groups, frameworks, links, test, tags;

    explicit BareEditorStatements(const QString &path)
        : db(path), begin(db.handle(), "BEGIN;"), commit(db.handle(), "COMMIT;"),
          phase(db.handle(), S::FDQueryGetPhaseTechniques), tools(db.handle(), S::FDQueryGetToolsMalware),
          groups(db.handle(), S::FDQueryGetIntrusionSets), frameworks(db.handle(), S::FDQueryGetListOfFrameworks),
          links(db.handle(), S::FDQueryGetATTACKList), test(db.handle(), S::FDQueryGetTest),
          tags(db.handle(), S::FDQueryGetTags)
    {
    }

    // Runs the phase statement once per tactic name and returns the total number of rows.
    int phases()
    {
        int rows = 0;
        for (const QString &tactic : KillChainPhaseNames) {
            phase.bind(1, tactic.toStdString());
            rows += phase.readAll();
        }
        return rows;
    }

    // Wraps the tactic lists in one read transaction: the bare cost of a platform-box click.
    int tactics()
    {
        begin.run();
        const int rows = phases();
        commit.run();
        return rows;
    }

    // A new test reads only the lists. An edited test also reads its own row first, and its links
    // and tags last, all inside one transaction.
    int opening(bool edit)
    {
        begin.run();
        int rows = 0;
        if (edit) {
            test.bind(1, EditedTest);
            rows += test.readAll();
        }
        rows += phases() + tools.readAll() + groups.readAll() + frameworks.readAll();
        if (edit) {
            links.bind(1, EditedTest);
            tags.bind(1, EditedTest);
            rows += links.readAll() + tags.readAll();
        }
        commit.run();
        return rows;
    }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Converts the totals to milliseconds per iteration; for example, 0.5 s over 100 iterations gives
// 5 ms. The ratio is reported as 0 when the bare total is 0, so it never divides by zero.
void report(benchmark::State &state, double ours, double bare)
{
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

// A new form is built for each iteration, and only its Setup call is timed. The bare opening runs
// right after on the same copy and is timed separately, outside the reported time.
void BM_TestEditorSetup(benchmark::State &state, bool edit)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    EditorDatabase &db = database();
    BareEditorStatements bare(db.copy.path());
    double ours = 0, bareTotal = 0;
    for (auto _ : state) {
        auto form = std::make_unique<TAddTestingGuidelineForm>();
        // Must be set before Setup, which reads through this connection.
        form->FConnectionObj = &db.connection;
        const auto start = Clock::now();
        // The first argument is true only for the new test; the edited test passes its id and
        // name.
        if (edit)
            form->Setup(false, EditedTest, QStringLiteral("Bench test"), QStringLiteral("emulation-plan--BENCH"),
                        QStringLiteral("Bench"), 0);
        else
            form->Setup(true, QString(), QString(), QStringLiteral("emulation-plan--BENCH"), QStringLiteral("Bench"),
                        1);
        const auto setupDone = Clock::now();
        benchmark::DoNotOptimize(bare.opening(edit));
        const auto bareDone = Clock::now();
        ours += seconds(setupDone - start);
        bareTotal += seconds(bareDone - setupDone);
        // With UseManualTime, the framework reports only this interval, so the bare statements and
        // the form's destruction are left out.
        state.SetIterationTime(seconds(setupDone - start));
        form.reset();
    }
    report(state, ours, bareTotal);
}
BENCHMARK_CAPTURE(BM_TestEditorSetup, new_test, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TestEditorSetup, edit_20_links, true)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TestEditorPlatformToggle(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    EditorDatabase &db = database();
    BareEditorStatements bare(db.copy.path());
    // The form is set up once and shown before the loop. Each click flips the Linux box, so
    // iterations alternate between checking and unchecking it.
    TAddTestingGuidelineForm form;
    form.FConnectionObj = &db.connection;
    form.Setup(false, EditedTest, QStringLiteral("Bench test"), QStringLiteral("emulation-plan--BENCH"),
               QStringLiteral("Bench"), 0);
    form.show();
    double ours = 0, bareTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        form.ui->CheckBoxLinux->click(); // the user's click: toggles and raises the handler
        const auto toggled = Clock::now();
        // The bare counterpart of one click: the tactic lists re-read in one transaction.
        benchmark::DoNotOptimize(bare.tactics());
        const auto bareDone = Clock::now();
        ours += seconds(toggled - start);
        bareTotal += seconds(bareDone - toggled);
        state.SetIterationTime(seconds(toggled - start));
    }
    report(state, ours, bareTotal);
}
BENCHMARK(BM_TestEditorPlatformToggle)->UseManualTime()->Unit(benchmark::kMillisecond);

// The statements of the untouched save of the edited test, run bare in one
// transaction with the values the editor writes.
struct BareSave
{
    bench::BareDatabase db;
    bench::BareStatement begin, commit, plan, deleteTest, insertTest, deleteLinks, insertLink, deleteTags, insertTag;
    // Read once at construction from the edited test, so every save writes the same links and tags
    // back.
    std::vector<std::vector<std::string>> links, tags;
    int key = 0;

    explicit BareSave(const QString &path)
        : db(path), begin(db.handle(), "BEGIN IMMEDIATE;"), commit(db.handle(), "COMMIT;"),
          plan(db.handle(), Statements::Shared::GetPlan), deleteTest(db.handle(), S::FDQueryDeleteTestingGuideline),
          insertTest(db.handle(), S::FDQueryInsertTestingGuideline),
          deleteLinks(db.handle(), S::FDQueryDeleteAssociatedTechniques),
          insertLink(db.handle(), S::FDQueryInsertTestingGuidelineTechniques),
          deleteTags(db.handle(), S::FDQueryDeleteAssociatedTags),
          insertTag(db.handle(), S::FDQueryInsertTestingGuidelineTags)
    {
        // Temporary statements that live only in the constructor and capture the link and tag
        // values used by save().
        bench::BareStatement readLinks(db.handle(), "SELECT fk_attack_id, fk_attack_external_id FROM "
                                                    "testing_guideline_technique WHERE fk_testing_guideline_id IS ?1;");
        readLinks.bind(1, EditedTest);
        links = readLinks.rows({0, 1});
        bench::BareStatement readTags(db.handle(), "SELECT tag, tag_color FROM testing_guideline_tags WHERE "
                                                   "fk_testing_guideline_id IS ?1;");
        readTags.bind(1, EditedTest);
        tags = readTags.rows({0, 1});
    }

    std::string newKey() { return store::NewRecordId(QString::fromLatin1(store::KeyIdPrefix)).toStdString(); }

    // Mirrors an untouched save. Inside one write transaction it reads the plan, deletes and
    // re-inserts the test row, then deletes and re-inserts its links and tags with fresh keys.
    // Each delete must come before its inserts, or the old rows would stay next to the new ones.
    void save()
    {
        begin.run();
        plan.bind(1, "emulation-plan--BENCH");
        plan.readAll();
        deleteTest.bind(1, EditedTest);
        deleteTest.run();
        // The same 13 values that EditorDatabase inserted, bound to parameters 1 to 13 in that
        // order.
        const char *values[] = {"emulation-plan--BENCH", EditedTest, "Bench test", "d", "MITRE", "i", "", "", "",
                                "false", "false", "1", "#A6CAF0"};
        for (int i = 0; i < 13; ++i)
            insertTest.bind(i + 1, values[i]);
        insertTest.run();
        deleteLinks.bind(1, EditedTest);
        deleteLinks.run();
        for (const auto &link : links) {
            insertLink.bind(1, EditedTest);
            insertLink.bind(2, link[0]);
            insertLink.bind(3, link[1]);
            insertLink.bind(4, newKey());
            insertLink.run();
        }
        deleteTags.bind(1, EditedTest);
        deleteTags.run();
        for (const auto &tag : tags) {
            insertTag.bind(1, EditedTest);
            insertTag.bind(2, tag[0]);
            insertTag.bind(3, tag[1]);
            insertTag.bind(4, newKey());
            insertTag.run();
        }
        commit.run();
    }
};

void BM_TestEditorSave(benchmark::State &state)
{
    if (!bench::requireKnowledgeBase(state))
        return;
    EditorDatabase &db = database();
    // The bare save and the form's save rewrite the same test, so each iteration starts from the
    // rows the previous one wrote.
    BareSave bare(db.copy.path());
    double ours = 0, bareTotal = 0;
    for (auto _ : state) {
        auto form = std::make_unique<TAddTestingGuidelineForm>();
        form->FConnectionObj = &db.connection;
        // Building the form and running Setup happen before start, so only the click that saves is
        // timed.
        form->Setup(false, EditedTest, QStringLiteral("Bench test"), QStringLiteral("emulation-plan--BENCH"),
                    QStringLiteral("Bench"), 0);
        const auto start = Clock::now();
        form->ui->RzButtonCreate->click(); // validates and writes
        const auto saved = Clock::now();
        bare.save();
        const auto bareDone = Clock::now();
        // Checked after the timing, so a failed save still adds its time before the run is marked
        // as an error.
        if (form->result() != QDialog::Accepted)
            state.SkipWithError("the save did not go through");
        ours += seconds(saved - start);
        bareTotal += seconds(bareDone - saved);
        state.SetIterationTime(seconds(saved - start));
        form.reset();
    }
    report(state, ours, bareTotal);
}
BENCHMARK(BM_TestEditorSave)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
