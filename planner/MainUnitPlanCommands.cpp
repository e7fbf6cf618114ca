#include "planner/MainUnit.h"

#include "ui_MainUnit.h"

void TMainForm::setupPlanCommands()
{
}
