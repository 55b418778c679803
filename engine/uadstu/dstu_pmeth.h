// The key-pair methods of DSTU 4145 keys: key generation, signing in the
// plain or OCTET STRING form, verification of either form, key agreement,
// and the controls "curve", "sbox", "plain_on" and "plain_off". Both methods
// (dstu4145le, dstu4145be) give keys of the type dstu4145le.
#pragma once

#include <openssl/evp.h>

namespace velmar {

// Controls of the context (the crypto library's numbers where they exist).
inline constexpr int DSTU_PKEY_CTRL_SET_SBOX = 0x1001;   // argument 64, pointer: the packed S-box
inline constexpr int DSTU_PKEY_CTRL_SET_GROUP = 0x1002;  // pointer: the EC_GROUP, duplicated
inline constexpr int DSTU_PKEY_CTRL_PLAIN_ON = 0x1003;
inline constexpr int DSTU_PKEY_CTRL_PLAIN_OFF = 0x1004;

// A new method record (EVP_PKEY_meth_free) for dstu4145be or dstu4145le;
// only the little-endian one derives. Null on failure.
EVP_PKEY_METHOD* dstu_pkey_meth_new(bool bigEndian);

}  // namespace velmar
