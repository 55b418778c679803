// One row of the object database: an object record with the operations
// rows need: dates as text, revocation and hold, fields as text by bit,
// query-pattern preparation, matching and the row identifier.
#pragma once

#include <cstdint>

#include "api/db/obj_info.h"
#include "rtl/TCString.h"

class TVyXDBDescriptor : public TVyX509ObjInfo {
 public:
  TVyXDBDescriptor();
  explicit TVyXDBDescriptor(int objectClass);
  // A key-only copy: class, SubjectKeyID and, when asked, Status.
  TVyXDBDescriptor(const TVyXDBDescriptor& source, bool withStatus);
  TVyXDBDescriptor(const TVyXDBDescriptor& source);
  ~TVyXDBDescriptor() override;
  bool isDeleted() const { return ObjectClass == 0 && RecordSize == 0 && deleted_; }

  virtual void updateFrom(const TVyX509ObjInfo& other, uint64_t mask) { getFrom(other, mask); }
  virtual void assignIssuer(const TVyX509ObjInfo& other, uint64_t mask) { setIssuer(other, mask); }
  virtual void copyFrom(TVyX509ObjInfo& other) { TVyX509ObjInfo::copyFrom(other, false); }
  virtual int compare(const TVyX509ObjInfo& other, uint64_t bit) const { return compareByField(other, bit); }

  // "-" for 0; the date, or date and time, of a GMT time in local time.
  static TCString strDateTime(int64_t time, bool withTime);
  TCString regDate(bool withTime) const { return strDateTime(RegistrationDate(), withTime); }
  TCString nbDate(bool withTime) const { return strDateTime(NotBeforeDate(), withTime); }
  TCString naDate(bool withTime) const { return strDateTime(NotAfterDate(), withTime); }
  TCString revDate(bool withTime) const { return strDateTime(RevokationDate(), withTime); }

  // Revokes (0-5, 9), holds (6) or releases (8, -1) at a local time;
  // whether the record changed.
  bool doRevoke(int reason, int64_t localTime);
  bool isNoDelivered(const char* address) const;

  // Numbers as unsigned decimal text, texts as they are.
  TCString getStrValue(uint64_t bit) const;
  // Sets one field from text and forces its bit, also for an empty value.
  bool setStrFlgValue(const char* text, uint64_t bit);
  void setLongFlgValue(int64_t value, uint64_t mask);

  // Query preparation: drops match-everything masks, turns colon-separated
  // key identifiers into prefix masks; upper-cases the texts.
  void removeDumbMasks();
  void toUpperCase();
  // Fields in skipFields take no part.
  bool matchFields(const TVyX509ObjInfo& pattern, bool ignoreCase, uint64_t skipFields = 0) const;
  // Fills this row from the object (registered now, its default status), then matchFields.
  bool matchObject(TVyX509Base* object, const TVyX509ObjInfo& pattern, bool ignoreCase);

 private:
  bool deleted_ = false;
};

// Counts the steps b = from, 2*from, ... (b <= to, at most bit 31) whose
// bits are all set in value; 0 for from 0.
int countBits(uint32_t value, uint32_t from, uint32_t to);
