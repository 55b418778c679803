/*
 * Answers OpenSSL's queries for an engine's digests, ciphers, key methods and ASN.1 methods from
 * constant tables of rows. BuildSelectorLists turns the rows that have a record into process-wide
 * identifier lists, which the four selectors hand out on a list query. A query for one record
 * searches the rows instead and does not depend on the lists. The lists are empty until built and
 * have no lock, so the build belongs after the objects get their numbers and before other threads
 * query.
 */
#include "engine/engine_selectors.h"

#include <openssl/obj_mac.h>

#include "engine/engine_objects.h"

namespace velmar {
namespace {

using O = EngineObject;
// One past the last real object, so it cannot collide with a row's object. velmar_nid would answer
// 0 for it, which is why NidOf tests for it first.
constexpr O kFixed = O::kCount;  // the row names a fixed OpenSSL identifier

template <class Record>
struct Row {
  O object;
  // Read only when object is kFixed; the other rows leave it 0 and get their number at run time.
  int fixedNid;
  const Record* (*record)();  // null while the engine has no record for it
};

// Rows in the order the lists are handed out.
const Row<EVP_MD> kDigestRows[] = {
    {O::kDstu34311, 0, nullptr},     {O::kDstu7564_256, 0, nullptr}, {O::kDstu7564_384, 0, nullptr},
    {O::kDstu7564_512, 0, nullptr},  {kFixed, NID_sha224, nullptr},  {kFixed, NID_sha256, nullptr},
    {kFixed, NID_sha384, nullptr},   {kFixed, NID_sha512, nullptr},  {kFixed, NID_sha1, nullptr},
    {O::kSha3_224, 0, nullptr},      {O::kSha3_256, 0, nullptr},     {O::kSha3_384, 0, nullptr},
    {O::kSha3_512, 0, nullptr},
};

const Row<EVP_CIPHER> kCipherRows[] = {
    {O::kGost28147Cfb, 0, nullptr},    {O::kGost28147Ecb, 0, nullptr},    {O::kGost28147Ctr, 0, nullptr},
    {O::kDstu7624Ecb128, 0, nullptr},  {O::kDstu7624Ecb256, 0, nullptr},  {O::kDstu7624Ecb512, 0, nullptr},
    {O::kDstu7624Ctr128, 0, nullptr},  {O::kDstu7624Ctr256, 0, nullptr},  {O::kDstu7624Ctr512, 0, nullptr},
    {O::kDstu7624Cfb128, 0, nullptr},  {O::kDstu7624Cfb256, 0, nullptr},  {O::kDstu7624Cfb512, 0, nullptr},
    {O::kDstu7624Cbc128, 0, nullptr},  {O::kDstu7624Cbc256, 0, nullptr},  {O::kDstu7624Cbc512, 0, nullptr},
    {O::kDstu7624Ofb128, 0, nullptr},  {O::kDstu7624Ofb256, 0, nullptr},  {O::kDstu7624Ofb512, 0, nullptr},
    {O::kDstu8845_256, 0, nullptr},    {O::kDstu8845_512, 0, nullptr},
};

// DES and triple DES: served when asked directly, never listed, so OpenSSL's
// per-identifier registration does not route them to the engine.
const Row<EVP_CIPHER> kUnlistedCipherRows[] = {
    {kFixed, NID_des_ecb, nullptr},      {kFixed, NID_des_cfb64, nullptr},    {kFixed, NID_des_cbc, nullptr},
    {kFixed, NID_des_ede3_ecb, nullptr}, {kFixed, NID_des_ede3_cbc, nullptr}, {kFixed, NID_des_ofb64, nullptr},
    {kFixed, NID_des_ede3_cfb64, nullptr}, {kFixed, NID_des_ede3_ofb64, nullptr},
};

const Row<EVP_PKEY_METHOD> kPkeyRows[] = {
    {O::kDstu4145le, 0, nullptr},
    {O::kDstu4145be, 0, nullptr},
};
// Both key types are decoded by the little-endian ASN.1 method.
const Row<EVP_PKEY_ASN1_METHOD> kAsn1Rows[] = {
    {O::kDstu4145le, 0, nullptr},
    {O::kDstu4145be, 0, nullptr},
};

// N must be at least the number of rows given to Fill, which adds at most one entry per row and
// checks no bound.
template <class Record, size_t N>
struct List {
  // Callers receive a pointer to this array itself, so it has to outlive the query. No terminator
  // is written; count gives the length.
  int nids[N] = {};
  int count = 0;
};

List<EVP_MD, sizeof kDigestRows / sizeof kDigestRows[0]> g_digests;
List<EVP_CIPHER, sizeof kCipherRows / sizeof kCipherRows[0]> g_ciphers;
// The 2 here and on the next line follows the row counts of kPkeyRows and kAsn1Rows; a new row
// there needs a larger size.
List<EVP_PKEY_METHOD, 2> g_pkeys;
List<EVP_PKEY_ASN1_METHOD, 2> g_asn1s;

template <class Record>
int NidOf(const Row<Record>& row) {
  return row.object == kFixed ? row.fixedNid : velmar_nid(row.object);
}

template <class Record, size_t R, size_t N>
void Fill(const Row<Record> (&rows)[R], List<Record, N>& list) {
  // Starting from zero makes a repeated build replace the list instead of appending to it.
  list.count = 0;
  for (const auto& row : rows) {
    const int nid = NidOf(row);
    // Unbound objects resolve to 0 and are left out, so the list has no gaps: rows with records
    // numbered 1200, 0 and 1202 give {1200, 1202} and count 2.
    if (row.record != nullptr && nid != 0) list.nids[list.count++] = nid;
  }
}

// The test on nid keeps a request for 0 from matching an unbound row, whose number is also 0. Rows
// without a record are passed over, and the first match wins.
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
  // Here the result is only a status, 1 or -1, and not the length of the list as in the branch
  // above.
  if (nid == 0) {
    if (nids == nullptr) return -1;
    *nids = list.nids;
    return 1;
  }
  // A refusal leaves the caller's pointer as it was; the two key-method selectors clear it
  // themselves.
  if (found == nullptr) return 0;
  *out = found;
  return 1;
}

}  // namespace

