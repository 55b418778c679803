/*
 * Each request runs through answer(), which tries the registered callback, then the companion's
 * dialog, and reports which outcome occurred. Asking and making a password keep separate
 * registrations, so replacing one leaves the other in force. The exported functions differ in the
 * slot and kind they pass and in whether they return the full answer or a bool.
 */
#include "api/devices/password_dialogs.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "rtl/modules.h"
#include "rtl/translate.h"

namespace {

struct Callback {
  std::atomic<TVyXPassCallback> func{nullptr};
  std::atomic<void*> user{nullptr};
};

Callback g_ask;
Callback g_make;

// The companion's dialog entry, loaded beside this library the first time a
// built-in dialog is needed inside a Qt widget application.
TVyXBuiltinPassDialog builtinDialog() {
  // Qt widgets already in the process: otherwise there is no application to show a dialog in.
  void* widgets = dlopen("libQt6Widgets.so.6", RTLD_NOW | RTLD_NOLOAD);
  // Returning before call_once keeps the single load attempt unspent, so a request made before Qt
  // is loaded does not block later ones.
  if (widgets == nullptr) return nullptr;
  // Gives back the reference the successful dlopen probe took.
  dlclose(widgets);
  static std::once_flag once;
  static TVyXBuiltinPassDialog entry = nullptr;
  // A failed load also counts as done: entry stays null and later calls do not retry.
  std::call_once(once, [] {
    void* module = loadLibraryEx(kPassDialogsLibrary, reinterpret_cast<const void*>(&getPassSDKDlg));
    if (module != nullptr) entry = reinterpret_cast<TVyXBuiltinPassDialog>(getProcAddress(module, kPassDialogsEntry));
  });
  return entry;
}

TVyXPassAnswer answer(Callback& callback, int kind, char* buffer, int size, void* parent) {
  if (buffer == nullptr || size <= 0) return TVyXPassAnswer::kNoPrompt;
  if (TVyXPassCallback func = callback.func.load()) {
    // Compared, not called: its false would otherwise be reported as kCancelled.
    if (func == &refusePassPrompt) return TVyXPassAnswer::kNoPrompt;
    return func(callback.user.load(), buffer, size) ? TVyXPassAnswer::kEntered : TVyXPassAnswer::kCancelled;
  }
  // Reached when func is null, so registering null brings the built-in dialog back.
  TVyXBuiltinPassDialog dialog = builtinDialog();
  if (dialog == nullptr) return TVyXPassAnswer::kNoPrompt;
  return dialog(kind, buffer, size, parent, getCurrentLanguageID()) ? TVyXPassAnswer::kEntered
                                                                     : TVyXPassAnswer::kCancelled;
}

bool request(Callback& callback, int kind, char* buffer, int size, void* parent) {
  // Cancelled and no prompt both become false here; askPassSDK keeps them apart.
  return answer(callback, kind, buffer, size, parent) == TVyXPassAnswer::kEntered;
}

void install(Callback& callback, TVyXPassCallback func, void* user) {
  callback.user = user;
  callback.func = func;
}

}  // namespace

void registerPCBK(TVyXPassCallback ask, void* askUser, TVyXPassCallback make, void* makeUser) {
  install(g_ask, ask, askUser);
  install(g_make, make, makeUser);
}

void registerGPCBK(TVyXPassCallback ask, void* user) { install(g_ask, ask, user); }
void registerMPCBK(TVyXPassCallback make, void* user) { install(g_make, make, user); }

bool refusePassPrompt(void*, char*, int) { return false; }
TVyXPassAnswer askPassSDK(char* buffer, int size, void* parent) { return answer(g_ask, 0, buffer, size, parent); }
bool getPassSDKDlg(char* buffer, int size, void* parent) { return request(g_ask, 0, buffer, size, parent); }
bool _getPassSDKDlg(char* buffer, int size, void* parent) { return getPassSDKDlg(buffer, size, parent); }
bool makePassSDKDlg(char* buffer, int size, void* parent) { return request(g_make, 1, buffer, size, parent); }
bool _makePassSDKDlg(char* buffer, int size, void* parent) { return makePassSDKDlg(buffer, size, parent); }
