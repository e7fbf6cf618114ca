#include "planner/MainUnit.h"

#include "ui_MainUnit.h"

void TMainForm::setupSearch()
{
}

void TMainForm::SetSearchGroupByHint()
{
}
