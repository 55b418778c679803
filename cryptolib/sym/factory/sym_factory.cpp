#include "cryptolib/sym/factory/sym_factory.h"

#include "cryptolib/common/status.h"
#include "cryptolib/sym/factory/sym_factory_detail.h"

namespace cryptolib {

namespace {

// The modes each cipher byte offers; Strumok (12, 13) does not look at the mode.
bool ModeOffered(uint32_t cipher, uint32_t mode) {
  switch (cipher) {
    case symcode::kDes:
    case symcode::kTripleDes:
    case symcode::kRc2: return mode >= 1 && mode <= 5;
    case symcode::kGost28147: return (mode >= 1 && mode <= 5) || mode == symcode::kModeKeyWrap;
    case symcode::kAes128:
    case symcode::kAes192:
    case symcode::kAes256: return (mode >= 1 && mode <= 5) || mode == symcode::kModeGcm || mode == symcode::kModeCcm;
    case 7: case 8: case 9: case 10: case 11:
      return (mode >= 1 && mode <= 6) || mode == symcode::kModeKeyWrap || mode == symcode::kModeKeyWrapPadded;
    case symcode::kStrumok256:
    case symcode::kStrumok512: return true;
    case symcode::kChaCha20: return mode == symcode::kModeChaCha20 || mode == symcode::kModeChaCha20Poly1305;
    default: return false;
  }
}

}  // namespace

int32_t CreateSymCipher(uint32_t code, const void* reserved, ISymCipher** out) {
  using namespace sym_factory_detail;
  if (out == nullptr) return kNullPointer;
  const uint32_t category = CodeCategory(code);
  if (category != symcode::kCategoryCipher && category != symcode::kCategoryMac) return kWrongCategory;
  *out = nullptr;
  const uint32_t cipher = CodeAlgorithm(code);
  if (cipher == 0 || cipher > symcode::kChaCha20) return kAlgorithmNotOffered;
  if (!ModeOffered(cipher, CodeFamily(code))) return kFamilyNotOffered;

  int32_t status = kNotAvailable;
  switch (cipher) {
    case symcode::kDes: status = CreateDesFamily(code, out); break;
    case symcode::kTripleDes: status = CreateTripleDesFamily(code, out); break;
    case symcode::kGost28147: status = CreateGost28147Family(code, out); break;
    case symcode::kAes128:
    case symcode::kAes192:
    case symcode::kAes256: status = CreateAesCipher(code, reserved, out); break;
    case symcode::kRc2: status = CreateRc2Family(code, out); break;
    case 7: case 8: status = CreateKalyna128Family(code, out); break;
    case 9: case 10: status = CreateKalyna256Family(code, out); break;
    case 11: status = CreateKalyna512Family(code, out); break;
    case symcode::kStrumok256:
    case symcode::kStrumok512: status = CreateStrumokFamily(code, out); break;
    case symcode::kChaCha20: status = CreateChaCha20Family(code, out); break;
    default: status = kNotAvailable; break;
  }
  if (status == kOk && *out == nullptr) status = kNotCreated;
  if (status != kOk) *out = nullptr;
  return status;
}

}  // namespace cryptolib
