#include "platform/Platform.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include <exception>

namespace platform {

namespace {

// The texts of the prompts carry names from the database, which are data:
// every label of the box shows its text as it stands. The main label takes
// the format before it gets its text. The informative text's label keeps
// Qt's automatic format whatever the main label's is, so each label is set
// once all texts are in; nothing is laid out before the box is shown.
void setPlainTexts(QMessageBox &box, const QString &text, const QString &informativeText = QString())
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

class QtPlatform final : public Platform
{
public:
    void showMessage(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), QString(), QMessageBox::Ok, parent);
        setPlainTexts(box, text);
        box.exec();
    }

    bool askYesNo(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Information, QApplication::applicationName(), QString(),
                        QMessageBox::Yes | QMessageBox::No, parent);
        setPlainTexts(box, text);
        return box.exec() == QMessageBox::Yes;
    }

    bool taskPrompt(QWidget *parent, const TaskPrompt &prompt) override
    {
        // The title is the prompt's heading; the window has no caption of its
        // own and shows the program's name, like the other message boxes.
        QMessageBox box(QMessageBox::Information, QApplication::applicationName(), QString(),
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        setPlainTexts(box, prompt.title, prompt.text);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        auto *check = new QCheckBox(prompt.verificationText, &box);
        check->setChecked(false);
        box.setCheckBox(check);
        if (prompt.onVerificationClicked)
            QObject::connect(check, &QCheckBox::clicked, &box, [&prompt, check](bool checked) {
                bool taken = false;
                guarded(nullptr, [&] {
                    prompt.onVerificationClicked(checked);
                    taken = true;
                });
                // A click whose handler failed is undone: the box keeps
                // showing what the handler last took.
                if (!taken)
                    check->setChecked(!checked);
            });
        return box.exec() == QMessageBox::Ok;
    }

    void showError(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), QString(), QMessageBox::Ok, parent);
        setPlainTexts(box, text);
        box.exec();
    }

    std::optional<QString> saveFileName(QWidget *parent, const SaveDialogOptions &options) override
    {
        QFileDialog dialog(parent, options.title, QString(), toQtFilter(options.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!options.defaultExtension.isEmpty())
            dialog.setDefaultSuffix(options.defaultExtension);
        if (!options.fileName.isEmpty())
            dialog.selectFile(options.fileName);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) override
    {
        const QColor color = QColorDialog::getColor(initial, parent);
        if (!color.isValid())
            return std::nullopt;
        return color;
    }

    void openAddress(const QString &address) override
    {
        QDesktopServices::openUrl(QUrl(address));
    }

    int execModal(QDialog &dialog) override
    {
        return dialog.exec();
    }
};

std::unique_ptr<Platform> &slot()
{
    static std::unique_ptr<Platform> platform;
    return platform;
}

} // namespace

Platform &current()
{
    auto &p = slot();
    if (!p)
        p = std::make_unique<QtPlatform>();
    return *p;
}

std::unique_ptr<Platform> install(std::unique_ptr<Platform> platform)
{
    auto previous = std::move(slot());
    slot() = std::move(platform);
    return previous;
}

namespace Prompts {
void showMessage(QWidget *parent, const QString &text) { current().showMessage(parent, text); }
bool askYesNo(QWidget *parent, const QString &text) { return current().askYesNo(parent, text); }
bool taskPrompt(QWidget *parent, const TaskPrompt &prompt) { return current().taskPrompt(parent, prompt); }
void showError(QWidget *parent, const QString &text) { current().showError(parent, text); }
} // namespace Prompts

namespace FileDialogs {
std::optional<QString> saveFileName(QWidget *parent, const SaveDialogOptions &options)
{
    return current().saveFileName(parent, options);
}
std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial)
{
    return current().chooseColor(parent, initial);
}
} // namespace FileDialogs

namespace Browser {
bool open(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    current().openAddress(address);
    return true;
}
} // namespace Browser

int execModal(QDialog &dialog)
{
    return current().execModal(dialog);
}

QString asTitleText(const QString &text)
{
    QString title = text;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    title.replace(QChar(u'\0'), QChar(0x2400));
    return title;
}

void guarded(QWidget *parent, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        Prompts::showError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        Prompts::showError(parent, QStringLiteral("An unexpected error occurred."));
    }
}

QString toQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString named = QLatin1Char('(') + patterns + QLatin1Char(')');
        // Qt's dialog shows the whole entry and filters by the patterns in
        // its closing parentheses: a description that already ends with
        // them is shown as it is, any other gets them added.
        filters.append(parts[i].endsWith(named) ? parts[i] : parts[i] + QLatin1Char(' ') + named);
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace platform
