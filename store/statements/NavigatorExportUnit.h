#pragma once

#include "store/statements/Shared.h"

namespace Statements::NavigatorExportForm {

} // namespace Statements::NavigatorExportForm
