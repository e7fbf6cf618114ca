#pragma once

#include <QFrame>

#include <functional>

// The centring rule: offset = (available - size) div 2, truncated toward
// zero, so a child larger than its panel overlaps both edges equally.
int centredOffset(int available, int size);

// Places `control` in the middle of `alignRect`, keeping its own size.
void centreControl(const QRect &alignRect, const QSize &controlSize, int &newLeft, int &newTop);

// A panel that arranges one custom-aligned child each time it lays out
// (on showing and on every resize) through its align-position handler,
// which by default centres the child.
class CenteringPanel : public QFrame
{
    Q_OBJECT

public:
    using AlignPositionHandler = std::function<void(QWidget *control, int &newLeft, int &newTop, int &newWidth,
                                                    int &newHeight, const QRect &alignRect)>;

    explicit CenteringPanel(QWidget *parent = nullptr);

    // The child placed by the handler; by default the first child widget.
    void setControl(QWidget *control);
    QWidget *control() const;

    void setAlignPositionHandler(AlignPositionHandler handler);

    // Re-arranges the child now.
    void realign();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_control = nullptr;
    AlignPositionHandler m_handler;
};
