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

inline constexpr auto &FDQueryGetTest = Shared::GetTest;
inline constexpr auto &FDQueryGetTags = Shared::GetTags;
inline constexpr auto &FDQueryGetTechniqueURL = Shared::GetTechniqueURL;
inline constexpr auto &FDQueryGetATTACKList = Shared::GetATTACKList;
inline constexpr auto &FDQueryInsertTestingGuideline = Shared::InsertTestingGuideline;
inline constexpr auto &FDQueryInsertTestingGuidelineTechniques = Shared::InsertTestingGuidelineTechniques;
inline constexpr auto &FDQueryInsertTestingGuidelineTags = Shared::InsertTestingGuidelineTags;
inline constexpr auto &FDQueryDeleteTestingGuideline = Shared::DeleteTest;
inline constexpr auto &FDQueryDeleteAssociatedTechniques = Shared::DeleteTestTechniques;
inline constexpr auto &FDQueryDeleteAssociatedTags = Shared::DeleteTestTags;

} // namespace Statements::AddTestingGuidelineForm
