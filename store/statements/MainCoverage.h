/*
 * Holds the SQL texts for the main window's coverage reading: the plans and groups, the techniques
 * a group uses and their count, and the techniques a plan's tests cover. A group's techniques are
 * the attack-pattern targets of relationships whose source is the group. Each target is joined to
 * its "mitre-attack" references that carry a technique number, so a technique with two such
 * references gives two rows. The count uses the same filter without ORDER BY, so it matches the
 * list. The plan texts use an INNER JOIN on fk_attack_id, which drops links whose technique is not
 * in sdos_object. A completed test is one whose test_completed holds the text 'true'.
 */
#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

// Reads every plan with all its columns, in no set order.
inline constexpr char FDQueryGetPlans[] = "SELECT * FROM emulation_plan;";

// Groups are the sdos_object rows of type "intrusion-set", read with every column.
inline constexpr char FDQueryGetGroups[] = "SELECT * FROM sdos_object WHERE type IS \"intrusion-set\";";

// The techniques a group uses, one row per "mitre-attack" reference that
// carries a technique number.
inline constexpr char FDQueryListAllTechniques[] =
    "SELECT sdos_object.id, sdos_object.name, external_references.external_id\n"
    "FROM sdos_object\n"
    "INNER JOIN external_references ON sdos_object.id = external_references.fk_object_id\n"
    "WHERE external_references.source_name IS \"mitre-attack\"\n"
    "AND external_id IS NOT NULL\n"
    "AND sdos_object.id IN (SELECT id\n"
    "FROM sdos_object\n"
    "WHERE type IS \"attack-pattern\"\n"
    "AND id IN (SELECT target_ref\n"
    "FROM relationship\n"
    "WHERE source_ref IS :GROUP_ID))\n"
    "ORDER BY sdos_object.name;";

// Counts exactly the rows FDQueryListAllTechniques lists for the same group.
inline constexpr char FDQueryGetGroupTotalTechniques[] =
    "SELECT COUNT(sdos_object.id) AS Techniques\n"
    "FROM sdos_object\n"
    "INNER JOIN external_references ON sdos_object.id = external_references.fk_object_id\n"
    "WHERE external_references.source_name IS \"mitre-attack\"\n"
    "AND external_id IS NOT NULL\n"
    "AND sdos_object.id IN (SELECT id\n"
    "FROM sdos_object\n"
    "WHERE type IS \"attack-pattern\"\n"
    "AND id IN (SELECT target_ref\n"
    "FROM relationship\n"
    "WHERE source_ref IS :INTRUSION_SET));";

// The distinct techniques linked to any test of a plan.
inline constexpr char FDQueryGetPlannedTests[] =
    "SELECT DISTINCT sdos_object.name, testing_guideline_technique.fk_attack_external_id\n"
    "FROM sdos_object\n"
    "INNER JOIN testing_guideline_technique ON sdos_object.id = testing_guideline_technique.fk_attack_id\n"
    "WHERE testing_guideline_technique.fk_testing_guideline_id IN (SELECT id\n"
    "FROM testing_guideline\n"
    "WHERE fk_emulation_plan_id IS\n"
    ":PlanID)\n"
    "ORDER BY sdos_object.name;";

// The same, for the completed tests of the plan only.
inline constexpr char FDQueryGetOnlyTested[] =
    "SELECT DISTINCT sdos_object.name, testing_guideline_technique.fk_attack_external_id\n"
    "FROM sdos_object\n"
    "INNER JOIN testing_guideline_technique ON sdos_object.id = testing_guideline_technique.fk_attack_id\n"
    "WHERE testing_guideline_technique.fk_testing_guideline_id IN (SELECT id\n"
    "FROM testing_guideline\n"
    "WHERE fk_emulation_plan_id IS\n"
    ":PlanID\n"
    "AND test_completed IS 'true');";

} // namespace Statements::MainForm
