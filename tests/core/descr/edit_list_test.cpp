/*
 * Checks lists of edit entries: writing them on one line, filling them from names, merging,
 * deleting and searching nested lists by name or path. Names are matched without regard to letter
 * case. A set entry is handled member by member, so a deletion can shrink it and leave it in the
 * list.
 */
#include "core/descr/edit_list.h"

#include <gtest/gtest.h>

namespace {

TCXEditsEntry* add(TCXEditsList& l, const char* spec, const char* value = "") {
  TCXEditsEntry* e = l.append(new TCXEditsEntry(spec));
  e->Value() = value;
  return e;
}

TEST(EditList, OneLineForms) {
  TCXEditsList l;
  add(l, "CN", "a,b");
  add(l, "O", "x");
  // oneLine keeps the list order and replaces the comma inside a value, even when the separator is
  // another character. bkOneLine reverses the order and leaves the value as it is; with a
  // semicolon it also ends in one.
  EXPECT_EQ(l.oneLine(',', 0), "CN=a&\xD1\x81m;b,O=x");
  EXPECT_EQ(l.bkOneLine(',', 0), "O=x,CN=a,b");
  EXPECT_EQ(l.bkOneLine(';', 0), "O=x;CN=a,b;");
  EXPECT_EQ(l.oneLine(';', '/'), "/CN=a&\xD1\x81m;b;/O=x");
}

TEST(EditList, ShortNamesMergeAndDelete) {
  TCXEditsList l;
  l.fromShortNames("cn, st; locality");
  ASSERT_EQ(l.count(), 3);
  EXPECT_EQ(l.at(0)->name(), "CN");
  EXPECT_EQ(l.at(1)->name(), "ST");
  EXPECT_EQ(l.at(2)->name(), "locality");
  // Items with an empty name part are no members.
  TCXEditsList named;
  named.fromShortNames("?str,CN?~str; ?~ ,O");
  ASSERT_EQ(named.count(), 2);
  EXPECT_EQ(named.at(0)->name(), "CN");
  EXPECT_EQ(named.at(1)->name(), "O");

  // This entry lives on the stack, and the list takes over its value, not the object: the CN
  // already there is returned and the count stays 3.
  TCXEditsEntry incoming("CN?str");
  incoming.Value() = "Ivan";
  EXPECT_EQ(l.addEntry(&incoming), l.at(0));
  EXPECT_EQ(l.count(), 3);
  EXPECT_EQ(l.at(0)->getValue(), "Ivan");

  // A compound entry: deleting a subset of its members keeps the rest.
  TCXEditsEntry* ku = l.append(new TCXEditsEntry("ku?set"));
  ku->setValue("a,b,c");
  TCXEditsEntry part("ku?set");
  part.setValue("a,b");
  EXPECT_TRUE(l.deleteEntry(&part));
  ASSERT_EQ(l.find("ku", true), ku);
  EXPECT_EQ(ku->getValue(), "C");  // short members are upper-cased
  // Once its last member is deleted, the entry itself leaves the list.
  TCXEditsEntry rest("ku?set");
  rest.setValue("c");
  EXPECT_TRUE(l.deleteEntry(&rest));
  EXPECT_EQ(l.find("ku", true), nullptr);
  EXPECT_TRUE(l.delByName("st", false));
  EXPECT_EQ(l.count(), 2);
}

TEST(EditList, PathsEqualityAndValues) {
  TCXEditsList l;
  TCXEditsEntry* a = add(l, "a");
  add(l, "plain");
  TCXEditsEntry* b = a->getSubEntries()->append(new TCXEditsEntry("b"));
  // A trailing backslash gives the entry itself if it has sub-entries, as a does and plain does
  // not; a leading one finds nothing.
  EXPECT_EQ(l.findByPath("a\\b"), b);
  EXPECT_EQ(l.findByPath("a\\"), a);
  EXPECT_EQ(l.findByPath("plain\\"), nullptr);
  EXPECT_EQ(l.findByPath("\\a"), nullptr);
  EXPECT_EQ(l.findByName("B", true), b);
  EXPECT_EQ(l.findByName("B", false), nullptr);

  TCXEditsList e1, e2;
  EXPECT_TRUE(e1.equal(&e2));
  EXPECT_FALSE(e1.equal(nullptr));

  EXPECT_TRUE(e1.addValue("members", "x,y", 9));
  ASSERT_EQ(e1.count(), 1);
  EXPECT_EQ(e1.at(0)->subEntries()->count(), 2);
  std::string out;
  EXPECT_TRUE(e1.getValue("members", out));
  EXPECT_EQ(out, "X,Y");
  EXPECT_FALSE(e1.getValue("none", out));

  int visits = 0;
  // A sub-entry is visited right after its parent, and the first non-zero result ends the walk: a
  // gives 0, b gives 7, and plain is never reached.
  EXPECT_EQ(l.enumerateEnties([](TCXEditsEntry* e, void* u) { ++*static_cast<int*>(u); return e->name() == "b" ? 7 : 0; },
                              &visits, true),
            7);
  EXPECT_EQ(visits, 2);
}

}  // namespace
