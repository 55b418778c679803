/*
 * Turns an algorithm code and field size into a DSTU 9041 private key object, checking the
 * arguments before the maker for that size builds it.
 */
#include "cryptolib/dstu9041/dstu9041_factory.h"

#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/dstu9041_params_table.h"

namespace cryptolib {

int32_t CreateDSTU9041PrivateKey(uint32_t code, IRNG* rng, uint32_t bits, uint32_t precompute, uint32_t backEnd,
                                 IEPrivateKey** out) {
  // Size 384 with algorithm 52 gives set 5 * 1 + 2 = 7.
  const int set = DSTU9041SetNumber(bits, CodeAlgorithm(code));
  if (set < 0) return kKeySizeNotOffered;
  const uint32_t wrapCipher = bits <= 384 ? 9 : 11;
  if (CodeVariant(code) != wrapCipher) return kAlgorithmNotOffered;
  // CreateDSTU9041Group accepts the same values; testing them here gives a status of their own.
  if (precompute > 1 || (backEnd != 0 && backEnd != 1 && backEnd != 4)) return kFamilyNotOffered;
  const auto p = static_cast<uint8_t>(precompute);
  const auto kind = static_cast<int32_t>(backEnd);
  IEPrivateKey* key = nullptr;
  switch (bits) {
    case 256: key = NewDSTU9041Decryptor256(set, code, rng, p, kind); break;
    case 384: key = NewDSTU9041Decryptor384(set, code, rng, p, kind); break;
    case 512: key = NewDSTU9041Decryptor512(set, code, rng, p, kind); break;
    // Only 768 gets here, since other sizes gave set -1 above.
    default: key = NewDSTU9041Decryptor768(set, code, rng, p, kind); break;
  }
  // Every failure leaves *out unchanged.
  if (key == nullptr) return kNotCreated;
  *out = key;
  return kOk;
}

}  // namespace cryptolib
