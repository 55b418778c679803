#include "core/common/core_translate.h"

const char* vyxTr(const char* text) { return text; }
