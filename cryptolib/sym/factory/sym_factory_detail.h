// Helpers shared by the translation units of the symmetric factory.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/factory/sym_cipher.h"
#include "cryptolib/sym/modes/block_modes.h"

namespace cryptolib::sym_factory_detail {

template <class M>
int32_t Make(uint32_t code, ISymCipher** out) {
  auto* object = new TSymCipher<M>(code);
  if (object == nullptr) return kNotCreated;
  *out = object;
  return kOk;
}

// The five classic modes over one block cipher.
template <class C>
int32_t MakeClassicMode(uint32_t code, ISymCipher** out) {
  switch (CodeFamily(code)) {
    case symcode::kModeEcb: return Make<T_ECB<C>>(code, out);
    case symcode::kModeOfb: return Make<T_OFB<C>>(code, out);
    case symcode::kModeCfb: return Make<T_CFB<C>>(code, out);
    case symcode::kModeCbc: return Make<T_CBC<C>>(code, out);
    case symcode::kModeCtr: return Make<T_CTR<C>>(code, out);
    default: return kFamilyNotOffered;
  }
}

// One translation unit per cipher family holds its instances.
int32_t CreateDesFamily(uint32_t code, ISymCipher** out);
int32_t CreateTripleDesFamily(uint32_t code, ISymCipher** out);
int32_t CreateRc2Family(uint32_t code, ISymCipher** out);
int32_t CreateGost28147Family(uint32_t code, ISymCipher** out);
int32_t CreateKalyna128Family(uint32_t code, ISymCipher** out);  // cipher bytes 7, 8
int32_t CreateKalyna256Family(uint32_t code, ISymCipher** out);  // cipher bytes 9, 10
int32_t CreateKalyna512Family(uint32_t code, ISymCipher** out);  // cipher byte 11
int32_t CreateStrumokFamily(uint32_t code, ISymCipher** out);    // cipher bytes 12, 13
int32_t CreateChaCha20Family(uint32_t code, ISymCipher** out);   // cipher byte 15

}  // namespace cryptolib::sym_factory_detail
