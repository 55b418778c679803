/*
 * Builds trees of TCXMLNode in memory, writes them as text or files and reads them back with
 * TCXMLNodeParser, so writer and reader are tested against each other. The text tests pin the
 * exact output and what must be refused, and the path, attribute and hash tests work on the tree
 * alone. The round trips go through files in Windows-1251 and UTF-8 and compare structure,
 * encoding and bytes. Attributes are kept sorted by name, and several expected results rest on
 * that order.
 */
#include "core/xml/xml_node.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cfg/xml_node_parser.h"
#include "tests/support/file_contents.h"
#include "xml_test_util.h"
#include "tests/support/oracle.h"

namespace {

std::vector<std::string> lines(const TCXMLNode& n) {
  std::vector<std::string> out;
  EXPECT_TRUE(n.putStrings(out, -1, true));
  return out;
}

// Structural equality: names, values, attributes and children in order.
void expectSameTree(const TCXMLNode& a, const TCXMLNode& b, const std::string& where = "") {
  EXPECT_EQ(a.name(), b.name()) << where;
  EXPECT_EQ(a.getValue(), b.getValue()) << where << "/" << a.name();
  // The sizes are asserted before the loop, so an index valid for one tree is valid for the other.
  // A failed ASSERT leaves only this level of the recursion, and the callers go on with the
  // siblings.
  ASSERT_EQ(a.getAttributes().size(), b.getAttributes().size()) << where << "/" << a.name();
  for (size_t i = 0; i < a.getAttributes().size(); ++i) {
    EXPECT_EQ(a.getAttributes()[i]->name(), b.getAttributes()[i]->name());
    EXPECT_EQ(a.getAttributes()[i]->value(), b.getAttributes()[i]->value());
  }
  ASSERT_EQ(a.nodesCount(), b.nodesCount()) << where << "/" << a.name();
  // The path grows on the way down, so a difference in an item under config is reported at
  // "UTF-8/config/item" when the caller passed "UTF-8".
  for (int i = 0; i < a.nodesCount(); ++i) expectSameTree(*a.at(i), *b.at(i), where + "/" + a.name());
}

TEST(XmlNodeText, InlineAndValueForms) {
  TCXMLNode root("r");
  root.addChild(nullptr, "a");
  TCXMLNode* b = root.addChild(nullptr, "b");
  b->setValue("v");
  auto out = lines(root);
  // Children are indented by two columns, and a value by one more than the tag of its own element.
  EXPECT_EQ(out, (std::vector<std::string>{"<r>", "  <a />", "  <b>", "   v", "  </b>", "</r>"}));
}

TEST(XmlNodeText, AttributesAreEscapedAsXmlRequires) {
  TCXMLNode n("n");
  n.addAttribute("q", "say \"hi\"\nnext");
  n.addAttribute("amp", "a&b<c>d'e\tf\rg");
  auto out = lines(n);
  ASSERT_EQ(out.size(), 1u);
  // Though added last, amp is written first, as attributes are sorted. Tab, newline and carriage
  // return become character references because an XML reader turns the raw characters in an
  // attribute into blanks.
  EXPECT_EQ(out[0], "<n amp=\"a&amp;b&lt;c&gt;d&apos;e&#9;f&#13;g\" q=\"say &quot;hi&quot;&#10;next\" />");
}

TEST(XmlNodeText, CharacterOutsideXmlIsRefused) {
  TCXMLNode n("n");
  // XML 1.0 has no way to write this control character, not even as a reference, so refusal is the
  // only outcome that loses nothing silently.
  n.addAttribute("a", "bell\x07");
  std::vector<std::string> out;
  EXPECT_FALSE(n.putStrings(out, -1, true));
  std::string path = xmltest::makeTempDir() + "/bad.xml";
  // An existing file is put in place first, so a failed save can be seen not to have touched it.
  xmltest::writeFile(path, "<old/>");
  EXPECT_FALSE(n.saveToFile(path.c_str(), true));
  EXPECT_EQ(vytest::FileText(path), "<old/>");  // the old file stays intact
}

// Element and attribute names are written only when the reader takes them
// as names again: the parser decides, here and when the file is read.
TEST(XmlNodeText, NamesAreThoseTheReaderAccepts) {
  // Names beyond ASCII are given as UTF-8 bytes. One literal is split before its "a" because that
  // letter is a hex digit and would be taken into the escape.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"a", true},          {"_x:y.z-1", true},   {"\xD0\xB8\xD0\xBC\xD1\x8F", true},
      {"a\xCC\x80", true},  // combining grave accent after the first character
      {"\xCC\x80" "a", false},  // ... but not as the first
      {"a\xE2\x80\x9E", false},  // double low-9 quotation mark
      {"a\xE2\x80\x8B", false},  // zero-width space
      {"1a", false},        {"-a", false},        {"a b", false},
      {"a>", false},        {"", false},          {"a\xFF", false},
  };
  for (const Case& c : cases) {
    TCXMLNode n(c.name);
    n.addAttribute("v", "1");
    std::vector<std::string> out;
    EXPECT_EQ(n.putStrings(out, -1, false), c.ok) << c.name;
    // The same name is tried as an attribute, and both uses must give the same verdict.
    TCXMLNode m("m");
    m.addAttribute(c.name, "1");
    // Empties the list so that out[0] below is the text of m and not of n.
    out.clear();
    EXPECT_EQ(m.putStrings(out, -1, false), c.ok) << c.name;
    if (!c.ok) continue;
    // What is written reads back to the same tree.
    TCXMLNodeParser p;
    ASSERT_EQ(p.doParse(out[0].c_str()), 0) << c.name;
    expectSameTree(m, *p.rootPtr(), c.name);
  }
}

