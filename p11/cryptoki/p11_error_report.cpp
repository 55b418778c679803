/*
 * Turns a Cryptoki return code into a message, stores it and hands back the mapped code, so that a
 * caller can return the result of pkcs11Error directly. Texts come from pkcs11ErrorString and
 * codes from pkcs11MapError. The process-wide text is shared by threads and is reached only
 * through the locked getter and setter here.
 */
#include "p11/cryptoki/p11_error_report.h"

#include <mutex>

#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "p11/cryptoki/p11_slot.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

std::mutex g_lastErrorLock;
TCString g_lastError;

}  // namespace

TCString pkcs11LastErrorStr() { return pkcs11LastErrorText(); }

TCString pkcs11LastErrorText() {
  // The guard lives until the return value has been copied, so a writer on another thread cannot
  // change the text halfway.
  std::lock_guard<std::mutex> guard(g_lastErrorLock);
  return g_lastError;
}

void setPkcs11LastErrorText(const TCString& text) {
  std::lock_guard<std::mutex> guard(g_lastErrorLock);
  g_lastError = text;
}

uint32_t pkcs11Error(const char* function, CK_RV rv) {
  TCString text;
  text.printf("PKCS#11 function '%s' failed: %s, code:%d.", function, pkcs11ErrorString(rv), static_cast<int>(rv));
  setPkcs11LastErrorText(text);
  csOutDbgText(DBG_MASK_PKCS11, "%s", text.c_str());
  return pkcs11MapError(rv);
}

uint32_t pkcs11Error(const char* function, CK_RV rv, TCP11Slot* slot, CK_SESSION_HANDLE session) {
  TCString text;
  const int code = static_cast<int>(rv);
  if (slot == nullptr) {
    text.printf(vlmTranslateString("Ошибка %d при вызове PKCS#11-функции '%s': %s"), code, function,
                pkcs11ErrorString(rv));
    setPkcs11LastErrorText(text);
  } else {
    // fileName() returns a reference to the module's member, so the pointer stays valid for the
    // formatting below.
    const char* library = slot->module() != nullptr ? slot->module()->fileName().c_str() : "-";
    const unsigned id = static_cast<unsigned>(slot->slotId());
    // Handle 0 stands for no session here, whereas pkcs11debug takes a negative number for that.
    if (session != 0)
      text.printf(vlmTranslateString("Ошибка %d при вызове PKCS#11-функции '%s': %s, session id:%d, слот:%X, "
                                     "библиотека '%s'"),
                  code, function, pkcs11ErrorString(rv), static_cast<int>(session), id, library);
    else
      text.printf(vlmTranslateString("Ошибка %d при вызове PKCS#11-функции '%s': %s, слот:%X, библиотека '%s'"),
                  code, function, pkcs11ErrorString(rv), id, library);
    slot->lastError() = text;
  }
  const uint32_t mapped = pkcs11MapError(rv);
  VY_HLogText(mapped, text.c_str());
  return mapped;
}

void pkcs11debug(const char* function, const char* caller, const TCP11Slot* slot, long long session) {
  // Tested first so that a disabled trace costs no slot lookup.
  if (!csDbgEnabled(DBG_MASK_PKCS11)) return;
  const unsigned id = slot != nullptr ? static_cast<unsigned>(slot->slotId()) : 0;
  if (session >= 0)
    csOutDbgText(DBG_MASK_PKCS11, "Call '%s' from '%s', session id:%d, slot: %X", function, caller,
                 static_cast<int>(session), id);
  else
    csOutDbgText(DBG_MASK_PKCS11, "Call '%s' from '%s', slot: %X", function, caller, id);
}
