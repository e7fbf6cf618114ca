#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;

// An inline colour chooser without alpha: a saturation/value field, a hue
// strip, a swatch of the chosen colour and its "#RRGGBB" text, which can be
// typed. Starts at opaque black. colorChanged is raised whenever the colour
// changes, by the user or by setColor.
class ColorPicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)

public:
    explicit ColorPicker(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);

private:
    friend class ColorPickerField;
    friend class ColorPickerHueStrip;

    void setHsv(int hue, int saturation, int value);
    void refresh();

    QColor m_color = QColor(0, 0, 0);
    int m_hue = 0; // kept apart so that a grey keeps the hue last chosen
    QWidget *m_field = nullptr;
    QWidget *m_strip = nullptr;
    QWidget *m_swatch = nullptr;
    QLineEdit *m_hex = nullptr;
};
