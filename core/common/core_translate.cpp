/*
 * Passes interface texts to the runtime's translation and returns its pointer unchanged.
 */
#include "core/common/core_translate.h"

#include "rtl/translate.h"

const char* vyxTr(const char* text) { return vlmTranslateString(text); }
