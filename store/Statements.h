#pragma once

// The SQL texts of every statement component, one namespace per window, each
// constant named like its component. The texts are fixed: values reach them
// only through their parameters.

#include "store/statements/Shared.h"

#include "store/statements/AddTestingGuidelineUnit.h"
#include "store/statements/LoadPlansUnit.h"
#include "store/statements/MainCoverage.h"
#include "store/statements/MainDiagram.h"
#include "store/statements/MainPlanCommands.h"
#include "store/statements/MainSearch.h"
#include "store/statements/MainSpreadsheet.h"
#include "store/statements/MainStartup.h"
#include "store/statements/MainTestCommands.h"
#include "store/statements/NavigatorExportUnit.h"
#include "store/statements/NewPlanUnit.h"
#include "store/statements/OrderUnit.h"
