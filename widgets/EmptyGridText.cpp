/*
 * Overlays a label on an item view's viewport, across its top, and shows it while the view's model
 * has no rows. The label is stretched to the viewport's full width on every viewport resize. Its
 * visibility is checked again on model reset and whenever rows are inserted or removed.
 */
#include "widgets/EmptyGridText.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

EmptyGridText::EmptyGridText(QAbstractItemView *view, const QString &text)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_label(new QLabel(text, m_viewport))
{
    m_label->setObjectName(QStringLiteral("EmptyGridText"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label lets mouse events through, so clicks on the empty grid still reach the viewport
    // beneath it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setMargin(8);
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::modelReset, this, &EmptyGridText::update);
    connect(model, &QAbstractItemModel::rowsInserted, this, &EmptyGridText::update);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &EmptyGridText::update);
    m_viewport->installEventFilter(this);
    place();
    update();
}

void EmptyGridText::update()
{
    // rowCount() with no parent counts only top-level rows.
    m_label->setVisible(m_view->model()->rowCount() == 0);
}

void EmptyGridText::place()
{
    // The height is the label's own size hint, so the label covers only a text-high strip, not the
    // whole viewport.
    m_label->setGeometry(0, 0, m_viewport->width(), m_label->sizeHint().height());
}

bool EmptyGridText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
