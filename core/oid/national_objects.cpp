/*
 * Gives the program's objects their run-time numbers in OpenSSL. A constant table holds OID and
 * names per object, and a parallel array of atomic integers, indexed by the same enumerator,
 * caches the NID, where 0 means not bound yet. Binding goes through one path that looks the OID up
 * and creates it if unknown; it runs for the whole table at once or for a single object on first
 * request. The remaining lookups search the table by former number or by name, and name lookups
 * end in the same cache.
 */
#include "core/oid/national_objects.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <atomic>
#include <cstring>

#include "core/engine_contract/velmar_engine_contract.h"

namespace {

// Objects whose OID no standard gives live under the project's private arc
// 1.3.6.1.4.1.32473, branch .9 ("objects of the system"); the branch numbers
// below are fixed for good, since files carry them:
//   .9.1.n algorithms, .9.2.n extended-key-usage purposes, .9.3.n extensions,
//   .9.4.n PKCS#12 bag types and attributes, .9.5.n attribute types.
// The national directory attributes of the owner have their own arc
// 1.2.804.2.1.1.1.11.1.4.
// The key-agreement curve is DSTU 4145 curve 6 (m = 257).
#define VY_ARC "1.3.6.1.4.1.32473.9."

using namespace velmar_contract;

// The position of a row is its key: vyNid and vyObjDef index this array with the enumerator's
// value and do not compare the id field. A new object therefore needs its row at the same place as
// its enumerator. The second column is 0 for objects without a former number, so that value does
// not identify a row.
const VyObjDef kObjects[] = {
    {VyObj::Gost28147Ecb, 1064, kGost28147Ecb.oid, kGost28147Ecb.shortName, kGost28147Ecb.longName},
    {VyObj::Gost28147Ctr, 0, kGost28147Ctr.oid, kGost28147Ctr.shortName, kGost28147Ctr.longName},
    {VyObj::Gost28147Cfb, 0, kGost28147Cfb.oid, kGost28147Cfb.shortName, kGost28147Cfb.longName},
    {VyObj::GostPbe, 1066, VY_ARC "1.1", "pbeWithDstu34311AndGost28147", "PBE with GOST 34.311 and GOST 28147"},
    {VyObj::Gost34311, 1069, kGost34311.oid, kGost34311.shortName, kGost34311.longName},
    {VyObj::Dstu7564_256, 0, kDstu7564_256.oid, kDstu7564_256.shortName, kDstu7564_256.longName},
    {VyObj::Dstu7564_384, 0, kDstu7564_384.oid, kDstu7564_384.shortName, kDstu7564_384.longName},
    {VyObj::Dstu7564_512, 0, kDstu7564_512.oid, kDstu7564_512.shortName, kDstu7564_512.longName},
    {VyObj::Dstu4145le, 1070, kDstu4145le.oid, kDstu4145le.shortName, kDstu4145le.longName},
    {VyObj::Dstu4145be, 1071, kDstu4145be.oid, kDstu4145be.shortName, kDstu4145be.longName},
    {VyObj::Dstu4145leK256, 1168, kDstu4145leK256.oid, kDstu4145leK256.shortName, kDstu4145leK256.longName},
    {VyObj::Dstu4145leK384, 1169, kDstu4145leK384.oid, kDstu4145leK384.shortName, kDstu4145leK384.longName},
    {VyObj::Dstu4145leK512, 1170, kDstu4145leK512.oid, kDstu4145leK512.shortName, kDstu4145leK512.longName},
    {VyObj::AgreementCurve, 1081, "1.2.804.2.1.1.1.1.3.1.1.2.6", "uacurve257", "DSTU 4145-2002 curve m=257"},
    {VyObj::Dstu4145Alt, 1130, VY_ARC "1.2", "dstu4145Alt", "DSTU 4145-2002 alternative key identifier"},
    {VyObj::EkuPrint, 1111, VY_ARC "2.1", "velmarEkuPrint", "Printing"},
    {VyObj::EkuCertifyRequests, 1112, VY_ARC "2.2", "velmarEkuCertifyRequests", "Certifying requests"},
    {VyObj::EkuCertifyRevocations, 1117, VY_ARC "2.7", "velmarEkuCertifyRevocations",
     "Certifying revocation requests"},
    {VyObj::EkuKeyGeneration, 1118, VY_ARC "2.8", "velmarEkuKeyGeneration", "Key generation"},
    {VyObj::EkuStartCertificate, 1119, VY_ARC "2.9", "velmarEkuStartCert", "Start certificate"},
    {VyObj::EkuIssueStartCerts, 1121, VY_ARC "2.11", "velmarEkuIssueStartCerts", "Issuing start certificates"},
    {VyObj::EkuHidden, 1126, VY_ARC "2.16", "velmarEkuHidden", "Non-public certificate"},
    {VyObj::EkuMakeAgreementKeys, 1128, VY_ARC "2.18", "velmarEkuMakeAgreementKeys", "Generate key-agreement keys"},
    {VyObj::ExtCertProfile, 1116, VY_ARC "3.16", "velmarProfileID", "Certificate profile"},
    {VyObj::ExtTokenInfo, 1123, VY_ARC "3.23", "velmarTokenInfo", "Token information"},
    {VyObj::ExtUserSerial, 1124, VY_ARC "3.24", "velmarUserSerial", "User serial"},
    {VyObj::ExtKeyAgreementCopyMark, 1129, VY_ARC "3.29", "velmarKACopyMark", "Key-agreement certificate mark"},
    {VyObj::ExtKeyAgreementParams, 1145, VY_ARC "3.45", "velmarKAParams", "Key-agreement parameters"},
    {VyObj::ExtPrivateCertMark, 1174, VY_ARC "3.74", "velmarPrivateCert", "Private certificate mark"},
    {VyObj::BagRequestContainer, 1141, VY_ARC "4.1", "velmarRequestBag", "Certificate-request container"},
    {VyObj::BagGostKey, 1142, VY_ARC "4.2", "velmarGostKeyBag", "Stored GOST 28147 key"},
    {VyObj::BagCryptoTemplate, 1143, VY_ARC "4.3", "velmarCryptoTemplate", "Crypto template"},
    {VyObj::AttrGostKeyType, 1144, VY_ARC "4.4", "velmarGostKeyType", "Stored key type"},
    {VyObj::AttrPrintable1, 1113, VY_ARC "5.13", "velmarAttr13", "Attribute 13"},
    {VyObj::AttrPrintable2, 1114, VY_ARC "5.14", "velmarAttr14", "Attribute 14"},
    {VyObj::AttrPrintable3, 1120, VY_ARC "5.20", "velmarAttr20", "Attribute 20"},
    {VyObj::AttrPrintable4, 1122, VY_ARC "5.22", "velmarAttr22", "Attribute 22"},
    {VyObj::AttrPrintable5, 1125, VY_ARC "5.25", "velmarAttr25", "Attribute 25"},
    {VyObj::AttrPrintable6, 1146, VY_ARC "5.46", "velmarAttr46", "Attribute 46"},
    {VyObj::AttrOrganizationIdentifier, 1151, "2.5.4.97", "organizationIdentifier", "organizationIdentifier"},
    {VyObj::DirDrfouCode, 0, "1.2.804.2.1.1.1.11.1.4.1.1", "DRFOU_Code", "DRFOU code"},
    {VyObj::DirEdrpouCode, 0, "1.2.804.2.1.1.1.11.1.4.2.1", "EDRPOU_Code", "EDRPOU code"},
    {VyObj::DirUnzr, 0, "1.2.804.2.1.1.1.11.1.4.11.1", "unzr", "UNZR"},
    {VyObj::DirPassportNumber, 0, VY_ARC "5.1", "velmarPSPNumber", "Passport number"},
    {VyObj::DirCardId, 0, VY_ARC "5.2", "cardID", "Card ID"},
    {VyObj::DirExternalUserId, 0, VY_ARC "5.3", "velmarExtUserID", "External user ID"},
    {VyObj::QcsCompliance, 1147, "0.4.0.1862.1.1", "qcs-QcCompliance", "QC compliance"},
    {VyObj::QcsSscd, 1155, "0.4.0.1862.1.4", "qcs-QcSSCD", "QC key on a secure signature creation device"},
    {VyObj::QcsRetentionPeriod, 1158, "0.4.0.1862.1.3", "qcs-QcRetentionPeriod", "QC retention period"},
    {VyObj::QcsPds, 1159, "0.4.0.1862.1.5", "qcs-QcPDS", "QC PKI disclosure statements"},
    {VyObj::QcsType, 1160, "0.4.0.1862.1.6", "qcs-QcType", "QC type"},
    {VyObj::QcsSemanticsV2, 1164, "1.3.6.1.5.5.7.11.2", "id-qcs-pkixQCSyntax-v2", "QC semantics information"},
    {VyObj::PlyBadExt, 0, "1.3.6.1.5.5.7.0.18.3", "ply_badExt", "ply bad extension"},
};

#undef VY_ARC

static_assert(sizeof kObjects / sizeof kObjects[0] == static_cast<size_t>(VyObj::Count),
              "one row per object, in enum order");

// Plain integers, constant-initialised: ready before any constructor runs.
std::atomic<int> g_nids[static_cast<int>(VyObj::Count)];
std::atomic<bool> g_bound{false};

int bindOne(const VyObjDef& def) {
  return dll_OBJ_create(def.oid, def.shortName, def.longName);
}

}  // namespace

