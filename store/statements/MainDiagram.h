#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

} // namespace Statements::MainForm
