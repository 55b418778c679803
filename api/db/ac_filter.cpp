#include "api/db/ac_filter.h"

namespace {

constexpr const char* kRuleNames[] = {"IssuerPofileID",  "IssuerCertStatus",       "IssuerFlags", "PrevCertStatus",
                                      "PrevCertFlags",   "ReqDateFlags",           "RevokeCertToChangeDays",
                                      "issueAs",         "TemplateID",             "lifeDays"};

}  // namespace

const char* TVyXACFilter::ruleName(int r) { return r >= 0 && r < kRuleCount ? kRuleNames[r] : ""; }

TVyXACFilter::TVyXACFilter() : TVyXDBFilter(kCertificateClass) {}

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
