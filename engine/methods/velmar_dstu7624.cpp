/*
 * Builds the Kalyna and Strumok cipher records from one compile-time description per object.
 * ShapeOf gives the library codes, sizes and mode flag; RecordShape turns them into what OpenSSL
 * is told, HooksOf into the matching callbacks, and InitKalyna into the library code used at run
 * time. The three must agree on which IVs are too long for EVP, so a change to a shape reaches
 * them all.
 */
#include "engine/methods/velmar_dstu7624.h"

#include "cryptolib/sym/isym_cipher.h"
#include "engine/bridges/velmar_cipher_glue.h"
#include "engine/uadstu/dstu_cipher.h"

namespace velmar {
namespace {

namespace sc = cryptolib::symcode;
using O = EngineObject;

constexpr uint32_t kModeStrumok = 0x1C;

struct Shape {
  uint32_t mode;
  uint32_t cipher;  // cipher byte of the library code
  int keySize;
  // For ECB this holds the block size instead, which HooksOf and RecordShape still need to pick
  // the right variant.
  int ivSize;       // the full IV
  unsigned long modeFlag;
};

constexpr Shape ShapeOf(O object) {
  struct Mode {
    O first;  // the _128 object; _256 and _512 follow it
    uint32_t mode;
    unsigned long flag;
  };
  // Only the 128 objects are listed, so the enum must keep 128, 256 and 512 of each mode next to
  // each other in that order.
  constexpr Mode modes[] = {{O::kDstu7624Ecb128, sc::kModeEcb, EVP_CIPH_ECB_MODE},
                            {O::kDstu7624Ctr128, sc::kModeCtr, EVP_CIPH_CTR_MODE},
                            {O::kDstu7624Cfb128, sc::kModeCfb, EVP_CIPH_CFB_MODE},
                            {O::kDstu7624Cbc128, sc::kModeCbc, EVP_CIPH_CBC_MODE},
                            {O::kDstu7624Ofb128, sc::kModeOfb, EVP_CIPH_OFB_MODE}};
  if (object == O::kDstu8845_256) return {kModeStrumok, sc::kStrumok256, 32, 32, EVP_CIPH_CBC_MODE};
  if (object == O::kDstu8845_512) return {kModeStrumok, sc::kStrumok512, 64, 32, EVP_CIPH_CBC_MODE};
  for (const Mode& m : modes) {
    const int step = static_cast<int>(object) - static_cast<int>(m.first);
    if (step >= 0 && step < 3) {
      const int size = 16 << step;
      // For kDstu7624Cfb512 the step is 2, so size is 16 << 2 = 64 and the cipher code is
      // kKalyna128_128 + 4. The same size serves as key and IV length.
      return {m.mode, sc::kKalyna128_128 + 2 * static_cast<uint32_t>(step), size, size, m.flag};
    }
  }
  return {};
}

template <O Object>
int InitKalyna(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt) {
  constexpr Shape shape = ShapeOf(Object);
  return GlueInit(ctx, key, iv, encrypt, sc::Make(sc::kCategoryCipher, shape.mode, shape.cipher),
                  shape.ivSize > 16 ? IvSource::kFullOnly : IvSource::kDeclared);
}

template <O Object>
constexpr CipherHooks HooksOf() {
  constexpr Shape shape = ShapeOf(Object);
  CipherHooks hooks{InitKalyna<Object>, nullptr, nullptr, nullptr};
  // Records with a 16-byte IV keep a null control, since EVP can carry that IV itself.
  if (shape.ivSize == 32) hooks.ctrl = dstu_full_iv_ctrl<32>;
  if (shape.ivSize == 64) hooks.ctrl = dstu_full_iv_ctrl<64>;
  if (shape.mode == kModeStrumok) {
    hooks.setParameters = dstu8845_set_asn1_iv;
    hooks.getParameters = dstu8845_get_asn1_iv;
  } else if (shape.ivSize == 16) {
    hooks.setParameters = shape.mode == sc::kModeEcb ? dstu7624_set_asn1_ecb<16> : dstu7624_set_asn1_iv<16>;
    hooks.getParameters = dstu7624_get_asn1_iv<16>;
  } else if (shape.ivSize == 32) {
    hooks.setParameters = shape.mode == sc::kModeEcb ? dstu7624_set_asn1_ecb<32> : dstu7624_set_asn1_iv<32>;
    hooks.getParameters = dstu7624_get_asn1_iv<32>;
  } else {
    hooks.setParameters = shape.mode == sc::kModeEcb ? dstu7624_set_asn1_ecb<64> : dstu7624_set_asn1_iv<64>;
    hooks.getParameters = dstu7624_get_asn1_iv<64>;
  }
  return hooks;
}

// Kalyna-128 ECB and CBC declare their 16-byte block; Kalyna-256 and -512
// ECB and CBC, whose blocks EVP does not take, run as custom ciphers of one
// byte (whole blocks a call, no padding), as do the records whose IV is
// longer than EVP's 16 bytes (they take it through the control). ECB
// declares no IV.
CipherShape RecordShape(O object) {
  const Shape shape = ShapeOf(object);
  const bool blockMode = shape.mode == sc::kModeEcb || shape.mode == sc::kModeCbc;
  const bool longBlock = blockMode && shape.ivSize > 16;
  // Strumok counts as long whatever its size. Long ECB is left out because it has no IV to
  // deliver, though its block still makes it a custom cipher.
  const bool longIv = shape.mode == kModeStrumok || (shape.ivSize > 16 && shape.mode != sc::kModeEcb);
  unsigned long flags = shape.modeFlag | EVP_CIPH_NO_PADDING | EVP_CIPH_RAND_KEY;
  if (longBlock || longIv) flags |= EVP_CIPH_FLAG_CUSTOM_CIPHER;
  // With this flag EVP leaves IV handling to the init hook instead of copying the IV itself.
  if (longIv) flags |= EVP_CIPH_CUSTOM_IV;
  int declaredIv = shape.ivSize;
  if (shape.mode == sc::kModeEcb) declaredIv = 0;
  if (longIv) declaredIv = shape.mode == kModeStrumok ? 8 : 16;
  // Kalyna-256 CBC ends with block 1, key 32, declared IV 16 and both custom flags; Kalyna-512 ECB
  // with block 1, key 64, IV 0 and only the custom cipher flag.
  const int block = blockMode && !longBlock ? 16 : 1;
  return {velmar_nid(object), block, shape.keySize, declaredIv, flags};
}

}  // namespace

template <O Object>
const EVP_CIPHER* velmar_dstu7624_cipher() {
  static const EVP_CIPHER* record = MakeCipherRecord(RecordShape(Object), HooksOf<Object>());
  return record;
}

// The template body lives in this source file, so other sources can link only the objects
// instantiated here. A new object needs an entry here as well as a shape in ShapeOf.
#define VELMAR_KALYNA_RECORDS(mode)                                      \
  template const EVP_CIPHER* velmar_dstu7624_cipher<O::mode##128>();     \
  template const EVP_CIPHER* velmar_dstu7624_cipher<O::mode##256>();     \
  template const EVP_CIPHER* velmar_dstu7624_cipher<O::mode##512>();
VELMAR_KALYNA_RECORDS(kDstu7624Ecb)
VELMAR_KALYNA_RECORDS(kDstu7624Ctr)
VELMAR_KALYNA_RECORDS(kDstu7624Cfb)
VELMAR_KALYNA_RECORDS(kDstu7624Cbc)
VELMAR_KALYNA_RECORDS(kDstu7624Ofb)
#undef VELMAR_KALYNA_RECORDS
template const EVP_CIPHER* velmar_dstu7624_cipher<O::kDstu8845_256>();
template const EVP_CIPHER* velmar_dstu7624_cipher<O::kDstu8845_512>();

}  // namespace velmar
