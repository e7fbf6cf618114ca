/*
 * Builds ATT&CK Navigator layer files as byte arrays, line by line. LayerText appends fixed ASCII
 * lines and values that are already JSON-escaped, encodes each value into the Windows-1252 code
 * page, and ends every line with CR LF. planLayerFile and comparisonLayerFile both write the head,
 * then one entry per technique row, then close the technique list, write a legend and finish with
 * the closing members. Each entry's closing lines are built once per colour. readPlanTechniques
 * and readOverlapKeys supply the rows: each runs a query the caller owns and closes it again.
 */
#include "navigator/NavigatorLayer.h"

#include "store/Query.h"

#include <algorithm>
#include <stdexcept>

namespace navigator {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF keep their own value as the byte, so U+00E9 becomes
// byte 0xE9. Any other character is looked up in the table, and a match at index i gives byte 0x80
// + i. A character the table lacks becomes '?'.
char cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // Zero entries are skipped, so an undefined slot can never match.
    for (int i = 0; i < 32; ++i) {
        if (Cp1252High[i] != 0 && Cp1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

// Writes the code-page bytes of text at out; returns the end of what it wrote
// (at most one byte per UTF-16 unit).
char *encodeAnsi(const QString &text, char *out)
{
    // Writes one byte per UTF-16 unit, except for a valid surrogate pair, which gives one '?' for
    // two units. For example, "A", an emoji and "é" are four units and give three bytes: 'A', '?'
    // and 0xE9.
    const QChar *c = text.constData();
    const QChar *end = c + text.size();
    for (; c != end; ++c) {
        const char16_t u = c->unicode();
        if (u < 0x80) {
            *out++ = char(u);
        } else if (QChar::isHighSurrogate(u) && c + 1 != end && c[1].isLowSurrogate()) {
            *out++ = '?'; // one character outside the code page
            ++c;
        } else {
            *out++ = QChar::isSurrogate(u) ? '?' : cp1252Byte(u);
        }
    }
    return out;
}

// The layer text as it is composed: every line ended by CR LF, already in
// the code page. The fixed texts are ASCII.
class LayerText
{
public:
    // The reserve is only a size estimate for the head, the closing lines and about 150 bytes per
    // entry. A larger file simply grows the array.
    explicit LayerText(qsizetype entries) { m_bytes.reserve(1200 + entries * 150); }

    void line(const char *text)
    {
        m_bytes.append(text);
        m_bytes.append("\r\n", 2);
    }
    // prefix + value (already JSON string content) + suffix
    void line(const char *prefix, const QString &value, const char *suffix)
    {
        m_bytes.append(prefix);
        m_bytes.append(toAnsiCodePage(value));
        m_bytes.append(suffix);
        m_bytes.append("\r\n", 2);
    }
    void bytes(const QByteArray &lines) { m_bytes.append(lines); }

    // The name and description must arrive already escaped. Every other member of the head is
    // fixed text.
    void head(const QString &name, const QString &description)
    {
        line("{");
        line("\t\"name\": \"", name, "\",");
        line("\t\"version\": \"2.0\",");
        line("\t\"domain\": \"mitre-enterprise\",");
        line("\t\"description\": \"", description, "\",");
        line("\t\"filters\": {");
        line("\t\t\"stages\": [");
        line("\t\t\t\"act\"");
        line("\t\t],");
        line("\t\t\"platforms\": [");
        line("\t\t\t\"windows\",");
        line("\t\t\t\"linux\",");
        line("\t\t\t\"mac\"");
        line("\t\t]");
        line("\t},");
        line("\t\"sorting\": 0,");
        line("\t\"viewMode\": 0,");
        line("\t\"hideDisabled\": false,");
        line("\t\"techniques\": [");
    }

    // One entry, closed with "}," as if another followed; closeTechniqueList
    // turns the closing line of the last one into "}". The lines after the
    // tactic are the same for every entry of one colour (see entryTail).
    void entry(const TechniqueRow &row, const QByteArray &tail)
    {
        // The technique number and tactic are escaped here, unlike the arguments of head.
        line("\t\t{");
        line("\t\t\t\"techniqueID\": \"", jsonStringContent(row.techniqueNumber), "\",");
        line("\t\t\t\"tactic\": \"", jsonStringContent(row.tactic), "\",");
        bytes(tail);
        m_anyEntry = true;
    }

    void closeTechniqueList()
    {
        if (m_anyEntry) {
            // The last entry ends with "\t\t},\r\n". Dropping three bytes leaves "\t\t}", and CR
            // LF is added back. This relies on every tail ending in "},\r\n", as entryTail's tails
            // do. With no entries, nothing is chopped and the opening bracket line is followed
            // directly by "\t],".
            m_bytes.chop(3); // the ",\r\n" of the last entry's "},"
            m_bytes.append("\r\n", 2);
        }
        line("\t],");
    }

    void closingMembers()
    {
        line("\t\"showTacticRowBackground\": true,");
        line("\t\"tacticRowBackground\": \"#99ccff\",");
        line("\t\"selectTechniquesAcrossTactics\": true");
        line("}");
    }

    void legendItem(const QString &label, const QString &color, bool last)
    {
        line("        {");
        line("            \"label\": \"", label, "\",");
        line("            \"color\": \"", color, "\"");
        line(last ? "        }" : "        },");
    }

    // Moves the bytes out, so the LayerText is left empty.
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
    bool m_anyEntry = false;
};

// The four lines that end an entry of the given colour.
QByteArray entryTail(const QString &color)
{
    // A reserve of zero still leaves the fixed 1200 bytes. The colour is encoded but not escaped.
    LayerText tail(0);
    tail.line("\t\t\t\"color\": \"", color, "\",");
    tail.line("\t\t\t\"comment\": \"\",");
    tail.line("\t\t\t\"enabled\": true");
    tail.line("\t\t},");
    return tail.take();
}


} // namespace

QString overlapKey(const TechniqueRow &row)
{
    // For example, T1003 under credential-access gives "T1003:credential-access". The lambda in
    // comparisonLayerFile builds the same form by hand, so the two must stay alike.
    return row.techniqueNumber + QLatin1Char(':') + row.tactic;
}

TechniqueRows readPlanTechniques(store::Query &query, const QString &planId)
{
    // The query takes one positional parameter. Columns 0 and 1 are read as the technique number
    // and the tactic.
    query.bind(0, planId);
    query.open();
    TechniqueRows rows;
    rows.reserve(size_t(query.rowCount()));
    for (int r = 0; r < query.rowCount(); ++r)
        rows.push_back({query.value(r, 0), query.value(r, 1)});
    query.close();
    return rows;
}

QSet<QString> readOverlapKeys(store::Query &query, const QString &firstPlanId, const QString &secondPlanId)
{
    query.bind(0, firstPlanId);
    query.bind(1, secondPlanId);
    query.open();
    QSet<QString> keys;
    // Rows that repeat a pair collapse into one key.
    keys.reserve(query.rowCount());
    for (int r = 0; r < query.rowCount(); ++r)
        keys.insert(overlapKey({query.value(r, 0), query.value(r, 1)}));
    query.close();
    return keys;
}

QByteArray planLayerFile(const PlanLayer &layer)
{
    LayerText text(qsizetype(layer.rows.size()));
    // Only the description turns its CR LF pairs into one "\n" escape.
    text.head(jsonStringContent(layer.name), jsonStringContent(layer.description, true));
    const QByteArray tail = entryTail(layer.color);
    for (const TechniqueRow &row : layer.rows)
        text.entry(row, tail);
    text.closeTechniqueList();
    text.line("\t\"legendItems\": [],");
    text.closingMembers();
    return text.take();
}

QByteArray comparisonLayerFile(const ComparisonLayer &layer)
{
    LayerText text(qsizetype(layer.firstRows.size() + layer.secondRows.size()));
    // The joined name serves as both the layer's name and its description.
    const QString name = jsonStringContent(layer.firstName + QStringLiteral(" vs. ") + layer.secondName);
    text.head(name, name);
    const QByteArray firstTail = entryTail(layer.firstColor);
    const QByteArray secondTail = entryTail(layer.secondColor);
    const QByteArray overlapTail = entryTail(layer.overlapColor);
    // One key buffer for every lookup: no allocation per row.
    QString key;
    const auto overlapping = [&](const TechniqueRow &row) {
        // Reusing one QString keeps its capacity from row to row. The key has the same form as
        // overlapKey's.
        key.clear();
        key.append(row.techniqueNumber).append(QLatin1Char(':')).append(row.tactic);
        return layer.overlap.contains(key);
    };
    // Example: the first plan has T1 and T2, the second has T2 and T3, and the overlap holds T2.
    // T1 gets the first colour and T2 the overlap colour. The second plan's T2 is skipped, and T3
    // gets the second colour.
    for (const TechniqueRow &row : layer.firstRows)
        text.entry(row, overlapping(row) ? overlapTail : firstTail);
    for (const TechniqueRow &row : layer.secondRows) {
        if (!overlapping(row)) // else the first plan's entry stands for it
            text.entry(row, secondTail);
    }
    text.closeTechniqueList();
    text.line("    \"legendItems\": [");
    text.legendItem(jsonStringContent(layer.firstName), layer.firstColor, false);
    text.legendItem(jsonStringContent(layer.secondName), layer.secondColor, false);
    // The fixed label is ASCII, so it needs no escaping.
    text.legendItem(QStringLiteral("Overlapping Techniques"), layer.overlapColor, true);
    text.line("    ],");
    text.closingMembers();
    return text.take();
}

QString jsonStringContent(const QString &text, bool crlfAsLineFeed)
{
    const auto needsEscape = [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\'; };
    // When nothing needs escaping, the input string is returned as it is.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\r':
            // "a\r\nb" gives "a\\nb" with crlfAsLineFeed and "a\\r\\nb" without it. A CR with no
            // LF after it is always written as "\\r".
            if (crlfAsLineFeed && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
                out += QLatin1String("\\n");
                ++i;
            } else {
                out += QLatin1String("\\r");
            }
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (c < 0x20)
                out += QString::asprintf("\\u%04X", unsigned(c));
            else
                out += QChar(c);
        }
    }
    return out;
}

QByteArray toAnsiCodePage(const QString &text)
{
    // One byte per UTF-16 unit is enough because encodeAnsi never writes more. The array is then
    // cut to the length actually written.
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(encodeAnsi(text, out.data()) - out.constData());
    return out;
}

} // namespace navigator
