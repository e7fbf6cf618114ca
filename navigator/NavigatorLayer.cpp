#include "navigator/NavigatorLayer.h"

#include "store/Query.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace navigator {

namespace {

const QString Tab1 = QStringLiteral("\t");
const QString Tab2 = QStringLiteral("\t\t");
const QString Tab3 = QStringLiteral("\t\t\t");

QString quoted(const QString &text)
{
    return jsonStringContent(text);
}

void appendHead(QStringList &lines, const QString &name, const QString &description)
{
    lines << QStringLiteral("{")
          << Tab1 + QStringLiteral("\"name\": \"") + name + QStringLiteral("\",")
          << Tab1 + QStringLiteral("\"version\": \"2.0\",")
          << Tab1 + QStringLiteral("\"domain\": \"mitre-enterprise\",")
          << Tab1 + QStringLiteral("\"description\": \"") + description + QStringLiteral("\",")
          << Tab1 + QStringLiteral("\"filters\": {")
          << Tab2 + QStringLiteral("\"stages\": [")
          << Tab3 + QStringLiteral("\"act\"")
          << Tab2 + QStringLiteral("],")
          << Tab2 + QStringLiteral("\"platforms\": [")
          << Tab3 + QStringLiteral("\"windows\",")
          << Tab3 + QStringLiteral("\"linux\",")
          << Tab3 + QStringLiteral("\"mac\"")
          << Tab2 + QStringLiteral("]")
          << Tab1 + QStringLiteral("},")
          << Tab1 + QStringLiteral("\"sorting\": 0,")
          << Tab1 + QStringLiteral("\"viewMode\": 0,")
          << Tab1 + QStringLiteral("\"hideDisabled\": false,")
          << Tab1 + QStringLiteral("\"techniques\": [");
}

// One entry, closed with "}," as if another followed; the last entry of the
// list is closed with "}" by closeTechniqueList.
void appendEntry(QStringList &lines, const TechniqueRow &row, const QString &color)
{
    lines << Tab2 + QStringLiteral("{")
          << Tab3 + QStringLiteral("\"techniqueID\": \"") + quoted(row.techniqueNumber) + QStringLiteral("\",")
          << Tab3 + QStringLiteral("\"tactic\": \"") + quoted(row.tactic) + QStringLiteral("\",")
          << Tab3 + QStringLiteral("\"color\": \"") + color + QStringLiteral("\",")
          << Tab3 + QStringLiteral("\"comment\": \"\",")
          << Tab3 + QStringLiteral("\"enabled\": true")
          << Tab2 + QStringLiteral("},");
}

void closeTechniqueList(QStringList &lines, bool anyEntry)
{
    if (anyEntry)
        lines.last() = Tab2 + QStringLiteral("}");
    lines << Tab1 + QStringLiteral("],");
}

void appendClosingMembers(QStringList &lines)
{
    lines << Tab1 + QStringLiteral("\"showTacticRowBackground\": true,")
          << Tab1 + QStringLiteral("\"tacticRowBackground\": \"#99ccff\",")
          << Tab1 + QStringLiteral("\"selectTechniquesAcrossTactics\": true")
          << QStringLiteral("}");
}

void appendLegendItem(QStringList &lines, const QString &label, const QString &color, bool last)
{
    lines << QStringLiteral("        {")
          << QStringLiteral("            \"label\": \"") + label + QStringLiteral("\",")
          << QStringLiteral("            \"color\": \"") + color + QStringLiteral("\"")
          << (last ? QStringLiteral("        }") : QStringLiteral("        },"));
}

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        if (Cp1252High[i] != 0 && Cp1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QString overlapKey(const TechniqueRow &row)
{
    return row.techniqueNumber + QLatin1Char(':') + row.tactic;
}

TechniqueRows readPlanTechniques(store::Query &query, const QString &planId)
{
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
    keys.reserve(query.rowCount());
    for (int r = 0; r < query.rowCount(); ++r)
        keys.insert(overlapKey({query.value(r, 0), query.value(r, 1)}));
    query.close();
    return keys;
}

QStringList planLayerLines(const PlanLayer &layer)
{
    QStringList lines;
    lines.reserve(25 + 7 * qsizetype(layer.rows.size()));
    appendHead(lines, quoted(layer.name), jsonStringContent(layer.description, true));
    for (const TechniqueRow &row : layer.rows)
        appendEntry(lines, row, layer.color);
    closeTechniqueList(lines, !layer.rows.empty());
    lines << Tab1 + QStringLiteral("\"legendItems\": [],");
    appendClosingMembers(lines);
    return lines;
}

QStringList comparisonLayerLines(const ComparisonLayer &layer)
{
    QStringList lines;
    lines.reserve(38 + 7 * qsizetype(layer.firstRows.size() + layer.secondRows.size()));
    const QString name = quoted(layer.firstName + QStringLiteral(" vs. ") + layer.secondName);
    appendHead(lines, name, name);
    bool anyEntry = false;
    for (const TechniqueRow &row : layer.firstRows) {
        appendEntry(lines, row, layer.overlap.contains(overlapKey(row)) ? layer.overlapColor : layer.firstColor);
        anyEntry = true;
    }
    for (const TechniqueRow &row : layer.secondRows) {
        if (layer.overlap.contains(overlapKey(row)))
            continue; // the first plan's entry stands for it
        appendEntry(lines, row, layer.secondColor);
        anyEntry = true;
    }
    closeTechniqueList(lines, anyEntry);
    lines << QStringLiteral("    \"legendItems\": [");
    appendLegendItem(lines, quoted(layer.firstName), layer.firstColor, false);
    appendLegendItem(lines, quoted(layer.secondName), layer.secondColor, false);
    appendLegendItem(lines, QStringLiteral("Overlapping Techniques"), layer.overlapColor, true);
    lines << QStringLiteral("    ],");
    appendClosingMembers(lines);
    return lines;
}

QString jsonStringContent(const QString &text, bool crlfAsLineFeed)
{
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
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += '?'; // one character outside the code page
            ++i;
        } else if (c.isSurrogate()) {
            out += '?';
        } else {
            out += cp1252Byte(c.unicode());
        }
    }
    return out;
}

QByteArray layerFileBytes(const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return toAnsiCodePage(text);
}

void writeLayerFile(const QString &path, const QByteArray &bytes)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shown, file.errorString()).toStdString());
    // The write only fills the file's buffer; a short write of the buffer
    // (a full disk, a size limit) shows only in flush(), and commit() would
    // rename the truncated file over the old one all the same.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written || !file.commit()) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                    : QStringLiteral("The file could not be written in full.");
        file.cancelWriting();
        throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(shown, reason).toStdString());
    }
}

} // namespace navigator
