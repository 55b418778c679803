// Names of Cryptoki values checked against the macros of p11-kit's pkcs11.h,
// flag-set texts, attribute kinds and the NID mapping.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/oid/national_objects.h"
#include "p11/cryptoki/p11_attr_kinds.h"
#include "p11/cryptoki/p11_names.h"
#include "p11/cryptoki/p11_nid_map.h"
#include "p11/cryptoki/p11_result_texts.h"

namespace {

// Checks the token layer's name tables against an installed header instead of a second hand-kept
// list. The header is parsed once into a map from name to value. The table tests then hand each
// row, with the matching lookup function, to one helper that compares both ways: name to value
// through the map, and value back to name through the lookup. The remaining tests use literal
// cases for flags, object classes, attribute kinds and the mapping between NIDs, mechanisms and
// key types, including the answers for values that have no entry.
constexpr const char* kHeader = "/usr/include/p11-kit-1/p11-kit/pkcs11.h";

// A number as the header writes it: "0x10UL", "5UL", "0x211" (false for anything else).
bool ParseNumber(std::string text, unsigned long& out) {
  while (!text.empty() && (text.back() == 'U' || text.back() == 'L')) text.pop_back();
  if (text.empty()) return false;
  size_t used = 0;
  // Base 0 lets the prefix decide, so "0x10UL", cut to "0x10", gives 16 and "5UL" gives 5. stoul
  // throws on text that does not start with a number and on overflow; both become a plain false.
  try {
    out = std::stoul(text, &used, 0);
  } catch (...) {
    return false;
  }
  // stoul stops quietly at the first foreign character, so "12abc" would pass as 12 without this
  // comparison. In that case out has already been written: callers must look at the result first.
  return used == text.size();
}

// name -> value of every "#define CK?_NAME value" of the header whose value is
// a number, the vendor base "((unsigned long) (1UL << 31))" or an array
// attribute "(CKF_ARRAY_ATTRIBUTE | number)".
const std::map<std::string, unsigned long>& HeaderValues() {
  // Parsed on first use and kept for the whole run. A header that cannot be opened gives an empty
  // map rather than an error here, which is what HeaderIsReadable detects.
  static const std::map<std::string, unsigned long> values = [] {
    std::map<std::string, unsigned long> out;
    std::ifstream in(kHeader);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string define, name, rest;
      // The third letter limits the map to CKR_, CKA_ and CKM_ names; CKF_, CKO_ and CKK_ lines
      // are skipped. The size test comes before name[2] and name[3] are read.
      if (!(words >> define >> name) || define != "#define" || name.size() < 4 || name.rfind("CK", 0) != 0 ||
          (name[2] != 'R' && name[2] != 'A' && name[2] != 'M') || name[3] != '_')
        continue;
      std::getline(words, rest);
      std::string value;
      // Dropping blanks and tabs makes the comparisons below independent of the header's spacing:
      // "(1UL << 31)" becomes "(1UL<<31)". A trailing comment would be glued to the value, and the
      // line would then not parse as a number.
      for (char c : rest)
        if (c != ' ' && c != '\t') value += c;
      unsigned long number = 0;
      const std::string arrayPrefix = "(CKF_ARRAY_ATTRIBUTE|";
      if (value == "((unsignedlong)(1UL<<31))") {
        out[name] = 1UL << 31;
      } else if (value.rfind(arrayPrefix, 0) == 0 && value.back() == ')' &&
                 ParseNumber(value.substr(arrayPrefix.size(), value.size() - arrayPrefix.size() - 1), number)) {
        // For "(CKF_ARRAY_ATTRIBUTE|0x211UL)" the substr above removes the prefix and the closing
        // bracket, leaving "0x211UL"; the flag is then put back, as the header's own expression
        // does.
        out[name] = CKF_ARRAY_ATTRIBUTE | number;
      } else {
        // One enclosing pair of brackets is removed, so "(5UL)" is read as 5. The size test keeps
        // front() and back() away from an empty value, as left by a define with no value. Whatever
        // still is no number, such as an alias of another name, is left out of the map.
        if (value.size() > 2 && value.front() == '(' && value.back() == ')') value = value.substr(1, value.size() - 2);
        if (ParseNumber(value, number)) out[name] = number;
      }
    }
    return out;
  }();
  return values;
}

