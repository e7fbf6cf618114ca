#pragma once

#include <QString>

// The message for a row that another window or process deleted meanwhile,
// naming it, with what was therefore not done, if anything:
// The <kind> "<name>" is no longer in the database[; <notDone>].
inline QString GoneMessage(const QString &Kind, const QString &Name, const QString &NotDone = QString())
{
    return QStringLiteral("The ") + Kind + QStringLiteral(" \"") + Name + QStringLiteral("\" is no longer in the database")
           + (NotDone.isEmpty() ? QStringLiteral(".") : QStringLiteral("; ") + NotDone + QLatin1Char('.'));
}
