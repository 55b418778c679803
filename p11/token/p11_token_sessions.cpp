/*
 * Opens and closes Cryptoki sessions while keeping each module's session count, and reinitialises
 * modules when all counts are zero. Opening holds the gate shared and reinitialising holds it
 * alone, so the counts can't grow between the check and the finalisation. Closing takes no gate,
 * as it can only lower a count.
 */
#include "p11/token/p11_token_sessions.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_slot.h"
#include "rtl/log.h"

namespace {

// Held shared while a session is being opened, alone while modules are
// initialised again: no session opens between the count and the finalisation.
std::shared_mutex& moduleGate() {
  static auto* gate = new std::shared_mutex();  // outlives every static token
  return *gate;
}

bool servesKind(const TCP11Lib& lib, char kind) {
  if (kind == 0) return true;
  const TCP11LibDescriptor* descriptor = lib.getDescriptor();
  if (descriptor == nullptr) return false;
  // The search is bounded by the array size because devChars may fill its array without a
  // terminating zero.
  return memchr(descriptor->devChars, kind, strnlen(descriptor->devChars, sizeof descriptor->devChars)) != nullptr;
}

}  // namespace

CK_RV p11OpenSession(const TCP11Slot& slot, CK_FLAGS flags, CK_SESSION_HANDLE& session) {
  // Held until the new session is counted; released earlier, it would let a reinitialisation see a
  // zero count while the session is open.
  const std::shared_lock<std::shared_mutex> opening(moduleGate());
  const CK_RV rv = slot.API()->C_OpenSession(slot.slotId(), flags, nullptr, nullptr, &session);
  if (rv == CKR_OK) slot.module()->sessionOpened();
  return rv;
}

CK_RV p11CloseSession(const TCP11Slot& slot, CK_SESSION_HANDLE session) {
  const CK_RV rv = slot.API()->C_CloseSession(session);
  slot.module()->sessionClosed();
  return rv;
}

uint32_t p11ReinitializeIdleModules(char kind, bool& reinitialised) {
  reinitialised = false;
  const std::unique_lock<std::shared_mutex> alone(moduleGate());
  TCP11LibList& modules = P11GetLibs();
  for (const TCP11Lib* lib : modules) {
    if (lib->openSessions() == 0) continue;
    csOutDbgText(DBG_MASK_PKCS11, "P11 token %s library %s keeps %d session(s): modules are not reinitialized",
                 lib->getTokenPfx(), lib->fileName().c_str(), lib->openSessions());
    return 0;
  }
  uint32_t rc = 0;
  for (TCP11Lib* lib : modules) {
    if (!servesKind(*lib, kind)) continue;
    const uint32_t one = lib->reinitialize();
    // The first error is kept, but the loop goes on so that the remaining modules are still
    // initialised again.
    if (rc == 0 && vyIsError(one)) rc = one;
  }
  reinitialised = rc == 0;
  return rc;
}
