// Filters and auto-confirmation rules as XML: written, checked by xmllint,
// read back (with attributes of parent nodes taking precedence).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/db/ac_filter.h"
#include "core/cfg/xml_node_parser.h"
#include "core/descr/edit_entry.h"
#include "core/descr/edit_list.h"
#include "core/xml/xml_node.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/support/shell.h"

namespace {

using F = TVyXDBFilter;

// The value xmllint finds, without the line end it prints.
std::string xpath(const std::string& file, const std::string& expr) {
  // Both arguments are quoted because XPath expressions contain parentheses, bars and quotes that
  // the shell would otherwise interpret.
  std::string out =
      vytest::ShellOutput("xmllint --xpath " + vytest::ShellQuote(expr) + " " + vytest::ShellQuote(file));
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The filter written under <filters>, saved as UTF-8.
std::string saveFilter(F& f, const std::string& name) {
  // The root element fixes the path /filters/filter that the XPath expressions rely on.
  TCXMLNode root("filters");
  auto* node = new TCXMLNode("filter");
  root.insert(node);
  f.toXML(node);
  const std::string file = vytest::ProcessTempDir() + name;
  EXPECT_TRUE(root.saveToFile(file.c_str(), true, "UTF-8"));
  return file;
}

// The parser itself is returned, not a node, so that callers keep it alive while they use its
// nodes. A failed load is reported with EXPECT because the ASSERT macros need a function returning
// void.
std::unique_ptr<TCXMLNodeParser> parseFile(const std::string& file) {
  auto p = std::make_unique<TCXMLNodeParser>();
  EXPECT_EQ(p->load(file.c_str()), 0) << file;
  return p;
}

// The saved file is checked by xmllint before the project's own parser reads it. A writer and a
// reader that made the same mistake would otherwise agree with each other and hide it.
TEST(FilterXml, RoundTripCheckedByXmllint) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  F f(2);
  // The texts contain characters that XML must escape in attributes (quotes, an ampersand, angle
  // brackets), an apostrophe and Cyrillic letters, so both escaping and UTF-8 output are
  // exercised.
  struct {
    const char* attr;
    uint64_t bit;
    const char* text;
  } const texts[] = {{"SubjectCommonName", F::fSubjectCommonName, "Іван \"Петренко\" & <Син>"},
                     {"SubjectSerialNumber", F::fSubjectUID, "UA-1234'5"},
                     {"UNZR", F::fUnzr, "19800101-01234"},
                     {"Locality", F::fLocality, "Київ"},
                     {"TokenSerial", F::fTokenSerial, "AT_0001"}};
  for (const auto& t : texts) f.setStrValue(t.bit, t.text);
  f.setStatus(0x2000000 | 0x40000000);
  // A negative reason has to keep its sign in the file, while the flags below have the top bit set
  // and have to be written as unsigned.
  f.setRevokeReason(-1);
  f.setFlags(0x80000005u);
  f.setObjectPofileID(21);
  f.setRevokationDate(1700000000);
  f.setLockPassword("secret");  // never written
  // Address and the plain NotBeforeDate have no attribute either. They are set here so that their
  // absence from the file and from the filter read back means something.
  f.setAddress("street");
  f.setNotBeforeDate(1600000000);
  f.setBound(F::kRevokationDateTo, 1700003600);

  const std::string file = saveFilter(f, "filter.xml");
  for (const auto& t : texts)
    EXPECT_EQ(xpath(file, std::string("string(/filters/filter/@") + t.attr + ")"), t.text) << t.attr;
  // Numbers are written in decimal: 0x2000000 | 0x40000000 is 0x42000000, or 1107296256, and
  // 0x80000005 is 2147483653. ExFields holds the mask of bounds in force, here the single flag 32,
  // so just one of the two revocation bounds appears as an attribute.
  const struct {
    const char* expr;
    const char* value;
  } attrs[] = {{"string(/filters/filter/@Class)", "2"},
               {"string(/filters/filter/@CertStatus)", "1107296256"},
               {"string(/filters/filter/@RevokeReason)", "-1"},
               {"string(/filters/filter/@Flags)", "2147483653"},
               {"string(/filters/filter/@ObjectPofileID)", "21"},
               {"string(/filters/filter/@RevokationDate)", "1700000000"},
               {"string(/filters/filter/@ExFields)", "32"},
               {"count(/filters/filter/@LockPassword | /filters/filter/@Address | /filters/filter/@NotBeforeDate)",
                "0"},
               {"count(/filters/filter/@RevokationDateTo | /filters/filter/@RevokationDateFrom)", "1"}};
  for (const auto& a : attrs) EXPECT_EQ(xpath(file, a.expr), a.value) << a.expr;

  auto parsed = parseFile(file);
  ASSERT_NE(parsed->nodes(), nullptr);
  ASSERT_EQ(parsed->nodes()->nodesCount(), 1);
  F back(2);
  EXPECT_EQ(back.fromXML(parsed->nodes()->at(0)), 0u);
  for (const auto& t : texts) EXPECT_STREQ(back.getStrCharValue(t.bit), t.text) << t.attr;
  EXPECT_EQ(back.Status(), f.Status());
  EXPECT_EQ(back.RevokeReason(), -1);
  EXPECT_EQ(back.Flags(), 0x80000005u);
  EXPECT_EQ(back.RevokationDate(), 1700000000);
  EXPECT_EQ(back.exFlags(), F::boundFlag(F::kRevokationDateTo));
  EXPECT_EQ(back.bound(F::kRevokationDateTo), 1700003600);
  EXPECT_EQ(back.UsedFields & (F::fLockPassword | F::fAddress | F::fNotBeforeDate), 0u);
  // Apart from the three fields that are not written, the mask must come back bit for bit, so
  // reading may neither lose a field nor mark an extra one.
  EXPECT_EQ(back.UsedFields, f.UsedFields & ~(F::fLockPassword | F::fAddress | F::fNotBeforeDate));
}

// Two rules of precedence meet here. A filter field such as Flags takes the parent's value over
// the node's, while a rule field such as lifeDays is read from the node itself.
TEST(FilterXml, ParentAttributesWinAndRuleFieldsAreTheNodesOwn) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  const std::string uid(100, 'U');
  const std::string file = vytest::ProcessTempDir() + "rules.xml";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // when xmllint opens it.
  std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<rules Flags=\"5\" lifeDays=\"365\" NotAfterDateFrom=\"86400\">\n"
                         "  <rule Flags=\"1\" lifeDays=\"30\" SubjectSerialNumber=\"" << uid << "\"/>\n"
                         "</rules>\n";
  ASSERT_EQ(xpath(file, "string(/rules/rule/@lifeDays)"), "30");  // well-formed, as written
  auto parsed = parseFile(file);
  ASSERT_NE(parsed->nodes(), nullptr);
  TCXMLNode* rule = parsed->nodes()->at(0);
  ASSERT_NE(rule, nullptr);