// Names the header does not define: vendor values and one standard value p11-kit leaves out.
const std::set<std::string> kNotInHeader = {
    "CKR_UNWRAPPING_KEY_HANDLE_INVALID", "CKR_ENCODE_ERROR", "CKR_NETWORK_ERROR", "CKR_PARSE_IP_ERROR",
    "CKR_RESP_ERROR", "CKR_BAD_REQUEST", "CKR_COULD_NOT_CONNECT", "CKR_CONNECT_CLOSED",
    "CKM_GOST28147_ECB", "CKM_GOST28147_CNT", "CKM_GOST28147_CFB", "CKM_GOST28147_MAC", "CKM_GOST28147_WRAP",
    "CKM_GOST34311", "CKM_UA_DSTU4145", "CKM_GOST34311_DSTU4145", "CKM_GOST28147_KEY_GEN",
    "CKM_DSTU4145_KEY_PAIR_GEN", "CKM_DSTUDH_DERIVE", "CKM_DSTUDH_COFACTOR_DERIVE"};

// Each name of a table carries the header's value, and looking the value up
// gives a name the header defines with that value (an alias is fine).
void ExpectAgreesWithHeader(const char* name, unsigned long value, const char* (*lookup)(CK_ULONG)) {
  const auto& header = HeaderValues();
  const auto it = header.find(name);
  // Vendor values (some share a name with another value of the header) are only looked up.
  const bool vendor = value >= CKM_VENDOR_DEFINED && value != CKM_VENDOR_DEFINED;
  // This branch returns before the header is consulted, so for vendor mechanisms only the lookup
  // is checked. Vendor return values carry a CKR_ name and go on to the kNotInHeader check.
  // CKM_VENDOR_DEFINED itself does not count as vendor and is compared with the header.
  if (vendor && std::string(name).rfind("CKM_", 0) == 0) {
    EXPECT_STREQ(lookup(value), name);
    return;
  }
  if (it == header.end()) {
    // A name missing from the header must be listed by hand, so a misspelt table name fails here
    // instead of being passed over.
    EXPECT_TRUE(kNotInHeader.count(name)) << name << " is not in " << kHeader;
    EXPECT_STREQ(lookup(value), name);
    return;
  }
  EXPECT_EQ(it->second, value) << name;
  // The lookup may answer with another name of the same number, so the two names are not compared;
  // the name found is resolved in the header and its value compared.
  const std::string found = lookup(value);
  const auto foundIt = header.find(found);
  ASSERT_NE(foundIt, header.end()) << name << " looked up as " << found;
  EXPECT_EQ(foundIt->second, value) << name << " looked up as " << found;
}

TEST(P11Names, HeaderIsReadable) { ASSERT_GT(HeaderValues().size(), 400u) << kHeader; }

TEST(P11Names, ReturnValueNamesAgreeWithTheHeader) {
  int count = 0;
  const TP11ReturnValueRow* rows = p11ReturnValueRows(&count);
  int named = 0;
  for (int i = 0; i < count; ++i) {
    // A row may have no name and still exist for its text; such rows are left out of the count of
    // 91.
    if (rows[i].name == nullptr) continue;
    ++named;
    ExpectAgreesWithHeader(rows[i].name, rows[i].rv, pkcs11ErrorString);
  }
  EXPECT_EQ(named, 91);
  EXPECT_STREQ(pkcs11ErrorString(CKR_FUNCTION_REJECTED), "unknown PKCS11 error");
  EXPECT_STREQ(pkcs11ErrorString(0x7777), "unknown PKCS11 error");
}

TEST(P11Names, AttributeNamesAgreeWithTheHeader) {
  int count = 0;
  const TP11Name* rows = p11AttributeNames(&count);
  for (int i = 0; i < count; ++i) ExpectAgreesWithHeader(rows[i].name, rows[i].value, pkcs11AttrName);
  EXPECT_STREQ(pkcs11AttrName(0x7777), "unknown PKCS11 attribute");
}

