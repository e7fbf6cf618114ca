#pragma once

#include "store/statements/Shared.h"

namespace Statements::PlansForm {

// The identities that created at least one plan.
inline constexpr char FDQueryGetProviders[] =
    "SELECT name, id\n"
    "FROM sdos_object\n"
    "WHERE id IN (SELECT created_by_ref FROM emulation_plan GROUP BY created_by_ref)\n"
    "  AND type IS \"identity\";";

// The plans of one creator.
inline constexpr char FDQueryGetProviderPlans[] = "SELECT * FROM emulation_plan WHERE created_by_ref IS :PROVIDER_ID;";

} // namespace Statements::PlansForm
