// The caller's log and debug callbacks: the library's hooks stand in the
// runtime's log and display slots and hand each line to the callback. The
// runtime's log function that was in place before is chained after the
// callback; both runtime functions are put back when a callback is removed.
#include <mutex>

#include "api/flatapi/VyX509API.h"
#include "api/flatapi/flat_export.h"
#include "rtl/log.h"

namespace {

// One runtime slot taken over by a hook of this library.
template <class Callback, class RuntimeFn>
struct ApiHookSlot {
  Callback callback = nullptr;
  uint32_t user = 0;
  RuntimeFn previous = nullptr;
};

struct ApiHookState {
  std::mutex lock;
  ApiHookSlot<TVyXLogCallback, TVY_HLogOutFunc> log;
  ApiHookSlot<TVyXDebugCallback, TCsDisplayFunc> debug;
};

ApiHookState& apiHookState() {
  static ApiHookState* state = new ApiHookState;  // lines may be written up to process exit
  return *state;
}

// Installs the callback with the library's hook, or (null) removes it and
// puts the runtime's previous function back; the hook itself is never
// taken as the previous function.
template <class Callback, class RuntimeFn>
void setApiHook(ApiHookSlot<Callback, RuntimeFn>& slot, Callback callback, uint32_t user, RuntimeFn hook,
                RuntimeFn (*current)(), RuntimeFn (*install)(RuntimeFn)) {
  if (callback != nullptr) {
    const RuntimeFn installed = current();
    if (installed != hook) slot.previous = installed;
    slot.user = user;
    slot.callback = callback;
    install(hook);
    return;
  }
  if (slot.previous != nullptr) install(slot.previous);
  slot = {};
}

int apiLogHook(uint32_t code, const char* text) {
  ApiHookState& s = apiHookState();
  decltype(s.log) slot;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    slot = s.log;
  }
  if (slot.callback == nullptr) return 0;
  slot.callback(slot.user, code, text);
  if (slot.previous != nullptr) slot.previous(code, text);
  return 0;
}

void apiDebugHook(const char* text) {
  ApiHookState& s = apiHookState();
  decltype(s.debug) slot;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    slot = s.debug;
  }
  if (slot.callback != nullptr) slot.callback(slot.user, text);
}

template <class Slot>
auto getApiHook(const Slot& slot, uint32_t* user) {
  if (user != nullptr) *user = slot.user;
  return slot.callback;
}

}  // namespace

extern "C" uint32_t VyX_SetOnLog(TVyXLogCallback callback, uint32_t user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  setApiHook<TVyXLogCallback, TVY_HLogOutFunc>(s.log, callback, user, &apiLogHook, csGetHLogOutFunc,
                                               csSetVY_HLogOutFunc);
  return 0;
}
VYX_UNDERSCORE_ALIAS(VyX_SetOnLog)

extern "C" TVyXLogCallback VYX_GetOnLog(uint32_t* user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  return getApiHook(s.log, user);
}
VYX_UNDERSCORE_ALIAS(VYX_GetOnLog)

extern "C" uint32_t VyX_SetOnDebug(TVyXDebugCallback callback, uint32_t user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  setApiHook<TVyXDebugCallback, TCsDisplayFunc>(s.debug, callback, user, &apiDebugHook, csGetDisplayFunc,
                                                csSetDisplayFunc);
  return 0;
}
VYX_UNDERSCORE_ALIAS(VyX_SetOnDebug)

extern "C" TVyXDebugCallback VYX_GetOnDebug(uint32_t* user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  return getApiHook(s.debug, user);
}
VYX_UNDERSCORE_ALIAS(VYX_GetOnDebug)