TEST(P11Names, MechanismNamesAgreeWithTheHeader) {
  int count = 0;
  const TP11Name* rows = p11MechanismNames(&count);
  for (int i = 0; i < count; ++i) ExpectAgreesWithHeader(rows[i].name, rows[i].value, pkcs11MechanismString);
  // Unlike the two lookups above, the mechanism fallback carries the value itself in hexadecimal,
  // in the vendor range too.
  EXPECT_STREQ(pkcs11MechanismString(0x7777), "Unknown: 0x7777");
  EXPECT_STREQ(pkcs11MechanismString(0x80420099UL), "Unknown: 0x80420099");
}

TEST(P11Names, SingleFlagsAndObjectClasses) {
  const struct {
    const char* (*lookup)(CK_ULONG);
    CK_ULONG value;
    const char* text;
  } cases[] = {
      {pkcs11MechFlagsString, CKF_SIGN, "CKF_SIGN"},
      {pkcs11MechFlagsString, CKF_EXTENSION, "CKF_EXTENSION"},
      {pkcs11MechFlagsString, 0, ""},
      {pkcs11MechFlagsString, 0x4, "4"},
      {pkcs11TIlagsString, CKF_USER_PIN_TO_BE_CHANGED, "CKF_USER_PIN_TO_BE_CHANGED"},
      {pkcs11TIlagsString, CKF_SO_PIN_LOCKED, "CKF_SO_PIN_LOCKED"},
      {pkcs11TIlagsString, 0x2000000, "2000000"},
      {pkcs11ObjClasstring, CKO_PRIVATE_KEY, "CKO_PRIVATE_KEY"},
      {pkcs11ObjClasstring, CKO_MECHANISM, "CKO_MECHANISM"},
      {pkcs11ObjClasstring, 0x99, ""},
  };
  // The fallbacks differ: an unnamed flag bit prints as bare hexadecimal (0x2000000 gives
  // "2000000"), while a zero flag or an unknown object class gives an empty string.
  for (const auto& c : cases) EXPECT_STREQ(c.lookup(c.value), c.text) << std::hex << c.value;
}

TEST(P11Names, FlagSetsListTheSetBitsInOrder) {
  const struct {
    void (*print)(TCString&, CK_FLAGS);
    CK_FLAGS flags;
    const char* text;
  } cases[] = {
      {pkcs11TIFlags2String, CKF_LOGIN_REQUIRED | CKF_RNG, "( CKF_RNG |CKF_LOGIN_REQUIRED )"},
      {pkcs11TIFlags2String, 0, "(  )"},
      {pkcs11TIFlags2String, CKF_TOKEN_INITIALIZED, "( CKF_TOKEN_INITIALIZED )"},
      {pkcs11MechFlags2String, CKF_VERIFY | CKF_SIGN | 0x4, "( 4 |CKF_SIGN |CKF_VERIFY )"},
      {pkcs11MechFlags2String, CKF_HW | 0x40000000UL | CKF_EXTENSION, "( CKF_HW |40000000 |CKF_EXTENSION )"},
  };
  for (const auto& c : cases) {
    // Starts non-empty to prove that the printers replace the string and do not append. The order
    // of the output follows the bits, lowest first, not the order in the expression: CKF_VERIFY |
    // CKF_SIGN | 0x4 lists 4, then CKF_SIGN, then CKF_VERIFY.
    TCString out("left over");
    c.print(out, c.flags);
    EXPECT_STREQ(out.c_str(), c.text);
  }
}

