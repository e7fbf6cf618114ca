#include "planner/SharedResourcesUnit.h"

#include <QSettings>

#include <memory>
#include <stdexcept>

TSharedResourcesModule *SharedResourcesModule = nullptr;

namespace {

const QString Organisation = QStringLiteral("Korvane");
const QString Section = QStringLiteral("Korvane");

// A fresh view of the per-user store. On Windows it is the key
// HKEY_CURRENT_USER\SOFTWARE\Korvane itself (an organisation-only
// QSettings would use its OrganizationDefaults subkey instead).
std::unique_ptr<QSettings> openSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\") + Organisation,
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, Organisation);
#endif
}

} // namespace

TSharedResourcesModule::TSharedResourcesModule(QObject *parent)
    : QObject(parent)
{
}

bool TSharedResourcesModule::readBool(const QString &name)
{
    // A fresh settings object reads the stored values anew, so a change made
    // by another program shows at the next read.
    const auto settings = openSettings();
    settings->sync();
    const QVariant value = settings->value(Section + QLatin1Char('/') + name);
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::ULongLong)
        return value.toLongLong() != 0;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok && number != 0;
}

void TSharedResourcesModule::writeBool(const QString &name, bool value)
{
    const auto settings = openSettings();
    settings->setValue(Section + QLatin1Char('/') + name, value ? QStringLiteral("1") : QStringLiteral("0"));
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("Failed to write the setting %1 to %2")
                                     .arg(name, settings->fileName())
                                     .toStdString());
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