// The OID decides: if OpenSSL already knows it, that NID comes back and both names are ignored. A
// null or empty OID gives 0 before the library is asked, the same value as NID_undef, so callers
// test for one failure value.
int dll_OBJ_create(const char* oid, const char* sn, const char* ln) {
  if (oid == nullptr || *oid == '\0') return 0;
  int nid = OBJ_txt2nid(oid);
  if (nid != NID_undef) return nid;
  // Names another object already uses would make OBJ_create fail; the object
  // is then created without them (its OID still binds it).
  const bool snTaken = sn != nullptr && OBJ_sn2nid(sn) != NID_undef;
  // Each name is tested separately, so a clash on the short name still lets the long name through,
  // and the other way round.
  const bool lnTaken = ln != nullptr && OBJ_ln2nid(ln) != NID_undef;
  // A refused object drops its own errors only (this runs when the library
  // loads, with the host's errors in the queue).
  ERR_set_mark();
  nid = OBJ_create(oid, snTaken ? nullptr : sn, lnTaken ? nullptr : ln);
  ERR_pop_to_mark();
  return nid;
}

// A slot that already holds a NID is left alone, so a repeated call tries again just the rows that
// were refused before. The answer also counts rows bound earlier, by vyNid for instance; a full
// success equals VyObj::Count.
int vyBindNationalObjects() {
  int bound = 0;
  for (const VyObjDef& def : kObjects) {
    std::atomic<int>& slot = g_nids[static_cast<int>(def.id)];
    if (slot.load() == 0) slot.store(bindOne(def));
    if (slot.load() != 0) ++bound;
  }
  g_bound.store(true);
  return bound;
}

