// Strumok instances of the symmetric factory (cipher bytes 12 and 13); the
// mode byte is not looked at.
#include "cryptolib/sym/factory/sym_factory_detail.h"
#include "cryptolib/sym/strumok/strumok_cipher.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateStrumokFamily(uint32_t code, ISymCipher** out) {
  if (CodeAlgorithm(code) == symcode::kStrumok256) return Make<Strumok256>(code, out);
  return Make<Strumok512>(code, out);
}

}  // namespace cryptolib::sym_factory_detail
