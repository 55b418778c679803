// The RFC 8032 classes of the 255-bit curve and its signer maker.
#include "cryptolib/rfc8032/eddsa_impl.h"
#include "cryptolib/rfc8032/eddsa_instances.h"

#define VY_RFC8032_DEFINE(...) template class __VA_ARGS__;
VY_RFC8032_CLASSES(VY_RFC8032_DEFINE, 255, 19)

namespace cryptolib {

IDSPrivateKey* NewEdDSASigner255(uint32_t code, IRNG* rng, int32_t mode) {
  std::shared_ptr<IFpRFC8032EdCSystemParams<255, TBigNum<255>>> params(new VY_RFC8032_PARAMS_CLASS(255, 19)(0, 1, mode));
  if (params == nullptr || !params->IsUsable()) return nullptr;
  return new TEdDSASigner<255>(code, rng, std::move(params));
}

}  // namespace cryptolib
