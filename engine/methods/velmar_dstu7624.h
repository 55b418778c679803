// The DSTU 7624 (Kalyna) records, 128-, 256- and 512-bit blocks with keys of
// the block's size, in ECB, CTR, CFB, CBC and OFB, and the DSTU 8845
// (Strumok) records with 256- and 512-bit keys.
//
// Kalyna-128 ECB and CBC declare 16-byte blocks; the stream modes declare
// one-byte blocks. Kalyna-256/512 and Strumok have blocks or IVs beyond what
// OpenSSL's records hold: they declare one-byte blocks and run as custom
// ciphers. Their ECB and CBC take whole blocks in every call and pad
// nothing; all but ECB declare an IV of at most 16 bytes and take their full
// IV through kCtrlSetFullIv or their parameters. ECB declares no IV.
#pragma once

#include <openssl/evp.h>

#include "engine/common/engine_objects.h"

namespace velmar {

// The record of a Kalyna or Strumok cipher object (kDstu7624Ecb128 ...
// kDstu8845_512); instantiated for those objects only.
template <EngineObject Object>
const EVP_CIPHER* velmar_dstu7624_cipher();

}  // namespace velmar
