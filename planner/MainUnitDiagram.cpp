#include "planner/MainUnit.h"

#include "ui_MainUnit.h"

void TMainForm::setupPlanDiagram()
{
}

void TMainForm::RebuildPlanDiagram(const QString &)
{
}
