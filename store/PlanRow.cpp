/*
 * Checks that a plan row's author is still stored, then binds each column of the row to the plan
 * insert by name and runs it.
 */
#include "store/PlanRow.h"

namespace store {

bool insertPlanRow(Query &insertPlan, Query &getAuthor, const PlanRow &row)
{
    // hasRow binds ID and opens the author read; with no author row, nothing is bound or written.
    if (!hasRow(getAuthor, row.createdByRef))
        return false;
    insertPlan.bind(QStringLiteral("fk_bundle_id"), row.bundle);
    insertPlan.bind(QStringLiteral("id"), row.id);
    insertPlan.bind(QStringLiteral("created_by_ref"), row.createdByRef);
    insertPlan.bind(QStringLiteral("name"), row.name);
    insertPlan.bind(QStringLiteral("description"), row.description);
    insertPlan.bind(QStringLiteral("created"), row.created);
    insertPlan.bind(QStringLiteral("modified"), row.modified);
    insertPlan.bind(QStringLiteral("start_date"), row.startDate);
    insertPlan.bind(QStringLiteral("end_date"), row.endDate);
    insertPlan.bind(QStringLiteral("revoked"), row.revoked);
    insertPlan.bind(QStringLiteral("marked_color"), row.markedColor);
    // A failing insert throws DatabaseError after the connection rolls back the open transaction.
    insertPlan.execSQL();
    return true;
}

} // namespace store
