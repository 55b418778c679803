#include "core/common/core_log.h"

#include <cstdarg>
#include <cstdio>

void vyxLog(unsigned code, const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::fprintf(stderr, "[VyX509Core] %08X %s\n", code, text);
}
