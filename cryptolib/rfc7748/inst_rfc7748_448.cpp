// The RFC 7748 classes of the 448-bit curve and its key-agreement maker.
#include "cryptolib/rfc7748/montgomery_curve_impl.h"
#include "cryptolib/rfc7748/x25519_impl.h"
#include "cryptolib/rfc7748/x25519_instances.h"

#define VY_RFC7748_DEFINE(...) template class __VA_ARGS__;
VY_RFC7748_CLASSES(VY_RFC7748_DEFINE, 448, 0)

namespace cryptolib {

IKASPrivateKey* NewX448KeyAgreement(uint32_t code, IRNG* rng, int32_t mode) {
  std::shared_ptr<IFpRFC7748MCSystemParams<448, TBigNum<448>>> params(new VY_RFC7748_PARAMS_CLASS(448, 0)(1, 1, mode));
  if (params == nullptr || !params->IsUsable()) return nullptr;
  return new TEdCKASDH1Initiator<448>(code, rng, std::move(params));
}

}  // namespace cryptolib
