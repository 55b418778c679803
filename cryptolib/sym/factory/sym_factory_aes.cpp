// AES instances of the symmetric factory: the classic modes, GCM and the
// counter half of CCM.
#include "cryptolib/sym/factory/sym_factory.h"
#include "cryptolib/sym/factory/sym_factory_detail.h"
#include "cryptolib/sym/modes/gcm_mode.h"

namespace cryptolib {
namespace {

// The key size is fixed at compile time, so each size has its own set of mode classes.
template <uint32_t KeyBits>
int32_t CreateAesOfSize(uint32_t code, ISymCipher** out) {
  using C = AesBlockCipher<KeyBits>;
  using namespace sym_factory_detail;
  switch (CodeFamily(code)) {
    case symcode::kModeCcm: return Make<T_CCM_CTR<C>>(code, out);
    case symcode::kModeGcm: return Make<T_GCM<C>>(code, out);
    // Other modes end in MakeClassicMode, which refuses those it does not know.
    default: return MakeClassicMode<C>(code, out);
  }
}

}  // namespace

int32_t CreateAesCipher(uint32_t code, const void*, ISymCipher** out) {
  // Repeats Dispatch's null check because the header also exposes this function directly; the
  // category is not tested here.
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
