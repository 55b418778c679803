// Key agreement over the SEC 2 curves.
// Stand-in until the family is built: its factory answers -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateSEC2KeyAgreement(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
