// The RFC 8032 classes of the 448-bit curve and its signer maker.
#include "cryptolib/rfc8032/eddsa_impl.h"
#include "cryptolib/rfc8032/eddsa_instances.h"

#define VY_RFC8032_DEFINE(...) template class __VA_ARGS__;
VY_RFC8032_CLASSES(VY_RFC8032_DEFINE, 448, 0)

namespace cryptolib {

IDSPrivateKey* NewEdDSASigner448(uint32_t code, IRNG* rng, int32_t mode) {
  std::shared_ptr<IFpRFC8032EdCSystemParams<448, TBigNum<448>>> params(new VY_RFC8032_PARAMS_CLASS(448, 0)(1, 1, mode));
  if (params == nullptr || !params->IsUsable()) return nullptr;
  return new TEdDSASigner<448>(code, rng, std::move(params));
}

}  // namespace cryptolib
