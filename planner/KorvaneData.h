#pragma once

#include <QString>

// What a node of the plan diagram stands for: the id of its plan, technique,
// test or tag row. The diagram owns one per node (the "Tags" group node has
// none) and frees it when the node is deleted.
struct TKorvaneData
{
    QString ID;
};
