// DSTU 4145 signatures over the standard and explicit curves.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateDSTU4145Signature(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**) { return kFamilyNotOffered; }

int32_t CreateDSTU4145ParamsFromCommon(uint32_t, IRNG*, ICommonSystemParams*, IDSPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
