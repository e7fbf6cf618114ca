#pragma once

#include <QString>

namespace store {

// The message for a row that another window or process deleted meanwhile,
// naming it where a name is given, with what was therefore not done, if
// anything: The <kind>[ "<name>"] is no longer in the database[; <notDone>].
inline QString GoneMessage(const QString &Kind, const QString &Name = QString(), const QString &NotDone = QString())
{
    return QStringLiteral("The ") + Kind
           + (Name.isNull() ? QString() : QStringLiteral(" \"") + Name + QLatin1Char('"'))
           + QStringLiteral(" is no longer in the database")
           + (NotDone.isEmpty() ? QStringLiteral(".") : QStringLiteral("; ") + NotDone + QLatin1Char('.'));
}

} // namespace store
