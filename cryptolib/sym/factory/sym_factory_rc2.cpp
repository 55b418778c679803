// RC2 instances of the symmetric factory.
#include "cryptolib/sym/factory/sym_factory_detail.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateRc2Family(uint32_t code, ISymCipher** out) { return MakeClassicMode<Rc2BlockCipher>(code, out); }

}  // namespace cryptolib::sym_factory_detail
