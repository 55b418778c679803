// The RFC 8032 branch of the signature dispatcher: family 32, byte 0 0x2a
// (EdDSA), size 255 (Ed25519) or 448 (Ed448). The group always gets its
// fixed-base table; the back-end mode is passed on.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/rfc8032/eddsa_instances.h"

namespace cryptolib {

int32_t CreateRFC8032Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t, uint32_t mode,
                               IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (CodeFamily(code) != 32) return kFamilyNotOffered;
  if (size != 255 && size != 448) return kKeySizeNotOffered;
  if (CodeAlgorithm(code) != 0x2a) return kAlgorithmNotOffered;
  if (mode != 0 && mode != 1 && mode != 4) return kFamilyNotOffered;
  const auto kind = static_cast<int32_t>(mode);
  *out = size == 255 ? NewEdDSASigner255(code, generator, kind) : NewEdDSASigner448(code, generator, kind);
  return *out != nullptr ? kOk : kNotCreated;
}

}  // namespace cryptolib
