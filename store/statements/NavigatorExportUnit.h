#pragma once

#include "store/statements/Shared.h"

namespace Statements::NavigatorExportForm {

// Every plan but the exported one, in the order the database returns them.
inline constexpr char FDQueryGetPlans[] = "SELECT * FROM emulation_plan WHERE id IS NOT :ID;";

// The plan's row: is it still stored.
inline constexpr auto &FDQueryGetPlan = Shared::GetPlan;

// One row per distinct technique number and tactic over the technique links
// of all tests of a plan.
inline constexpr char FDQueryGetPlanTechniques[] =
    "SELECT DATA_SET.fk_attack_external_id, kill_chain_phases.phase_name\n"
    "FROM (SELECT fk_attack_external_id, fk_attack_id\n"
    "      FROM testing_guideline_technique\n"
    "      WHERE fk_testing_guideline_id IN (SELECT id\n"
    "                                        FROM testing_guideline\n"
    "                                        WHERE fk_emulation_plan_id IS\n"
    "                                              :PlanID)) AS DATA_SET\n"
    "       INNER JOIN kill_chain_phases ON DATA_SET.fk_attack_id = kill_chain_phases.fk_object_id\n"
    "GROUP BY DATA_SET.fk_attack_external_id, kill_chain_phases.phase_name;";

// The technique-and-tactic pairs that two plans both have.
inline constexpr char FDQueryGetPlansOverlappingTechniques[] =
    "SELECT DATA_SET.fk_attack_external_id, kill_chain_phases.phase_name\n"
    "FROM (SELECT fk_attack_external_id, fk_attack_id\n"
    "      FROM testing_guideline_technique\n"
    "      WHERE fk_testing_guideline_id IN (SELECT id\n"
    "                                        FROM testing_guideline\n"
    "                                        WHERE fk_emulation_plan_id IS\n"
    "                                              :PlanID1)) AS DATA_SET\n"
    "       INNER JOIN kill_chain_phases ON DATA_SET.fk_attack_id = kill_chain_phases.fk_object_id\n"
    "GROUP BY DATA_SET.fk_attack_external_id, kill_chain_phases.phase_name\n"
    "INTERSECT\n"
    "SELECT DATA_SET.fk_attack_external_id, kill_chain_phases.phase_name\n"
    "FROM (SELECT fk_attack_external_id, fk_attack_id\n"
    "      FROM testing_guideline_technique\n"
    "      WHERE fk_testing_guideline_id IN (SELECT id\n"
    "                                        FROM testing_guideline\n"
    "                                        WHERE fk_emulation_plan_id IS\n"
    "                                              :PlanID2)) AS DATA_SET\n"
    "       INNER JOIN kill_chain_phases ON DATA_SET.fk_attack_id = kill_chain_phases.fk_object_id\n"
    "GROUP BY DATA_SET.fk_attack_external_id, kill_chain_phases.phase_name;";

} // namespace Statements::NavigatorExportForm
