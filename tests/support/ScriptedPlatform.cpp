#include "tests/support/ScriptedPlatform.h"

#include <QByteArray>
#include <QDialog>
#include <QTest>

namespace testsupport {

namespace {
// The installed object is owned by the platform slot; this wrapper forwards
// to the test's own ScriptedPlatform so that the test keeps its object.
class Forwarder final : public platform::Platform
{
public:
    explicit Forwarder(ScriptedPlatform *target) : m_target(target) {}
    void showMessage(QWidget *p, const QString &t) override { m_target->showMessage(p, t); }
    bool askYesNo(QWidget *p, const QString &t) override { return m_target->askYesNo(p, t); }
    bool taskPrompt(QWidget *p, const platform::TaskPrompt &t) override { return m_target->taskPrompt(p, t); }
    void showError(QWidget *p, const QString &t) override { m_target->showError(p, t); }
    std::optional<QString> saveFileName(QWidget *p, const platform::SaveDialogOptions &o) override
    {
        return m_target->saveFileName(p, o);
    }
    std::optional<QColor> chooseColor(QWidget *p, const QColor &c) override { return m_target->chooseColor(p, c); }
    void openAddress(const QString &a) override { m_target->openAddress(a); }
    int execModal(QDialog &d) override { return m_target->execModal(d); }

private:
    ScriptedPlatform *m_target;
};

// A text as a failure's message names it: in quotes, with its line breaks,
// tabs and other control characters written out as escapes, so that it
// stays on its line and a NUL does not end it; a text of a million
// characters is named by its head and its length.
QString quoted(const QString &text)
{
    constexpr qsizetype head = 200;
    QString named = QStringLiteral("\"");
    for (const QChar c : QStringView(text).left(head)) {
        switch (c.unicode()) {
        case '"': named += QStringLiteral("\\\""); break;
        case '\\': named += QStringLiteral("\\\\"); break;
        case '\n': named += QStringLiteral("\\n"); break;
        case '\r': named += QStringLiteral("\\r"); break;
        case '\t': named += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                named += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                named += c;
        }
    }
    named += QLatin1Char('"');
    if (text.size() > head)
        named += QStringLiteral("... (%1 characters)").arg(text.size());
    return named;
}

// A prompt that no answer was scripted for fails the running test there and
// then, naming what it asked. No exception: the prompt is reached through
// handlers that would turn one into an error box, and inside modal event
// loops; the test goes on with the answer that changes nothing.
void failUnscripted(const char *kind, const QStringList &asked)
{
    QString message = QStringLiteral("No answer scripted for the ") + QLatin1String(kind);
    for (const QString &text : asked)
        message += QLatin1Char(' ') + quoted(text);
    QTest::qFail(message.toUtf8().constData(), __FILE__, __LINE__);
}

} // namespace

ScriptedPlatform::ScriptedPlatform()
{
    m_previous = platform::install(std::make_unique<Forwarder>(this));
}

ScriptedPlatform::~ScriptedPlatform()
{
    platform::install(std::move(m_previous));
}

void ScriptedPlatform::answerPrompt(bool ok, std::optional<bool> clickVerification)
{
    promptAnswers.push_back([ok, clickVerification](const platform::TaskPrompt &prompt) {
        if (clickVerification && prompt.onVerificationClicked)
            prompt.onVerificationClicked(*clickVerification);
        return ok;
    });
}

void ScriptedPlatform::clearRecords()
{
    messages.clear();
    questions.clear();
    errors.clear();
    prompts.clear();
    saveDialogs.clear();
    openedAddresses.clear();
    modalDialogs.clear();
}

void ScriptedPlatform::showMessage(QWidget *, const QString &text)
{
    messages.append(text);
    if (messageHandlers.empty())
        return;
    auto handler = std::move(messageHandlers.front());
    messageHandlers.pop_front();
    handler(text);
}

bool ScriptedPlatform::askYesNo(QWidget *, const QString &text)
{
    questions.append(text);
    if (yesNoAnswers.empty()) {
        failUnscripted("question", {text});
        return false;
    }
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

bool ScriptedPlatform::taskPrompt(QWidget *, const platform::TaskPrompt &prompt)
{
    prompts.append(prompt);
    if (promptAnswers.empty()) {
        failUnscripted("task prompt", {prompt.title, prompt.text});
        return false;
    }
    auto answer = std::move(promptAnswers.front());
    promptAnswers.pop_front();
    // As on the desktop, each click on the check box is an event of its own:
    // a failure in its handler shows in the error box and the prompt stays.
    platform::TaskPrompt shown = prompt;
    if (prompt.onVerificationClicked)
        shown.onVerificationClicked = [&prompt](bool checked) {
            platform::guarded(nullptr, [&] { prompt.onVerificationClicked(checked); });
        };
    return answer(shown);
}

void ScriptedPlatform::showError(QWidget *, const QString &text)
{
    errors.append(text);
}

std::optional<QString> ScriptedPlatform::saveFileName(QWidget *, const platform::SaveDialogOptions &options)
{
    saveDialogs.append(options);
    if (savePaths.empty()) {
        failUnscripted("save dialog", {options.title});
        return std::nullopt;
    }
    const QString path = savePaths.front();
    savePaths.pop_front();
    if (path.isNull())
        return std::nullopt;
    return path;
}

std::optional<QColor> ScriptedPlatform::chooseColor(QWidget *, const QColor &)
{
    if (colors.empty())
        return std::nullopt;
    auto color = colors.front();
    colors.pop_front();
    return color;
}

void ScriptedPlatform::openAddress(const QString &address)
{
    openedAddresses.append(address);
}

int ScriptedPlatform::execModal(QDialog &dialog)
{
    modalDialogs.append(dialog.objectName());
    dialog.setResult(0);
    dialog.show();
    if (modalHandlers.empty()) {
        dialog.reject();
    } else {
        auto handler = std::move(modalHandlers.front());
        modalHandlers.pop_front();
        handler(dialog);
        if (dialog.isVisible())
            dialog.reject();
    }
    if (dialog.isVisible())
        dialog.hide(); // a dialog that refused to close is cancelled
    return dialog.result();
}

} // namespace testsupport
