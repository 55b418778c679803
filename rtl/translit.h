// Transliteration and keyboard layout.
#pragma once

#include "rtl/TCString.h"

// Ukrainian national transliteration (Cabinet of Ministers resolution No. 55
// of 27.01.2010): Cyrillic letters to Latin; letters at the start of a word
// (є ї й ю я) take their initial forms; "зг" is "zgh"; the apostrophe and the
// soft sign are dropped. Russian letters not in the Ukrainian alphabet
// (ё ы э ъ) get common equivalents. Other characters stay.
RTL_API TCString uaTranslit(const char* text);
RTL_API TCString& uaTranslit(TCString& out, const char* text);
// A file name: the transliteration with characters not allowed in file names
// (/ \ : * ? " < > | and control characters) and blanks turned into '_', plus
// the extension (with or without the dot). Returns out.
RTL_API TCString& uaTranslitFileName(TCString& out, const char* text, const char* extension);

// Keyboard layout (best effort on Linux: from the X keyboard layout variable
// XKB_DEFAULT_LAYOUT, else the locale LC_ALL/LC_CTYPE/LANG).
RTL_API TCString getKBLayoutName();     // "English", "Українська", "Русский", ...
RTL_API TCString getKBLayoutNameSN3();  // three letters: "eng", "ukr", "rus", ...
