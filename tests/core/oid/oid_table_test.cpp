// The object table binds every object by OID to the crypto library's number,
// and the registration table keeps the program's rows.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <set>
#include <string>

#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/velmar_engine/nid_predicates.h"

// Walks the whole enumeration and checks each row from several sides: position, library number,
// OID, older number and short name. The two sets catch values that appear in more than one row.
TEST(NationalObjects, EveryObjectIsBoundToItsOid) {
  std::set<std::string> oids;
  std::set<int> legacy;
  for (int i = 0; i < static_cast<int>(VyObj::Count); ++i) {
    const VyObjDef& def = vyObjDef(static_cast<VyObj>(i));
    // A row must sit at the index of its own enumerator; a row inserted in the wrong place shows
    // up here first.
    EXPECT_EQ(static_cast<int>(def.id), i);
    const int nid = vyNid(def.id);
    ASSERT_NE(nid, NID_undef) << def.shortName;
    EXPECT_EQ(nid, OBJ_txt2nid(def.oid)) << def.shortName;
    EXPECT_TRUE(oids.insert(def.oid).second) << "OID used twice: " << def.oid;
    // Zero marks a row without an older number. Several rows may have it, so it stays out of the
    // uniqueness check and the reverse lookup.
    if (def.legacyNumber != 0) {
      EXPECT_TRUE(legacy.insert(def.legacyNumber).second) << def.legacyNumber;
      EXPECT_EQ(vyObjByLegacyNumber(def.legacyNumber), def.id);
    }
    EXPECT_EQ(vyNidBySn(def.shortName), nid) << def.shortName;
  }
  // Count doubles as the "not found" answer, so callers must compare with it before using the
  // result as an index.
  EXPECT_EQ(vyObjByLegacyNumber(4242), VyObj::Count);
}

// The national objects OpenSSL 3.0 already knows keep its numbers; the
// system's short names reach them as aliases.
TEST(NationalObjects, StockObjectsKeepTheirNumbers) {
  EXPECT_EQ(vyNid(VyObj::Gost34311), NID_dstu34311);
  EXPECT_EQ(vyNid(VyObj::Dstu4145le), NID_dstu4145le);
  EXPECT_EQ(vyNid(VyObj::Dstu4145be), NID_dstu4145be);
  EXPECT_EQ(vyNid(VyObj::AgreementCurve), NID_uacurve6);
  // The alias and the library's own object end at the same number: looking up "uacurve257" gives
  // NID_uacurve6.
  EXPECT_EQ(vyNidBySn("uacurve257"), NID_uacurve6);
  EXPECT_EQ(vyNid(VyObj::AttrOrganizationIdentifier), NID_organizationIdentifier);
  EXPECT_STREQ(OBJ_nid2sn(vyNid(VyObj::Gost28147Ecb)), "Gost28147ecb");
  EXPECT_STREQ(OBJ_nid2sn(vyNid(VyObj::ExtCertProfile)), "velmarProfileID");
}

// The le and be forms count as the variant with the older hash, while k256 does not, although the
// general predicate accepts it. The mappings differ too: mapDSTU4145Sign_nid folds k512 into le,
// but map_dstu_nid turns be into le and leaves k256 as it is. Numbers outside the family pass
// through unchanged, as NID_sha256 shows.
TEST(NationalObjects, Dstu4145Predicates) {
  const int le = NID_dstu4145le, be = NID_dstu4145be;
  const int k256 = vyNid(VyObj::Dstu4145leK256), k512 = vyNid(VyObj::Dstu4145leK512);
  EXPECT_TRUE(isDSTU4145wsG34311_nid(le));
  EXPECT_TRUE(isDSTU4145wsG34311_nid(be));
  EXPECT_FALSE(isDSTU4145wsG34311_nid(k256));
  EXPECT_TRUE(isKDSTU4145_nid(k512));
  EXPECT_TRUE(isDSTU4145_nid(k256));
  EXPECT_FALSE(isDSTU4145_nid(NID_X9_62_id_ecPublicKey));
  EXPECT_FALSE(isDSTU4145_nid(0));
  EXPECT_EQ(mapDSTU4145Sign_nid(k512), le);
  EXPECT_EQ(mapDSTU4145Sign_nid(NID_sha256), NID_sha256);
  EXPECT_EQ(map_dstu_nid(be), le);
  EXPECT_EQ(map_dstu_nid(k256), k256);
  EXPECT_EQ(mapDSTU_PB_nid(be), le);
}

