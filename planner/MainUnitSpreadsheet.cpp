#include "planner/MainUnit.h"

#include "ui_MainUnit.h"

void TMainForm::setupSpreadsheet()
{
}

void TMainForm::RefreshSpreadsheet(const QString &)
{
}
