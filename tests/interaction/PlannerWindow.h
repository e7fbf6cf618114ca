#pragma once

// The real main window on a fixture database beside the program, with a plan
// loaded, and the user's ways of acting on its diagram.

#include "planner/KorvaneData.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"
#include "tests/support/Fixture.h"
#include "tests/support/Program.h"
#include "tests/support/ScriptedPlatform.h"
#include "widgets/ColorButton.h"
#include "widgets/OrgChart.h"

#include <QAction>
#include <QFile>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// Reaches the main window's private state.
struct MainFormTestAccess
{
    static OrgChart *chart(TMainForm &f) { return f.PlanDiagram; }
    static OrgChartNode *firstNode(TMainForm &f) { return f.FFirstNode; }
    static qint32 plansCount(TMainForm &f) { return f.FPlansCount; }
    static bool showTags(TMainForm &f) { return f.FShowTags; }
    static QString planMarkedColor(TMainForm &f) { return f.FEmulationPlanMarkedColor; }
    static QString planID(TMainForm &f) { return f.FEmulationPlanID; }
    static int switchViewTag(TMainForm &f) { return f.SwitchViewTag(); }
    // What a successful load leaves: the plan built and the plan's toolbar on.
    static void load(TMainForm &f, const QString &planID)
    {
        f.RebuildPlanDiagram(planID, QString());
        f.FPlanLoaded = true;
        f.SetPlanCommandStates(TMainForm::PlanCommand::Load);
    }
    static void copyTest(TMainForm &f) { platform::guarded(&f, [&] { f.BitBtnCopyTestClick(); }); }
    static void deleteTest(TMainForm &f) { platform::guarded(&f, [&] { f.BitBtnDeleteTestClick(); }); }
};

namespace plannerwindow {

using testsupport::Fixture;
using testsupport::ScriptedPlatform;
using Access = MainFormTestAccess;

inline const QString PlanRed = QStringLiteral("emulation-plan--RED");
inline const QString TestScan = QStringLiteral("testing-guideline--SCAN");
inline const QString TestBeta = QStringLiteral("testing-guideline--BETA");

// Colours are partly stored in lower case, as a plan copy writes them, so
// that storing a shown colour again would show.
// Plan Red: Scan (order 1, under T1059 and T1003, tags "red tag" and "blue
// tag"), Beta (order 2, under T1059 and T9999, a number no technique
// carries). Plan Blue holds one more test, so all tests count three.
inline const char BaseRows[] = R"SQL(
INSERT INTO sdos_object (id, type, name, x_mitre_platforms_windows, x_mitre_platforms_macOS, x_mitre_platforms_linux) VALUES
 ('attack-pattern--shell', 'attack-pattern', 'Command Shell', 'true', 'true', 'true'),
 ('attack-pattern--dump',  'attack-pattern', 'Credential Dumping', 'true', 'true', 'true'),
 ('identity--author', 'identity', 'Author', NULL, NULL, NULL);
INSERT INTO external_references (fk_object_id, source_name, external_id, url) VALUES
 ('attack-pattern--shell', 'mitre-attack', 'T1059', 'https://attack.mitre.org/techniques/T1059'),
 ('attack-pattern--dump',  'mitre-attack', 'T1003', 'https://attack.mitre.org/techniques/T1003');
INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES
 ('attack-pattern--shell', 'mitre-attack', 'execution'),
 ('attack-pattern--dump',  'mitre-attack', 'credential-access');
INSERT INTO emulation_plan (fk_bundle_id, id, created_by_ref, name, description, created, modified, start_date,
                            end_date, revoked, marked_color) VALUES
 ('bundle--1', 'emulation-plan--RED', 'identity--author', 'Red', 'Red plan description', '2019-01-08T14:05:09Z',
  '2019-01-08T14:05:09Z', '', '', 'false', '#c0dcc0'),
 ('bundle--1', 'emulation-plan--BLUE', 'identity--author', 'Blue', '', '', '', '', '', 'false', '#C0DCC0');
INSERT INTO testing_guideline (fk_emulation_plan_id, id, name, description, framework, implementation, result,
                               detected_ioc, lessons_learned, revoked, test_completed, order_no, marked_color) VALUES
 ('emulation-plan--RED', 'testing-guideline--SCAN', 'Scan', 'Scan description', 'MITRE', 'nmap', 'found',
  'ioc', 'lessons', 'false', 'true', '1', '#1a2b3c'),
 ('emulation-plan--RED', 'testing-guideline--BETA', 'Beta', 'Beta description', 'MITRE', 'b', '', '', '', 'true',
  'false', '2', '#00FF00'),
 ('emulation-plan--BLUE', 'testing-guideline--BLUE', 'Blue test', 'd', 'MITRE', 'i', '', '', '', 'false', 'false',
  '1', '#A6CAF0');
INSERT INTO testing_guideline_technique (fk_testing_guideline_id, fk_attack_id, fk_attack_external_id, id) VALUES
 ('testing-guideline--SCAN', 'attack-pattern--shell', 'T1059', 'db-key--L1'),
 ('testing-guideline--SCAN', 'attack-pattern--dump',  'T1003', 'db-key--L2'),
 ('testing-guideline--BETA', 'attack-pattern--shell', 'T1059', 'db-key--L3'),
 ('testing-guideline--BETA', 'attack-pattern--none',  'T9999', 'db-key--L4'),
 ('testing-guideline--BLUE', 'attack-pattern--shell', 'T1059', 'db-key--L5');
INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, tag_color, id) VALUES
 ('testing-guideline--SCAN', 'red tag',  '#ff0000', 'db-key--G1'),
 ('testing-guideline--SCAN', 'blue tag', '#0000FF', 'db-key--G2');
)SQL";

