// Key agreement over the SEC 2 curves and RFC 7748.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateSEC2KeyAgreement(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