// The range check also turns VyObj::Count into 0, so the "not found" answer of vyObjByLegacyNumber
// can be passed straight in.
int vyNid(VyObj id) {
  const int i = static_cast<int>(id);
  if (i < 0 || i >= static_cast<int>(VyObj::Count)) return 0;
  int nid = g_nids[i].load();
  // Covers calls that come before vyBindNationalObjects. A refused object stores 0 again, so the
  // next call makes another attempt.
  if (nid == 0) {
    nid = bindOne(kObjects[i]);
    g_nids[i].store(nid);
  }
  return nid;
}

// Without the first test, NID 0 would match an object that could not be bound, since vyNid answers
// 0 for it too.
bool vyIs(int nid, VyObj id) { return nid != NID_undef && nid == vyNid(id); }

// An id out of range gives row 0 (Gost28147Ecb), so the reference is valid for any argument. The
// rows are static, and the reference may be kept.
const VyObjDef& vyObjDef(VyObj id) {
  const int i = static_cast<int>(id);
  return kObjects[(i >= 0 && i < static_cast<int>(VyObj::Count)) ? i : 0];
}

VyObj vyObjByLegacyNumber(int legacyNumber) {
  // Many rows carry 0, so a search for it would stop at the first of them, Gost28147Ctr. A real
  // number such as 1116 finds ExtCertProfile.
  if (legacyNumber == 0) return VyObj::Count;
  for (const VyObjDef& def : kObjects)
    if (def.legacyNumber == legacyNumber) return def.id;
  return VyObj::Count;
}

// The table's short names come first, so a system alias works even where OpenSSL knows the OID
// under another name. The comparison is case-sensitive. A name found in the table ends the search,
// even when its object could not be bound and the answer is 0.
int vyNidBySn(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  for (const VyObjDef& def : kObjects)
    if (std::strcmp(def.shortName, name) == 0) return vyNid(def.id);
  int nid = OBJ_sn2nid(name);
  if (nid == NID_undef) nid = OBJ_ln2nid(name);
  return nid;
}