  TVyXACFilter ac;
  ac.fromXML(rule);
  EXPECT_EQ(ac.Flags(), 5u);  // the parent's
  EXPECT_EQ(ac.rule(TVyXACFilter::kCertLifeDays), 30u);  // the node's own rule attribute
  EXPECT_TRUE(ac.ruleInForce(TVyXACFilter::kCertLifeDays));
  EXPECT_EQ(ac.SubjectUID(), uid);  // 100 characters kept whole
  // The bound stands only on the parent element, so finding it in force shows that bounds are
  // inherited too.
  EXPECT_TRUE(ac.inForce(F::kNotAfterDateFrom));
  EXPECT_EQ(ac.bound(F::kNotAfterDateFrom), 86400);
}

// Bounds read as plain numbers: only those the writer can write back
// (0 ... 2^32-1) are in force, so that a filter saved and read again keeps
// the same bounds. The first two texts are inputs a fuzzer found: a number
// beyond 32 bits, and a date whose time does not exist read as a number.
TEST(FilterXml, BoundsOutsideTheWritableRangeAreNotInForce) {
  // The last two numbers in range and out of it are neighbours: 4294967295 is 2^32 - 1 and is
  // accepted, 4294967296 is refused.
  const struct {
    const char* text;
    bool inForce;
  } cases[] = {
      {"2202401011200101", false}, {"20240101119999", false}, {"-5", false},
      {"4294967296", false},       {"4294967295", true},      {"1700000000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TCXMLNodeParser doc;
    doc.setMacroMode(0);
    ASSERT_EQ(doc.doParse((std::string("<f NotAfterDateTo=\"") + c.text + "\"/>").c_str()), 0);
    F first;
    first.fromXML(doc.rootPtr());
    EXPECT_EQ(first.inForce(F::kNotAfterDateTo), c.inForce);
    TCXMLNode written("filter");
    first.toXML(&written);
    // A refused bound must leave no attribute at all. Writing a cut or zero value instead would
    // change the filter when it is read again.
    EXPECT_EQ(written.getAttribute("NotAfterDateTo") != nullptr, c.inForce);
    F second;
    second.fromXML(&written);
    EXPECT_EQ(second.exFlags(), first.exFlags());
    EXPECT_EQ(second.bound(F::kNotAfterDateTo), first.bound(F::kNotAfterDateTo));
  }
}

// Rule values are written only when in force, and zero means not in force. NBDays is the
// exception: a fresh rule still writes it as 0.
TEST(FilterXml, RuleAttributes) {
  TVyXACFilter fresh;
  TCXMLNode node("rule");
  fresh.toXML(&node);
  // The default "-" tells a missing attribute apart from one that really holds 0.
  EXPECT_EQ(node.getStringAttr("NBDays", "-"), "0");
  for (int r = 0; r < TVyXACFilter::kRuleCount; ++r) EXPECT_EQ(node.getAttribute(TVyXACFilter::ruleName(r)), nullptr);

  TVyXACFilter rule;
  rule.setCertLifeDays(365);
  rule.setReqTemplateID(7);
  rule.setIssuerStatus(0x2000000);
  TCXMLNode written("rule");
  rule.toXML(&written);
  EXPECT_EQ(written.getStringAttr("lifeDays", ""), "365");
  EXPECT_EQ(written.getStringAttr("TemplateID", ""), "7");
  EXPECT_EQ(written.getStringAttr("IssuerCertStatus", ""), "33554432");
  EXPECT_EQ(written.getAttribute("PrevCertFlags"), nullptr);
  rule.setCertLifeDays(0);
  // A new node is needed, because the earlier one still carries the lifeDays attribute from the
  // first write.
  TCXMLNode again("rule");
  rule.toXML(&again);
  EXPECT_EQ(again.getAttribute("lifeDays"), nullptr);

  TVyXACFilter back;
  // This reads the node written before the life time was reset. The status 33554432 in it is
  // 0x2000000, and PrevCertFlags, which was absent, stays out of force.
  back.fromXML(&written);
  EXPECT_EQ(back.rule(TVyXACFilter::kReqTemplateID), 7u);
  EXPECT_EQ(back.rule(TVyXACFilter::kIssuerStatus), 0x2000000u);
  EXPECT_FALSE(back.ruleInForce(TVyXACFilter::kPrevFlags));
}

}  // namespace

