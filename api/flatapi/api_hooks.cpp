// The caller's log and debug callbacks: the library's hooks stand in the
// runtime's log and display slots and hand each line to the callback. The
// runtime's log function that was in place before is chained after the
// callback and put back when the callback is removed.
#include <mutex>

#include "api/flatapi/VyX509API.h"
#include "api/flatapi/flat_export.h"
#include "rtl/log.h"

namespace {

// One mutex guards both slots. Each slot keeps a callback, the caller's number handed back to it,
// and the runtime function the hook displaced; these three belong together and are changed under
// the lock, so a hook never pairs one caller's callback with another's number.
struct ApiHookState {
  std::mutex lock;
  TVyXLogCallback logCallback = nullptr;
  uint32_t logUser = 0;
  TVY_HLogOutFunc previousLog = nullptr;
  TVyXDebugCallback debugCallback = nullptr;
  uint32_t debugUser = 0;
  TCsDisplayFunc previousDisplay = nullptr;
};

ApiHookState& apiHookState() {
  static ApiHookState* state = new ApiHookState;  // lines may be written up to process exit
  return *state;
}

// Copies the slot under the lock and calls out after releasing it. std::mutex is not recursive, so
// a callback that logs a line or calls VyX_SetOnLog itself would deadlock if the lock were still
// held. The price is that a callback may still get a line already under way when another thread
// removes it.
int apiLogHook(uint32_t code, const char* text) {
  ApiHookState& s = apiHookState();
  TVyXLogCallback callback;
  uint32_t user;
  TVY_HLogOutFunc previous;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    callback = s.logCallback;
    user = s.logUser;
    previous = s.previousLog;
  }
  // Removal with no saved function leaves this hook in the runtime's slot; it then ends here and
  // the line goes no further.
  if (callback == nullptr) return 0;
  callback(user, code, text);
  if (previous != nullptr) previous(code, text);
  return 0;
}

// Locks like apiLogHook, but the display function that was there before is not called: while a
// debug callback is set, it alone gets the lines.
void apiDebugHook(const char* text) {
  ApiHookState& s = apiHookState();
  TVyXDebugCallback callback;
  uint32_t user;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    callback = s.debugCallback;
    user = s.debugUser;
  }
  if (callback != nullptr) callback(user, text);
}

}  // namespace

extern "C" uint32_t VyX_SetOnLog(TVyXLogCallback callback, uint32_t user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (callback != nullptr) {
    const TVY_HLogOutFunc current = csGetHLogOutFunc();
    // When one callback replaces another, the hook is already in the slot. Saving it as the
    // previous function would make apiLogHook call itself without end, so the function saved the
    // first time is kept.
    if (current != &apiLogHook) s.previousLog = current;
    s.logUser = user;
    s.logCallback = callback;
    csSetVY_HLogOutFunc(&apiLogHook);
    return 0;
  }
  if (s.previousLog != nullptr) csSetVY_HLogOutFunc(s.previousLog);
  s.logCallback = nullptr;
  s.logUser = 0;
  s.previousLog = nullptr;
  return 0;
}
VYX_UNDERSCORE_ALIAS(VyX_SetOnLog)

extern "C" TVyXLogCallback VYX_GetOnLog(uint32_t* user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  // Number and callback are read under one lock, so they come from the same VyX_SetOnLog call.
  // After a removal they are 0 and null.
  if (user != nullptr) *user = s.logUser;
  return s.logCallback;
}
VYX_UNDERSCORE_ALIAS(VYX_GetOnLog)

extern "C" uint32_t VyX_SetOnDebug(TVyXDebugCallback callback, uint32_t user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (callback != nullptr) {
    const TCsDisplayFunc current = csGetDisplayFunc();
    if (current != &apiDebugHook) s.previousDisplay = current;
    s.debugUser = user;
    s.debugCallback = callback;
    csSetDisplayFunc(&apiDebugHook);
    return 0;
  }
  // The saved function goes back before the fields are cleared, since clearing them first would
  // lose it.
  if (s.previousDisplay != nullptr) csSetDisplayFunc(s.previousDisplay);
  s.debugCallback = nullptr;
  s.debugUser = 0;
  s.previousDisplay = nullptr;
  return 0;
}
VYX_UNDERSCORE_ALIAS(VyX_SetOnDebug)

extern "C" TVyXDebugCallback VYX_GetOnDebug(uint32_t* user) {
  ApiHookState& s = apiHookState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (user != nullptr) *user = s.debugUser;
  return s.debugCallback;
}
VYX_UNDERSCORE_ALIAS(VYX_GetOnDebug)