// What another process runs to delete test Scan as the program does, or the
// whole of plan Red.
inline const char DeleteScan[] =
    "BEGIN;"
    "DELETE FROM testing_guideline WHERE id IS 'testing-guideline--SCAN';"
    "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id IS 'testing-guideline--SCAN';"
    "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id IS 'testing-guideline--SCAN';"
    "COMMIT;";
inline const char DeleteRed[] =
    "BEGIN;"
    "DELETE FROM testing_guideline_technique WHERE fk_testing_guideline_id IN"
    " (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--RED');"
    "DELETE FROM testing_guideline_tags WHERE fk_testing_guideline_id IN"
    " (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--RED');"
    "DELETE FROM testing_guideline WHERE fk_emulation_plan_id IS 'emulation-plan--RED';"
    "DELETE FROM emulation_plan WHERE id IS 'emulation-plan--RED';"
    "COMMIT;";

// The three objects of start-up, made in the program's order, on the
// fixture beside the program; the window shown.
struct Program
{
    explicit Program(const QString &extraRows = QString())
    {
        fixture = std::make_unique<Fixture>(Fixture::Place::BesideProgram);
        fixture->exec(QString::fromUtf8(BaseRows));
        if (!extraRows.isEmpty())
            fixture->exec(extraRows);
        program = std::make_unique<testsupport::Program>();
        main = program->main.get();
        settings = program->settings.get();
        main->show();
        if (!QTest::qWaitForWindowExposed(main))
            qWarning("main window not exposed");
    }

    template<typename T> T *find(const char *name) const
    {
        T *widget = main->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QToolButton *button(const char *name) const { return find<QToolButton>(name); }
    OrgChart *chart() const { return Access::chart(*main); }
    ColorButton *picker() const { return find<ColorButton>("scColorButton"); }

    void load(const QString &planID = PlanRed) { Access::load(*main, planID); }

    // Nodes of the diagram, in the chart's order.
    QList<OrgChartNode *> nodes(const std::function<bool(const OrgChartNode *)> &match) const
    {
        QList<OrgChartNode *> found;
        for (int i = 0; i < chart()->count(); ++i)
            if (match(chart()->nodeAtIndex(i)))
                found << chart()->nodeAtIndex(i);
        return found;
    }
    static QString idOf(const OrgChartNode *node)
    {
        const auto *data = static_cast<const TKorvaneData *>(node->data());
        return data ? data->ID : QString();
    }
    static bool isGroup(const OrgChartNode *node) { return node->data() == nullptr; }
    QList<OrgChartNode *> nodesOf(const QString &id) const
    {
        return nodes([&](const OrgChartNode *n) { return !isGroup(n) && idOf(n) == id; });
    }
    OrgChartNode *nodeOf(const QString &id) const
    {
        const auto found = nodesOf(id);
        if (found.isEmpty())
            qFatal("no node for %s", qPrintable(id));
        return found.first();
    }
    OrgChartNode *groupNode() const
    {
        const auto found = nodes(isGroup);
        if (found.isEmpty())
            qFatal("no Tags node");
        return found.first();
    }

    // The user's mouse on a node.
    void click(const OrgChartNode *node) const
    {
        QTest::mouseClick(chart()->viewport(), Qt::LeftButton, {}, chart()->visualRect(node).center());
    }
    void doubleClick(const OrgChartNode *node) const
    {
        QTest::mouseDClick(chart()->viewport(), Qt::LeftButton, {}, chart()->visualRect(node).center());
    }
    void press(const char *name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

    // A colour picked through the picker's "More colors..." entry.
    void pickColor(ScriptedPlatform &platform, const QColor &color) const
    {
        platform.colors.push_back(color);
        picker()->findChild<QAction *>(QStringLiteral("ColorButtonMoreColors"))->trigger();
    }

    std::unique_ptr<Fixture> fixture;
    std::unique_ptr<testsupport::Program> program;
    TMainForm *main = nullptr;
    TSharedResourcesModule *settings = nullptr;
};

// The per-user settings of the test run start absent.
inline void resetSettings()
{
    QFile::remove(testsupport::useOwnSettingsFolder());
}

} // namespace plannerwindow
