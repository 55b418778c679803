// Kalyna instances with 128-bit blocks (cipher bytes 7 and 8).
#include "cryptolib/sym/factory/sym_factory_kalyna_impl.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateKalyna128Family(uint32_t code, ISymCipher** out) {
  if (CodeAlgorithm(code) == 7) return CreateKalynaOfSize<Kalyna128_128>(code, out);
  return CreateKalynaOfSize<Kalyna128_256>(code, out);
}

}  // namespace cryptolib::sym_factory_detail