TEST(XmlNodePaths, NodeAndAttributePaths) {
  TCXMLNode root("root");
  root.addAttribute("val", "rv");
  TCXMLNode* a = root.addChild(nullptr, "a");
  TCXMLNode* b = a->addChild(nullptr, "b");
  b->addAttribute("val", "bv");
  b->addAttribute("x", "bx");
  // Without a path the node's own attribute "val" is meant, and it is also the default when a path
  // names no attribute: "a\b" finds "bv", while "a\b.x" finds "bx".
  EXPECT_EQ(root.getNodeAttribute(nullptr)->value(), "rv");
  EXPECT_EQ(root.getNodeAttribute("a\\b")->value(), "bv");
  EXPECT_EQ(root.getNodeAttribute("a\\b.x")->value(), "bx");
  EXPECT_EQ(a->getNodeAttribute("a\\b.x")->value(), "bx");  // works from a itself
  EXPECT_EQ(root.getNodeAttribute(".x"), nullptr);
  // A dot with nothing after it does not fall back to "val".
  EXPECT_EQ(root.getNodeAttribute("a\\b."), nullptr);
  // A lone backslash leads to the root from any depth.
  EXPECT_EQ(b->findNode("\\"), &root);
  EXPECT_EQ(b->findNode("\\a\\B"), b);  // letter case ignored as a fallback
  // With true as second argument a missing attribute is created empty, here on node a, as the next
  // line confirms.
  EXPECT_EQ(root.getNodeAttributeEx("a.new", true)->value(), "");
  EXPECT_NE(a->getAttribute("new"), nullptr);
}