// The short name is the key of the table. The second call brings a new OID and another value type,
// yet gets the first row's number back and changes nothing.
TEST(OidTable, DuplicateShortNameKeepsTheFirstRow) {
  char sn[] = "DRFOU_Code", ln[] = "Код ДРФО", oid[] = "1.2.804.2.1.1.1.11.1.4.1.1";
  const OID_DESCRIPTOR_str row{sn, ln, oid, 0, 7};
  const int first = VyXRegisterObject(&row);
  ASSERT_NE(first, 0);
  // Taken after the first registration, so the comparison below holds whatever rows other tests
  // have already added to the shared table.
  const int count = VyXOidTable().count();
  const int second = VyXOidTable().addOID("DRFOU_Code", "other", "1.3.6.1.4.1.32473.99.1", 3);
  EXPECT_EQ(second, first);
  EXPECT_EQ(VyXOidTable().count(), count);
  // The rejected row must not leave its OID behind in the crypto library either.
  EXPECT_EQ(OBJ_txt2nid("1.3.6.1.4.1.32473.99.1"), NID_undef);
  const OID_DESCRIPTOR_str* d = OID_descrBySN("DRFOU_Code");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->valueType, 7u);
  EXPECT_STREQ(d->ln, "Код ДРФО");
  EXPECT_EQ(OID_descrByNid(first), d);
  EXPECT_EQ(OBJ_txt2nid("1.2.804.2.1.1.1.11.1.4.1.1"), first);
}

TEST(OidTable, KnownOidTakesTheLibrarysNumberAndRowsStaySorted) {
  EXPECT_EQ(VyXOidTable().addOID("myCommonName", "my cn", "2.5.4.3", 0), NID_commonName);
  VyXOidTable().addOID("aaaFirst", "a", "1.3.6.1.4.1.32473.99.2", 0);
  VyXOidTable().addOID("zzzLast", "z", "1.3.6.1.4.1.32473.99.3", 0);
  const int n = VyXOidTable().count();
  // The strict comparison proves two things at once: rows are ordered by short name, and no short
  // name occurs twice.
  for (int i = 1; i < n; ++i) EXPECT_LT(std::string(VyXObjectsTable(i - 1)->sn), std::string(VyXObjectsTable(i)->sn));
  // An index one past the end and a negative one both give null instead of a row.
  EXPECT_EQ(VyXObjectsTable(n), nullptr);
  EXPECT_EQ(VyXObjectsTable(-1), nullptr);
  EXPECT_EQ(OID_descrBySN("nothing"), nullptr);
  EXPECT_EQ(VyXRegisterObjects(), 0);
}

TEST(OidTable, AttributeStringTypes) {
  EXPECT_EQ(getAttrTypeByNid(NID_telephoneNumber), V_ASN1_PRINTABLESTRING);
  EXPECT_EQ(getAttrTypeByNid(vyNid(VyObj::AttrPrintable6)), V_ASN1_PRINTABLESTRING);
  EXPECT_EQ(getAttrTypeByNid(NID_commonName), V_ASN1_OCTET_STRING);
  EXPECT_EQ(ruCheckAttrType(V_ASN1_PRINTABLESTRING, "abc"), V_ASN1_PRINTABLESTRING);
  // One byte outside ASCII is enough to turn a printable string into UTF-8. The change goes one
  // way: a UTF-8 type stays UTF-8 even for plain "abc".
  EXPECT_EQ(ruCheckAttrType(V_ASN1_PRINTABLESTRING, "ab\xC4"), V_ASN1_UTF8STRING);
  EXPECT_EQ(ruCheckAttrType(V_ASN1_PRINTABLESTRING, "Київ"), V_ASN1_UTF8STRING);
  EXPECT_EQ(ruCheckAttrType(V_ASN1_UTF8STRING, "abc"), V_ASN1_UTF8STRING);
}
