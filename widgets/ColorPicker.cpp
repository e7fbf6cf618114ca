/*
 * Implements an HSV colour chooser made of two painted widgets and a hex line edit, all working on
 * the owning ColorPicker's state. The field and the strip read m_color and m_hue directly through
 * friendship when they paint. On a press or a left-button drag, they turn the mouse position into
 * saturation and value, or into hue, and call setHsv. setColor, also reached by typing six hex
 * digits, and setHsv both store an opaque RGB colour, emit colorChanged only when it differs from
 * the old one, and call refresh. refresh updates the swatch and the hex text and asks both painted
 * widgets to repaint.
 */
#include "widgets/ColorPicker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

// The saturation (left to right) and value (top to bottom) field of the
// current hue.
class ColorPickerField final : public QWidget
{
public:
    explicit ColorPickerField(ColorPicker *picker)
        : QWidget(picker), m_picker(picker)
    {
        setObjectName(QStringLiteral("ColorPickerField"));
        setMinimumSize(120, 90);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Shrinking by one keeps the border drawn by drawRect on the last pixel row and column
        // instead of just outside the widget.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        QLinearGradient saturation(r.topLeft(), r.topRight());
        saturation.setColorAt(0, Qt::white);
        saturation.setColorAt(1, QColor::fromHsv(m_picker->m_hue, 255, 255));
        p.fillRect(r, saturation);
        // This second fill darkens the first: transparent black at the top leaves the hue gradient
        // as it is, and opaque black at the bottom covers it, so value falls from top to bottom.
        QLinearGradient value(r.topLeft(), r.bottomLeft());
        value.setColorAt(0, QColor(0, 0, 0, 0));
        value.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(r, value);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(r);
        const QColor c = m_picker->m_color;
        // The marker inverts pick(): for a field 201 pixels wide, r.width() is 200 and saturation
        // 128 gives x = 128 * 200 / 255 = 100.
        const int x = r.width() > 0 ? c.hsvSaturation() * r.width() / 255 : 0;
        const int y = r.height() > 0 ? (255 - c.value()) * r.height() / 255 : 0;
        // The marker is black on light colours and white on dark ones, so it stays visible.
        p.setPen(c.value() > 128 ? Qt::black : Qt::white);
        p.drawEllipse(QPoint(x, y), 4, 4);
    }

    void mousePressEvent(QMouseEvent *event) override { pick(event->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            pick(event->position().toPoint());
    }

private:
    void pick(QPoint at)
    {
        // max(1, …) keeps the divisor above zero for a field under two pixels. Example: width 201
        // and a click at x = 100 give w = 200 and s = 100 * 255 / 200 = 127. A drag beyond the
        // edges clamps to 0 or 255.
        const int w = std::max(1, width() - 1), h = std::max(1, height() - 1);
        const int s = std::clamp(at.x(), 0, w) * 255 / w;
        const int v = 255 - std::clamp(at.y(), 0, h) * 255 / h;
        // The stored hue is passed back unchanged, so picking in the field never moves the hue,
        // even where saturation or value is 0.
        m_picker->setHsv(m_picker->m_hue, s, v);
    }

    ColorPicker *m_picker;
};

// The hue strip, red at the top through the spectrum back to red.
class ColorPickerHueStrip final : public QWidget
{
public:
    explicit ColorPickerHueStrip(ColorPicker *picker)
        : QWidget(picker), m_picker(picker)
    {
        setObjectName(QStringLiteral("ColorPickerHueStrip"));
        setFixedWidth(16);
        setMinimumHeight(90);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        QLinearGradient hues(r.topLeft(), r.bottomLeft());
        // The gradient has seven stops at hues 0, 60, …, 300 and then 360 % 360 = 0, so the strip
        // ends red as it begins.
        for (int i = 0; i <= 6; ++i)
            hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        p.fillRect(r, hues);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(r);
        // Hue 0 maps to the top and 359 to the bottom line; hue 180 with r.height() 180 gives y =
        // 180 * 180 / 359 = 90.
        const int y = r.height() * m_picker->m_hue / 359;
        p.setPen(Qt::black);
        p.drawLine(0, y, r.width(), y);
    }

