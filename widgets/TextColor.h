#pragma once

#include <QColor>

// The colour of text written on a background colour: white on a dark one
// (its red, green and blue, each 0 to 255, add up to at most 384), black on
// a light one. The tests grid's name cells and the diagram's nodes both
// follow it.
QColor textColorOn(const QColor &background);
