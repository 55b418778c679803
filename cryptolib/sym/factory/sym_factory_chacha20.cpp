// ChaCha20 instances of the symmetric factory (cipher byte 15): the stream
// (mode 28) and ChaCha20-Poly1305 (mode 41).
#include "cryptolib/sym/chacha20/chacha20_modes.h"
#include "cryptolib/sym/factory/sym_factory_detail.h"

namespace cryptolib::sym_factory_detail {

int32_t CreateChaCha20Family(uint32_t code, ISymCipher** out) {
  using C = TChaCha20<256>;
  switch (CodeFamily(code)) {
    case symcode::kModeChaCha20: return Make<T_ChaCha20_CTR<C>>(code, out);
    case symcode::kModeChaCha20Poly1305: return Make<T_AEAD_ChaCha20_Poly1305<C>>(code, out);
    default: return kFamilyNotOffered;
  }
}

}  // namespace cryptolib::sym_factory_detail
