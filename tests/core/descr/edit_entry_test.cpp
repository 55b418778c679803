/*
 * Checks single edit entries: a specification such as "CN?~str" is parsed into name, type and
 * flags, and the text value is then converted to and from set members, times and numbers. Typed
 * access goes from a parent entry to its sub-entries by name, with a bit mask telling which values
 * are present. Flag values are translated through a registry shared by the process, which is why
 * it is cleared around its use. One test judges emptiness across a list, where one entry can
 * excuse another.
 */
#include "core/descr/edit_entry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/descr/edit_list.h"
#include "core/descr/flag_sets.h"

namespace {

TEST(EditTypes, NamesAndCodes) {
  EXPECT_EQ(xvtByName("STR"), 1);
  EXPECT_EQ(xvtByName(""), -1);
  EXPECT_EQ(xvtByName("x"), -1);
  EXPECT_EQ(xvtByName("binfile"), 12);
  EXPECT_STREQ(xvtByType(16), "undef");
  EXPECT_STREQ(xvtByType(9), "set");
}

TEST(EditEntry, NameSpecifications) {
  struct Case {
    const char* spec;
    const char* name;
    int type;
    uint32_t flags;
  };
  // The marks after the question mark have a fixed order, ~ before #. "O?~#int" gives both flags
  // and type 3, while "O?#~int" gives only the disabled flag and type -1. Without a question mark
  // the type is -1 as well.
  const Case cases[] = {
      {"CN", "CN", -1, 0},
      {"CN?~str", "CN", 1, xefOptional},
      {"O?#~int", "O", -1, xefDisabled},
      {"O?~#int", "O", 3, xefOptional | xefDisabled},
      {"X?set", "X", 9, 0},
  };
  for (const auto& c : cases) {
    TCXEditsEntry e(c.spec);
    EXPECT_EQ(e.name(), c.name) << c.spec;
    EXPECT_EQ(e.getValueType(), c.type) << c.spec;
    EXPECT_EQ(e.getFlags(), c.flags) << c.spec;
    EXPECT_EQ(e.getNid(), -1) << c.spec;
  }
  EXPECT_TRUE(TCXEditsEntry("CN").canEmpty());
  TCXEditsEntry def;
  EXPECT_EQ(def.getValueType(), 1);
  EXPECT_FALSE(def.canEmpty());
  // A name is cut to 1023 characters, so 2000 letters lose the last 977.
  std::string longSpec(2000, 'a');
  EXPECT_EQ(TCXEditsEntry(longSpec.c_str()).name().size(), 1023u);
}

TEST(EditEntry, SetValuesBecomeMembers) {
  TCXEditsEntry e("ku?set");
  // Comma and semicolon both split members; the value is joined again with commas alone.
  e.setValue("A,B;C");
  ASSERT_NE(e.subEntries(), nullptr);
  EXPECT_EQ(e.subEntries()->count(), 3);
  EXPECT_EQ(e.getValue(), "A,B,C");
  EXPECT_EQ(e.Value(), "A,B,C");
  e.clearValues(true);
  EXPECT_EQ(e.subEntries()->count(), 0);
}

TEST(EditEntry, DatesAndTimes) {
  TCXEditsEntry t("t?time");
  t.Value() = "keep";
  // Zero counts as no time: the call succeeds and leaves the text alone.
  EXPECT_TRUE(t.setUxDateTime(0));
  EXPECT_EQ(t.Value(), "keep");
  // 3661 is one hour, one minute and one second, so the text is 010101.
  EXPECT_TRUE(t.setUxDateTime(3661));
  EXPECT_EQ(t.Value(), "010101");
  uint32_t back = 0;
  EXPECT_TRUE(t.getUxDateTime(back));
  EXPECT_EQ(back, 3661u);

  TCXEditsEntry d("d?date");
  struct Case {
    const char* text;
    bool ok;
  };
  // Fourteen digits are required and each part must be in range. 29 February passes because 2024
  // is a leap year; 13 digits, month 13, day 32 and a letter fail.
  const Case cases[] = {{"20240229000000", true}, {"2024022900000", false}, {"20241301000000", false},
                        {"20240132000000", false}, {"2024a229000000", false}, {"20240229235959", true}};
  for (const auto& c : cases) {
    d.Value() = c.text;
    uint32_t t2 = 0;
    EXPECT_EQ(d.getUxDateTime(t2), c.ok) << c.text;
  }
  d.Value() = "20240229000000";
  uint32_t ux = 0;
  ASSERT_TRUE(d.getUxDateTime(ux));
  EXPECT_EQ(ux, 1709164800u);
  TCXEditsEntry dt("dt?datetime");
  // 3723 seconds past midnight are 1 hour, 2 minutes and 3 seconds, which puts 010203 after the
  // date.
  EXPECT_TRUE(dt.setUxDateTime(1709164800u + 3723));
  EXPECT_EQ(dt.Value(), "20240229010203");
  TCXEditsEntry s("s?str");
  EXPECT_FALSE(s.setUxDateTime(5));
}

TEST(EditEntry, TypedAccessByName) {
  clearFBRegistry();
  TCFBoxField f1{"A", "Alpha", 0x1, 0};
  TCFBoxField f2{"C", "Gamma", 0x4, 0};
  addFBField("flagsField", &f1);
  addFBField("flagsField", &f2);

  TCXEditsEntry root("root?none");
  TCXEditsList* subs = root.getSubEntries();
  subs->append(new TCXEditsEntry("num?none"));
  subs->append(new TCXEditsEntry("e?enum"));
  subs->append(new TCXEditsEntry("flagsField?set"));
  subs->append(new TCXEditsEntry("txt?str"));

  // The bits of this word mark which values are present. getNumValue sets the bit of its mask when
  // it delivers a value and clears it when it does not, as the enum holding "0" shows below.
  uint64_t flags = 1;
  EXPECT_TRUE(root.setNumValue<uint64_t>("num", 42, flags, 1));
  EXPECT_EQ(root.findByName("num", true)->getValueType(), 3);  // type 0 becomes int
  EXPECT_TRUE(root.setNumValue<uint64_t>("missing", 1, 0, 1));  // not present in flags: nothing
  EXPECT_FALSE(root.setNumValue<uint64_t>("missing", 1, 1, 1));

  uint32_t n = 0;
  EXPECT_TRUE(root.getNumValue<uint64_t>("num", n, flags, 2));
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(flags & 2, 2u);

  root.findByName("e", true)->Value() = "0";
  EXPECT_FALSE(root.getNumValue<uint64_t>("e", n, flags, 2));
  EXPECT_EQ(flags & 2, 0u);

  // 5 is 0x1 | 0x4, the bits of A and C, so the entry's value becomes A,C and reading it back
  // gives 5 again.
  EXPECT_TRUE(root.setNumValue<uint64_t>("flagsField", 5, 1, 1));
  EXPECT_EQ(root.findByName("flagsField", true)->getValue(), "A,C");
  uint64_t wide = 0;
  EXPECT_TRUE(root.getN64Value("flagsField", wide, flags, 4));
  EXPECT_EQ(wide, 5u);

  std::string text;
  EXPECT_TRUE(root.getTextValue<uint32_t>("txt", text, *reinterpret_cast<uint32_t*>(&n), 1u));
  EXPECT_TRUE(text.empty());
  clearFBRegistry();
}

struct KievCase {
  const char* locality;
  bool optionalL;
  bool complete;
  bool stMissing;
};

TEST(EditCheck, KyivExcusesTheRegion) {
  // A locality naming Kyiv, in Latin or Cyrillic letters and even with a prefix, makes up for the
  // empty ST; Lviv does not.
  const KievCase cases[] = {
      {"m. Kyiv", false, true, false},
      {"місто Київ", false, true, false},
      {"Lviv", false, false, true},
      {"Kyiv", true, false, true},  // an optional L is not examined
  };
  for (const auto& c : cases) {
    TCXEditsList list;
    list.append(new TCXEditsEntry(c.optionalL ? "L?~str" : "L?str"))->Value() = c.locality;
    list.append(new TCXEditsEntry("ST?str"));
    std::vector<std::string> missing;
    EXPECT_EQ(list.checkEmpty(true, &missing), c.complete) << c.locality;
    bool st = std::find(missing.begin(), missing.end(), "ST") != missing.end();
    EXPECT_EQ(st, c.stMissing) << c.locality;
    // Without a list nothing can excuse the missing region.
    EXPECT_FALSE(list.checkEmpty(true, nullptr)) << c.locality;
  }
}

TEST(EditEntry, EnumerateAndEqual) {
  TCXEditsEntry e;
  int calls = 0;
  // The walk does not visit the entry it starts from, so without sub-entries the callback never
  // runs and the result is 0.
  EXPECT_EQ(e.enumerateEnties([](TCXEditsEntry*, void* u) { return ++*static_cast<int*>(u), 0; }, &calls, true), 0);
  EXPECT_EQ(calls, 0);
  TCXEditsEntry a("a?str"), b("a?str");
  EXPECT_TRUE(a.equal(b));
  b.Value() = "x";
  EXPECT_FALSE(a.equal(b));
  // The duplicate belongs to the caller, who deletes it below.
  TCXEditsEntry* c = a.duplicate(nullptr);
  EXPECT_TRUE(c->equal(a));
  delete c;
}

}  // namespace
