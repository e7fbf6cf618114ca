/*
 * Holds the SQL texts for diagram actions: setting the stored colour of a test, plan or tag,
 * reading a tag and a technique's page, and deleting a test.
 */
#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

// Diagram interaction: node colours and a technique's reference page.
inline constexpr auto &FDQueryGetGuideline = Shared::GetTest;
// Query binds every value as text, so the colour is stored as exactly the text the caller binds.
inline constexpr char FDQueryUpdateTestColor[] =
    "UPDATE testing_guideline SET marked_color = :marked_color WHERE id IS :ID;";
inline constexpr char FDQueryUpdatePlanColor[] =
    "UPDATE emulation_plan SET marked_color = :MARKED_COLOR WHERE id IS :ID;";
inline constexpr char FDQueryUpdateTagColor[] = "UPDATE testing_guideline_tags SET tag_color = :tag_color WHERE id IS :ID;";
inline constexpr char FDQueryGetTag[] = "SELECT * FROM testing_guideline_tags WHERE id IS :ID;";
inline constexpr auto &FDQueryGetTechniqueURL = Shared::GetTechniqueURL;

// Deleting a test.
inline constexpr auto &FDQueryDeleteGuideline = Shared::DeleteTest;

} // namespace Statements::MainForm
