/*
 * Carries OpenSSL digest callbacks over to a library hash object whose pointer sits in the
 * context's digest data. StartHash fills that slot, update and final work through it, copy gives
 * the destination its own clone, and cleanup empties it. A failed library call in update or final
 * also empties the slot, so the context refuses further data until it is started again.
 */
#include "engine/bridges/velmar_digest_glue.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "cryptolib/hash/ihash.h"
#include "engine/common/engine_log.h"

namespace velmar {
namespace {

// Atomic because contexts may be started on several threads at once; failed starts are not
// counted.
std::atomic<unsigned long> g_starts{0};

void ReleaseSlot(EVP_MD_CTX* ctx) {
  cryptolib::IHash*& slot = HashSlot(ctx);
  if (slot != nullptr) slot->Release();
  slot = nullptr;
}

}  // namespace

// Returns a reference so that callers can replace the pointer in place; the context must already
// have digest data.
cryptolib::IHash*& HashSlot(EVP_MD_CTX* ctx) {
  return *static_cast<cryptolib::IHash**>(EVP_MD_CTX_md_data(ctx));
}

int StartHash(EVP_MD_CTX* ctx, uint32_t code, const unsigned char* sbox) {
  // A context initialised again (same digest, no reset) still owns its object.
  ReleaseSlot(ctx);
  cryptolib::IHash* hash = nullptr;
  int32_t status = cryptolib::CreateHash(code, &hash);
  // The S-box goes in before Init, and a failure here skips Init.
  if (status == 0 && sbox != nullptr) status = hash->SetParam(0, sbox, 64, 1);
  if (status == 0) status = hash->Init(nullptr, 0);
  if (status != 0) {
    VELMAR_LOG() << "init error ret->" << status;
    if (hash != nullptr) hash->Release();
    return 0;
  }
  // Stored only once every step has succeeded; until then the slot stays null from the release
  // above.
  HashSlot(ctx) = hash;
  ++g_starts;
  return 1;
}

unsigned long DigestStarts() { return g_starts.load(); }

int velmar_md_update(EVP_MD_CTX* ctx, const void* data, size_t count) {
  cryptolib::IHash* hash = HashSlot(ctx);
  int32_t status = 0;
  if (hash != nullptr) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The library takes 32-bit lengths.
    while (status == 0 && count > 0) {
      // With a 64-bit size_t, a count of 4294967300 goes in as 4294967295 bytes, then 5. A count
      // of zero makes no library call and succeeds.
      const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
      status = hash->Update(bytes, piece);
      bytes += piece;
      count -= piece;
    }
    if (status == 0) return 1;
  }
  // A missing object also ends here, logged with status 0.
  VELMAR_LOG() << "md update ret->" << status;
  ReleaseSlot(ctx);
  return 0;
}

int velmar_md_final(EVP_MD_CTX* ctx, unsigned char* out) {
  cryptolib::IHash* hash = HashSlot(ctx);
  if (hash == nullptr) return 0;
  int32_t status = hash->Final();
  if (status == 0) status = hash->GetHashValue(out, hash->GetHashSize());
  // The object stays in the slot after success; the next start or cleanup releases it.
  if (status == 0) return 1;
  VELMAR_LOG() << "md finish error ret->" << status;
  ReleaseSlot(ctx);
  return 0;
}

int velmar_md_copy(EVP_MD_CTX* to, const EVP_MD_CTX* from) {
  if (EVP_MD_CTX_md_data(from) == nullptr) return 1;
  cryptolib::IHash* source = HashSlot(const_cast<EVP_MD_CTX*>(from));
  cryptolib::IHash*& slot = HashSlot(to);
  // Cleared before any return, or both contexts would release the same object.
  slot = nullptr;  // the source's pointer, copied by OpenSSL: not ours
  if (source == nullptr) return 1;
  cryptolib::IHash* clone = nullptr;
  const int32_t status = source->Clone(&clone);
  if (status != 0) {
    VELMAR_LOG() << "copy error ret->" << status;
    if (clone != nullptr) clone->Release();
    return 0;
  }
  slot = clone;
  return 1;
}

int velmar_md_cleanup(EVP_MD_CTX* ctx) {
  // Without digest data there is no slot to dereference.
  if (EVP_MD_CTX_md_data(ctx) != nullptr) ReleaseSlot(ctx);
  return 1;
}

EVP_MD* MakeDigestRecord(const DigestShape& shape, int (*init)(EVP_MD_CTX*),
                         int (*ctrl)(EVP_MD_CTX*, int, int, void*)) {
  if (shape.nid == 0) return nullptr;
  EVP_MD* md = EVP_MD_meth_new(shape.nid, NID_undef);
  if (md == nullptr) return nullptr;
  // The data size makes OpenSSL allocate a zeroed slot, so the first StartHash finds null and
  // releases nothing.
  const bool ok = EVP_MD_meth_set_result_size(md, shape.resultSize) &&
                  EVP_MD_meth_set_input_blocksize(md, shape.blockSize) &&
                  EVP_MD_meth_set_app_datasize(md, sizeof(cryptolib::IHash*)) &&
                  EVP_MD_meth_set_flags(md, shape.flags) && EVP_MD_meth_set_init(md, init) &&
                  EVP_MD_meth_set_update(md, velmar_md_update) && EVP_MD_meth_set_final(md, velmar_md_final) &&
                  EVP_MD_meth_set_copy(md, velmar_md_copy) && EVP_MD_meth_set_cleanup(md, velmar_md_cleanup) &&
                  (ctrl == nullptr || EVP_MD_meth_set_ctrl(md, ctrl));
  if (!ok) {
    EVP_MD_meth_free(md);
    return nullptr;
  }
  return md;
}

}  // namespace velmar
