#pragma once

// The benchmarks reach the main window's private operations the way the
// tests do, through the one friend the window declares. Every benchmark
// adds what it needs here, so the friend is defined once in the program.

#include "planner/MainUnit.h"
#include "planner/SpreadsheetExport.h"
#include "widgets/OrgChart.h"

struct MainFormTestAccess
{
    static void spreadsheetBenchRefresh(TMainForm &form, const QString &planId) { form.RefreshSpreadsheet(planId); }
    static SpreadsheetExport::Table spreadsheetBenchTable(TMainForm &form) { return form.spreadsheetExportTable(); }
    static void diagramBenchTechniqueView(TMainForm &form, const QString &planID) { form.LoadPlanTechniqueView(planID, QString()); }
    static void diagramBenchTestView(TMainForm &form, const QString &planID) { form.LoadPlanTestView(planID, QString()); }
    static void testCommandsBenchLoad(TMainForm &form, const QString &planId) { form.RebuildPlanDiagram(planId, QString()); }
    static void testCommandsBenchRefreshTestNodes(TMainForm &form) { form.RefreshTestNodes(); }
    static OrgChart &testCommandsBenchChart(TMainForm &form) { return *form.PlanDiagram; }
    static QString testCommandsBenchCopy(TMainForm &form, const QString &sourceId, const QString &copyId)
    {
        QString copyName;
        if (form.CopyTestRows(sourceId, copyId, copyName) != TMainForm::TestCopy::Copied)
            qFatal("the test to copy is gone");
        return copyName;
    }
};
