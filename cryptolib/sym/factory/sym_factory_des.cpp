// DES and triple-DES instances of the symmetric factory.
#include "cryptolib/sym/factory/sym_factory_detail.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateDesFamily(uint32_t code, ISymCipher** out) { return MakeClassicMode<DesBlockCipher>(code, out); }

int32_t CreateTripleDesFamily(uint32_t code, ISymCipher** out) {
  return MakeClassicMode<TripleDesBlockCipher>(code, out);
}

}  // namespace cryptolib::sym_factory_detail
