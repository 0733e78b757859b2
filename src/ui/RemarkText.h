#pragma once
// Texts that end in a bracketed remark ("word <remark>"), which the static texts and the text
// boxes show as their tooltip.
#include <string>

#include "ui/TextBox.h"

// The text to show: the part before the remark (head holds it), the remark going into tip when
// it holds more than its two brackets; the text as it is when it has no remark; null when it is
// empty or a remark standing alone, which leaves the control's text as it was.
const char* TextBeforeRemark(const char* text, std::string& head, TextToolTip& tip);
