// An auto-confirmation rule of a certification authority: a database
// filter that also carries which requests the rule accepts and how the
// certificate is then issued. The class keeps the rule data; it does not
// evaluate rules.
#pragma once

#include <cstdint>

#include "api/db/db_filter.h"

class TVyXACFilter : public TVyXDBFilter {
 public:
  // Rule fields, each in force while its flag is set in the extra-flags word.
  enum Rule : int {
    kIssuerProfile,
    kIssuerStatus,
    kIssuerFlags,
    kPrevStatus,
    kPrevFlags,
    kReqDateCheckFlags,
    kRevokeCertToChangeDays,
    kCertIssuingMode,
    kReqTemplateID,
    kCertLifeDays,
    kRuleCount
  };
  static constexpr uint32_t ruleFlag(int rule) { return uint32_t(0x100) << rule; }
  // Names of the rule fields in XML and edit entries.
  static const char* ruleName(int rule);

  TVyXACFilter();

  uint32_t NBDays = 0;
  uint32_t rule(int r) const { return rules_[r]; }
  bool ruleInForce(int r) const { return (exFlags() & ruleFlag(r)) != 0; }
  // Stores the value; the flag follows whether it is non-zero.
  void setRule(int r, uint32_t value);
  void setIssuerProfile(uint32_t v) { setRule(kIssuerProfile, v); }
  void setIssuerStatus(uint32_t v) { setRule(kIssuerStatus, v); }
  void setIssuerFlags(uint32_t v) { setRule(kIssuerFlags, v); }
  void setPrevStatus(uint32_t v) { setRule(kPrevStatus, v); }
  void setPrevFlags(uint32_t v) { setRule(kPrevFlags, v); }
  void setReqDateCheckFlags(uint32_t v) { setRule(kReqDateCheckFlags, v); }
  void setRevokeCertToChangeDays(uint32_t v) { setRule(kRevokeCertToChangeDays, v); }
  void setCertIssuingMode(uint32_t v) { setRule(kCertIssuingMode, v); }
  void setReqTemplateID(uint32_t v) { setRule(kReqTemplateID, v); }
  void setCertLifeDays(uint32_t v) { setRule(kCertLifeDays, v); }

  // The filter's update; from another rule also NB days and the rule
  // fields in force there.
  void updateFrom(const TVyX509ObjInfo& other, uint64_t mask) override;

  // XML: the filter's attributes, then "NBDays" and each rule field in force
  // ("lifeDays" before "TemplateID"); reading takes the node's own rule
  // attributes after the filter's reading.
  uint32_t toXML_Int(TCXMLNode* node) override;
  uint32_t fromXML_Int(TCXMLNode* node) override;
  // The filter's entries, then NB days and each rule field in force; getting
  // answers whether the filter's entries, NB days and the issuer and
  // previous-certificate rule entries were there.
  bool setEntryValues(TCXEditsEntry* entry) override;
  bool getEntryValues(TCXEditsEntry* entry) override;

 private:
  uint32_t rules_[kRuleCount] = {};
};
