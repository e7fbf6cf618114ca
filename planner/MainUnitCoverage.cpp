#include "planner/MainUnit.h"

#include "ui_MainUnit.h"

void TMainForm::setupCoverage()
{
}

void TMainForm::LoadCoverageLists()
{
}
