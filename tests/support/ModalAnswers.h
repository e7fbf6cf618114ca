#pragma once

// The desktop's own modal windows (Qt's message boxes, the program's dialogs
// run by the Qt platform), answered as they come: each, once it is the active
// modal window, goes to the next handler of a queue.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>

namespace testsupport {

// What a label of a message box holds.
struct ShownLabel
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// What a real message box showed: every label with a text (the main and the
// informative text) and its check box.
struct ShownBox
{
    explicit ShownBox(const QMessageBox &box)
        : title(box.windowTitle())
        , text(box.text())
        , checkBox(box.checkBox() ? box.checkBox()->text() : QString())
    {
        for (const QLabel *label : box.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                labels.append({label->text(), label->textFormat()});
    }

    // Whether a label holds the text as it stands.
    bool shows(const QString &part) const
    {
        for (const ShownLabel &label : labels)
            if (label.text.contains(part))
                return true;
        return false;
    }

    QString title;
    QString text;
    QString checkBox;
    QList<ShownLabel> labels;
};

class ModalAnswers
{
public:
    ModalAnswers()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    // The next modal window goes to the handler.
    void then(std::function<void(QWidget &)> handler) { m_handlers.push_back(std::move(handler)); }

    // The next modal window is a message box: what it shows is kept in
    // boxes, and the button is pressed.
    void answerBox(QMessageBox::StandardButton button)
    {
        then([this, button](QWidget &window) {
            auto *box = qobject_cast<QMessageBox *>(&window);
            if (!box) {
                unexpected.append(window.metaObject()->className());
                static_cast<QDialog &>(window).reject();
                return;
            }
            boxes.append(ShownBox(*box));
            if (QAbstractButton *pressed = box->button(button))
                pressed->click();
            else
                box->reject();
        });
    }

    int unanswered() const { return int(m_handlers.size()); }

    QList<ShownBox> boxes;
    // Modal windows that came without a handler (closed at once), or a
    // window where a message box was expected: their class names.
    QStringList unexpected;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (m_handlers.empty()) {
            unexpected.append(modal->metaObject()->className());
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                boxes.append(ShownBox(*box));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        auto handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        handler(*modal);
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::deque<std::function<void(QWidget &)>> m_handlers;
};

} // namespace testsupport