TEST(P11AttrKinds, KindsByTypeAndRows) {
  const struct {
    CK_ATTRIBUTE_TYPE type;
    int kind;
  } cases[] = {
      {CKA_TOKEN, akBool}, {CKA_HAS_RESET, akBool}, {CKA_MODULUS_BITS, akULong}, {CKA_MECHANISM_TYPE, akULong},
      {CKA_LABEL, akText}, {CKA_MIME_TYPES, akText}, {CKA_ID, akBytes}, {CKA_EC_PARAMS, akBytes},
      {CKA_CLASS, akBytes}, {0x7777, akBytes},
  };
  for (const auto& c : cases) EXPECT_EQ(attrValueTypeByID(c.type), c.kind) << std::hex << c.type;
  int perKind[4] = {};
  // The kind is used directly as an index, so every kind must lie in 0 to 3. The four totals add
  // up to 82 rows, which makes 81 the last valid index below.
  for (int i = 0; i < attrKindRowCount(); ++i) ++perKind[attrValueTypeByID(attrTypeAt(i))];
  EXPECT_EQ(perKind[akBool], 22);
  EXPECT_EQ(perKind[akULong], 19);
  EXPECT_EQ(perKind[akText], 6);
  EXPECT_EQ(perKind[akBytes], 35);
  EXPECT_EQ(attrTypeAt(0), CKA_CLASS);
  EXPECT_EQ(attrTypeAt(81), CKA_VENDOR_DEFINED);
  // Out-of-range indexes give 0, which is also the value of CKA_CLASS in row 0. A loop must
  // therefore stop at attrKindRowCount(), not at the first 0.
  EXPECT_EQ(attrTypeAt(82), 0u);
  EXPECT_EQ(attrTypeAt(-1), 0u);
}

TEST(P11NidMap, AlgorithmsMapToMechanismsAndKeyTypes) {
  // Has to run before the first vyNid call, since the NIDs of the national algorithms are read
  // right after it. The ASSERT then rules out 0, which the last row of the table expects to be
  // unmapped.
  vyBindNationalObjects();
  const int dstuLe = vyNid(VyObj::Dstu4145le);
  ASSERT_NE(dstuLe, 0);
  const struct {
    int nid;
    CK_MECHANISM_TYPE mechanism;
    CK_KEY_TYPE keyType;
  } cases[] = {
      {NID_rsaEncryption, CKM_RSA_PKCS, CKK_RSA},
      {NID_X9_62_id_ecPublicKey, CKM_ECDSA, CKK_EC},
      {dstuLe, CKM_UA_DSTU4145, CKK_UA_DSTU4145},
      {vyNid(VyObj::Dstu4145be), CKM_UA_DSTU4145, CKK_UA_DSTU4145},
      {vyNid(VyObj::Dstu4145leK256), CKM_UA_DSTU4145, CKK_UA_DSTU4145},
      {vyNid(VyObj::Dstu4145leK512), CKM_UA_DSTU4145, CKK_UA_DSTU4145},
      {NID_sha256, 0, CK_UNAVAILABLE_INFORMATION},
      {0, 0, CK_UNAVAILABLE_INFORMATION},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nid2ckm(c.nid), c.mechanism) << c.nid;
    // An algorithm without a key type gives CK_UNAVAILABLE_INFORMATION and not 0, because 0 is the
    // value of CKK_RSA.
    EXPECT_EQ(nid2ckk(c.nid), c.keyType) << c.nid;
  }
  EXPECT_EQ(ckk2nid(CKK_RSA), NID_rsaEncryption);
  EXPECT_EQ(ckk2nid(CKK_EC), NID_X9_62_id_ecPublicKey);
  // Four DSTU 4145 NIDs share one key type and one mechanism, so the way back cannot restore the
  // original: it settles on the little-endian NID. Types and mechanisms without a mapping give 0.
  EXPECT_EQ(ckk2nid(CKK_UA_DSTU4145), dstuLe);
  EXPECT_EQ(ckk2nid(CKK_AES), 0);
  EXPECT_EQ(ckm2nid(CKM_RSA_PKCS), NID_rsaEncryption);
  EXPECT_EQ(ckm2nid(CKM_ECDSA), NID_X9_62_id_ecPublicKey);
  EXPECT_EQ(ckm2nid(CKM_UA_DSTU4145), dstuLe);
  EXPECT_EQ(ckm2nid(CKM_SHA256), 0);
}

}  // namespace
