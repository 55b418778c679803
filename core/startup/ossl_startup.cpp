#include "core/startup/ossl_startup.h"

#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/common/result_codes.h"
#include "core/engine_contract/velmar_engine_contract.h"
#include "core/ext/own_extensions.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/engine_loader.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

std::atomic<bool> g_registered{false};

// The extensions that reuse another extension's method. Runs when the
// library loads: only the errors raised here are dropped, the host's stay.
void addExtensionAliases() {
  ERR_set_mark();
  X509V3_EXT_add_alias(NID_freshest_crl, NID_crl_distribution_points);
  const int userSerial = vyNid(VyObj::ExtUserSerial);
  if (userSerial != 0) X509V3_EXT_add_alias(userSerial, NID_subject_key_identifier);
  X509V3_EXT_add_alias(NID_delta_crl, NID_crl_number);
  ERR_pop_to_mark();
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
  setPlyBadExtNid(vyNid(VyObj::PlyBadExt));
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
  if (getVelmarEngine() != nullptr) return 0;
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
  if (!adoptVelmarEngine(e)) ENGINE_free(e);
  checkEngAmeth();
  registerNationalPbe();
  // Digests looked up before the engine came stay unknown; look again.
  forgetEngineDigests();
  return 0;
}

void VyX_OSSLCleanup() {
  ENGINE* e = releaseVelmarEngine();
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
