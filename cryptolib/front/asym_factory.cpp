/*
 * Turns an algorithm code into a private key by handing the request to the DSTU 9041 or the RSA
 * creator, passing `parameter` only to the former.
 */
#include "cryptolib/front/asym_factory.h"

#include "cryptolib/common/status.h"

namespace cryptolib {

int32_t CreateAsymmetricEncryption(uint32_t code, IRNG* rng, uint32_t bits, uint32_t parameter, uint32_t mode,
                                   IEPrivateKey** out) {
  if (out == nullptr || rng == nullptr) return kNullPointer;
  // Returns before *out is cleared, so a wrong category leaves the caller's pointer as it was.
  if (CodeCategory(code) != kAsymmetricEncryptionCategory) return kWrongCategory;
  *out = nullptr;
  const uint32_t algorithm = CodeAlgorithm(code);
  if (algorithm >= kDSTU9041FirstAlgorithm && algorithm <= kDSTU9041LastAlgorithm)
    return CreateDSTU9041PrivateKey(code, rng, bits, parameter, mode, out);
  if (algorithm != kRSAAlgorithm) return kAlgorithmNotOffered;
  return CreateRSAPrivateKey(code, rng, bits, mode, out);
}

}  // namespace cryptolib
