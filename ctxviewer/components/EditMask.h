// Edit masks in the window framework's notation ("mask;saveLiterals;blank"),
// as profiles and forms store them, translated into Qt input masks.
#pragma once

#include <QString>

// Codes: 0 digit (required) / 9 digit (optional), L/l letter, A/a letter or
// digit, C/c any character, # digit or sign, > upper case, < lower case,
// <> no case change, \ next character literal, ! (blank handling, no Qt
// counterpart: dropped). Every other character is a literal. The third field
// is the blank character ('_' when absent). An empty mask gives no mask.
QString vclEditMaskToQt(const QString& vclMask);
// The mask part without the ";saveLiterals;blank" fields.
QString vclMaskBody(const QString& vclMask);
// The blank character of a mask in the framework's notation.
QChar vclMaskBlank(const QString& vclMask);
