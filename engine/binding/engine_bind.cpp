// The two symbols OpenSSL's dynamic engine loader looks for, and the two
// binding stages.
#include "engine/binding/engine_bind.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include <cstring>
#include <string>

#include "cryptolib/front/library_info.h"
#include "engine/binding/engine_ctrl.h"
#include "engine/binding/engine_selectors.h"
#include "engine/common/engine_errors.h"
#include "engine/common/engine_log.h"
#include "engine/common/engine_objects.h"
#include "engine/common/engine_rand.h"
#include "engine/methods/velmar_ecdsa_engine.h"
#include "engine/methods/velmar_rsa_engine.h"

namespace velmar {
namespace {

int velmar_engine_init(ENGINE*) { return 1; }

// A second-stage step failed: one log line, one error entry, answer 0.
int StageFailed(const char* step, int reason, int line) {
  CustomLogMessage(__FILE__, line).stream() << "bind_dstu->" << step << " failed";
  dstu_put_error(kFuncBindDstu, reason, __FILE__, line);
  return 0;
}

#define STAGE_STEP(call, step, reason) \
  if (!(call)) return StageFailed(step, reason, __LINE__)

// The signature triple is added unless OpenSSL already knows the signature
// identifier (its own table, or an earlier bind in this process).
void AddSignatureTriple(EngineObject signature, EngineObject digest, EngineObject key) {
  const int sig = velmar_nid(signature), md = velmar_nid(digest), pkey = velmar_nid(key);
  if (sig == 0 || md == 0 || pkey == 0) return;
  if (OBJ_find_sigid_algs(sig, nullptr, nullptr)) return;
  OBJ_add_sigid(sig, md, pkey);
}

// At most as many as the lists hold.
constexpr int kMaxServed = 32;

}  // namespace

const char* EngineFinalName() {
  static const std::string name = [] {
    char info[1024] = {};
    uint32_t length = sizeof info - 1;
    if (cryptolib::GetLibraryInfo(cryptolib::kInfoShortTitle, info, &length) != 0) return std::string(kEngineBanner);
    return std::string(kEngineBanner) + " " + std::string(info, length);
  }();
  return name.c_str();
}

void velmar_bind_nids() {
  using O = EngineObject;
  AddSignatureTriple(O::kDstu4145le, O::kDstu34311, O::kDstu4145le);
  AddSignatureTriple(O::kDstu4145leK256, O::kDstu7564_256, O::kDstu4145le);
  AddSignatureTriple(O::kDstu4145leK384, O::kDstu7564_384, O::kDstu4145le);
  AddSignatureTriple(O::kDstu4145leK512, O::kDstu7564_512, O::kDstu4145le);
  AddSignatureTriple(O::kDstu4145be, O::kDstu34311, O::kDstu4145be);
  BuildSelectorLists();
}

int bind_dstu(ENGINE* e, const char* id) {
  if (id != nullptr && std::strcmp(id, kEngineId) != 0) return 0;
  STAGE_STEP(ENGINE_set_id(e, kEngineId), "ENGINE_set_id", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_name(e, EngineFinalName()), "ENGINE_set_name", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_init_function(e, velmar_engine_init), "ENGINE_set_init_function", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_finish_function(e, velmar_engine_init), "ENGINE_set_finish_function", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_ctrl_function(e, velmar_engine_ctrl), "ENGINE_set_ctrl_function", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_cmd_defns(e, EngineCommands()), "ENGINE_set_cmd_defns", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_digests(e, velmar_digests), "ENGINE_set_digests", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_ciphers(e, velmar_ciphers), "ENGINE_set_ciphers", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_pkey_meths(e, velmar_pkey_meths), "ENGINE_set_pkey_meths", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_set_pkey_asn1_meths(e, velmar_pkey_asn1_meths), "ENGINE_set_pkey_asn1_meths",
             ERR_R_ENGINE_LIB);
  // RAND | CIPHERS | DIGESTS | PKEY_METHS | PKEY_ASN1_METHS; as engine flags
  // only ENGINE_FLAGS_NO_REGISTER_ALL counts: the register-all pass skips us.
  STAGE_STEP(ENGINE_set_flags(e, 0x6C8), "ENGINE_set_flags", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_register_pkey_meths(e), "ENGINE_register_pkey_meths", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_register_pkey_asn1_meths(e), "ENGINE_register_pkey_asn1_meths", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_register_digests(e), "ENGINE_register_digests", ERR_R_ENGINE_LIB);
  STAGE_STEP(ENGINE_register_ciphers(e), "ENGINE_register_ciphers", ERR_R_ENGINE_LIB);
  const EVP_MD* digests[kMaxServed];
  const int digestCount = ServedDigests(digests, kMaxServed);
  for (int i = 0; i < digestCount; ++i) STAGE_STEP(EVP_add_digest(digests[i]), "EVP_add_digest", ERR_R_EVP_LIB);
  const EVP_CIPHER* ciphers[kMaxServed];
  const int cipherCount = ServedCiphers(ciphers, kMaxServed);
  for (int i = 0; i < cipherCount; ++i) STAGE_STEP(EVP_add_cipher(ciphers[i]), "EVP_add_cipher", ERR_R_EVP_LIB);
  AddSystemNameAliases();
  const int prf = velmar_nid(EngineObject::kHmacWithDstu34311);
  const int gost34311 = velmar_nid(EngineObject::kDstu34311);
  if (prf != 0 && gost34311 != 0)
    STAGE_STEP(EVP_PBE_alg_add_type(EVP_PBE_TYPE_PRF, prf, -1, gost34311, nullptr), "EVP_PBE_alg_add_type",
               ERR_R_EVP_LIB);
  // The system's containers protect their bags with GOST 28147 in CFB mode,
  // key and IV made by the PKCS#12 derivation over GOST 34.311: with this
  // entry the stock command line reads them through the engine. OpenSSL's
  // PBE table lives as long as the process; a binder before us may have
  // added the entry already.
  const int containerPbe = velmar_nid(EngineObject::kContainerPbe);
  const int cfb = velmar_nid(EngineObject::kGost28147Cfb);
  if (containerPbe != 0 && cfb != 0 && gost34311 != 0 &&
      EVP_PBE_find(EVP_PBE_TYPE_OUTER, containerPbe, nullptr, nullptr, nullptr) != 1)
    STAGE_STEP(EVP_PBE_alg_add_type(EVP_PBE_TYPE_OUTER, containerPbe, cfb, gost34311, PKCS12_PBE_keyivgen),
               "EVP_PBE_alg_add_type", ERR_R_EVP_LIB);
  dstu_load_error_strings();
  return 1;
}

int bind(ENGINE* e, const char* id) {
  auto failed = [](const char* what) {
    VELMAR_LOG() << what;
    VELMAR_LOG() << "bind failed";
    return 0;
  };
  if (!ENGINE_set_RAND(e, velmar_rand_method())) return failed("Could not set up rand methods");
  if (!ENGINE_set_RSA(e, velmar_rsa_method())) return failed("Could not set up rsa methods");
  if (!ENGINE_set_EC(e, velmar_ec_key_method())) return failed("Could not set up ec methods");
  if (!ENGINE_set_id(e, kEngineId)) return failed("ENGINE_set_id failed");
  if (!ENGINE_set_name(e, kEngineFirstName)) return failed("ENGINE_set_name failed");
  velmar_bind_nids();
  if (!bind_dstu(e, id)) VELMAR_LOG() << "bind_dstu failed";
  return 1;
}

}  // namespace velmar

extern "C" {

__attribute__((visibility("default"))) unsigned long v_check(unsigned long offered) {
  return offered >= OSSL_DYNAMIC_OLDEST ? OSSL_DYNAMIC_OLDEST : 0;
}

__attribute__((visibility("default"))) int bind_engine(ENGINE* e, const char* id, const dynamic_fns* fns) {
  // A host with another static state has its own heap: allocate from it.
  if (ENGINE_get_static_state() != fns->static_state) {
    CRYPTO_set_mem_functions(fns->mem_fns.malloc_fn, fns->mem_fns.realloc_fn, fns->mem_fns.free_fn);
  }
  try {
    return velmar::bind(e, id) ? 1 : 0;
  } catch (...) {
    VELMAR_LOG() << "bind failed";
    return 0;
  }
}

}  // extern "C"
