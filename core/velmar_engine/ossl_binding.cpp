/*
 * Keeps the process-wide engine pointer and digest slots in atomics and serves random bytes and
 * digests from them. adoptVelmarEngine fills the engine slot and releaseVelmarEngine empties it;
 * in between, VyX_GenRandom draws on it. The named digest getters remember a lookup until
 * forgetEngineDigests, while defaults installed by the setters sit in separate slots and outlast
 * that call. The text of searched paths is a string and so is guarded by a mutex instead.
 */
#include "core/velmar_engine/ossl_binding.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/common/result_codes.h"
#include "core/engine_contract/velmar_engine_contract.h"
#include "core/oid/national_objects.h"

namespace {

// Plain pointers, constant-initialised: usable from the attach code before
// any C++ static object of this library is constructed.
std::atomic<ENGINE*> g_engine{nullptr};
std::atomic<const EVP_MD*> g_defUA{nullptr};
std::atomic<const EVP_MD*> g_defNonUA{nullptr};
std::atomic<int> g_plyBadExtNid{0};

// A failed lookup leaves the slot null, so the next call tries again and can find a digest
// registered later. Two threads may both look up; each stores the answer for the same name.
const EVP_MD* cachedDigest(std::atomic<const EVP_MD*>& slot, const char* name) {
  const EVP_MD* md = slot.load();
  if (md == nullptr) {
    md = EVP_get_digestbyname(name);
    slot.store(md);
  }
  return md;
}

std::atomic<const EVP_MD*> g_md7564_256{nullptr};
std::atomic<const EVP_MD*> g_md7564_384{nullptr};
std::atomic<const EVP_MD*> g_md7564_512{nullptr};
std::atomic<const EVP_MD*> g_md34311{nullptr};

}  // namespace

ENGINE* getVelmarEngine() { return g_engine.load(); }

namespace {
// Constant-initialised, and the text made on first use: the attach code of
// the library sets it.
std::mutex g_searchLock;
// Call only with g_searchLock held, since the reference is to the shared string itself.
std::string& searchedPlaces() {
  static std::string places;
  return places;
}
}  // namespace

std::string VyX_EngineSearchedPaths() {
  std::lock_guard<std::mutex> hold(g_searchLock);
  return searchedPlaces();
}

void setVelmarEngineSearch(const std::string& places) {
  std::lock_guard<std::mutex> hold(g_searchLock);
  searchedPlaces() = places;
}

unsigned VyX_GenRandom(void* buffer, int count) {
  // Engine and method are tested before count, so even a request for no bytes fails without an
  // engine.
  ENGINE* e = g_engine.load();
  if (e == nullptr) return vyrc::kCryptoInitFailed;
  const RAND_METHOD* method = ENGINE_get_RAND(e);
  if (method == nullptr || method->bytes == nullptr) return vyrc::kCryptoInitFailed;
  if (count <= 0) return 0;
  return method->bytes(static_cast<unsigned char*>(buffer), count) == 1 ? 0 : vyrc::kCryptoOpFailed;
}

const EVP_MD* dstu7564_256_md() { return cachedDigest(g_md7564_256, velmar_contract::kDigestDstu7564_256); }
const EVP_MD* dstu7564_384_md() { return cachedDigest(g_md7564_384, velmar_contract::kDigestDstu7564_384); }
const EVP_MD* dstu7564_512_md() { return cachedDigest(g_md7564_512, velmar_contract::kDigestDstu7564_512); }
const EVP_MD* dstu34311_md() { return cachedDigest(g_md34311, velmar_contract::kDigestGost34311); }

const EVP_MD* defUA_md() {
  const EVP_MD* md = g_defUA.load();
  return md != nullptr ? md : dstu34311_md();
}

const EVP_MD* defNonUA_md() {
  const EVP_MD* md = g_defNonUA.load();
  return md != nullptr ? md : EVP_sha1();
}

const EVP_MD* set_defUA_md(const EVP_MD* md) {
  g_defUA.store(md);
  return md;
}

const EVP_MD* set_defNonUA_md(const EVP_MD* md) {
  g_defNonUA.store(md);
  return md;
}

int calcEncodedSize(int size) {
  if (size <= 0) return 0;
  // 13 gives 20 / 8 * 8 = 16, and 16 stays 16.
  return (size + 7) / 8 * 8;
}

unsigned char* ec_reverceBuf(const unsigned char* src, unsigned char* dst, int len) {
  if (len <= 0 || src == nullptr || dst == nullptr) return dst;
  if (src == dst) {
    for (int i = 0, j = len - 1; i < j; ++i, --j) {
      const unsigned char t = dst[i];
      dst[i] = dst[j];
      dst[j] = t;
    }
    return dst;
  }
  // This forward copy needs src and dst not to overlap; only exact equality is handled above.
  for (int i = 0; i < len; ++i) dst[i] = src[len - 1 - i];
  return dst;
}

bool checkEngAmeth() {
  const int dstu = vyNid(VyObj::Dstu4145le);
  if (dstu == 0) return false;
  ENGINE* e = nullptr;
  const EVP_PKEY_ASN1_METHOD* method = EVP_PKEY_asn1_find(&e, dstu);
  // EVP_PKEY_asn1_find hands out a functional reference in e, which ENGINE_finish gives back.
  if (e != nullptr) ENGINE_finish(e);
  if (method == nullptr) return false;
  int id = 0;
  int flags = 0;
  EVP_PKEY_asn1_get0_info(&id, nullptr, &flags, nullptr, nullptr, method);
  // The lookup follows an alias to its base method, so an alias shows as a different id.
  return id != dstu || (flags & ASN1_PKEY_ALIAS) != 0;
}

int getPlyBadExtNid() { return g_plyBadExtNid.load(); }
void setPlyBadExtNid(int nid) { g_plyBadExtNid.store(nid); }

bool adoptVelmarEngine(ENGINE* e) {
  ENGINE* expected = nullptr;
  // Exchanges only against null: of two racing callers one wins, and the other gets false and
  // still has its engine to deal with.
  return g_engine.compare_exchange_strong(expected, e);
}

ENGINE* releaseVelmarEngine() { return g_engine.exchange(nullptr); }

void forgetEngineDigests() {
  g_md7564_256.store(nullptr);
  g_md7564_384.store(nullptr);
  g_md7564_512.store(nullptr);
  g_md34311.store(nullptr);
}
