#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

namespace store {
class Query;
}

// The ATT&CK Navigator layer file: its rows, its lines, its bytes and its
// writing. No widget here; the export dialog feeds it from its queries and
// colour buttons.
namespace navigator {

// One technique of a plan under one tactic.
struct TechniqueRow
{
    QString techniqueNumber; // e.g. T1003
    QString tactic;          // a kill-chain phase name, e.g. credential-access
};
using TechniqueRows = std::vector<TechniqueRow>;

// technique number + ":" + tactic
QString overlapKey(const TechniqueRow &row);

// Runs the plan-techniques query for one plan (its one parameter, by
// position) and returns its rows in query order; the query is closed again.
TechniqueRows readPlanTechniques(store::Query &query, const QString &planId);
// Runs the overlap query for two plans and returns the overlap keys of its
// rows; the query is closed again.
QSet<QString> readOverlapKeys(store::Query &query, const QString &firstPlanId, const QString &secondPlanId);

// The single-plan layer: every row in one colour, no legend.
struct PlanLayer
{
    QString name;
    QString description;
    QString color; // colour text
    TechniqueRows rows;
};

// The comparison layer of a first plan (the exported one) and a second plan.
struct ComparisonLayer
{
    QString firstName;
    QString secondName;
    QString firstColor;
    QString secondColor;
    QString overlapColor;
    TechniqueRows firstRows;
    TechniqueRows secondRows;
    QSet<QString> overlap; // overlap keys of the pairs both plans have
};

// The layer files, composed whole: every line ended by CR LF (the last
// included), in the code page of toAnsiCodePage, no byte-order mark.
QByteArray planLayerFile(const PlanLayer &layer);
// Pairs of the first plan alone in its colour, pairs of both in the overlap
// colour (where the first plan lists them), then pairs of the second plan
// alone in its colour: every pair once.
QByteArray comparisonLayerFile(const ComparisonLayer &layer);

// Text as the content of a JSON string: quotation mark, reverse solidus and
// every character below U+0020 escaped. With crlfAsLineFeed each CR LF pair
// becomes the one escape "\n".
QString jsonStringContent(const QString &text, bool crlfAsLineFeed = false);

// Windows-1252, the 8-bit code page the layer file is written in; characters
// it lacks become "?".
QByteArray toAnsiCodePage(const QString &text);

} // namespace navigator
