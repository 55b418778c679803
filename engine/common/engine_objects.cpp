#include "engine/common/engine_objects.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/engine_contract/velmar_engine_contract.h"

namespace velmar {
namespace {

using namespace velmar_contract;

#define ROW(shared) {shared.oid, shared.shortName, shared.longName}
#define KALYNA_MODE(arc, name, mode)                                                               \
  {"1.2.804.2.1.1.1.1.1.3." arc ".1", name "_128", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-128/128-" mode "»"}, \
  {"1.2.804.2.1.1.1.1.1.3." arc ".2", name "_256", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-256/256-" mode "»"}, \
  {"1.2.804.2.1.1.1.1.1.3." arc ".3", name "_512", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-512/512-" mode "»"}
#define CURVE(index, m) {"1.2.804.2.1.1.1.1.3.1.1.2." #index, "uacurve" #m, "ЦП ДСТУ 4145-2002, ОП " #m}

// Rows the core library also binds take the names of the shared contract, so
// that whichever side creates the object first, it is the same object.
const EngineObjectRow kRows[] = {
    ROW(kDstu4145le),
    ROW(kDstu4145leK256),
    ROW(kDstu4145leK384),
    ROW(kDstu4145leK512),
    {"1.2.804.2.1.1.1.1.3.1.1", "dstu4145le2", "ДСТУ 4145-2002,ПБT"},
    ROW(kDstu4145be),
    ROW(kGost34311),
    ROW(kDstu7564_256),
    ROW(kDstu7564_384),
    ROW(kDstu7564_512),
    {"2.16.840.1.101.3.4.2.7", "sha3_224", "SHA3 - 224"},
    {"2.16.840.1.101.3.4.2.8", "sha3_256", "SHA3 - 256"},
    {"2.16.840.1.101.3.4.2.9", "sha3_384", "SHA3 - 384"},
    {"2.16.840.1.101.3.4.2.10", "sha3_512", "SHA3 - 512"},
    ROW(kGost28147Ecb),
    ROW(kGost28147Ctr),
    ROW(kGost28147Cfb),
    {"1.2.804.2.1.1.1.1.1.3", "Dstu7624", "Алгоритм ДСТУ 7624:2014"},
    {"1.2.804.2.1.1.1.1.1.3.1", "Dstu7624ecb", "Алгоритм ДСТУ 7624:2014 в режимі простої заміни (ECB)"},
    KALYNA_MODE("1", "Dstu7624ecb", "ЕСВ"),
    {"1.2.804.2.1.1.1.1.1.3.2", "Dstu7624ctr", "Алгоритм ДСТУ 7624:2014 в режимі гамування (CTR)"},
    KALYNA_MODE("2", "Dstu7624ctr", "СTR"),
    {"1.2.804.2.1.1.1.1.1.3.3", "Dstu7624cfb",
     "Алгоритм ДСТУ 7624:2014 в режимі гамування зі зворотним зв’язком по шифротексту(CFB)"},
    {"1.2.804.2.1.1.1.1.1.3.3.1", "Dstu7624cfb_128", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-128/128-СFB-128»"},
    {"1.2.804.2.1.1.1.1.1.3.3.2", "Dstu7624cfb_256", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-256/256-СFB-256»"},
    {"1.2.804.2.1.1.1.1.1.3.3.3", "Dstu7624cfb_512", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-512/512-СFB-512»"},
    {"1.2.804.2.1.1.1.1.1.3.4", "Dstu7624cmac", "Алгоритм ДСТУ 7624:2014 в режимі вироблення імітовставки(CMAC)"},
    {"1.2.804.2.1.1.1.1.1.3.4.1", "Dstu7624cmac_128", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-128/128-СMAC-128»"},
    {"1.2.804.2.1.1.1.1.1.3.4.2", "Dstu7624cmac_256", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-256/256-СMAC-256»"},
    {"1.2.804.2.1.1.1.1.1.3.4.3", "Dstu7624cmac_512", "Алгоритм ДСТУ 7624:2014 в режимі «Калина-512/512-СMAC-512»"},
    {"1.2.804.2.1.1.1.1.1.3.5", "Dstu7624cbc", "Алгоритм ДСТУ 7624:2014 в режимі зчеплення шифроблоків (CBC)"},
    KALYNA_MODE("5", "Dstu7624cbc", "СBC"),
    {"1.2.804.2.1.1.1.1.1.3.6", "Dstu7624ofb",
     "Алгоритм ДСТУ 7624:2014 в режимі гамування зі зворотним зв’язком по шифрограмі (OFB)"},
    KALYNA_MODE("6", "Dstu7624ofb", "OFB"),
    {"1.2.804.2.1.1.1.1.1.5.1", "Dstu8845_256", "Алгоритм ДСТУ 8845:2019 в режимі «СТРУМОК-256»"},
    {"1.2.804.2.1.1.1.1.1.5.2", "Dstu8845_512", "Алгоритм ДСТУ 8845:2019 в режимі «СТРУМОК-512»"},
    CURVE(0, 163), CURVE(1, 167), CURVE(2, 173), CURVE(3, 179), CURVE(4, 191),
    CURVE(5, 233), CURVE(6, 257), CURVE(7, 307), CURVE(8, 367), CURVE(9, 431),
    {"1.2.804.2.1.1.1.1.1.2", "hmacWithDstu34311", "HMAC ДСТУ ГОСТ 34311-95"},
    {"1.2.804.2.1.1.1.3.9", "forcedCert", "Ознака того, що сертифікат сформовано як посилений"},
    // The system's own arc: the PBE of its key containers.
    {"1.3.6.1.4.1.32473.9.1.1", "pbeWithDstu34311AndGost28147", "PBE with GOST 34.311 and GOST 28147"},
};

#undef ROW
#undef KALYNA_MODE
#undef CURVE

static_assert(sizeof kRows / sizeof kRows[0] == kEngineObjectCount, "one row per object, in enum order");

// Plain integers, constant-initialised: valid before the rows are bound.
std::atomic<int> g_nids[kEngineObjectCount];
std::once_flag g_registerOnce;

}  // namespace

const EngineObjectRow& engineObjectRow(EngineObject object) { return kRows[static_cast<size_t>(object)]; }

int velmar_register_object(const char* oid, const char* shortName, const char* longName) {
  // Most rows are new to the process: they are created straight away, and
  // only a refused creation looks for the OID (an object OpenSSL already
  // knows, or one the core library made first). A lookup before every
  // creation cost as much as the creations themselves.
  // The refusal's error entry is not the engine's business: it is taken off
  // again, and nothing the host had queued before goes with it.
  ERR_set_mark();
  const int created = OBJ_create(oid, shortName, longName);
  if (created != NID_undef) {
    ERR_clear_last_mark();
    return created;
  }
  ERR_pop_to_mark();
  // The text is read as a dotted OID only: it is never an object's name.
  ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
  const int known = object != nullptr ? OBJ_obj2nid(object) : NID_undef;
  ASN1_OBJECT_free(object);
  // A name taken by another OID leaves the row at 0.
  return known;
}

void velmar_register_objects() {
  std::call_once(g_registerOnce, [] {
    for (size_t i = 0; i < kEngineObjectCount; ++i) {
      const int nid = velmar_register_object(kRows[i].oid, kRows[i].shortName, kRows[i].longName);
      if (static_cast<EngineObject>(i) != EngineObject::kDstu4145le2) g_nids[i].store(nid);
    }
  });
}

int velmar_nid(EngineObject object) {
  const auto i = static_cast<size_t>(object);
  return i < kEngineObjectCount ? g_nids[i].load() : 0;
}

int velmar_nid_by_name(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  for (size_t i = 0; i < kEngineObjectCount; ++i)
    if (std::strcmp(kRows[i].shortName, name) == 0 && g_nids[i].load() != 0) return g_nids[i].load();
  const int nid = OBJ_sn2nid(name);
  return nid != NID_undef ? nid : OBJ_ln2nid(name);
}

int velmar_curve_nid(int index) {
  if (index < 0 || index >= kCurveCount) return 0;
  return velmar_nid(static_cast<EngineObject>(static_cast<int>(EngineObject::kUaCurve163) + index));
}

namespace {
// The rows are bound while the module is being loaded, before OpenSSL can
// call its entry points.
const bool g_registeredAtLoad = (velmar_register_objects(), true);
}  // namespace

}  // namespace velmar
