#include "engine/methods/velmar_sha.h"

#include "cryptolib/hash/ihash.h"
#include "engine/bridges/velmar_digest_glue.h"
#include "engine/common/engine_objects.h"

namespace velmar {
namespace {

// The standard block sizes (SHA-1 and SHA-2 their compression block, SHA-3
// its rate): HMAC, PBKDF2 and PKCS#12 key derivation built by OpenSSL on
// these records then equal every other implementation's.
template <uint32_t Code>
const EVP_MD* ShaRecord(int nid, int resultSize, int blockSize) {
  return DigestRecordOf<Code>({nid, resultSize, blockSize, EVP_MD_FLAG_ONESHOT});
}

}  // namespace

const EVP_MD* velmar_sha1_md() { return ShaRecord<cryptolib::kHashSha1>(NID_sha1, 20, 64); }
const EVP_MD* velmar_sha224_md() { return ShaRecord<cryptolib::kHashSha224>(NID_sha224, 28, 64); }
const EVP_MD* velmar_sha256_md() { return ShaRecord<cryptolib::kHashSha256>(NID_sha256, 32, 64); }
const EVP_MD* velmar_sha384_md() { return ShaRecord<cryptolib::kHashSha384>(NID_sha384, 48, 128); }
const EVP_MD* velmar_sha512_md() { return ShaRecord<cryptolib::kHashSha512>(NID_sha512, 64, 128); }
const EVP_MD* velmar_sha3_224_md() {
  return ShaRecord<cryptolib::kHashSha3_224>(velmar_nid(EngineObject::kSha3_224), 28, 144);
}
const EVP_MD* velmar_sha3_256_md() {
  return ShaRecord<cryptolib::kHashSha3_256>(velmar_nid(EngineObject::kSha3_256), 32, 136);
}
const EVP_MD* velmar_sha3_384_md() {
  return ShaRecord<cryptolib::kHashSha3_384>(velmar_nid(EngineObject::kSha3_384), 48, 104);
}
const EVP_MD* velmar_sha3_512_md() {
  return ShaRecord<cryptolib::kHashSha3_512>(velmar_nid(EngineObject::kSha3_512), 64, 72);
}

}  // namespace velmar
