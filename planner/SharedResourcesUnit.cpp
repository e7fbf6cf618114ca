#include "planner/SharedResourcesUnit.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>
#include <stdexcept>

TSharedResourcesModule *SharedResourcesModule = nullptr;

namespace {

const QString Organisation = QStringLiteral("Korvane");
const QString Section = QStringLiteral("Korvane");

// Read form: a number other than 0 is true; anything else (no value, text
// that is not a decimal number) is false.
bool isTrue(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    return ok && number != 0;
}

#ifdef Q_OS_WIN

// The key HKEY_CURRENT_USER\SOFTWARE\Korvane itself (an organisation-only
// QSettings would use its OrganizationDefaults subkey instead). The registry
// takes each value at once, so a fresh view reads what is stored.
std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\") + Organisation,
                                       QSettings::NativeFormat);
}

bool readValue(const QString &name)
{
    const auto settings = openSettings();
    settings->sync();
    const QVariant value = settings->value(Section + QLatin1Char('/') + name);
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::ULongLong)
        return value.toLongLong() != 0;
    return isTrue(value.toString());
}

void writeValue(const QString &name, const QString &text)
{
    const auto settings = openSettings();
    settings->setValue(Section + QLatin1Char('/') + name, text);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("Failed to write the setting %1 to %2")
                                     .arg(name, settings->fileName())
                                     .toStdString());
}

#else

// Elsewhere the values live in the per-user settings file, in the same
// organisation, section and names, as Qt's settings write them. The file is
// read and written here, not through QSettings: QSettings keeps one view of
// the file per process and holds a change that could not be written there,
// where later reads see it and a later access writes it after all.

// The per-user settings file (QSettings decides where it is).
QString settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, Organisation).fileName();
}

QByteArray trimmedLine(const QByteArray &line)
{
    return line.endsWith('\r') ? line.chopped(1).trimmed() : line.trimmed();
}

bool isSectionLine(const QByteArray &line)
{
    return line.startsWith('[') && line.endsWith(']');
}

// The key of a "key=value" line, or empty text.
QByteArray keyOf(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 ? line.left(equals).trimmed() : QByteArray();
}

// The value of `name` in the section, as written (the last one counts);
// null when there is none.
QByteArray valueIn(const QByteArray &contents, const QByteArray &name)
{
    const QByteArray header = '[' + Section.toUtf8() + ']';
    QByteArray value;
    bool inSection = false;
    for (const QByteArray &raw : contents.split('\n')) {
        const QByteArray line = trimmedLine(raw);
        if (isSectionLine(line))
            inSection = line == header;
        else if (inSection && keyOf(line) == name)
            value = line.mid(line.indexOf('=') + 1).trimmed();
    }
    return value;
}

// The contents with `name` set to `text` in the section: its entry replaced
// (a repeated one removed), else added after the section's last line, else
// the section added at the end. Every other line stays as it was.
QByteArray withValue(const QByteArray &contents, const QByteArray &name, const QByteArray &text)
{
    const QByteArray header = '[' + Section.toUtf8() + ']';
    const QByteArray entry = name + '=' + text;
    QList<QByteArray> lines = contents.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // what follows the last line break
    qsizetype entryAt = -1;
    qsizetype sectionEnd = -1; // after the section's last line that is not blank
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = trimmedLine(lines[i]);
        if (isSectionLine(line)) {
            inSection = line == header;
        } else if (inSection && keyOf(line) == name) {
            if (entryAt >= 0) {
                lines.removeAt(i--);
                continue;
            }
            entryAt = i;
            lines[i] = entry;
        }
        if (inSection && !line.isEmpty())
            sectionEnd = i + 1;
    }
    if (entryAt < 0) {
        if (sectionEnd >= 0) {
            lines.insert(sectionEnd, entry);
        } else {
            if (!lines.isEmpty() && !trimmedLine(lines.last()).isEmpty())
                lines.append(QByteArray());
            lines.append(header);
            lines.append(entry);
        }
    }
    return lines.join('\n') + '\n';
}

bool readValue(const QString &name)
{
    // A file that is missing or cannot be read holds no value.
    QFile file(settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isTrue(QString::fromUtf8(valueIn(file.readAll(), name.toUtf8())));
}

void writeValue(const QString &name, const QString &text)
{
    // The file is replaced whole, or left as it was when that fails.
    const QString path = settingsFile();
    const QFileInfo info(path);
    QByteArray contents;
    if (info.exists() && !info.isDir()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot read \"%1\": %2")
                                         .arg(QDir::toNativeSeparators(info.absoluteFilePath()), file.errorString())
                                         .toStdString());
        contents = file.readAll();
    }
    QDir().mkpath(info.absolutePath());
    platform::Files::writeWhole(path, withValue(contents, name.toUtf8(), text.toUtf8()));
}

#endif

} // namespace

TSharedResourcesModule::TSharedResourcesModule(QObject *parent)
    : QObject(parent)
{
}

bool TSharedResourcesModule::readBool(const QString &name)
{
    return readValue(name);
}

void TSharedResourcesModule::writeBool(const QString &name, bool value)
{
    writeValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSharedResourcesModule::GetDontPromptPlanCopy() const
{
    return readBool(QStringLiteral("DontPromptPlanCopy"));
}

void TSharedResourcesModule::SetDontPromptPlanCopy(bool value)
{
    writeBool(QStringLiteral("DontPromptPlanCopy"), value);
}

bool TSharedResourcesModule::GetDontPromptTestCopy() const
{
    return readBool(QStringLiteral("DontPromptTestCopy"));
}

void TSharedResourcesModule::SetDontPromptTestCopy(bool value)
{
    writeBool(QStringLiteral("DontPromptTestCopy"), value);
}
