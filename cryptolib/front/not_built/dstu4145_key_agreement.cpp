// Key agreement over the DSTU 4145 curves.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateDSTU4145KeyAgreement(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
