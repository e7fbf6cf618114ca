#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace store {

// The platform's text-to-number conversion failure.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A colour value as the stored colour texts see it: red in the lowest byte,
// green in the next, blue in the third; the highest byte is not a colour.
using ColorValue = int;

// "#RRGGBB" in upper case from the low three bytes of the value.
QString ColorToHex(ColorValue color);
// "#RRGGBB" (either case) to a colour value. Throws ConversionError
// ("'$BBGGRR' is not a valid integer value") when the text gives no number.
ColorValue HexToColor(const QString &text);

QColor toQColor(ColorValue color);
ColorValue fromQColor(const QColor &color);

// prefix + a new GUID, 8-4-4-4-12 upper-case hexadecimal, no braces.
QString NewRecordId(const QString &prefix);

// "YYYY-MM-DDTHH:MM:SSZ" of a local wall-clock time (the Z is literal: the
// time is not UTC), whatever the locale.
QString TimestampText(const QDateTime &localTime);
QString CurrentTimestampText();

// "true" / "false"; readers accept exactly "true".
QString FlagText(bool value);
bool IsFlagTrue(const QString &text);

// The integer value SQLite gives CAST(text AS INTEGER): leading blanks and a
// sign are read, digits up to the first other character, 0 when none.
qint64 OrderNumberValue(const QString &text);

// name + " (" + technique number + ")".
QString TechniqueDisplayText(const QString &name, const QString &techniqueNumber);

// Record id prefixes.
inline constexpr char PlanIdPrefix[] = "emulation-plan--";
inline constexpr char TestIdPrefix[] = "testing-guideline--";
inline constexpr char IdentityIdPrefix[] = "identity--";
inline constexpr char KeyIdPrefix[] = "db-key--";
inline constexpr char TechniqueIdPrefix[] = "attack-pattern--";

} // namespace store
