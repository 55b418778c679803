// International curves given by explicit parameters.
// Stand-in until the family is built: its factories answer -4.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

int32_t CreateFIPS1863ParamsFromCommon(uint32_t, IRNG*, ICommonSystemParams*, IDSPrivateKey**) { return kFamilyNotOffered; }

int32_t CreateRFC5639ParamsFromCommon(uint32_t, IRNG*, ICommonSystemParams*, IDSPrivateKey**) { return kFamilyNotOffered; }

int32_t CreateSEC2ParamsFromCommon(uint32_t, IRNG*, ICommonSystemParams*, IDSPrivateKey**) { return kFamilyNotOffered; }

}  // namespace cryptolib
