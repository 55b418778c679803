/*
 * Turns a 32-bit algorithm code into a new cipher object by table lookup. Both public functions
 * hold a constant table indexed by the cipher byte and hand it to Dispatch, which checks the out
 * pointer, category, cipher and mode in that order before calling the family function it finds.
 * That function reads the mode again to choose the class to build. The entry points differ only in
 * their tables, and nothing is kept between calls.
 */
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

// The factory of each cipher byte (1 ... 15); null where a dispatcher offers
// none. A dispatcher's table names the only families it links.
using FamilyFactory = int32_t (*)(uint32_t code, const void* reserved, ISymCipher** out);
using CipherFamilies = FamilyFactory[symcode::kChaCha20 + 1];

// Create is a template argument, so each instance is a plain function whose address fits the
// table; `reserved` is dropped here.
template <int32_t (*Create)(uint32_t, ISymCipher**)>
int32_t WithoutReserved(uint32_t code, const void*, ISymCipher** out) {
  return Create(code, out);
}

int32_t Dispatch(const CipherFamilies& families, uint32_t code, const void* reserved, ISymCipher** out) {
  if (out == nullptr) return kNullPointer;
  const uint32_t category = CodeCategory(code);
  // This test comes before the store to *out, so after a wrong category the caller's pointer still
  // holds its old value.
  if (category != symcode::kCategoryCipher && category != symcode::kCategoryMac) return kWrongCategory;
  *out = nullptr;
  const uint32_t cipher = CodeAlgorithm(code);
  // The bound must be tested before the table is indexed, as the cipher byte can exceed the last
  // entry. A null entry ends here too, whatever the mode.
  if (cipher == 0 || cipher > symcode::kChaCha20 || families[cipher] == nullptr) return kAlgorithmNotOffered;
  // The category is not passed on, so a MAC code is held to the same modes as a cipher code.
  if (!ModeOffered(cipher, CodeFamily(code))) return kFamilyNotOffered;
  int32_t status = families[cipher](code, reserved, out);
  // A family that reports success must also have stored an object; otherwise the call becomes a
  // failure.
  if (status == kOk && *out == nullptr) status = kNotCreated;
  if (status != kOk) *out = nullptr;
  return status;
}

}  // namespace

int32_t CreateSymCipher(uint32_t code, const void* reserved, ISymCipher** out) {
  using namespace sym_factory_detail;
  // Position is the cipher byte, so order matters: bytes 9 and 10 share CreateKalyna256Family,
  // which tells them apart by reading the code again.
  static constexpr CipherFamilies kAll = {
      nullptr,
      WithoutReserved<CreateDesFamily>,        WithoutReserved<CreateTripleDesFamily>,
      WithoutReserved<CreateGost28147Family>,  CreateAesCipher,
      CreateAesCipher,                         CreateAesCipher,
      WithoutReserved<CreateKalyna128Family>,  WithoutReserved<CreateKalyna128Family>,
      WithoutReserved<CreateKalyna256Family>,  WithoutReserved<CreateKalyna256Family>,
      WithoutReserved<CreateKalyna512Family>,  WithoutReserved<CreateStrumokFamily>,
      WithoutReserved<CreateStrumokFamily>,    WithoutReserved<CreateRc2Family>,
      WithoutReserved<CreateChaCha20Family>,
  };
  return Dispatch(kAll, code, reserved, out);
}

int32_t CreateNationalOrDesCipher(uint32_t code, const void* reserved, ISymCipher** out) {
  using namespace sym_factory_detail;
  // The null entries keep later families at their own index.
  static constexpr CipherFamilies kServed = {
      nullptr,
      WithoutReserved<CreateDesFamily>,        WithoutReserved<CreateTripleDesFamily>,
      WithoutReserved<CreateGost28147Family>,  nullptr,
      nullptr,                                 nullptr,
      WithoutReserved<CreateKalyna128Family>,  WithoutReserved<CreateKalyna128Family>,
      WithoutReserved<CreateKalyna256Family>,  WithoutReserved<CreateKalyna256Family>,
      WithoutReserved<CreateKalyna512Family>,  WithoutReserved<CreateStrumokFamily>,
      WithoutReserved<CreateStrumokFamily>,    nullptr,
      nullptr,
  };
  return Dispatch(kServed, code, reserved, out);
}

}  // namespace cryptolib
