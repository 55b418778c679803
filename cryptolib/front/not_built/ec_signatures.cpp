// EdDSA over the RFC 8032 curves.
// Stand-in until the family is built: its factory answers -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateRFC8032Signature(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
