// The flag sets filter editors choose from, and unique-key filters.
#include <gtest/gtest.h>

#include <string>

#include "api/db/filter_descriptors.h"
#include "core/common/shared_texts.h"
#include "core/descr/flag_sets.h"

namespace {

// Looks sets up by name and checks their entries. Order matters at the start: the name added by
// hand has to exist before initFBDescriptors runs.
TEST(FilterDescriptors, RegisteredSets) {
  // The set is registered without values, and the later check that it is still empty shows that
  // initialisation did not overwrite it.
  addFBField("PrevCertStatus", nullptr);  // a name that exists already stays as it is
  initFBDescriptors();

  const TCFlagsBoxDescriptor* reasons = findFBFields("RevokeReason");
  ASSERT_NE(reasons, nullptr);
  // The numbering has a gap: there is no rsn7, yet rsn9 keeps the value 9. An entry's value
  // therefore cannot be taken from its position.
  ASSERT_EQ(reasons->values().size(), 9u);
  EXPECT_EQ(reasons->values()[0].name, "rsn0");
  EXPECT_EQ(reasons->values()[0].options, 1u);
  EXPECT_EQ(reasons->fieldByName("rsn7"), nullptr);
  EXPECT_EQ(reasons->valueByName("rsn9"), 9u);

  // The entry names are status codes in decimal, so "4097" is 0x1001 and "8193" is 0x2001. The
  // value of an entry is the bit used for that code in a status set.
  struct {
    const char* set;
    const char* code;
    uint64_t bit;
  } const statuses[] = {
      {"ReqStatus", "4097", 0x10000},  {"ReqStatus", "4103", 0x400000},  {"ReqStatus", "4106", 0x2000000},
      {"CertStatus", "8193", 0x2000000}, {"CertStatus", "8196", 0x40000000}, {"CertStatus", "8199", 0x20000000},
      {"IssuerCertStatus", "8197", 0x8000000}};
  for (const auto& s : statuses) {
    const TCFlagsBoxDescriptor* d = findFBFields(s.set);
    ASSERT_NE(d, nullptr) << s.set;
    EXPECT_EQ(d->valueByName(s.code), s.bit) << s.set << " " << s.code;
  }
  EXPECT_EQ(findFBFields("ReqStatus")->values().size(), 10u);
  EXPECT_EQ(findFBFields("CertStatus")->values().size(), 6u);
  EXPECT_TRUE(findFBFields("PrevCertStatus")->values().empty());

  for (const TCFBoxField& f : findFBFields("Flags")->values()) {
    // The bit index follows a two-character prefix in the name. An entry ending in 5 must have the
    // value 1 << 5 = 32 and the caption of that single flag.
    const int index = std::stoi(f.name.substr(2));
    EXPECT_EQ(f.value, uint64_t(1) << index) << f.name;
    EXPECT_EQ(f.caption, getFlagText(1 << index)) << f.name;
  }
  EXPECT_EQ(findFBFields("IssuerFlags")->values().size(), findFBFields("Flags")->values().size());
  EXPECT_EQ(findFBFields("ObjectPofileID")->values()[0].name, "no_profile");
  EXPECT_EQ(findFBFields("AlgorithmID")->valueByName("rsaEncryption"), 6u);
  EXPECT_EQ(findFBFields("ACRLType")->valueByName("deltaCRL"), 2u);
  EXPECT_EQ(findFBFields("issueAs")->valueByName("asNEDP"), 1u);
  EXPECT_EQ(findFBFields("ReqDateFlags")->valueByName("presheduleGen"), 0x100000u);
}

// A key is a list of registered field names joined by plus signs. The filter is usable only if the
// row has a value for each of them.
TEST(FilterDescriptors, UniqueFilters) {
  // The table is passed without a length, so the entry with an empty name has to stay last to mark
  // its end.
  const TCFBoxField fields[] = {{"cn", "", TVyXDBDescriptor::fSubjectCommonName, 0},
                                {"edrpou", "", TVyXDBDescriptor::fEDRPOUCode, 0},
                                {"drfou", "", TVyXDBDescriptor::fDRFOUCode, 0},
                                {"", "", 0, 0}};
  addFBFields("VyXDBFields", fields);
  TVyXDBDescriptor row(2);
  row.setSubjectCommonName("Іван");
  row.setEDRPOUCode("12345678");
  // This field is filled in but not named in the key, so its bit must not appear in the filter's
  // UsedFields.
  row.setTitle("not a key");

  TVyXDBFilter f(2);
  EXPECT_TRUE(initUniqueFilter(row, "cn+edrpou", f));
  EXPECT_EQ(f.UsedFields, TVyXDBDescriptor::fSubjectCommonName | TVyXDBDescriptor::fEDRPOUCode);
  TVyXDBFilter g(2);
  // The row has no DRFOU code, and one missing part is enough to refuse the whole key. An unknown
  // field name is refused in the same way.
  EXPECT_FALSE(initUniqueFilter(row, "cn+drfou", g));
  TVyXDBFilter h(2);
  EXPECT_FALSE(initUniqueFilter(row, "nosuchfield", h));

  std::vector<std::unique_ptr<TVyXDBFilter>> filters;
  // Commas separate alternative keys, and spaces around them are ignored. Only the first key can
  // be built: the second lacks a value, the third is unknown and the text after the last comma is
  // empty. The result is the number of filters added.
  EXPECT_EQ(initUniqueFilterList(row, " cn+edrpou , cn+drfou, bogus,", filters), 1);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0]->ObjectClass, 2);
  EXPECT_STREQ(filters[0]->EDRPOUCode(), "12345678");
  EXPECT_TRUE(filters[0]->matchRecFields(row));
}

}  // namespace