// An object still unbound at this point stays out of its list until the next build, although a
// direct query finds it once it has a number.
void BuildSelectorLists() {
  Fill(kDigestRows, g_digests);
  Fill(kCipherRows, g_ciphers);
  Fill(kPkeyRows, g_pkeys);
  Fill(kAsn1Rows, g_asn1s);
}

int velmar_digests(ENGINE*, const EVP_MD** digest, const int** nids, int nid) {
  return Select(g_digests, digest, nids, nid, digest != nullptr ? Find(kDigestRows, nid) : nullptr);
}

int velmar_ciphers(ENGINE*, const EVP_CIPHER** cipher, const int** nids, int nid) {
  const EVP_CIPHER* found = nullptr;
  if (cipher != nullptr) {
    found = Find(kCipherRows, nid);
    // Searched only for a single record; the list comes from g_ciphers, which is filled from
    // kCipherRows alone.
    if (found == nullptr) found = Find(kUnlistedCipherRows, nid);
  }
  return Select(g_ciphers, cipher, nids, nid, found);
}

int velmar_pkey_meths(ENGINE*, EVP_PKEY_METHOD** method, const int** nids, int nid) {
  EVP_PKEY_METHOD* found = method != nullptr ? const_cast<EVP_PKEY_METHOD*>(Find(kPkeyRows, nid)) : nullptr;
  const int result = Select(g_pkeys, method, nids, nid, found);
  // Identifier 0 is excluded because it asks for the list, and the record pointer is not part of
  // that answer.
  if (method != nullptr && nid != 0 && result == 0) *method = nullptr;
  return result;
}

int velmar_pkey_asn1_meths(ENGINE*, EVP_PKEY_ASN1_METHOD** method, const int** nids, int nid) {
  EVP_PKEY_ASN1_METHOD* found =
      method != nullptr ? const_cast<EVP_PKEY_ASN1_METHOD*>(Find(kAsn1Rows, nid)) : nullptr;
  const int result = Select(g_asn1s, method, nids, nid, found);
  if (method != nullptr && nid != 0 && result == 0) *method = nullptr;
  return result;
}

// Skips rows with a fixed OpenSSL identifier, such as SHA-256. Rows beyond capacity are dropped
// without a sign: three eligible rows and a capacity of 2 give 2, so a result equal to capacity
// may be incomplete.
int ServedDigests(const EVP_MD** out, int capacity) {
  int n = 0;
  for (const auto& row : kDigestRows)
    if (row.object != kFixed && row.record != nullptr && n < capacity) out[n++] = row.record();
  return n;
}

// Needs no test for fixed identifiers, since kCipherRows has none; the DES rows sit in the
// unlisted table and are not reported.
int ServedCiphers(const EVP_CIPHER** out, int capacity) {
  int n = 0;
  for (const auto& row : kCipherRows)
    if (row.record != nullptr && n < capacity) out[n++] = row.record();
  return n;
}

}  // namespace velmar
