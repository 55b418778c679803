/*
 * Provides digest records for three hashes with results of 32, 48 and 64 bytes, each bound at
 * compile time to its own start function.
 */
#include "engine/velmar_dstu7564.h"

#include "cryptolib/hash/ihash.h"
#include "engine/engine_objects.h"
#include "engine/velmar_digest_glue.h"

namespace velmar {
namespace {

template <uint32_t Code>
int InitKupyna(EVP_MD_CTX* ctx) {
  return StartHash(ctx, Code);
}

template <uint32_t Code>
const EVP_MD* KupynaRecord(EngineObject object, int resultSize) {
  // Each Code has its own instance of this function and so its own static, made on the first call
  // and returned by later ones.
  static const EVP_MD* record = MakeDigestRecord({velmar_nid(object), resultSize, 32, 0}, InitKupyna<Code>);
  return record;
}

}  // namespace

const EVP_MD* velmar_dstu7564_256_md() {
  return KupynaRecord<cryptolib::kHashDstu7564_256>(EngineObject::kDstu7564_256, 32);
}
const EVP_MD* velmar_dstu7564_384_md() {
  return KupynaRecord<cryptolib::kHashDstu7564_384>(EngineObject::kDstu7564_384, 48);
}
const EVP_MD* velmar_dstu7564_512_md() {
  return KupynaRecord<cryptolib::kHashDstu7564_512>(EngineObject::kDstu7564_512, 64);
}

}  // namespace velmar
