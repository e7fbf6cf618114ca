#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

// The tests grid: the plan's tests in order.
inline constexpr char FDQuerySpreadsheetTests[] =
    "SELECT * FROM testing_guideline WHERE fk_emulation_plan_id IS :PLAN_ID\n"
    "ORDER BY CAST(order_no AS INTEGER) ASC;";

} // namespace Statements::MainForm
