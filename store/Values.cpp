/*
 * Converts between stored texts and program values: colour texts, QColor, record ids, timestamps,
 * flags and order numbers. Each function stands alone and shares no state. Colours keep the
 * ColorValue layout, with red in the lowest byte.
 */
#include "store/Values.h"

#include <QUuid>

#include <limits>

namespace store {

QString ColorToHex(ColorValue color)
{
    static const char digits[] = "0123456789ABCDEF";
    QString result(QLatin1Char('#'));
    const quint32 value = quint32(color);
    // Shifts 0, 8 and 16 take red, green and blue in turn. For example, 0x336699 has red 0x99,
    // green 0x66 and blue 0x33, and gives "#996633".
    for (int shift = 0; shift <= 16; shift += 8) {
        const quint32 b = (value >> shift) & 255u;
        result += QLatin1Char(digits[b / 16]);
        result += QLatin1Char(digits[b % 16]);
    }
    return result;
}

ColorValue HexToColor(const QString &text)
{
    // Characters 6-7, 4-5 and 2-3 (counting from 1): blue, green, red.
    const QString joined = QLatin1Char('$') + text.mid(5, 2) + text.mid(3, 2) + text.mid(1, 2);
    auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    // joined needs at least one character after "$", and any character that is not a hex digit
    // stops the loop and throws. For example, "#996633" joins to "$336699", which reads as
    // 0x336699.
    bool ok = joined.size() > 1;
    quint32 value = 0;
    for (qsizetype i = 1; ok && i < joined.size(); ++i) {
        const int digit = hexDigit(joined[i]);
        ok = digit >= 0;
        value = value * 16 + quint32(digit);
    }
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(joined));
    return ColorValue(value);
}

QColor toQColor(ColorValue color)
{
    const quint32 v = quint32(color);
    // Red comes from the low byte, green from the next and blue from the third; the highest byte
    // is dropped.
    return QColor(int(v & 255u), int((v >> 8) & 255u), int((v >> 16) & 255u));
}

ColorValue fromQColor(const QColor &color)
{
    return ColorValue(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

QString NewRecordId(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString TimestampText(const QDateTime &localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    // Fixed-width asprintf keeps the text independent of locale. The local fields are written as
    // they are, with no conversion of time zone.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

QString CurrentTimestampText()
{
    return TimestampText(QDateTime::currentDateTime());
}

QString FlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool IsFlagTrue(const QString &text)
{
    return text == QLatin1String("true");
}

qint64 OrderNumberValue(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\n')
                     || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\f') || text[i] == QLatin1Char('\v')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        const int digit = text[i].unicode() - '0';
        // The loop stops before value * 10 + digit would pass the qint64 maximum and returns the
        // limit for the sign. For example, "99999999999999999999" gives the maximum and
        // "-99999999999999999999" the minimum.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
        ++i;
    }
    return negative ? -value : value;
}

QString TechniqueDisplayText(const QString &name, const QString &techniqueNumber)
{
    return name + QStringLiteral(" (") + techniqueNumber + QLatin1Char(')');
}

} // namespace store
