// PIN and new-password requests of the device layer. A request goes first to
// the callback the host program registered; without one, to the built-in Qt
// dialogs of the companion library beside the API library, which are shown
// only inside a Qt widget application. Headless callers without callbacks
// get false (no PIN).
#pragma once

#include <cstdint>

// (user value, writable password buffer, buffer size) -> true when a password was entered.
using TVyXPassCallback = bool (*)(void* user, char* buffer, int size);

void registerPCBK(TVyXPassCallback ask, void* askUser, TVyXPassCallback make, void* makeUser);
void registerGPCBK(TVyXPassCallback ask, void* user);
void registerMPCBK(TVyXPassCallback make, void* user);

// The answer to a password request: entered, cancelled by the user, or no
// prompt could be shown (no callback and no dialog, or a caller that shows none).
enum class TVyXPassAnswer { kEntered, kCancelled, kNoPrompt };
extern "C" TVyXPassAnswer askPassSDK(char* buffer, int size, void* parent);
// The callback of callers that never let a prompt be shown (answers kNoPrompt).
bool refusePassPrompt(void* user, char* buffer, int size);

// Asks for a password into buffer (at most size - 1 characters and a zero).
extern "C" bool getPassSDKDlg(char* buffer, int size, void* parent);
extern "C" bool _getPassSDKDlg(char* buffer, int size, void* parent);
// Asks for a new password with confirmation and the quality rules.
extern "C" bool makePassSDKDlg(char* buffer, int size, void* parent);
extern "C" bool _makePassSDKDlg(char* buffer, int size, void* parent);

// The built-in dialogs' entry point in the companion library:
// kind 0 asks for a password, 1 for a new one; language as vlm (2 Ukrainian).
using TVyXBuiltinPassDialog = bool (*)(int kind, char* buffer, int size, void* parent, int language);
// The short name (rtl/modules.h): the SONAME file, else the development link.
inline constexpr const char* kPassDialogsLibrary = "VyX509APIDialogs";
inline constexpr const char* kPassDialogsEntry = "vyxShowPassDialog";
