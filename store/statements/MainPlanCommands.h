/*
 * Holds the SQL texts for copying and deleting a plan, which the test commands also use; most are
 * aliases of Shared texts.
 */
#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

// Copying and deleting a plan (also used by the test commands).
inline constexpr char FDQueryGetGuidelineTechniques[] =
    "SELECT * FROM testing_guideline_technique WHERE fk_testing_guideline_id IS :ID;";
inline constexpr auto &FDQueryDeleteGuidelineTechniques = Shared::DeleteTestTechniques;
inline constexpr auto &FDQueryDeleteGuidelineTags = Shared::DeleteTestTags;
// Deletes every test row of the plan in one statement. It removes only testing_guideline rows, not
// their technique links or tags.
inline constexpr char FDQueryDeleteGuidelines[] = "DELETE FROM testing_guideline WHERE fk_emulation_plan_id IS :ID;";
inline constexpr auto &FDQueryDeletePlan = Shared::DeletePlan;

inline constexpr auto &FDQueryInsertNewPlan = Shared::InsertNewPlan;
inline constexpr auto &FDQueryGetAuthor = Shared::GetAuthor;
inline constexpr auto &FDQueryInsertTestingGuideline = Shared::InsertTestingGuideline;
inline constexpr auto &FDQueryInsertTestingGuidelineTechniques = Shared::InsertTestingGuidelineTechniques;
inline constexpr auto &FDQueryInsertTestingGuidelineTags = Shared::InsertTestingGuidelineTags;

} // namespace Statements::MainForm
