#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QWidget;
class QLabel;

// The text a grid shows across its top while its model has no rows.
class EmptyGridText : public QObject
{
    Q_OBJECT

public:
    // The view must already have its model.
    EmptyGridText(QAbstractItemView *view, const QString &text);

    QLabel *label() const { return m_label; }
    // Shows the text exactly when the model has no rows.
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QAbstractItemView *m_view;
    // The view's viewport, kept so that its events are told apart without
    // asking the view, which may already be half destroyed when they come.
    QPointer<QWidget> m_viewport;
    QLabel *m_label;
};
