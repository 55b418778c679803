// Result codes of the token layer (facility 0x0C0) and their texts: a failed
// Cryptoki call becomes 0xC0C00000 plus the low 20 bits of its CK_RV; the
// token layer's own failures are 0xC0C00301..0xC0C00308.
#pragma once

#include <cstdint>

#include "p11/cryptoki/p11_defs.h"

// 0 stays 0; a code already of this facility stays as it is; any other value
// becomes 0xC0C00000 | (rv & 0xFFFFF).
uint32_t pkcs11MapError(CK_RV rv);
// The translated text of a facility-0x0C0 code; "UNDEF" for a code without one.
const char* getP11ErrorText(uint32_t code);
// The CKR_ name of a return value, "unknown PKCS11 error" when unknown.
const char* pkcs11ErrorString(CK_RV rv);

// One row of the return-value table: named rows give pkcs11ErrorString,
// rows with a text give getP11ErrorText.
struct TP11ReturnValueRow {
  CK_RV rv;
  const char* name;   // null: no name of its own
  const char* text;   // null: no text; "" is CKR_CANCEL's empty text
};
const TP11ReturnValueRow* p11ReturnValueRows(int* count);
// The eight texts of the token layer's own codes, index 0 for 0xC0C00301.
const char* const* p11LayerTexts(int* count);
