// The RSA signature family (family 0 of the signature codes): signers of
// IFSP-RSA1 (algorithm byte 39) and IFSP-RSA2 (40) by requested size and
// mode, given as arguments or read from a common parameter object.
#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/asym_factory.h"
#include "cryptolib/rsa/if_system_params.h"
#include "cryptolib/rsa/rsa_instances.h"

namespace cryptolib {

namespace {

// Checks in this order: scheme (-4), size (-9), mode (-4); then a signer
// of the rounded size whose back-end the mode picks. -2 when memory is short.
int32_t CreateIFSigner(uint32_t code, IRNG* rng, uint32_t sizeRequest, uint32_t mode, IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  const uint32_t size = RoundRSAModulusSize(sizeRequest);
  uint32_t scheme = 0;
  switch (CodeAlgorithm(code)) {
    case kAlgRsaSignature: scheme = 1; break;
    case kAlgRsa2Signature: scheme = 2; break;
    default: return kFamilyNotOffered;
  }
  if (size == 0) return kKeySizeNotOffered;
  if (mode > kRSALargestMode) return kFamilyNotOffered;
  return WithRSASize(size, [&]<int N>() { return CreateRSASignerForMode<N>(code, rng, scheme, mode, out); });
}

}  // namespace

int32_t CreateIFSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t, uint32_t mode,
                          IDSPrivateKey** out) {
  return CreateIFSigner(code, generator, size, mode, out);
}

// The size and mode come from the parameter object, each read once.
int32_t CreateIFParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params, IDSPrivateKey** out) {
  if (out == nullptr || params == nullptr) return kNullPointer;
  *out = nullptr;
  const uint32_t size = params->GetSize();
  const uint32_t mode = params->GetMode();
  return CreateIFSigner(code, generator, size, mode, out);
}

}  // namespace cryptolib
