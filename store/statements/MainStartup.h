#pragma once

#include "store/statements/Shared.h"

namespace Statements::MainForm {

// The first line is a comment: an existing table and its rows stay.
inline constexpr char FDQueryCreateSearchTable[] =
    "--DROP TABLE IF EXISTS search_database;\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_database USING FTS5(\n"
    "  object_id, source_table, source_column, search_result\n"
    ");";

inline constexpr char FDQueryClearSearchData[] = "DELETE FROM search_database;";

} // namespace Statements::MainForm
