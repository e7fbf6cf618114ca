#pragma once

#include "store/statements/Shared.h"

namespace Statements::AddTestingGuidelineForm {

// Every object with a kill-chain phase of the tactic, once per ATT&CK
// reference that carries a technique number.
inline constexpr char FDQueryGetPhaseTechniques[] =
    "SELECT sdos_object.id, name, x_mitre_platforms_windows, x_mitre_platforms_macOS, x_mitre_platforms_linux, "
    "external_id, url\n"
    "FROM sdos_object\n"
    "INNER JOIN external_references ON sdos_object.id = external_references.fk_object_id\n"
    "WHERE external_references.source_name IS \"mitre-attack\"\n"
    "AND external_id IS NOT NULL\n"
    "AND sdos_object.id IN (SELECT fk_object_id FROM kill_chain_phases WHERE phase_name IS :PhaseName);";

// The techniques a tool, a piece of malware or a threat group leads to.
inline constexpr char FDQueryGetToolTechniques[] =
    "SELECT sdos_object.id, name, external_id\n"
    "FROM sdos_object\n"
    "       INNER JOIN external_references ON sdos_object.id = external_references.fk_object_id\n"
    "WHERE external_references.source_name IS \"mitre-attack\"\n"
    "  AND external_id IS NOT NULL\n"
    "  AND sdos_object.id IN (SELECT id\n"
    "                         FROM sdos_object\n"
    "                         WHERE type IS \"attack-pattern\"\n"
    "                           AND id IN (SELECT target_ref\n"
    "                                      FROM relationship\n"
    "                                      WHERE source_ref IS :ObjID));";
inline constexpr auto &FDQueryGetIntrusionSetTechniques = FDQueryGetToolTechniques;

inline constexpr char FDQueryGetToolsMalware[] =
    "SELECT id, name FROM sdos_object WHERE type IS \"malware\" OR type IS \"tool\";";
inline constexpr char FDQueryGetIntrusionSets[] = "SELECT id, name FROM sdos_object WHERE type IS \"intrusion-set\";";
inline constexpr char FDQueryGetListOfFrameworks[] = "SELECT framework FROM testing_guideline GROUP BY framework;";
inline constexpr char FDQueryCheckAtomic[] = "SELECT * FROM atomic_attack WHERE fk_attack_external_id IS :ID;";

// The techniques of a technique number, with their ATT&CK pages.
inline constexpr char FDQueryGetTechniqueByNumber[] =
    "SELECT sdos_object.id, name, external_id, url\n"
    "FROM external_references\n"
    "       INNER JOIN sdos_object ON sdos_object.id = external_references.fk_object_id\n"
    "WHERE external_id IS :Number\n"
    "  AND external_references.source_name IS \"mitre-attack\"\n"
    "  AND type IS \"attack-pattern\";";

// The technique links of a test with the techniques' names. Unlike the main
// window's reading it keeps a link whose technique the knowledge base no
// longer holds (its name then reads as empty text), so that a save of the
// test writes that link again.
inline constexpr char FDQueryGetATTACKList[] =
    "SELECT name, fk_attack_id, fk_attack_external_id\n"
    "FROM testing_guideline_technique\n"
    "       LEFT JOIN sdos_object ON sdos_object.id = testing_guideline_technique.fk_attack_id\n"
    "WHERE testing_guideline_technique.fk_testing_guideline_id IS :testing_guideline;";

inline constexpr auto &FDQueryGetPlan = Shared::GetPlan;
inline constexpr auto &FDQueryGetTest = Shared::GetTest;
inline constexpr auto &FDQueryGetTags = Shared::GetTags;
inline constexpr auto &FDQueryGetTechniqueURL = Shared::GetTechniqueURL;
inline constexpr auto &FDQueryInsertTestingGuideline = Shared::InsertTestingGuideline;
inline constexpr auto &FDQueryInsertTestingGuidelineTechniques = Shared::InsertTestingGuidelineTechniques;
inline constexpr auto &FDQueryInsertTestingGuidelineTags = Shared::InsertTestingGuidelineTags;
inline constexpr auto &FDQueryDeleteTestingGuideline = Shared::DeleteTest;
inline constexpr auto &FDQueryDeleteAssociatedTechniques = Shared::DeleteTestTechniques;
inline constexpr auto &FDQueryDeleteAssociatedTags = Shared::DeleteTestTags;

} // namespace Statements::AddTestingGuidelineForm