TEST(XmlNodeAttributes, TypedReadsAndDefaultSkippingWrites) {
  struct BoolCase {
    const char* value;
    bool def;
    bool expected;
  };
  // Words outside the known yes and no forms, and the empty text, give the default. "maybe" is
  // tried with both defaults to show that it is not simply read as one of them.
  const BoolCase bools[] = {
      {"Да", false, true}, {"нет", true, false}, {"Нет", true, false}, {"д", false, true},
      {"maybe", true, true}, {"maybe", false, false}, {"", true, true}, {"yes", false, true},
      {"0", true, false},
  };
  for (const auto& c : bools) {
    TCXMLNode n("n");
    n.addAttribute("b", c.value);
    EXPECT_EQ(n.getBoolAttr("b", c.def), c.expected) << c.value;
  }
  TCXMLNode n("n");
  // The arguments after the name are value, default and number base. A value equal to the default
  // is not written, and the result false says so.
  EXPECT_FALSE(n.addIntAttribute("lifeDays", 0, 0, 10));
  EXPECT_EQ(n.getAttribute("lifeDays"), nullptr);
  EXPECT_TRUE(n.addIntAttribute("lifeDays", 30, 0, 10));
  EXPECT_EQ(n.getIntAttr("lifeDays", 10, -1), 30);
  // Text is compared with its default without regard to letter case, so "ABC" counts as "abc" and
  // is left out.
  EXPECT_FALSE(n.addStrAttribute("s", "ABC", "abc"));
  EXPECT_TRUE(n.addBoolAttribute("f", true, false));
  EXPECT_EQ(n.getStringAttr("f", ""), "yes");
  n.addAttribute("hex", "1A");
  // Base 10 rejects "1A" as a whole and gives the default -1, not the leading 1. In base 16 it is
  // 1 * 16 + 10 = 26.
  EXPECT_EQ(n.getIntAttr("hex", 10, -1), -1);
  EXPECT_EQ(n.getIntAttr("hex", 16, -1), 26);
  // With base 0 the text is taken as hex here even without a 0x prefix.
  EXPECT_EQ(n.getAttribute("hex")->asInteger(0, -1), 26);
  int out = 0;
  EXPECT_FALSE(n.getExistingIntAttr("missing", out, 10));

  uint64_t flags = 0;
  unsigned num = 0;
  n.addAttribute("num", "0x10");
  // A successful read also sets the given bit, so flags goes from 0 to 4, and the string read
  // below adds 8.
  EXPECT_TRUE(n.getNumAttribute<uint64_t>("num", &num, flags, 4));
  EXPECT_EQ(num, 16u);
  EXPECT_EQ(flags, 4u);
  char buf[4];
  // The buffer has exactly the room for "yes" and its terminating zero.
  EXPECT_TRUE(n.getStringAttribute<uint64_t>("f", buf, sizeof buf, flags, 8));
  EXPECT_STREQ(buf, "yes");
  // At this point flags is 4 + 8 = 12, which does not contain 16.
  n.setStringAttribute<uint64_t>("w", "x", flags, 16);  // bit 16 not set: nothing
  EXPECT_EQ(n.getAttribute("w"), nullptr);
}

TEST(XmlNodeTree, HexNamesCopiesAndMoves) {
  TCXMLNode n;
  n.assignHexName("Подпись");
  // The encoded form starts with an underscore and letters, so the result is a legal XML name
  // whatever the text was. A name without this prefix comes back from textFromHex unchanged.
  EXPECT_EQ(n.name().compare(0, 3, "_Ox"), 0);
  EXPECT_EQ(n.textFromHex(), "Подпись");
  TCXMLNode plain("abc");
  EXPECT_EQ(plain.textFromHex(), "abc");

  TCXMLNode dst("dst");
  dst.addChild(nullptr, "own");
  TCXMLNode src("src");
  src.addChild(nullptr, "c1");
  src.addChild(nullptr, "c2");
  dst.copyFrom(src);
  // Copying appends: one own child plus two from src make three, and dst keeps its name.
  ASSERT_EQ(dst.nodesCount(), 3);
  EXPECT_EQ(dst.at(0)->name(), "own");
  EXPECT_EQ(dst.at(2)->name(), "c2");
  EXPECT_EQ(dst.name(), "dst");

  EXPECT_FALSE(dst.at(0)->moveUp());
  // The order becomes own, c2, c1, so c1 is now last and cannot move further down.
  EXPECT_TRUE(dst.at(2)->moveUp());
  EXPECT_EQ(dst.at(1)->name(), "c2");
  EXPECT_FALSE(dst.at(2)->moveDown());
  delete dst.at(0);  // a destroyed child leaves its owner
  EXPECT_EQ(dst.nodesCount(), 2);
}

