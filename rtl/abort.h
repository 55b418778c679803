// Abort state and abort hooks.
#pragma once

#include "rtl/rtl_base.h"

// A hook may clear *showMessage to stop the final message.
using TOnAbortFunc = void (*)(int* showMessage);

RTL_API void setAbortring(int on);
RTL_API int isAbortring();
RTL_API bool addAbortHook(TOnAbortFunc func);      // false when already there
RTL_API bool removeAbortHook(TOnAbortFunc func);
// Calls every hook (in the order added) with the flag.
RTL_API void doOnAnbort(int* showMessage);
