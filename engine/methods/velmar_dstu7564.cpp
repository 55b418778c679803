/*
 * Binds three library hash codes to their engine nids and result sizes of 32, 48 and 64 bytes;
 * code, nid and size must change together, as nothing here checks them against each other.
 */
#include "engine/methods/velmar_dstu7564.h"

#include "cryptolib/hash/ihash.h"
#include "engine/bridges/velmar_digest_glue.h"
#include "engine/common/engine_objects.h"

namespace velmar {

const EVP_MD* velmar_dstu7564_256_md() {
  return DigestRecordOf<cryptolib::kHashDstu7564_256>({velmar_nid(EngineObject::kDstu7564_256), 32, 32, 0});
}
const EVP_MD* velmar_dstu7564_384_md() {
  return DigestRecordOf<cryptolib::kHashDstu7564_384>({velmar_nid(EngineObject::kDstu7564_384), 48, 32, 0});
}
const EVP_MD* velmar_dstu7564_512_md() {
  return DigestRecordOf<cryptolib::kHashDstu7564_512>({velmar_nid(EngineObject::kDstu7564_512), 64, 32, 0});
}

}  // namespace velmar
