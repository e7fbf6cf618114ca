#pragma once

#include "store/statements/Shared.h"

namespace Statements::AddTestingGuidelineForm {

} // namespace Statements::AddTestingGuidelineForm
