/*
 * Provides the GOST 34.311 digest record and chooses the S-box each hash starts with. Init looks
 * for one in the signing key attached to the context, while the control starts the hash again with
 * the caller's; both end in StartHash.
 */
#include "engine/methods/velmar_dstu34311.h"

#include "core/engine_contract/velmar_engine_contract.h"
#include "cryptolib/hash/ihash.h"
#include "engine/bridges/velmar_digest_glue.h"
#include "engine/common/engine_objects.h"

namespace velmar {
namespace {

// The S-box of the DSTU 4145 key the context signs or verifies with, if any.
const unsigned char* SigningKeySbox(EVP_MD_CTX* ctx) {
  EVP_PKEY_CTX* keyContext = EVP_MD_CTX_pkey_ctx(ctx);
  EVP_PKEY* key = keyContext != nullptr ? EVP_PKEY_CTX_get0_pkey(keyContext) : nullptr;
  if (key == nullptr) return nullptr;
  const int type = EVP_PKEY_id(key);
  // The type must match before the cast below, which reads the key as a DSTU_KEY. Type 0 is
  // refused first, so an undefined key type can't match an undefined nid.
  if (type == 0 || (type != velmar_nid(EngineObject::kDstu4145le) && type != velmar_nid(EngineObject::kDstu4145be)))
    return nullptr;
  const auto* dstuKey = static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(key));
  return dstuKey != nullptr ? dstuKey->sbox : nullptr;
}

int velmar_dstu34311_init(EVP_MD_CTX* ctx) {
  return StartHash(ctx, cryptolib::kHashGost34311, SigningKeySbox(ctx));
}

}  // namespace

int velmar_dstu34311_ctrl(EVP_MD_CTX* ctx, int command, int length, void* pointer) {
  if (command != velmar_contract::kCtrlSetPackedSbox || length != velmar_contract::kPackedSboxSize ||
      pointer == nullptr)
    return 0;
  // Starting over drops data already hashed, so send this control before the first update.
  return StartHash(ctx, cryptolib::kHashGost34311, static_cast<const unsigned char*>(pointer));
}

const EVP_MD* velmar_dstu34311_md() {
  static const EVP_MD* record =
      MakeDigestRecord({velmar_nid(EngineObject::kDstu34311), 32, 32, 0}, velmar_dstu34311_init, velmar_dstu34311_ctrl);
  return record;
}

}  // namespace velmar