namespace {

// An entry tree with one sub-entry per name; numbers in number entries
// holding 0, as an editor shows them.
std::unique_ptr<TCXEditsEntry> entryTree(const std::vector<std::string>& names) {
  // Names in this list become text entries with no value. The others become integer entries
  // starting at "0", so a new text field has to be added here as well.
  static const std::vector<std::string> texts = {"SubjectCommonName", "SubjectSerialNumber", "UNZR"};
  auto root = std::make_unique<TCXEditsEntry>("filter");
  for (const std::string& n : names) {
    TCXEditsEntry* e = root->getSubEntries()->append(new TCXEditsEntry(n.c_str()));
    if (std::find(texts.begin(), texts.end(), n) != texts.end()) continue;
    e->setValueType(xvtInt);
    e->Value() = "0";
  }
  return root;
}

// The bound names come from the filter class itself, so a newly added bound gets its entry without
// a change here.
std::vector<std::string> filterEntryNames(bool withBounds) {
  std::vector<std::string> names = {"SubjectCommonName", "SubjectSerialNumber", "CertStatus", "RevokeReason",
                                    "Flags", "ObjectPofileID", "RevokationDate", "UNZR"};
  if (withBounds)
    for (int b = 0; b < F::kBoundCount; ++b) names.push_back(F::boundName(b));
  return names;
}

// Values go from a filter into the entry tree with setEntryValues and back into a fresh filter
// with getEntryValues. The result tells whether the expected entries were found, so the tree's
// list of names matters as much as the values.
TEST(FilterEntries, ExchangeWithAnEditor) {
  F f(2);
  f.setSubjectCommonName("Іван*");
  f.setStatus(0x4000000 | 0x8000000);
  f.setFlags(0x5);
  f.setRevokeReason(-1);
  f.setObjectPofileID(21);
  f.setRevokationDate(1600000000);
  f.setBound(F::kRegistrationDateTo, 1700000000);
  auto tree = entryTree(filterEntryNames(true));
  EXPECT_TRUE(f.setEntryValues(tree.get()));
  EXPECT_EQ(tree->findByName("SubjectCommonName", true)->getValue(), "Іван*");
  EXPECT_EQ(tree->findByName("SubjectSerialNumber", true)->getValue(), "");  // unused: untouched

  F back(2);
  EXPECT_TRUE(back.getEntryValues(tree.get()));  // every number and bound entry is there
  EXPECT_STREQ(back.SubjectCommonName(), "Іван*");
  EXPECT_EQ(back.Status(), 0x4000000 | 0x8000000);
  EXPECT_EQ(back.Flags(), 0x5u);
  EXPECT_EQ(back.RevokeReason(), -1);
  EXPECT_EQ(back.ObjectPofileID(), 21);
  EXPECT_EQ(back.RevokationDate(), 1600000000);
  // The other bound entries still hold "0", which reads as no bound, so only one flag may be set.
  EXPECT_EQ(back.exFlags(), F::boundFlag(F::kRegistrationDateTo));
  f.toGMTDatePars();  // the bounds went through local time and back
  EXPECT_EQ(back.bound(F::kRegistrationDateTo), f.bound(F::kRegistrationDateTo));

  auto partial = entryTree(filterEntryNames(false));
  F noBounds(2);
  // The fields themselves are present, but the missing bound entries alone make the answer false.
  EXPECT_FALSE(noBounds.getEntryValues(partial.get()));  // no bound entries

  // A rule: without a "TemplateID" entry the answer can still be true.
  TVyXACFilter rule;
  rule.setCertLifeDays(30);
  rule.setIssuerFlags(0x2);
  std::vector<std::string> names = filterEntryNames(true);
  // The rule entries are added to the full set of filter and bound names, because reading a rule
  // also reads its filter part.
  for (const char* n : {"NBDays", "IssuerPofileID", "IssuerCertStatus", "IssuerFlags", "PrevCertStatus",
                        "PrevCertFlags", "lifeDays"})
    names.push_back(n);
  auto ruleTree = entryTree(names);
  rule.setEntryValues(ruleTree.get());
  TVyXACFilter ruleBack;
  EXPECT_TRUE(ruleBack.getEntryValues(ruleTree.get()));
  EXPECT_EQ(ruleBack.rule(TVyXACFilter::kCertLifeDays), 30u);
  EXPECT_EQ(ruleBack.rule(TVyXACFilter::kIssuerFlags), 2u);
  // With no entry to read from, the rule must stay out of force and not pick up a value from
  // elsewhere.
  EXPECT_FALSE(ruleBack.ruleInForce(TVyXACFilter::kReqTemplateID));
}

}  // namespace
