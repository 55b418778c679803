/*
 * Checks entries that add a caption, a critical mark and an object identifier to a name and value,
 * and lists of such entries. They are built from a specification text, a NID or XML elements, and
 * written back as a tree or as text. Further tests copy chosen entries from one list to another
 * and show that a stub entry only borrows its list.
 */
#include "core/descr/x509_entry.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include "core/cfg/xml_node_parser.h"

namespace {

std::unique_ptr<TCXMLNodeParser> parse(const char* text) {
  auto p = std::make_unique<TCXMLNodeParser>();
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has a result.
  EXPECT_EQ(p->doParse(text), 0) << text;
  return p;
}

TEST(X509Entry, ExtendedNameSpecification) {
  // The parts in order: ! for critical, the name, ? with ~ for optional, the type, | before the
  // caption and = before the value.
  TCX509Entry e("!CN?~str|Common name=Ivan");
  EXPECT_TRUE(e.isCritical());
  EXPECT_EQ(e.name(), "CN");
  EXPECT_EQ(e.getValueType(), xvtStr);
  EXPECT_TRUE(e.getFlags() & xefOptional);
  EXPECT_EQ(e.getCaption(), "Common name");
  EXPECT_EQ(e.getValue(), "Ivan");
  EXPECT_EQ(e.getNid(), NID_commonName);
  EXPECT_EQ(e.longName(), "Полное имя") << "the interface language's name, not the crypto library's";

  // The = comes first and starts the value, so the | after it belongs to the value and no caption
  // is set.
  TCX509Entry f("A=x|y");
  EXPECT_EQ(f.getValue(), "x|y");
  EXPECT_EQ(f.getCaption(), "");
  EXPECT_EQ(f.getValueType(), xvtStr);  // no type part: the type of the object

  TCX509Entry byNid(NID_organizationName);
  EXPECT_EQ(byNid.name(), "O");
  EXPECT_EQ(OBJ_sn2ln("CN"), "Полное имя");
  EXPECT_EQ(OBJ_sn2ln("noSuchName"), "noSuchName");
}

TEST(X509Entry, ElementForms) {
  auto p = parse(
      "<r><CN/><O opts=\"0\" optional=\"yes\" noStan=\"yes\"/>"
      "<OU opts=\"21\" optional=\"no\" disabled=\"yes\"/>"
      "<L>Ivan</L><ST val=\"v\">text</ST>"
      "<comp><a optional=\"yes\"/><b optional=\"yes\"/></comp>"
      "<D disabled=\"yes\" maxLen=\"12\" capt=\"Cap\" type=\"int\" crit=\"yes\"/></r>");
  TCX509EntryList list;
  ASSERT_TRUE(list.fromXML(p->rootPtr()));
  ASSERT_EQ(list.count(), 7);
  EXPECT_EQ(list.at(0)->getValueType(), -1);
  EXPECT_TRUE(list.at(0)->canEmpty());
  EXPECT_EQ(list.at(1)->getFlags(), xefOptional | xefNoStan);
  // opts is read as hexadecimal, giving 0x21; the optional and disabled attributes beside it do
  // not alter that result.
  EXPECT_EQ(list.at(2)->getFlags(), 0x21u);
  EXPECT_EQ(list.at(3)->getValue(), "Ivan");
  // The val attribute takes precedence over the element's text.
  EXPECT_EQ(list.at(4)->getValue(), "v");
  EXPECT_TRUE(list.at(5)->getFlags() & xefOptional);  // all parts optional
  TCX509Entry* d = list.at(6);
  // disabled="yes" sets the read-only flag as well.
  EXPECT_EQ(d->getFlags(), xefDisabled | xefReadOnly);
  EXPECT_EQ(d->getMaxLength(), 12);
  EXPECT_EQ(d->getValueType(), xvtInt);
  EXPECT_TRUE(d->isCritical());

  auto upd = parse("<D capt=\"New\"/>");
  // Only what the update names is taken over: the caption changes, while the length limit and the
  // critical mark stay.
  d->updateFromXML(upd->rootPtr());
  EXPECT_EQ(d->getCaption(), "New");
  EXPECT_EQ(d->getMaxLength(), 12);
  EXPECT_TRUE(d->isCritical());
  auto upd2 = parse("<L disabled=\"yes\"/>");
  list.at(3)->updateFromXML(upd2->rootPtr());
  EXPECT_EQ(list.at(3)->getFlags(), xefDisabled | xefReadOnly);

  // Written into a tree and read back, the list is the same.
  TCXMLNode out("r");
  list.toXML(&out);
  TCX509EntryList again;
  ASSERT_TRUE(again.fromXML(&out));
  ASSERT_EQ(again.count(), list.count());
  for (int i = 0; i < list.count(); ++i) {
    EXPECT_EQ(again.at(i)->name(), list.at(i)->name());
    EXPECT_EQ(again.at(i)->getValue(), list.at(i)->getValue());
    EXPECT_EQ(again.at(i)->getCaption(), list.at(i)->getCaption());
  }
}

TEST(X509Entry, TextFormPutsFirstChildAfterTheTag) {
  TCX509Entry e("comp?none");
  e.getSubEntries()->append(new TCX509Entry("a?str=1"));
  std::string out;
  e.toXML(out, 0);
  EXPECT_EQ(out, "<comp>  <a type=\"str\" val=\"1\"/>\n</comp>\n");
  TCX509Entry q("q?str=a\"<b");
  std::string qs;
  // Level 1 indents by two spaces, and the quote and the < in the value are escaped.
  q.toXML(qs, 1);
  EXPECT_EQ(qs, "  <q type=\"str\" val=\"a&quot;&lt;b\"/>\n");
}

TEST(X509EntryList, MaskAndGetEntries) {
  TCX509EntryList l("O,L,CN");
  TCX509EntryList all;
  l.maskEntries(all, "");
  EXPECT_EQ(all.count(), 3);
  TCX509EntryList cut;
  // O and CN are kept in the list's own order, L is dropped, and C, which the list lacks, is added
  // at the end.
  l.maskEntries(cut, "CN,C,O");
  ASSERT_EQ(cut.count(), 3);
  EXPECT_EQ(cut.at(0)->name(), "O");
  EXPECT_EQ(cut.at(1)->name(), "CN");
  EXPECT_EQ(cut.at(2)->name(), "C");

  l.at(0)->setValue("Firm");
  TCX509EntryList dst;
  // Unlike the mask, this adds nothing for the unknown X; O arrives with its value.
  l.getEntries(dst, "O, X");
  ASSERT_EQ(dst.count(), 1);
  EXPECT_EQ(dst.at(0)->getValue(), "Firm");
  std::string text;
  TCX509EntryList().toXML(text, "subject", 0);
  EXPECT_EQ(text, "<subject/>\n");
}

TEST(X509StubListEntry, ListSurvivesTheEntry) {
  TCX509EntryList list("C,O");
  {
    // The stub exposes the list itself and does not empty it: after the inner scope ends, the two
    // entries are still there.
    TCX509StubListEntry stub(list);
    EXPECT_EQ(stub.subEntries(), &list);
  }
  EXPECT_EQ(list.count(), 2);
}

}  // namespace

namespace {

// An entry is a string whose text is its name.
TEST(X509Entry, EntryIsItsName) {
  TCX509Entry e("CN?str|Common name");
  const TCString& s = e;
  EXPECT_STREQ(s.c_str(), "CN");
  TCX509EntryList l("c,o");
  EXPECT_STREQ(static_cast<TCString*>(l.at(1))->c_str(), "O");
}

}  // namespace
