// Kalyna instances with 256-bit blocks (cipher bytes 9 and 10).
#include "cryptolib/sym/factory/sym_factory_kalyna_impl.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateKalyna256Family(uint32_t code, ISymCipher** out) {
  if (CodeAlgorithm(code) == 9) return CreateKalynaOfSize<Kalyna256_256>(code, out);
  return CreateKalynaOfSize<Kalyna256_512>(code, out);
}

}  // namespace cryptolib::sym_factory_detail
