#pragma once

#include <QObject>

// The per-user settings store: two flags that suppress the prompt shown
// after a plan copy and after a test copy. Every read goes to the store
// (nothing is cached) and every write is stored at once.
//
// On Windows the values live under HKEY_CURRENT_USER\SOFTWARE\Korvane in the
// section Korvane; elsewhere in Korvane's own file in the per-user settings
// folder, in the section [Korvane] under the same names. Stored as "1"/"0";
// absent reads false. A write that is refused throws std::runtime_error and
// leaves the stored values as they were.
class TSharedResourcesModule : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool DontPromptPlanCopy READ GetDontPromptPlanCopy WRITE SetDontPromptPlanCopy)
    Q_PROPERTY(bool DontPromptTestCopy READ GetDontPromptTestCopy WRITE SetDontPromptTestCopy)

public:
    explicit TSharedResourcesModule(QObject *parent = nullptr);

    bool DontPromptPlanCopy() const { return GetDontPromptPlanCopy(); }
    void setDontPromptPlanCopy(bool value) { SetDontPromptPlanCopy(value); }
    bool DontPromptTestCopy() const { return GetDontPromptTestCopy(); }
    void setDontPromptTestCopy(bool value) { SetDontPromptTestCopy(value); }

private:
    bool GetDontPromptPlanCopy() const;
    void SetDontPromptPlanCopy(bool value);
    bool GetDontPromptTestCopy() const;
    void SetDontPromptTestCopy(bool value);

    static bool readBool(const QString &name);
    static void writeBool(const QString &name, bool value);
};

extern TSharedResourcesModule *SharedResourcesModule;
