// Auto-confirmation rules: rule fields, their flags, copying between rules.
#include <gtest/gtest.h>

#include "api/db/ac_filter.h"

namespace {

using A = TVyXACFilter;

// Rule values go in through setters and come back through rule(), while exFlags() tells which
// rules are in force. A non-zero value raises the rule's flag and zero drops it, so a rule cannot
// be in force with the value 0 by this route. The second test relies on those flags: updateFrom()
// takes over what is in force in the source, and clear() drops the flags alone.
TEST(ACFilterRules, FlagsFollowValues) {
  A a;
  EXPECT_EQ(a.ObjectClass, 2);
  EXPECT_EQ(a.exFlags(), 0u);
  const struct {
    void (A::*set)(uint32_t);
    int rule;
    uint32_t flag;
    const char* name;
  } setters[] = {
      {&A::setIssuerProfile, A::kIssuerProfile, 0x100, "IssuerPofileID"},
      {&A::setIssuerStatus, A::kIssuerStatus, 0x200, "IssuerCertStatus"},
      {&A::setIssuerFlags, A::kIssuerFlags, 0x400, "IssuerFlags"},
      {&A::setPrevStatus, A::kPrevStatus, 0x800, "PrevCertStatus"},
      {&A::setPrevFlags, A::kPrevFlags, 0x1000, "PrevCertFlags"},
      {&A::setReqDateCheckFlags, A::kReqDateCheckFlags, 0x2000, "ReqDateFlags"},
      {&A::setRevokeCertToChangeDays, A::kRevokeCertToChangeDays, 0x4000, "RevokeCertToChangeDays"},
      {&A::setCertIssuingMode, A::kCertIssuingMode, 0x8000, "issueAs"},
      {&A::setReqTemplateID, A::kReqTemplateID, 0x10000, "TemplateID"},
      {&A::setCertLifeDays, A::kCertLifeDays, 0x20000, "lifeDays"},
  };
  for (const auto& s : setters) {
    A r;
    // The bound set first shows that a setter touches only its own flag: after 365 both flags are
    // present, after 0 the bound's flag remains.
    r.setBound(A::kNotAfterDateTo, 9);
    (r.*s.set)(365);
    EXPECT_EQ(r.rule(s.rule), 365u) << s.name;
    EXPECT_EQ(r.exFlags(), s.flag | A::boundFlag(A::kNotAfterDateTo)) << s.name;
    EXPECT_STREQ(A::ruleName(s.rule), s.name);
    (r.*s.set)(0);
    EXPECT_EQ(r.exFlags(), A::boundFlag(A::kNotAfterDateTo)) << s.name;
  }
}

TEST(ACFilterRules, UpdateClearAndCopy) {
  A src;
  src.NBDays = 5;
  src.setCertLifeDays(30);
  // This value needs 27 bits, so a copy through a 16-bit type would lose it.
  src.setIssuerStatus(0x4000000);
  src.setTitle("t");

  A dst;
  dst.setReqTemplateID(7);
  dst.updateFrom(src, 0);
  EXPECT_EQ(dst.NBDays, 5u);
  EXPECT_EQ(dst.rule(A::kCertLifeDays), 30u);
  EXPECT_EQ(dst.rule(A::kIssuerStatus), 0x4000000u);
  EXPECT_TRUE(dst.ruleInForce(A::kReqTemplateID));  // not in force in the source: kept
  EXPECT_STREQ(dst.Title(), "t");

  // A plain filter as the source brings no rule data.
  TVyXDBFilter plain(2);
  A other;
  other.NBDays = 3;
  other.updateFrom(plain, 0);
  EXPECT_EQ(other.NBDays, 3u);

  // clear puts every rule out of force but keeps the values.
  dst.clear();
  // After clear() ask ruleInForce(), not rule(), whether a rule applies: the value still reads 30.
  EXPECT_FALSE(dst.ruleInForce(A::kCertLifeDays));
  EXPECT_EQ(dst.rule(A::kCertLifeDays), 30u);
}

}  // namespace
