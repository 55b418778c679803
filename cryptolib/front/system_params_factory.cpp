// CreateCommonSystemParams: the empty parameter object of a code's family.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/common_system_params.h"

namespace cryptolib {
namespace {

// The object for a family of the ECDSA, EC-GDSA or key-agreement codes; null
// for a family no parameter object serves.
ICommonSystemParams* MakeForFamily(uint32_t family, uint32_t size) {
  switch (family) {
    case kFamilyDstu4145: case kFamilyFips1863Binary: case kFamilyFips1863Prime: case kFamilyRfc5639T1:
    case kFamilyDstu4145Explicit: case kFamilyFips1863BinaryExplicit: case kFamilyFips1863PrimeExplicit:
    case kFamilyRfc5639R1Explicit: case kFamilyRfc5639T1Explicit: case kFamilyRfc5639R1:
      return new CECCommonSystemParams(family, size);
    case kFamilySec2: case kFamilySec2Explicit:
      return new CKCCommonSystemParams(size);
    default:
      return nullptr;
  }
}

}  // namespace

int32_t CreateCommonSystemParams(uint32_t code, uint32_t size, ICommonSystemParams** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  const uint32_t algorithm = CodeAlgorithm(code);
  if (algorithm == kAlgDstu4145) {
    *out = new CECCommonSystemParams(kFamilyDstu4145, size);
  } else if (algorithm == kAlgEcdsa || algorithm == kAlgEcgdsa ||
             (algorithm >= kAlgKasFirst && algorithm <= kAlgKasLast)) {
    *out = MakeForFamily(CodeFamily(code), size);
  } else {
    return kAlgorithmNotOffered;
  }
  return *out != nullptr ? kOk : kNotCreated;
}

}  // namespace cryptolib
