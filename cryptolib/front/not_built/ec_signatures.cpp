// ECDSA, EC-GDSA and EdDSA over the international curves.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateFIPS1863Signature(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**) { return kFamilyNotOffered; }

int32_t CreateRFC5639Signature(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**) { return kFamilyNotOffered; }

int32_t CreateSEC2Signature(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
