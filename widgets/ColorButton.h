#pragma once

#include <QColor>
#include <QToolButton>

class QMenu;

// A button that shows a colour and offers a drop-down palette: an extended
// grid of colours, "Automatic" (the button's automatic colour) and
// "More colors..." (the platform's colour dialog). colorChanged is emitted
// every time the colour is set, by the user or by code.
class ColorButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)

public:
    explicit ColorButton(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QColor automaticColor() const { return m_automatic; }
    void setAutomaticColor(const QColor &color);

    // The palette's colours, row by row.
    static const QList<QColor> &paletteColors();

signals:
    void colorChanged(const QColor &color);

private:
    void buildMenu();
    void updateIcon();
    void chooseMoreColors();

    QColor m_color = QColor(0xA6, 0xCA, 0xF0);
    QColor m_automatic = QColor(0xA6, 0xCA, 0xF0);
    QMenu *m_menu = nullptr;
};
