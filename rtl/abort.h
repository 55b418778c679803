// Abort state and abort hooks. Hooks run on a program's fatal error path
// (doOnAnbort); the runtime installs no signal handler. doOnAnbort neither
// allocates nor waits for a lock, so an error path in any state may call it.
#pragma once

#include "rtl/rtl_base.h"

// A hook may clear *showMessage to stop the final message.
using TOnAbortFunc = void (*)(int* showMessage);

// At most this many hooks at a time.
constexpr int kMaxAbortHooks = 16;

RTL_API void setAbortring(int on);
RTL_API int isAbortring();
RTL_API bool addAbortHook(TOnAbortFunc func);      // false when already there or no room
RTL_API bool removeAbortHook(TOnAbortFunc func);
// Calls every hook (in the order added) with the flag.
RTL_API void doOnAnbort(int* showMessage);
