#pragma once

#include "store/Query.h"

#include <QString>

namespace store {

// The columns of an emulation plan's row, as the plan insert stores them.
struct PlanRow
{
    QString bundle;
    QString id;
    QString createdByRef;
    QString name;
    QString description;
    QString created;
    QString modified;
    QString startDate;
    QString endDate;
    QString revoked;
    QString markedColor;
};

// Stores a plan row through `insertPlan` (the shared plan insert), inside the
// caller's write transaction. A plan is listed, and so can be loaded, only
// under an author that is a stored identity: when `getAuthor` (the author
// read, bound to its parameter ID) finds the row's author gone, nothing is
// written and false is returned, for the caller to end its transaction and
// say so.
bool insertPlanRow(Query &insertPlan, Query &getAuthor, const PlanRow &row);

} // namespace store
