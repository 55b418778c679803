/*
 * Checks the list of name attributes that serves as an editable template for X.509 names. A list
 * is filled from one-line text, from a name or from a bare list of attribute types, then given
 * values and turned into a name, a DN string or HTML. Conversions skip empty values, and escaping
 * rewrites the list in place.
 */
#include "core/names/name_list.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include "core/names/x509_name.h"

namespace {

TVyX509Name firmName() {
  TVyX509Name n;
  n.addEntryByName("C", "UA");
  n.addEntryByName("O", "Firm");
  n.addEntryByName("CN", "Ivan");
  return n;
}

TEST(NameList, OneLineTextAndNids) {
  TCX509NameList l;
  l.parseOSSLOneLine("/C=UA/O=Firm/CN=Ivan");
  ASSERT_EQ(l.count(), 3);
  EXPECT_EQ(l.at(0)->getNid(), 14);
  EXPECT_EQ(l.at(1)->getNid(), 17);
  EXPECT_EQ(l.at(2)->getNid(), 13);
  EXPECT_EQ(l.at(2)->getValue(), "Ivan");
  TCX509NameList none;
  // Three malformed parts: an empty value, an empty type and no '=' at all. Each is dropped
  // without an entry.
  none.parseOSSLOneLine("/C=/=x/CN");
  EXPECT_EQ(none.count(), 0);
}

TEST(NameList, NameConversions) {
  TVyX509Name two;
  two.addEntryByName("OU", "a");
  two.addEntryByName("OU", "b");
  TCX509NameList l(two);
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.at(1)->getValue(), "b");

  TCX509NameList tmpl("C,O,CN");
  tmpl.at(0)->setValue("UA");
  tmpl.at(2)->setValue("Ivan");
  TVyX509Name n = tmpl.asX509name();
  EXPECT_EQ(n.asDn(), "C=UA,CN=Ivan");  // the empty O is left out

  TCX509NameList subj(firmName());
  EXPECT_EQ(subj.bkOneLine(',', 0), "CN=Ivan,O=Firm,C=UA");
  TCX509NameList partial("O,L");
  partial.at(0)->setValue("keep");
  // This call fills only empty values, so "keep" survives; valuesFromName() below overwrites it
  // with "Firm".
  partial.updateValuesFromName(firmName());
  EXPECT_EQ(partial.at(0)->getValue(), "keep");
  partial.valuesFromName(firmName());
  EXPECT_EQ(partial.at(0)->getValue(), "Firm");
  EXPECT_EQ(partial.at(1)->getValue(), "");
}

TEST(NameList, EscapingForDn) {
  TCX509NameList l("CN,O,L");
  l.at(0)->setValue("a,b+c");
  l.at(1)->setValue("q\"\\=");
  l.at(2)->setValue("abcdef");
  TCX509NameList copy("CN,O,L");
  // The copy is taken first because prepareValues2DN() changes the values themselves. Its argument
  // limits their length: 3 cuts "abcdef" to "abc", 0 sets no limit.
  copy.copyEnries(l);
  l.prepareValues2DN(0);
  EXPECT_EQ(l.at(0)->getValue(), "a b\\+c");
  EXPECT_EQ(l.at(1)->getValue(), "q\\\"\\\\\\=");
  copy.prepareValues2DN(3);
  EXPECT_EQ(copy.at(2)->getValue(), "abc");
}

TEST(NameList, HtmlAndObjectName) {
  EXPECT_EQ(TCX509NameList().getHTML(true), "<table></table>");
  TCX509NameList l("CN");
  l.at(0)->setValue("<b>");
  EXPECT_EQ(l.getHTML(false),
            "<tr><td><b>Полное имя :</b></td><td><font color=\"#083B7A\">&lt;b&gt;</font></td></tr>");
  EXPECT_EQ(getObjectName(firmName(), "O,CN", ";"), "O=Firm; CN=Ivan");
  TVyX509Name ab;
  ab.addEntryByName("CN", "A,B");
  // A comma inside a value separates parts, which come out last first.
  EXPECT_EQ(getObjectName(ab, "CN", ";"), "CN=B; CN=A");
  std::string sub;
  firmName().getX509NameSubItems(sub, "CN,L");
  EXPECT_EQ(sub, "Ivan\n-\n");
}

}  // namespace
