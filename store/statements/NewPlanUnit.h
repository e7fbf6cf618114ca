#pragma once

#include "store/statements/Shared.h"

namespace Statements::NewPlanForm {

} // namespace Statements::NewPlanForm
