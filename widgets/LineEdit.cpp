/*
 * Sets the edit's length limit to the largest int value.
 */
#include "widgets/LineEdit.h"

#include <limits>

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}