    void mousePressEvent(QMouseEvent *event) override { pick(event->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            pick(event->position().toPoint());
    }

private:
    void pick(QPoint at)
    {
        const int h = std::max(1, height() - 1);
        // At the bottom row this yields h * 359 / h = 359, so the hue stays within QColor's 0–359
        // range.
        const int hue = std::clamp(at.y(), 0, h) * 359 / h;
        const QColor c = m_picker->m_color;
        // For a grey (saturation 0), a new hue leaves the RGB colour unchanged, so no colorChanged
        // is emitted, but m_hue still moves and refresh repaints the field in the new hue.
        m_picker->setHsv(hue, c.hsvSaturation(), c.value());
    }

    ColorPicker *m_picker;
};

ColorPicker::ColorPicker(QWidget *parent)
    : QWidget(parent)
{
    m_field = new ColorPickerField(this);
    m_strip = new ColorPickerHueStrip(this);
    m_swatch = new QWidget(this);
    m_swatch->setObjectName(QStringLiteral("ColorPickerSwatch"));
    m_swatch->setFixedSize(40, 22);
    m_swatch->setAutoFillBackground(true);
    m_hex = new QLineEdit(this);
    m_hex->setObjectName(QStringLiteral("ColorPickerHex"));
    m_hex->setMaxLength(7);
    m_hex->setFixedWidth(70);
    // The pattern accepts partial input of up to six hex digits with an optional leading '#'; a
    // maximum length of 7 fits '#' plus six digits.
    m_hex->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), m_hex));
    connect(m_hex, &QLineEdit::editingFinished, this, [this] {
        QString text = m_hex->text();
        if (!text.startsWith(QLatin1Char('#')))
            text.prepend(QLatin1Char('#'));
        // Only the full six-digit form is parsed, so a short entry such as '#abc' is rejected
        // instead of being read as a three-digit colour. On rejection, refresh rewrites the text.
        const QColor typed = text.size() == 7 ? QColor::fromString(text) : QColor();
        if (typed.isValid())
            setColor(typed);
        else
            refresh(); // back to the colour's own text
    });

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_field, 1);
    top->addWidget(m_strip);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_swatch);
    bottom->addWidget(m_hex);
    bottom->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    // Fills the swatch and the hex text for the starting black.
    refresh();
}

void ColorPicker::setColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Rebuilding from red, green and blue alone drops alpha, so colours that differ only in alpha
    // compare equal here and raise no signal.
    const QColor opaque(rgb.red(), rgb.green(), rgb.blue());
    // hsvHue() is -1 for achromatic colours; in that case m_hue keeps its old value.
    if (opaque.hsvHue() >= 0)
        m_hue = opaque.hsvHue();
    const bool changed = opaque != m_color;
    m_color = opaque;
    refresh();
    if (changed)
        emit colorChanged(m_color);
}

void ColorPicker::setHsv(int hue, int saturation, int value)
{
    m_hue = std::clamp(hue, 0, 359);
    // toRgb() matters for the comparison below: QColor equality also compares the colour spec, so
    // an HSV-spec colour would differ from the same colour in RGB.
    const QColor c = QColor::fromHsv(m_hue, std::clamp(saturation, 0, 255), std::clamp(value, 0, 255)).toRgb();
    const bool changed = c != m_color;
    m_color = c;
    refresh();
    if (changed)
        emit colorChanged(m_color);
}

void ColorPicker::refresh()
{
    QPalette pal = m_swatch->palette();
    pal.setColor(QPalette::Window, m_color);
    m_swatch->setPalette(pal);
    // name(HexRgb) gives '#rrggbb' in lower case; toUpper() turns it into '#RRGGBB'.
    m_hex->setText(m_color.name(QColor::HexRgb).toUpper());
    m_field->update();
    m_strip->update();
}
