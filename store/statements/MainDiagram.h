/*
 * Holds the SQL texts the main window reads to build the plan diagram. They cover the plan's row,
 * its distinct technique numbers, the technique objects of each number, and the plan's tests for
 * each number with their technique links and tags. Several entries are aliases of Shared texts, so
 * a change there reaches every window that uses them.
 */
#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

// Building the plan diagram.
inline constexpr char FDQueryListAllTestsCount[] = "SELECT COUNT(*) AS TOTAL_TESTS FROM testing_guideline;";

inline constexpr auto &FDQueryGetPlanDetails = Shared::GetPlan;

// One row per distinct technique number linked to any test of the plan.
inline constexpr char FDQueryGetPlanTechniques[] =
    "SELECT fk_attack_external_id\n"
    "FROM testing_guideline_technique\n"
    "WHERE fk_testing_guideline_id IN (SELECT id FROM testing_guideline WHERE fk_emulation_plan_id IS :PlanID)\n"
    "GROUP BY fk_attack_external_id;";

// A technique number may match the references of several objects; only those of type
// attack-pattern are kept, whatever the reference's source.
inline constexpr char FDQueryGetTechniqueFromExternalID[] =
    "SELECT *\n"
    "FROM sdos_object\n"
    "WHERE id IN (SELECT fk_object_id FROM external_references WHERE external_id IS :TECHNIQUE_EXTERNAL_NAME)\n"
    "  AND type IS \"attack-pattern\";";

// order_no is stored as text, and the CAST sorts it as an integer, so "10" comes after "9", the
// same reading OrderNumberValue gives.
inline constexpr char FDQueryGetTestsForTechniques[] =
    "SELECT *\n"
    "FROM testing_guideline\n"
    "WHERE id IN (SELECT fk_testing_guideline_id\n"
    "             FROM testing_guideline_technique\n"
    "             WHERE fk_attack_external_id IS :TECHNIQUE_EXTERNAL_NAME)\n"
    "  AND fk_emulation_plan_id IS :PLAN_ID\n"
    "ORDER BY CAST(order_no AS INTEGER) ASC;";

inline constexpr auto &FDQueryGetPlanGuidelines = Shared::GetPlanTests;

inline constexpr char FDQueryGetTestingGuidelineIDAndName[] =
    "SELECT sdos_object.id, sdos_object.name, testing_guideline_technique.fk_attack_external_id\n"
    "FROM sdos_object\n"
    "       INNER JOIN testing_guideline_technique ON sdos_object.id = testing_guideline_technique.fk_attack_id\n"
    "WHERE testing_guideline_technique.fk_testing_guideline_id IS :ID;";

inline constexpr auto &FDQueryGetTags = Shared::GetTags;

} // namespace Statements::MainForm
