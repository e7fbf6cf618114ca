/*
 * Keeps one child widget placed inside the frame's contents rectangle, centred by default or
 * wherever an installed handler puts it. The placed child is the control given to setControl, or
 * else the first direct child widget found. realign reads that child's current geometry, lets the
 * handler or centreControl change it, and applies it with setGeometry. It runs when the panel is
 * shown or resized, when the chosen control is resized, and when a child is polished while no
 * control is chosen.
 */
#include "widgets/CenteringPanel.h"

#include <QChildEvent>
#include <QEvent>

int centredOffset(int available, int size)
{
    // Example: 100 available and size 31 gives 69 / 2 = 34; a 121 child in 100 gives -21 / 2 =
    // -10, not -11.
    return (available - size) / 2; // C++ division truncates toward zero
}

void centreControl(const QRect &alignRect, const QSize &controlSize, int &newLeft, int &newTop)
{
    newLeft = centredOffset(alignRect.width(), controlSize.width()) + alignRect.left();
    newTop = centredOffset(alignRect.height(), controlSize.height()) + alignRect.top();
}

CenteringPanel::CenteringPanel(QWidget *parent)
    : QFrame(parent)
{
}

void CenteringPanel::setControl(QWidget *control)
{
    // The old control's filter is removed so that its resizes stop re-placing it once it is
    // replaced.
    if (m_control)
        m_control->removeEventFilter(this);
    m_control = control;
    if (m_control)
        m_control->installEventFilter(this);
    realign();
}

QWidget *CenteringPanel::control() const
{
    if (m_control)
        return m_control;
    return findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

void CenteringPanel::setAlignPositionHandler(AlignPositionHandler handler)
{
    m_handler = std::move(handler);
    realign();
}

void CenteringPanel::realign()
{
    QWidget *child = control();
    if (!child)
        return;
    const QRect alignRect = contentsRect();
    // Starting from the child's own geometry lets a handler change only some of the four values;
    // the default path moves left and top and keeps the size.
    int left = child->x(), top = child->y(), width = child->width(), height = child->height();
    if (m_handler)
        m_handler(child, left, top, width, height, alignRect);
    else
        centreControl(alignRect, child->size(), left, top);
    child->setGeometry(left, top, width, height);
}

QSize CenteringPanel::sizeHint() const
{
    const QWidget *child = control();
    return child ? child->size() : QFrame::sizeHint();
}

QSize CenteringPanel::minimumSizeHint() const
{
    return QSize(0, 0);
}

void CenteringPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    realign();
}

void CenteringPanel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    realign();
}

void CenteringPanel::childEvent(QChildEvent *event)
{
    QFrame::childEvent(event);
    // Only without a chosen control, since the fallback child may be the one just added.
    if (event->type() == QEvent::ChildPolished && !m_control)
        realign();
}

bool CenteringPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control && event->type() == QEvent::Resize)
        realign();
    return QFrame::eventFilter(watched, event);
}
