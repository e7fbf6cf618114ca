/*
 * Provides a tool button whose icon is a swatch of its current colour and whose drop-down menu
 * offers an Automatic entry, a grid of fixed palette colours and a More colors entry that opens
 * the platform's colour dialog. Every route to a new colour (menu entry, swatch click or dialog)
 * goes through setColor, which repaints the icon and emits colorChanged. The menu is rebuilt
 * whenever the automatic colour changes, because its Automatic entry's icon is drawn from that
 * colour.
 */
#include "widgets/ColorButton.h"

#include "platform/Platform.h"

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

namespace {

constexpr int SwatchSize = 16;
constexpr int PaletteColumns = 10;

// Draws the colour as a filled square with a one-pixel outline.
QIcon swatchIcon(const QColor &color, const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(color);
        // The rectangle is one pixel smaller than the pixmap so that the outline's right and
        // bottom edges fall inside it.
        p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    }
    // Off, the style greys the swatch as it greys any picture of a control
    // that is off.
    return QIcon(pixmap);
}

} // namespace

const QList<QColor> &ColorButton::paletteColors()
{
    // Ten hues in six shades, then a grey ramp.
    static const QList<QColor> colors = [] {
        QList<QColor> list;
        const int hues[PaletteColumns] = {0, 30, 50, 90, 150, 180, 210, 240, 280, 320};
        const int lightness[] = {230, 200, 160, 120, 80, 50};
        for (int l : lightness)
            for (int h : hues)
                list.append(QColor::fromHsl(h, 200, l));
        for (int i = 0; i < PaletteColumns; ++i) {
            // The ramp steps evenly from 255 down to 0: i = 0 gives 255, i = 1 gives 255 - 28 =
            // 227, and i = 9 gives 255 - 255 = 0.
            const int v = 255 - i * 255 / (PaletteColumns - 1);
            list.append(QColor(v, v, v));
        }
        return list;
    }();
    return colors;
}

ColorButton::ColorButton(QWidget *parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 16));
    buildMenu();
    updateIcon();
    // A click on the button's main part opens the same menu instead of reapplying the current
    // colour.
    connect(this, &QToolButton::clicked, this, [this] { showMenu(); });
}

void ColorButton::setColor(const QColor &color)
{
    m_color = color;
    updateIcon();
    emit colorChanged(m_color);
}

void ColorButton::setAutomaticColor(const QColor &color)
{
    m_automatic = color;
    buildMenu();
}

void ColorButton::updateIcon()
{
    setIcon(swatchIcon(m_color, iconSize()));
}

void ColorButton::buildMenu()
{
    // Deleting the old menu also deletes its grid, swatches and actions, which are its children;
    // the new menu is handed to the button again by setMenu at the end.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ColorButtonMenu"));

    QAction *automatic = m_menu->addAction(swatchIcon(m_automatic, QSize(SwatchSize, SwatchSize)), tr("Automatic"));
    automatic->setObjectName(QStringLiteral("ColorButtonAutomatic"));
    connect(automatic, &QAction::triggered, this, [this] { setColor(m_automatic); });
    m_menu->addSeparator();

    auto *grid = new QWidget(m_menu);
    auto *layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    const QList<QColor> &colors = paletteColors();
    // The 70 colours fill seven rows of ten; for example, colour 23 lands in row 2, column 3.
    for (int i = 0; i < colors.size(); ++i) {
        auto *swatch = new QToolButton(grid);
        swatch->setAutoRaise(true);
        swatch->setIcon(swatchIcon(colors[i], QSize(SwatchSize, SwatchSize)));
        swatch->setIconSize(QSize(SwatchSize, SwatchSize));
        swatch->setToolTip(colors[i].name().toUpper());
        const QColor color = colors[i];
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            // The menu is closed here because a click on a widget inside a QWidgetAction does not
            // close the menu by itself.
            m_menu->close();
            setColor(color);
        });
        layout->addWidget(swatch, i / PaletteColumns, i % PaletteColumns);
    }
    auto *gridAction = new QWidgetAction(m_menu);
    gridAction->setDefaultWidget(grid);
    m_menu->addAction(gridAction);
    m_menu->addSeparator();

    QAction *more = m_menu->addAction(tr("More colors..."));
    more->setObjectName(QStringLiteral("ColorButtonMoreColors"));
    connect(more, &QAction::triggered, this, &ColorButton::chooseMoreColors);
    setMenu(m_menu);
}

void ColorButton::chooseMoreColors()
{
    // The result of chooseColor is tested before use, so a dialog that returns no colour leaves
    // the colour unchanged and emits nothing.
    platform::guarded(this, [this] {
        if (const auto chosen = platform::FileDialogs::chooseColor(window(), m_color))
            setColor(*chosen);
    });
}
