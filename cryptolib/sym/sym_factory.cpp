/*
 * Turns a cipher code into a cipher object. The code's category is checked first, then its
 * algorithm field picks the family function that builds the object and fills the caller's pointer.
 * Once past the checks, the caller gets either kOk with a non-null object or an error with a null
 * one.
 */
#include "cryptolib/sym/sym_factory.h"

#include "cryptolib/common/status.h"
#include "cryptolib/sym/sym_factory_detail.h"

namespace cryptolib {

int32_t CreateSymCipher(uint32_t code, const void* reserved, ISymCipher** out) {
  using namespace sym_factory_detail;
  if (out == nullptr) return kNullPointer;
  const uint32_t category = CodeCategory(code);
  if (category != symcode::kCategoryCipher && category != symcode::kCategoryMac) return kWrongCategory;
  *out = nullptr;

  int32_t status = kAlgorithmNotOffered;
  switch (CodeAlgorithm(code)) {
    case symcode::kDes: status = CreateDesFamily(code, out); break;
    case symcode::kTripleDes: status = CreateTripleDesFamily(code, out); break;
    case symcode::kGost28147: status = CreateGost28147Family(code, out); break;
    case symcode::kAes128:
    case symcode::kAes192:
    case symcode::kAes256: status = CreateAesCipher(code, reserved, out); break;
    case symcode::kRc2: status = CreateRc2Family(code, out); break;
    // Kalyna (7-11), Strumok (12, 13) and ChaCha20 (15) are codes of the table
    // whose objects are not built into this library yet.
    case 7: case 8: case 9: case 10: case 11:
    case symcode::kStrumok256: case symcode::kStrumok512:
    case symcode::kChaCha20: status = kNotAvailable; break;
    default: status = kAlgorithmNotOffered; break;
  }
  // A family function that reports success but sets no object becomes an error here, so callers
  // need only test the status.
  if (status == kOk && *out == nullptr) status = kNotCreated;
  // The pointer is cleared without a release, so a failing family function must not leave an
  // object in it.
  if (status != kOk) *out = nullptr;
  return status;
}

}  // namespace cryptolib