TEST(XmlNodeHash, ByteWalkOrder) {
  TCXMLNode root("r");
  root.addAttribute("b", "2");
  root.addAttribute("a", "1");
  root.addAttribute("HASH", "x");
  root.setValue("t");
  root.addChild(nullptr, "c")->addAttribute("hash", "h");
  std::string fed;
  // Collects the bytes in the order they are handed over, which makes the input of the hash
  // readable.
  auto feed = [](void* ctx, const void* d, int len) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(d), static_cast<size_t>(len));
    return true;
  };
  ASSERT_TRUE(root.calcHesh(feed, &fed, "hash"));
  // The walk is name, value, sorted attributes, then children: "r", "t", "a1", "b2", then "c" with
  // "hashh". The root's HASH is left out although its case differs from the given name, but the
  // child's hash is included, so the exclusion applies to the top node alone. Changing this order
  // would change the hashes of existing trees.
  EXPECT_EQ(fed, "rta1b2chashh");
}

// The saved form of a tree read by the configuration parser re-reads to the
// same tree, and xmllint accepts it.
TEST(XmlNodeRoundTrip, SavedFilesReReadToTheSameTree) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  std::string dir = xmltest::makeTempDir();
  TCXMLNode root("config");
  TCXMLNode* a = root.addChild(nullptr, "item");
  a->addAttribute("text", "a & b < c > d \"q\" 'p'\nline2\ttab\rcr");
  a->addAttribute("cyr", "Київ, Ґанок, Ёлка");
  // The tick and the emoji have no byte in Windows-1251, so in that file they can survive only as
  // character references.
  a->addAttribute("outside", "€ ✓ 😀");
  a->setValue("x < y && z\nsecond line");
  TCXMLNode* b = root.addChild(nullptr, "Имя");
  b->setValue("значение");
  for (const char* enc : {"windows-1251", "UTF-8"}) {
    std::string path = dir + "/rt-" + enc + ".xml";
    ASSERT_TRUE(root.saveToFile(path.c_str(), true, enc));
    EXPECT_TRUE(xmltest::xmllintAccepts(path)) << enc;
    TCXMLNodeParser p;
    ASSERT_EQ(p.load(path.c_str()), 0) << enc;
    ASSERT_NE(p.rootPtr(), nullptr);
    expectSameTree(root, *p.rootPtr(), enc);
    // Saved again, the bytes are the same.
    ASSERT_EQ(p.save((path + ".2").c_str()), 0);
    // Equal bytes show that saving is stable: a file read and written again keeps its encoding,
    // order and escapes.
    EXPECT_EQ(vytest::FileText(path), vytest::FileText(path + ".2")) << enc;
  }
  // The Windows-1251 file declares its encoding and holds single-byte Cyrillic.
  std::string cp = vytest::FileText(dir + "/rt-windows-1251.xml");
  // The 44 characters compared reach up to the question mark that closes the declaration.
  EXPECT_EQ(cp.compare(0, 44, "<?xml version=\"1.0\" encoding=\"windows-1251\"?"), 0);
  EXPECT_NE(cp.find("\xCA\xE8\xBF\xE2"), std::string::npos);  // "Київ" in cp1251
}

// A legacy file in Windows-1251 without a declaration reads as Cyrillic text
// and is written back once, not double-encoded.
TEST(XmlNodeRoundTrip, Cp1251FileIsNotDoubleEncoded) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  std::string dir = xmltest::makeTempDir();
  std::string path = dir + "/legacy.xcfg";
  // <r name="Київ">Привіт</r> in cp1251.
  xmltest::writeFile(path, "<r name=\"\xCA\xE8\xBF\xE2\">\xCF\xF0\xE8\xE2\xB3\xF2</r>\n");
  TCXMLNodeParser p;
  ASSERT_EQ(p.load(path.c_str()), 0);
  EXPECT_EQ(p.rootPtr()->getStringAttrNC("name", ""), "Київ");
  EXPECT_EQ(p.rootPtr()->getValue(), "Привіт");
  // These bytes are not valid UTF-8, the XML default where nothing is declared, so the parser has
  // to settle on another encoding and report it.
  EXPECT_EQ(p.documentEncoding(), "windows-1251");
  // Without a name the document goes back to the file it was loaded from, in the encoding noted at
  // loading.
  ASSERT_EQ(p.save(nullptr), 0);
  std::string saved = vytest::FileText(path);
  EXPECT_NE(saved.find("name=\"\xCA\xE8\xBF\xE2\""), std::string::npos);
  EXPECT_NE(saved.find("\xCF\xF0\xE8\xE2\xB3\xF2"), std::string::npos);
  // xmllint would take undeclared bytes for UTF-8 and reject these, so its consent shows that the
  // saved file now declares its encoding.
  EXPECT_TRUE(xmltest::xmllintAccepts(path));
  TCXMLNodeParser again;
  ASSERT_EQ(again.load(path.c_str()), 0);
  EXPECT_EQ(again.rootPtr()->getStringAttrNC("name", ""), "Київ");
  EXPECT_EQ(again.rootPtr()->getValue(), "Привіт");
}

