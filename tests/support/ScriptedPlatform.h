#pragma once

#include "platform/Platform.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QDialog;

namespace testsupport {

// A platform whose prompts and dialogs are answered from queues and recorded,
// installed for the lifetime of the object.
class ScriptedPlatform final : public platform::Platform
{
public:
    ScriptedPlatform();
    ~ScriptedPlatform() override;

    // What was shown.
    QStringList messages;  // plain message boxes
    QStringList questions; // Yes/No questions
    QStringList errors;    // default error boxes
    QList<platform::TaskPrompt> prompts;
    QList<platform::SaveDialogOptions> saveDialogs;
    QStringList openedAddresses;
    QStringList modalDialogs; // object names of the dialogs shown modally

    // Answers, taken front first. A question, task prompt or save dialog
    // that finds no answer fails the running test, naming what it asked, and
    // gets the answer that changes nothing: No, Cancel, a cancelled save.
    // Without one otherwise: a cancelled colour dialog, a dialog that is
    // cancelled at once.
    std::deque<bool> yesNoAnswers;
    std::deque<std::function<bool(const platform::TaskPrompt &)>> promptAnswers;
    std::deque<QString> savePaths; // a null text cancels
    std::deque<std::optional<QColor>> colors;
    std::deque<std::function<void(QDialog &)>> modalHandlers;
    // Run while a plain message box shows, one per message, with its text.
    std::deque<std::function<void(const QString &)>> messageHandlers;

    void answerYesNo(bool yes) { yesNoAnswers.push_back(yes); }
    void answerPrompt(bool ok, std::optional<bool> clickVerification = std::nullopt);
    void answerSave(const QString &path) { savePaths.push_back(path); }
    void cancelSave() { savePaths.push_back(QString()); }
    void onModal(std::function<void(QDialog &)> handler) { modalHandlers.push_back(std::move(handler)); }
    void onMessage(std::function<void(const QString &)> handler) { messageHandlers.push_back(std::move(handler)); }

    void clearRecords();

    void showMessage(QWidget *parent, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
    bool taskPrompt(QWidget *parent, const platform::TaskPrompt &prompt) override;
    void showError(QWidget *parent, const QString &text) override;
    std::optional<QString> saveFileName(QWidget *parent, const platform::SaveDialogOptions &options) override;
    std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) override;
    void openAddress(const QString &address) override;
    int execModal(QDialog &dialog) override;

private:
    std::unique_ptr<platform::Platform> m_previous;
};

} // namespace testsupport
