// Key agreement over the FIPS 186-3 curves.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateFIPS1863KeyAgreement(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
