#include "engine/methods/velmar_dstu28147.h"

#include "cryptolib/sym/isym_cipher.h"
#include "engine/bridges/velmar_cipher_glue.h"
#include "engine/common/engine_objects.h"
#include "engine/uadstu/dstu_cipher.h"

namespace velmar {
namespace {

namespace sc = cryptolib::symcode;

template <uint32_t Mode>
int InitGost(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt) {
  return GlueInit(ctx, key, iv, encrypt, sc::Make(sc::kCategoryCipher, Mode, sc::kGost28147), IvSource::kDeclared);
}

// ECB declares its 8-byte block and no IV: OpenSSL buffers and pads for it.
// Its parameters would carry an IV it has not, so it writes none, and no
// container (PBES2, CMS) names it.
template <uint32_t Mode>
const EVP_CIPHER* GostRecord(EngineObject object, unsigned long modeFlag) {
  constexpr bool ecb = Mode == sc::kModeEcb;
  static const EVP_CIPHER* record =
      MakeCipherRecord({velmar_nid(object), ecb ? 8 : 1, 32, ecb ? 0 : 8,
                        modeFlag | EVP_CIPH_NO_PADDING | EVP_CIPH_RAND_KEY},
                       {InitGost<Mode>, dstu_gost28147_ctrl,
                        ecb ? dstu_refuse_asn1_params : dstu_gost28147_set_asn1_params,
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
