// Names of Cryptoki values for trace lines and logs: attribute types,
// mechanisms, mechanism and token flags, object classes, and flag sets.
// Texts from a fallback format ("Unknown: 0x%X", "%X") live in a buffer of
// the calling thread that its next such call overwrites.
#pragma once

#include "p11/cryptoki/p11_defs.h"
#include "rtl/TCString.h"

struct TP11Name {
  CK_ULONG value;
  const char* name;
};

// The CKA_ name, else "unknown PKCS11 attribute".
const char* pkcs11AttrName(CK_ATTRIBUTE_TYPE type);
// The CKM_ name (standard and vendor), else "Unknown: 0x%X".
const char* pkcs11MechanismString(CK_MECHANISM_TYPE type);
// The name of one mechanism flag; 0 gives "", others "%X".
const char* pkcs11MechFlagsString(CK_FLAGS flag);
// The name of one token flag, else "%X".
const char* pkcs11TIlagsString(CK_FLAGS flag);
// The CKO_ name, else "".
const char* pkcs11ObjClasstring(CK_OBJECT_CLASS cls);
// "( NAME |NAME ... )" for the set bits from bit 0 to bit 31.
void pkcs11MechFlags2String(TCString& out, CK_FLAGS flags);
void pkcs11TIFlags2String(TCString& out, CK_FLAGS flags);

// The tables behind the names (for listings and checks).
const TP11Name* p11AttributeNames(int* count);
const TP11Name* p11MechanismNames(int* count);
