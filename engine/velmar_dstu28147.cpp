#include "engine/velmar_dstu28147.h"

#include "cryptolib/sym/isym_cipher.h"
#include "engine/engine_objects.h"
#include "engine/uadstu/dstu_cipher.h"
#include "engine/velmar_cipher_glue.h"

namespace velmar {
namespace {

namespace sc = cryptolib::symcode;

template <uint32_t Mode>
int InitGost(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt) {
  return GlueInit(ctx, key, iv, encrypt, sc::Make(sc::kCategoryCipher, Mode, sc::kGost28147), IvSource::kDeclared);
}

// ECB runs as a custom cipher, so that its block buffer and tail rule live in
// the cipher data; it pads nothing, so it writes no parameters for a
// container (PBES2, CMS) that would have to carry a padded message.
template <uint32_t Mode>
const EVP_CIPHER* GostRecord(EngineObject object, unsigned long modeFlag) {
  constexpr bool ecb = Mode == sc::kModeEcb;
  static const EVP_CIPHER* record = MakeCipherRecord(
      {velmar_nid(object), 1, 32, 8,
       modeFlag | EVP_CIPH_NO_PADDING | EVP_CIPH_RAND_KEY | (ecb ? EVP_CIPH_FLAG_CUSTOM_CIPHER : 0)},
      {InitGost<Mode>, dstu_gost28147_ctrl, ecb ? dstu_refuse_asn1_params : dstu_gost28147_set_asn1_params,
       dstu_gost28147_get_asn1_params});
  return record;
}

}  // namespace

const EVP_CIPHER* velmar_gost28147_ecb() {
  return GostRecord<sc::kModeEcb>(EngineObject::kGost28147Ecb, EVP_CIPH_ECB_MODE);
}
const EVP_CIPHER* velmar_gost28147_ctr() {
  return GostRecord<sc::kModeCtr>(EngineObject::kGost28147Ctr, EVP_CIPH_CTR_MODE);
}
const EVP_CIPHER* velmar_gost28147_cfb() {
  return GostRecord<sc::kModeCfb>(EngineObject::kGost28147Cfb, EVP_CIPH_CFB_MODE);
}

}  // namespace velmar
