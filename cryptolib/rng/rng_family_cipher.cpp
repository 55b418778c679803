// The DSTU 4145-2002 block-cipher generators (mechanism 0x61), one class per
// cipher.
#include "cryptolib/rng/drbg_ciphers.h"
#include "cryptolib/rng/dstu4145_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

namespace {
// Byte 1 chooses only C; the 512 parameter and the operating-system source are common to the
// ciphers here.
template <class C>
int32_t Make(uint32_t code, IRNG** out) {
  return MakeRng<TDSTU41452002_DRBG<512, C, COSRandomize>>(code, out);
}
}  // namespace

// Byte 0 is tested before byte 1, so a code wrong in both answers kFamilyNotOffered.
int32_t CreateBlockCipherDRBG(uint32_t code, IRNG** out) {
  if (CodeAlgorithm(code) != kRngDstu4145) return kFamilyNotOffered;
  switch (CodeVariant(code)) {
    case 4: return Make<TDrbgAes<128>>(code, out);
    case 5: return Make<TDrbgAes<192>>(code, out);
    case 6: return Make<TDrbgAes<256>>(code, out);
    default: return kAlgorithmNotOffered;
  }
}

// The direct cases do not examine byte 0, so the caller must already have matched mechanism 0x61;
// only the AES cases test it, in the sub-factory.
int32_t CreateBlockCipherRng(uint32_t code, IRNG** out) {
  switch (CodeVariant(code)) {
    case 1: return Make<TDrbgDes>(code, out);
    case 2: return Make<TDrbgTripleDes>(code, out);
    case 3: return Make<TDrbgGost28147>(code, out);
    case 4:
    case 5:
    case 6: return CreateBlockCipherDRBG(code, out);
    // The arguments are block bits, key bits and rounds; the rounds follow the key, so a 256-bit
    // key takes 14 with either block size.
    case 7: return Make<TDrbgKalyna<128, 128, 10>>(code, out);
    case 8: return Make<TDrbgKalyna<128, 256, 14>>(code, out);
    case 9: return Make<TDrbgKalyna<256, 256, 14>>(code, out);
    case 10: return Make<TDrbgKalyna<256, 512, 18>>(code, out);
    case 11: return Make<TDrbgKalyna<512, 512, 18>>(code, out);
    case 12: return Make<TDrbgStrumok<256>>(code, out);
    case 13: return Make<TDrbgStrumok<512>>(code, out);
    default: return kFamilyNotOffered;
  }
}

int32_t CreateGost28147BlockCipherRng(uint32_t code, IRNG** out) {
  return RngEntry(code, out, [&]() -> int32_t {
    // RngEntry has already checked the category and cleared *out, so bytes 0 and 1 remain to be
    // tested.
    if (CodeAlgorithm(code) != kRngDstu4145 || CodeVariant(code) != 3) return kAlgorithmNotOffered;
    return Make<TDrbgGost28147>(code, out);
  });
}

}  // namespace cryptolib
