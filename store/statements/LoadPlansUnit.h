#pragma once

#include "store/statements/Shared.h"

namespace Statements::PlansForm {

} // namespace Statements::PlansForm
