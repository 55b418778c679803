/*
 * Translates the format before the arguments are applied, so a translation must keep the same
 * conversions in the same order.
 */
#include "core/common/core_log.h"

#include <cstdarg>

#include "rtl/log.h"
#include "rtl/translate.h"

void vyxLog(unsigned code, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  VY_HLogFmtTextV(code, vlmTranslateString(format), ap);
  va_end(ap);
}
