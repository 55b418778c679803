// Kalyna instances with 512-bit blocks (cipher byte 11).
#include "cryptolib/sym/factory/sym_factory_kalyna_impl.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateKalyna512Family(uint32_t code, ISymCipher** out) { return CreateKalynaOfSize<Kalyna512_512>(code, out); }

}  // namespace cryptolib::sym_factory_detail
