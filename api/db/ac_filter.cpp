/*
 * Adds ten numbered rule values and NBDays to the database filter and carries them to and from XML
 * attributes and edit entries. A value sits in rules_ under its rule number, while a bit of the
 * inherited extra-flags word, 0x100 shifted by that number, tells whether it is in force. Each
 * override runs the base class step first and then handles the fields added here.
 */
#include "api/db/ac_filter.h"

#include <cstdlib>
#include <string>

#include "core/descr/edit_entry.h"
#include "core/xml/xml_node.h"

namespace {

// Indexed by the Rule enum, so the order must follow it. The strings are also the XML attribute
// names: a changed spelling would no longer match text already written.
constexpr const char* kRuleNames[] = {"IssuerPofileID",  "IssuerCertStatus",       "IssuerFlags", "PrevCertStatus",
                                      "PrevCertFlags",   "ReqDateFlags",           "RevokeCertToChangeDays",
                                      "issueAs",         "TemplateID",             "lifeDays"};

}  // namespace

const char* TVyXACFilter::ruleName(int r) { return r >= 0 && r < kRuleCount ? kRuleNames[r] : ""; }

TVyXACFilter::TVyXACFilter() : TVyXDBFilter(kCertificateClass) {}

// The caller keeps r within 0 to kRuleCount - 1. For example, setRule(kPrevStatus, 5) sets flag
// 0x100 << 3 = 0x800, and setRule(kPrevStatus, 0) clears it again.
void TVyXACFilter::setRule(int r, uint32_t value) {
  rules_[r] = value;
  setExFlags(value != 0 ? exFlags() | ruleFlag(r) : exFlags() & ~ruleFlag(r));
}

void TVyXACFilter::updateFrom(const TVyX509ObjInfo& other, uint64_t mask) {
  TVyXDBFilter::updateFrom(other, mask);
  const auto* rule = dynamic_cast<const TVyXACFilter*>(&other);
  if (rule == nullptr) return;
  NBDays = rule->NBDays;
  for (int r = 0; r < kRuleCount; ++r)
    if (rule->ruleInForce(r)) setRule(r, rule->rule(r));
}

uint32_t TVyXACFilter::toXML_Int(TCXMLNode* node) {
  const uint32_t rc = TVyXDBFilter::toXML_Int(node);
  if (node == nullptr) return rc;
  node->addAttribute("NBDays", std::to_string(NBDays).c_str());
  static constexpr int kOrder[] = {kIssuerProfile, kIssuerStatus,          kIssuerFlags,     kPrevStatus,
                                   kPrevFlags,     kReqDateCheckFlags,     kRevokeCertToChangeDays,
                                   kCertIssuingMode, kCertLifeDays,        kReqTemplateID};
  for (int r : kOrder)
    if (ruleInForce(r)) node->addAttribute(ruleName(r), std::to_string(rules_[r]).c_str());
  return rc;
}

uint32_t TVyXACFilter::fromXML_Int(TCXMLNode* node) {
  const uint32_t rc = TVyXDBFilter::fromXML_Int(node);
  if (node == nullptr) return rc;
  // Leaves out untouched unless the whole text is a number: "30" is taken, "30d" is not.
  auto number = [&](const char* name, uint32_t& out) {
    const TCXMLAttribute* a = node->getAttribute(name);
    if (a == nullptr || a->value().empty()) return false;
    char* end = nullptr;
    const unsigned long v = strtoul(a->value().c_str(), &end, 10);
    if (*end != 0) return false;
    out = static_cast<uint32_t>(v);
    return true;
  };
  number("NBDays", NBDays);
  // An attribute of "0" puts its rule in force with the value 0, which setRule would not do.
  for (int r = 0; r < kRuleCount; ++r)
    if (number(ruleName(r), rules_[r])) setExFlags(exFlags() | ruleFlag(r));
  return rc;
}

bool TVyXACFilter::setEntryValues(TCXEditsEntry* entry) {
  const bool rc = TVyXDBFilter::setEntryValues(entry);
  if (entry == nullptr) return rc;
  // NBDays has no flag of its own, so a constant 1 serves as both flags word and mask.
  entry->setNumValue("NBDays", NBDays, 1u, 1u);
  for (int r = 0; r < kRuleCount; ++r) entry->setNumValue(ruleName(r), rules_[r], exFlags(), ruleFlag(r));
  return rc;
}

bool TVyXACFilter::getEntryValues(TCXEditsEntry* entry) {
  bool all = TVyXDBFilter::getEntryValues(entry);
  if (entry == nullptr) return false;
  uint32_t found = 0;
  all = entry->getNumValue("NBDays", NBDays, found, 1u) && all;
  uint32_t flags = exFlags();
  for (int r = 0; r < kRuleCount; ++r) {
    // Read before all is consulted, so one missing entry does not keep the later ones from being
    // read.
    const bool got = entry->getNumValue(ruleName(r), rules_[r], flags, ruleFlag(r));
    if (r <= kPrevFlags) all = got && all;  // the issuer and previous-certificate rules are required
  }
  setExFlags(flags);
  return all;
}
