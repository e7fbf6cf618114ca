#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace platform {

// The task prompt: a message with OK and Cancel and a verification check box
// whose every click reaches onVerificationClicked while the prompt is open.
// A failure that escapes the handler is shown in the default error box and
// the click is undone.
struct TaskPrompt
{
    QString title;
    QString text;
    QString verificationText;
    std::function<void(bool checked)> onVerificationClicked;
};

struct SaveDialogOptions
{
    QString title;
    // Filter in the "Description|*.EXT|Other|*.X" form.
    QString filter;
    // Extension (without dot) added when the typed name has none.
    QString defaultExtension;
    QString fileName;
    bool overwritePrompt = true;
};

// Everything the windows ask of the desktop. The default implementation uses
// Qt's own dialogs; tests install a scripted one.
class Platform
{
public:
    virtual ~Platform() = default;

    // Plain message box with an OK button.
    virtual void showMessage(QWidget *parent, const QString &text) = 0;
    // Information box with Yes and No; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;
    // The task prompt; true for OK, false for Cancel, Escape or the close box.
    virtual bool taskPrompt(QWidget *parent, const TaskPrompt &prompt) = 0;
    // The default error box that ends a failed action.
    virtual void showError(QWidget *parent, const QString &text) = 0;
    // The save-file dialog; nullopt when cancelled.
    virtual std::optional<QString> saveFileName(QWidget *parent, const SaveDialogOptions &options) = 0;
    // The platform's colour dialog; nullopt when cancelled.
    virtual std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) = 0;
    // Hands an address to the desktop's browser.
    virtual void openAddress(const QString &address) = 0;
    // Shows a dialog modally and returns its result.
    virtual int execModal(QDialog &dialog) = 0;
};

// The platform in use (the Qt one unless another was installed).
Platform &current();
// Installs a platform; returns the one it replaces. nullptr restores Qt's.
std::unique_ptr<Platform> install(std::unique_ptr<Platform> platform);

// A text for a window title that shows a stored name as it stands: Qt reads
// "[*]" in a title as the place of its modified mark, and the desktop ends a
// title at a NUL, which is therefore shown as the symbol for null.
QString asTitleText(const QString &text);

namespace Prompts {
void showMessage(QWidget *parent, const QString &text);
bool askYesNo(QWidget *parent, const QString &text);
bool taskPrompt(QWidget *parent, const TaskPrompt &prompt);
void showError(QWidget *parent, const QString &text);
} // namespace Prompts

namespace FileDialogs {
std::optional<QString> saveFileName(QWidget *parent, const SaveDialogOptions &options);
std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial);
} // namespace FileDialogs

namespace Browser {
// Opens only http:// and https:// addresses; anything else opens nothing.
// Returns whether the address was handed on.
bool open(const QString &address);
} // namespace Browser

int execModal(QDialog &dialog);

// Runs an event handler's body; a failure that escapes it is shown in the
// default error box with its text. No exception crosses the event loop.
void guarded(QWidget *parent, const std::function<void()> &body);

// Converts a "Description|*.EXT|..." filter to Qt's "Description (*.EXT);;...";
// a description that already ends with its patterns in parentheses is kept
// as it is.
QString toQtFilter(const QString &filter);

} // namespace platform
