/*
 * Gives the order form's statements their names: the plan, its tests in number order, one test's
 * name, and setting one test's order number.
 */
#pragma once

#include "store/statements/Shared.h"

namespace Statements::OrderForm {

inline constexpr auto &FDQueryListTests = Shared::GetPlanTests;
inline constexpr auto &FDQueryGetPlan = Shared::GetPlan;
inline constexpr char FDQueryGetSpecificTestName[] = "SELECT name FROM testing_guideline WHERE id IS :ID;";
inline constexpr char FDQueryUpdateTest[] = "UPDATE testing_guideline SET order_no = :ORDER_NO WHERE id IS :ID;";

} // namespace Statements::OrderForm
