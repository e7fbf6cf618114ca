#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The colour of text written on a background colour: white on a dark one
// (its red, green and blue, each 0 to 255, add up to at most 384), black on
// a light one. The tests grid's name cells and the diagram's nodes both
// follow it.
QColor textColorOn(const QColor &background);

// Gives the widget's text (the palette role) a colour of its own while the
// widget is on; while it is off, the style's colour of disabled text stays,
// so that it looks off.
void setEnabledTextColor(QWidget *widget, QPalette::ColorRole role, const QColor &color);
