// The sessions the token library opens, counted in their modules, and the
// gate between opening one and initialising modules again. A module is
// finalised and initialised again only while no loaded module has a session
// open: modules may share one library underneath (a forwarding module, a
// proxy), and finalising it ends every session in it.
#pragma once

#include "p11/cryptoki/p11_defs.h"

class TCP11Slot;

// C_OpenSession on the slot, counted in its module.
CK_RV p11OpenSession(const TCP11Slot& slot, CK_FLAGS flags, CK_SESSION_HANDLE& session);
// C_CloseSession, uncounted from the slot's module whatever the module answers
// (a session it no longer knows is closed too).
CK_RV p11CloseSession(const TCP11Slot& slot, CK_SESSION_HANDLE session);

// Finalises and initialises again the loaded modules listed under the device
// kind character (every module for 0), when no loaded module has a session
// open; reinitialised tells whether they were. 0, or the code of the first
// module that could not be initialised again.
uint32_t p11ReinitializeIdleModules(char kind, bool& reinitialised);
