#pragma once

#include "store/statements/Shared.h"

namespace Statements::NewPlanForm {

// Every identity of the store: the authors a plan can be credited to.
inline constexpr char FDQueryGetProviders[] = "SELECT name, id FROM sdos_object WHERE type IS \"identity\";";

inline constexpr auto &FDQueryGetEmulationPlan = Shared::GetPlan;
inline constexpr auto &FDQueryDeleteEmulationPlan = Shared::DeletePlan;

// A new plan author, written as an identity object.
inline constexpr char FDQueryInsertNewProvider[] =
    "INSERT INTO sdos_object (fk_bundle_id, id, created, modified, name, type, identity_class)\n"
    "VALUES (:fk_bundle_id, :id, :created, :modified, :name, :type, :identity_class);";

inline constexpr auto &FDQueryInsertNewPlan = Shared::InsertNewPlan;
inline constexpr auto &FDQueryGetAuthor = Shared::GetAuthor;

} // namespace Statements::NewPlanForm
