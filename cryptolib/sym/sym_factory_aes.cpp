// AES instances of the symmetric factory: the classic modes and the counter
// half of CCM. GCM (mode 10) joins with its own mode object.
#include "cryptolib/sym/sym_factory.h"
#include "cryptolib/sym/sym_factory_detail.h"

namespace cryptolib {
namespace {

template <uint32_t KeyBits>
int32_t CreateAesOfSize(uint32_t code, ISymCipher** out) {
  using C = AesBlockCipher<KeyBits>;
  using namespace sym_factory_detail;
  switch (CodeFamily(code)) {
    case symcode::kModeCcm: return Make<T_CCM_CTR<C>>(code, out);
    case symcode::kModeGcm: return kNotAvailable;
    default: return MakeClassicMode<C>(code, out);
  }
}

}  // namespace

int32_t CreateAesCipher(uint32_t code, const void*, ISymCipher** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  switch (CodeAlgorithm(code)) {
    case symcode::kAes128: return CreateAesOfSize<128>(code, out);
    case symcode::kAes192: return CreateAesOfSize<192>(code, out);
    case symcode::kAes256: return CreateAesOfSize<256>(code, out);
    default: return kAlgorithmNotOffered;
  }
}

}  // namespace cryptolib
