// The RFC 7748 branch of the key-agreement dispatcher: family 42, byte 0 73
// (the one-key DH scheme), size 255 (X25519) or 448 (X448). The group always
// gets its comb table, shared by every group of the curve; the back-end mode
// is passed on.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/rfc7748/x25519_instances.h"

namespace cryptolib {

int32_t CreateRFC7748KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t, uint32_t mode,
                                  IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  *out = nullptr;
  if (CodeFamily(code) != 42) return kAlgorithmNotOffered;
  if (size != 255 && size != 448) return kKeySizeNotOffered;
  if (CodeAlgorithm(code) != 73) return kAlgorithmNotOffered;
  if (mode != 0 && mode != 1 && mode != 4) return kFamilyNotOffered;
  const auto kind = static_cast<int32_t>(mode);
  *out = size == 255 ? NewX25519KeyAgreement(code, generator, kind) : NewX448KeyAgreement(code, generator, kind);
  return *out != nullptr ? kOk : kNotCreated;
}

}  // namespace cryptolib