TEST(XmlNodeRoundTrip, DeclaredUtf8FileStaysUtf8) {
  std::string dir = xmltest::makeTempDir();
  std::string path = dir + "/u.xml";
  // The tick is outside Windows-1251, so finding it unescaped after the save proves that the file
  // was not converted.
  xmltest::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"Ї✓\"/>\n");
  TCXMLNodeParser p;
  ASSERT_EQ(p.load(path.c_str()), 0);
  EXPECT_EQ(p.rootPtr()->getStringAttrNC("a", ""), "Ї✓");
  ASSERT_EQ(p.save(nullptr), 0);
  EXPECT_NE(vytest::FileText(path).find("encoding=\"UTF-8\""), std::string::npos);
  EXPECT_NE(vytest::FileText(path).find("Ї✓"), std::string::npos);
}

// An element with 200,000 attributes, named in descending order (each one
// sorted in ahead of all before it), is read whole, its attributes sorted
// by name and each one found.
TEST(XmlNode, ManyAttributesInDescendingOrder) {
  constexpr int kAttributes = 200000;
  auto attrName = [](int i) {
    // Padding to six digits makes the order of names the order of numbers: 7 becomes "a000007".
    // The largest number, 199999, just fits, and a seventh digit would make the subtraction wrap
    // around.
    std::string digits = std::to_string(i);
    return "a" + std::string(6 - digits.size(), '0') + digits;
  };
  std::string doc = "<r";
  for (int i = kAttributes - 1; i >= 0; --i) doc += " " + attrName(i) + "=\"" + std::to_string(i) + "\"";
  doc += "/>";
  TCXMLNodeParser p;
  ASSERT_EQ(p.doParse(doc.c_str()), 0);
  const auto& attrs = p.rootPtr()->getAttributes();
  ASSERT_EQ(attrs.size(), static_cast<size_t>(kAttributes));
  // After sorting, the attribute at index i must be the one named for i. The ends, the second and
  // the middle are sampled.
  for (int i : {0, 1, kAttributes / 2, kAttributes - 1}) {
    EXPECT_EQ(attrs[static_cast<size_t>(i)]->name(), attrName(i));
    ASSERT_NE(p.rootPtr()->getAttribute(attrName(i).c_str()), nullptr);
    EXPECT_EQ(p.rootPtr()->getAttribute(attrName(i).c_str())->value(), std::to_string(i));
  }
}

// Attributes set in one list: of one name the last value is kept, also over
// an attribute the node already had.
TEST(XmlNode, AttributeListKeepsTheLastValueOfAName) {
  TCXMLNode n("e");
  n.addAttribute("b", "old");
  // Pairs of name and value, closed by a null pointer. The name c occurs twice and b is already on
  // the node, so four pairs leave three attributes: a=3, b=2 and c=4.
  const char* atts[] = {"c", "1", "b", "2", "a", "3", "c", "4", nullptr};
  ASSERT_TRUE(n.setAttributes(atts));
  ASSERT_EQ(n.getAttributes().size(), 3u);
  EXPECT_EQ(n.getAttributes()[0]->name(), "a");
  EXPECT_EQ(n.getStringAttrNC("b", ""), "2");
  EXPECT_EQ(n.getStringAttrNC("c", ""), "4");
}

}  // namespace
