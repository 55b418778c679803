// A database filter: a row used as a pattern, plus closed ranges on the
// four dates, a set of wanted statuses, an archive selector and the text of
// an additional SQL condition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/db/db_descriptor.h"

class TCXEditsEntry;
class TCXMLNode;

class TVyXDBFilter : public TVyXDBDescriptor {
 public:
  // Date bounds, in the order of their flags in the extra-flags word.
  enum Bound : int {
    kNotBeforeDateFrom,
    kNotBeforeDateTo,
    kNotAfterDateFrom,
    kNotAfterDateTo,
    kRevokationDateFrom,
    kRevokationDateTo,
    kRegistrationDateFrom,
    kRegistrationDateTo,
    kBoundCount
  };
  static constexpr uint32_t boundFlag(int b) { return uint32_t(1) << b; }
  static constexpr uint32_t kBoundFlags = 0xFF;
  // Status-set bits live in bits 16-30; 0x40000000 marks held codes.
  static constexpr int32_t kStatusSetMask = 0x7FFF0000;
  static constexpr uint32_t kHoldSetBit = 0x40000000;
  static constexpr int kCertificateClass = 2;

  explicit TVyXDBFilter(int objectClass = 0);
  TVyXDBFilter(const TVyXDBFilter& other);
  TVyXDBFilter& operator=(const TVyXDBFilter& other);

  virtual void clear();
  void copyFrom(TVyX509ObjInfo& other) override;
  void updateFrom(const TVyX509ObjInfo& other, uint64_t mask) override;
  bool empty() const { return UsedFields == 0 && (exFlags_ & kBoundFlags) == 0; }
  virtual uint64_t getParentsUsedFields() const { return 0; }
  virtual uint32_t getParentsExFlags() const { return 0; }

  int arcType() const { return arcType_; }
  void setArcType(int t) { arcType_ = t; }
  uint64_t& requiredFields() { return requiredFields_; }
  uint32_t exFlags() const { return exFlags_; }
  void setExFlags(uint32_t flags) { exFlags_ = flags; }

  // A bound is in force while its time is non-zero.
  void setBound(int bound, int64_t time);
  int64_t bound(int bound) const { return bounds_[bound]; }
  bool inForce(int bound) const { return (exFlags_ & boundFlag(bound)) != 0; }
  // The last time an upper bound admits (the registration bound takes in its whole day).
  int64_t upperBoundValue(int bound) const;
  static const char* boundName(int bound);
  void toGMTDatePars();
  void toLocalDatesPars();

  bool matchRecFields(const TVyXDBDescriptor& row) const;
  virtual bool matchRecord(const TVyXDBDescriptor& row) const;

  // Status sets.
  bool haseStatusMask() const { return (UsedFields & fStatus) != 0 && (Status() & kStatusSetMask) != 0; }
  // The code of one set bit for this filter's class, 0 for any other value.
  int32_t mapFlagsToStatus(uint32_t bit) const;
  uint32_t getStatusFlags() const;
  void setStatusFlags(uint32_t set);
  // The codes the status set selects, in ascending bit order, held codes last.
  std::vector<int32_t> statusCodes() const;

  const char* getStatusIniName() const;

  // XML: "Class", "Fields" and "ExFields", then each used field and each
  // bound in force. Reading takes the fields present on the node and on its
  // ancestors (an ancestor's attribute wins) and answers 0.
  uint32_t toXML(TCXMLNode* node) { return toXML_Int(node); }
  uint32_t fromXML(TCXMLNode* node);
  virtual uint32_t toXML_Int(TCXMLNode* node);
  virtual uint32_t fromXML_Int(TCXMLNode* node);

  // Edit entries named like the XML attributes. Setting puts the bounds
  // into local time (getEntryValues turns them back into GMT) and writes
  // each used field and bound in force; getting reads the entries present
  // and answers whether every number and bound entry was there.
  virtual bool setEntryValues(TCXEditsEntry* entry);
  virtual bool getEntryValues(TCXEditsEntry* entry);
  const std::string& makeAdditionalStatusSQLCondition();
  const std::string& makeAdditionalSQLCondition(const char* extra);
  const std::string& getAdditionalSQLCondition() const { return condition_; }
  void prepare(const char* extra);

 private:
  void appendCondition(const std::string& c);

  std::string condition_;
  int arcType_ = 2;
  uint64_t requiredFields_ = 0;
  uint32_t exFlags_ = 0;
  int64_t bounds_[kBoundCount] = {};
};

// Whether the code's set bit is in the set (certificate and request codes).
bool isStatusOf(int32_t code, uint32_t set);
// A bound as an XML attribute in the date-time text of an edit entry of
// valueType, written when bit is set in flags. Reading sets the bit when
// the attribute is present and holds a date-time or a number.
bool setDateTimeAttr(TCXMLNode* node, const char* name, int64_t time, uint32_t flags, uint32_t bit, int valueType);
bool getDateTimeAttr(TCXMLNode* node, const char* name, int64_t& time, uint32_t& flags, uint32_t bit, int valueType);

// Request classes: PKCS#10, signed and revocation requests.
bool isRequestClass(int objectClass);
