// Reporting of Cryptoki calls: a trace line before each call (debug mask
// 0x4000) and, after a failure, a Russian text in the slot's last-error text
// (or the process-wide one) and in the log, with the mapped result code.
#pragma once

#include <cstdint>

#include "p11/cryptoki/p11_defs.h"
#include "rtl/TCString.h"

class TCP11Slot;

// Short form: "PKCS#11 function '%s' failed: %s, code:%d." into the
// process-wide last-error text and the debug output; nothing is logged.
uint32_t pkcs11Error(const char* function, CK_RV rv);
// Long form: the translated text with the slot, session and module into the
// slot's last-error text (without a slot: the process-wide one), logged with
// the mapped code, which is returned.
uint32_t pkcs11Error(const char* function, CK_RV rv, TCP11Slot* slot, CK_SESSION_HANDLE session);
// Trace line "Call '%s' from '%s', ..." (session < 0: none).
void pkcs11debug(const char* function, const char* caller, const TCP11Slot* slot, long long session);

// The process-wide last-error text (a copy: the text may change on another thread).
TCString pkcs11LastErrorStr();
TCString pkcs11LastErrorText();
void setPkcs11LastErrorText(const TCString& text);
