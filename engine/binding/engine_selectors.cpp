#include "engine/binding/engine_selectors.h"

#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <cstring>

#include "engine/binding/engine_key_methods.h"
#include "engine/common/engine_objects.h"
#include "engine/methods/velmar_des_engine.h"
#include "engine/methods/velmar_dstu28147.h"
#include "engine/methods/velmar_dstu34311.h"
#include "engine/methods/velmar_dstu7564.h"
#include "engine/methods/velmar_dstu7624.h"
#include "engine/methods/velmar_sha.h"

namespace velmar {
namespace {

using O = EngineObject;
constexpr O kFixed = O::kCount;  // the row names a fixed OpenSSL identifier

template <class Record>
struct Row {
  O object;
  int fixedNid;
  const Record* (*record)();  // null while the engine has no record for it
  bool named = false;         // also added to OpenSSL's name table (EVP_add_digest)
};

// Rows in the order the lists are handed out.
const Row<EVP_MD> kDigestRows[] = {
    {O::kDstu34311, 0, velmar_dstu34311_md, true},
    {O::kDstu7564_256, 0, velmar_dstu7564_256_md, true},
    {O::kDstu7564_384, 0, velmar_dstu7564_384_md, true},
    {O::kDstu7564_512, 0, velmar_dstu7564_512_md, true},
    {kFixed, NID_sha224, velmar_sha224_md},
    {kFixed, NID_sha256, velmar_sha256_md},
    {kFixed, NID_sha384, velmar_sha384_md},
    {kFixed, NID_sha512, velmar_sha512_md},
    {kFixed, NID_sha1, velmar_sha1_md},
    {O::kSha3_224, 0, velmar_sha3_224_md},
    {O::kSha3_256, 0, velmar_sha3_256_md},
    {O::kSha3_384, 0, velmar_sha3_384_md},
    {O::kSha3_512, 0, velmar_sha3_512_md},
};

#define KALYNA(object) {O::object, 0, velmar_dstu7624_cipher<O::object>}
const Row<EVP_CIPHER> kCipherRows[] = {
    {O::kGost28147Cfb, 0, velmar_gost28147_cfb},
    {O::kGost28147Ecb, 0, velmar_gost28147_ecb},
    {O::kGost28147Ctr, 0, velmar_gost28147_ctr},
    KALYNA(kDstu7624Ecb128), KALYNA(kDstu7624Ecb256), KALYNA(kDstu7624Ecb512),
    KALYNA(kDstu7624Ctr128), KALYNA(kDstu7624Ctr256), KALYNA(kDstu7624Ctr512),
    KALYNA(kDstu7624Cfb128), KALYNA(kDstu7624Cfb256), KALYNA(kDstu7624Cfb512),
    KALYNA(kDstu7624Cbc128), KALYNA(kDstu7624Cbc256), KALYNA(kDstu7624Cbc512),
    KALYNA(kDstu7624Ofb128), KALYNA(kDstu7624Ofb256), KALYNA(kDstu7624Ofb512),
    KALYNA(kDstu8845_256),   KALYNA(kDstu8845_512),
};
#undef KALYNA

// DES and triple DES: served when asked directly, never listed, so OpenSSL's
// per-identifier registration does not route them to the engine.
const Row<EVP_CIPHER> kUnlistedCipherRows[] = {
    {kFixed, NID_des_ecb, velmar_des_ecb},           {kFixed, NID_des_cfb64, velmar_des_cfb},
    {kFixed, NID_des_cbc, velmar_des_cbc},           {kFixed, NID_des_ede3_ecb, velmar_des_ede3_ecb},
    {kFixed, NID_des_ede3_cbc, velmar_des_ede3_cbc}, {kFixed, NID_des_ofb64, velmar_des_ofb},
    {kFixed, NID_des_ede3_cfb64, velmar_des_ede3_cfb}, {kFixed, NID_des_ede3_ofb64, velmar_des_ede3_ofb},
};

// The DSTU 4145 key types. Their key-pair and ASN.1 method records belong to
// one engine instance each: OpenSSL frees an engine's listed records when
// the engine goes.
const O kKeyTypes[] = {O::kDstu4145le, O::kDstu4145be};

template <class Record, size_t N>
struct List {
  int nids[N] = {};
  int count = 0;
};

List<EVP_MD, sizeof kDigestRows / sizeof kDigestRows[0]> g_digests;
List<EVP_CIPHER, sizeof kCipherRows / sizeof kCipherRows[0]> g_ciphers;
List<EVP_PKEY_METHOD, 2> g_pkeys;
List<EVP_PKEY_ASN1_METHOD, 2> g_asn1s;

// Index of a key type's row, -1 for another identifier.
int KeyTypeIndex(int nid) {
  for (size_t i = 0; i < sizeof kKeyTypes / sizeof kKeyTypes[0]; ++i)
    if (nid != 0 && velmar_nid(kKeyTypes[i]) == nid) return static_cast<int>(i);
  return -1;
}

template <class Record, size_t N>
void FillKeyTypes(List<Record, N>& list) {
  list.count = 0;
  for (O type : kKeyTypes)
    if (velmar_nid(type) != 0) list.nids[list.count++] = velmar_nid(type);
}

template <class Record>
int NidOf(const Row<Record>& row) {
  return row.object == kFixed ? row.fixedNid : velmar_nid(row.object);
}

template <class Record, size_t R, size_t N>
void Fill(const Row<Record> (&rows)[R], List<Record, N>& list) {
  list.count = 0;
  for (const auto& row : rows) {
    const int nid = NidOf(row);
    if (row.record != nullptr && nid != 0) list.nids[list.count++] = nid;
  }
}

template <class Record, size_t R>
const Record* Find(const Row<Record> (&rows)[R], int nid) {
  for (const auto& row : rows)
    if (row.record != nullptr && nid != 0 && NidOf(row) == nid) return row.record();
  return nullptr;
}

// The selector protocol shared by all four: a null record out-pointer asks
// for the list, identifier 0 also asks for it, anything else for one record.
template <class Record, class ListOf>
int Select(const ListOf& list, Record** out, const int** nids, int nid, Record* found) {
  if (out == nullptr) {
    if (nids != nullptr) *nids = list.nids;
    return list.count;
  }
  if (nid == 0) {
    if (nids == nullptr) return -1;
    *nids = list.nids;
    return 1;
  }
  if (found == nullptr) return 0;
  *out = found;
  return 1;
}

}  // namespace

void BuildSelectorLists() {
  Fill(kDigestRows, g_digests);
  Fill(kCipherRows, g_ciphers);
  FillKeyTypes(g_pkeys);
  FillKeyTypes(g_asn1s);
}

int velmar_digests(ENGINE*, const EVP_MD** digest, const int** nids, int nid) {
  return Select(g_digests, digest, nids, nid, digest != nullptr ? Find(kDigestRows, nid) : nullptr);
}

int velmar_ciphers(ENGINE*, const EVP_CIPHER** cipher, const int** nids, int nid) {
  const EVP_CIPHER* found = nullptr;
  if (cipher != nullptr) {
    found = Find(kCipherRows, nid);
    if (found == nullptr) found = Find(kUnlistedCipherRows, nid);
  }
  return Select(g_ciphers, cipher, nids, nid, found);
}

int velmar_pkey_meths(ENGINE* e, EVP_PKEY_METHOD** method, const int** nids, int nid) {
  const int index = method != nullptr ? KeyTypeIndex(nid) : -1;
  EVP_PKEY_METHOD* found = index >= 0 ? EngineKeyMethods(e).pkey[index] : nullptr;
  const int result = Select(g_pkeys, method, nids, nid, found);
  if (method != nullptr && nid != 0 && result == 0) *method = nullptr;
  return result;
}

int velmar_pkey_asn1_meths(ENGINE* e, EVP_PKEY_ASN1_METHOD** method, const int** nids, int nid) {
  const int index = method != nullptr ? KeyTypeIndex(nid) : -1;
  EVP_PKEY_ASN1_METHOD* found = index >= 0 ? EngineKeyMethods(e).asn1[index] : nullptr;
  const int result = Select(g_asn1s, method, nids, nid, found);
  if (method != nullptr && nid != 0 && result == 0) *method = nullptr;
  return result;
}

int ServedDigests(const EVP_MD** out, int capacity) {
  int n = 0;
  for (const auto& row : kDigestRows)
    if (row.named && row.record != nullptr && n < capacity) out[n++] = row.record();
  return n;
}

int ServedCiphers(const EVP_CIPHER** out, int capacity) {
  int n = 0;
  for (const auto& row : kCipherRows)
    if (row.record != nullptr && n < capacity) out[n++] = row.record();
  return n;
}

namespace {

// The system's short name of a row, when OpenSSL names its object otherwise.
template <class Record, size_t R>
void AddAliases(const Row<Record> (&rows)[R], int nameType) {
  for (const auto& row : rows) {
    if (row.object == kFixed || row.record == nullptr || velmar_nid(row.object) == 0) continue;
    const char* ours = engineObjectRow(row.object).shortName;
    const char* theirs = OBJ_nid2sn(velmar_nid(row.object));
    if (theirs != nullptr && std::strcmp(ours, theirs) != 0) OBJ_NAME_add(ours, nameType | OBJ_NAME_ALIAS, theirs);
  }
}

// OpenSSL's PBES2 reader looks the cipher up by the text of its object: the
// long name, cut to 79 bytes. Longer names (the Kalyna modes' Ukrainian ones
// are 81 bytes of UTF-8) get that cut as an alias, so the record is found
// whichever side bound the object; the object keeps its names. The name
// table keeps the alias's pointer: the texts live as long as the module.
void AddCutLongNameAliases() {
  constexpr size_t kLookupText = 80;  // the reader's buffer, terminator included
  static char cut[sizeof kCipherRows / sizeof kCipherRows[0]][kLookupText];
  for (size_t i = 0; i < sizeof kCipherRows / sizeof kCipherRows[0]; ++i) {
    const int nid = NidOf(kCipherRows[i]);
    const ASN1_OBJECT* object = nid != 0 ? OBJ_nid2obj(nid) : nullptr;
    if (object == nullptr || OBJ_obj2txt(cut[i], kLookupText, object, 0) < static_cast<int>(kLookupText)) continue;
    if (OBJ_NAME_get(cut[i], OBJ_NAME_TYPE_CIPHER_METH) == nullptr)
      OBJ_NAME_add(cut[i], OBJ_NAME_TYPE_CIPHER_METH | OBJ_NAME_ALIAS, OBJ_nid2sn(nid));
  }
}

}  // namespace

void AddSystemNameAliases() {
  AddAliases(kDigestRows, OBJ_NAME_TYPE_MD_METH);
  AddAliases(kCipherRows, OBJ_NAME_TYPE_CIPHER_METH);
  AddCutLongNameAliases();
}

}  // namespace velmar
