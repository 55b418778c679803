// GOST 28147-89 instances of the symmetric factory. The key wrap (mode 13)
// joins with its own object.
#include "cryptolib/sym/sym_factory_detail.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateGost28147Family(uint32_t code, ISymCipher** out) {
  if (CodeFamily(code) == symcode::kModeKeyWrap) return kNotAvailable;
  return MakeClassicMode<Gost28147BlockCipher>(code, out);
}

}  // namespace cryptolib::sym_factory_detail
