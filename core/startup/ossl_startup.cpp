#include "core/startup/ossl_startup.h"

#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>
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

// The places the engine's load looked at, for the text of its error.
void rememberEngineSearch() {
  std::string places;
  for (const std::string& path : vyx::engineModuleCandidates(velmar_contract::kEngineFileName))
    places += (places.empty() ? "" : ", ") + path;
  setVelmarEngineSearch(places);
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
  if (e == nullptr) {
    rememberEngineSearch();
    return vyrc::kEngineNotLoaded;
  }
  setVelmarEngineSearch("");
  // OpenSSL keeps the random method it chose first; one taken before the
  // engine came would bypass the engine's generator.
  RAND_set_rand_engine(e);
  if (!adoptVelmarEngine(e)) ENGINE_free(e);
  checkEngAmeth();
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
