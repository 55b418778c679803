// Text at the widget edge: UTF-8 inside, QString in Qt.
#pragma once

#include <QString>

#include "rtl/TCString.h"
#include "rtl/translate.h"

inline QString qs(const char* utf8) { return QString::fromUtf8(utf8 ? utf8 : ""); }
inline QString qs(const TCString& utf8) { return QString::fromUtf8(utf8.c_str(), utf8.length()); }
inline TCString u8(const QString& text) { return TCString(text.toUtf8().toStdString()); }
// A message closed by "!" once: a text that already ends in ".", "!" or "?" keeps its own mark.
inline TCString exclaimed(TCString text) {
  text.rTrim();
  if (!text.endsWith(".") && !text.endsWith("!") && !text.endsWith("?")) text += "!";
  return text;
}
// A source (Russian) text in the current interface language.
inline QString trText(const char* source) { return qs(vlmTranslateString(source)); }
