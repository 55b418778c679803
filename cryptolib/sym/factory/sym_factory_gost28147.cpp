// GOST 28147-89 instances of the symmetric factory; the key wrap (mode 13)
// is an object of its own, without the state word of the others.
#include "cryptolib/sym/factory/sym_factory_detail.h"
#include "cryptolib/sym/gost28147/gost28147_block_cipher.h"
#include "cryptolib/sym/gost28147/gost28147_key_wrap.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateGost28147Family(uint32_t code, ISymCipher** out) {
  if (CodeFamily(code) == symcode::kModeKeyWrap) {
    auto* object = new Gost28147KeyWrap(code);
    if (object == nullptr) return kNotCreated;
    *out = object;
    return kOk;
  }
  return MakeClassicMode<Gost28147BlockCipher>(code, out);
}

}  // namespace cryptolib::sym_factory_detail
