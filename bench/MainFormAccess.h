#pragma once

// The benchmarks reach the main window's private operations the way the
// tests do, through the one friend the window declares. Every benchmark
// adds what it needs here, so the friend is defined once in the program.

#include "planner/MainUnit.h"
#include "planner/SpreadsheetExport.h"

struct MainFormTestAccess
{
    static void spreadsheetBenchRefresh(TMainForm &form, const QString &planId) { form.RefreshSpreadsheet(planId); }
    static SpreadsheetExport::Table spreadsheetBenchTable(TMainForm &form) { return form.spreadsheetExportTable(); }
};
