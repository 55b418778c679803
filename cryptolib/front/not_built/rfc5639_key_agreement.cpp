// Key agreement over the RFC 5639 curves.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateRFC5639KeyAgreement(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
