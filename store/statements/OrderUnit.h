#pragma once

#include "store/statements/Shared.h"

namespace Statements::OrderForm {

} // namespace Statements::OrderForm
