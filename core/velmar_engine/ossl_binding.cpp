#include "core/velmar_engine/ossl_binding.h"

#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/common/result_codes.h"
#include "core/engine_contract/velmar_engine_contract.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/engine_loader.h"
#include "core/velmar_engine/own_extensions.h"

namespace {

// Plain pointers, constant-initialised: usable from the attach code before
// any C++ static object of this library is constructed.
std::atomic<ENGINE*> g_engine{nullptr};
std::atomic<const EVP_MD*> g_defUA{nullptr};
std::atomic<const EVP_MD*> g_defNonUA{nullptr};
std::atomic<bool> g_registered{false};
std::atomic<int> g_plyBadExtNid{0};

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

// The extensions that reuse another extension's method.
void addExtensionAliases() {
  X509V3_EXT_add_alias(NID_freshest_crl, NID_crl_distribution_points);
  const int userSerial = vyNid(VyObj::ExtUserSerial);
  if (userSerial != 0) X509V3_EXT_add_alias(userSerial, NID_subject_key_identifier);
  X509V3_EXT_add_alias(NID_delta_crl, NID_crl_number);
  ERR_clear_error();
}

// Looking a digest up by the short name of a DSTU 4145 K-variant signature
// algorithm yields the DSTU 7564 digest of that size.
void addDigestAliases() {
  using namespace velmar_contract;
  OBJ_NAME_add(kDstu4145leK256.shortName, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, kDigestDstu7564_256);
  OBJ_NAME_add(kDstu4145leK384.shortName, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, kDigestDstu7564_384);
  OBJ_NAME_add(kDstu4145leK512.shortName, OBJ_NAME_TYPE_MD_METH | OBJ_NAME_ALIAS, kDigestDstu7564_512);
}

// Constant-initialised, so usable from the attach code.
std::mutex g_registerLock;

void registerOnce() {
  std::lock_guard<std::mutex> hold(g_registerLock);
  if (g_registered.load()) return;
  vyBindNationalObjects();
  addExtensionAliases();
  registerOwnExtensionMethods();
  addDigestAliases();
  g_plyBadExtNid.store(vyNid(VyObj::PlyBadExt));
  g_registered.store(true);
}

// National containers encrypt their key bags and safe under the PBE
// pbeWithDstu34311AndGost28147: GOST 28147 in CFB mode, key and IV made by
// the PKCS#12 key derivation over GOST 34.311, both under the default S-box.
// The crypto library's PBE table lives as long as the process, so the entry
// is added once, when the engine has brought the cipher and the digest.
void registerNationalPbe() {
  const int pbe = vyNid(VyObj::GostPbe), cipher = vyNid(VyObj::Gost28147Cfb), md = vyNid(VyObj::Gost34311);
  if (pbe == 0 || cipher == 0 || md == 0) return;
  if (EVP_get_cipherbynid(cipher) == nullptr || EVP_get_digestbynid(md) == nullptr) return;
  std::lock_guard<std::mutex> hold(g_registerLock);
  if (EVP_PBE_find(EVP_PBE_TYPE_OUTER, pbe, nullptr, nullptr, nullptr) == 1) return;
  if (EVP_PBE_alg_add_type(EVP_PBE_TYPE_OUTER, pbe, cipher, md, PKCS12_PBE_keyivgen) != 1) ERR_clear_error();
}

}  // namespace

unsigned VyX_OSSLInit() {
  if (g_engine.load() != nullptr) return 0;
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  // The registrations do not depend on the engine: a library without its
  // engine still handles the system's objects and extensions.
  registerOnce();
  const std::string path = vyx::engineModulePath(velmar_contract::kEngineFileName);
  ENGINE* e = vyx::loadEngineFromConf(path.empty() ? velmar_contract::kEngineId : path, velmar_contract::kEngineId);
  if (e == nullptr) return vyrc::kEngineNotLoaded;
  // OpenSSL keeps the random method it chose first; one taken before the
  // engine came would bypass the engine's generator.
  RAND_set_rand_engine(e);
  ENGINE* expected = nullptr;
  if (!g_engine.compare_exchange_strong(expected, e)) ENGINE_free(e);
  checkEngAmeth();
  registerNationalPbe();
  // Digests looked up before the engine came stay unknown; look again.
  g_md7564_256.store(nullptr);
  g_md7564_384.store(nullptr);
  g_md7564_512.store(nullptr);
  g_md34311.store(nullptr);
  return 0;
}

void VyX_OSSLCleanup() {
  ENGINE* e = g_engine.exchange(nullptr);
  if (e != nullptr) ENGINE_free(e);
  CONF_modules_unload(1);
  {
    std::lock_guard<std::mutex> hold(g_registerLock);
    // Drops the extension methods and aliases added at start; a later
    // VyX_OSSLInit adds them again.
    X509V3_EXT_cleanup();
    ASN1_STRING_TABLE_cleanup();
    g_registered.store(false);
  }
  ERR_clear_error();
}

ENGINE* getVelmarEngine() { return g_engine.load(); }

unsigned VyX_GenRandom(void* buffer, int count) {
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
  for (int i = 0; i < len; ++i) dst[i] = src[len - 1 - i];
  return dst;
}

bool checkEngAmeth() {
  const int dstu = vyNid(VyObj::Dstu4145le);
  if (dstu == 0) return false;
  ENGINE* e = nullptr;
  const EVP_PKEY_ASN1_METHOD* method = EVP_PKEY_asn1_find(&e, dstu);
  if (e != nullptr) ENGINE_finish(e);
  if (method == nullptr) return false;
  int id = 0;
  int flags = 0;
  EVP_PKEY_asn1_get0_info(&id, nullptr, &flags, nullptr, nullptr, method);
  return id != dstu || (flags & ASN1_PKEY_ALIAS) != 0;
}

int getPlyBadExtNid() { return g_plyBadExtNid.load(); }
