// The base of every object the flat API hands out as a container or context
// handle. A handle is a 32-bit id from a process-wide table of live objects,
// masked so that it never shows the table's order; turning a handle back into
// its object only ever reads the table, so a forged or stale handle cannot
// make the library touch freed memory.
#pragma once

#include <cstdint>

#include "api/flatapi/VyX509API.h"  // HVyXCnt, HVyXDB, __VyX_CDSTUBigNum

// 17 names the DSTU 4145 container kind; 0 given at creation means the same.
inline constexpr uint32_t kVyXContainerType = 17;

class TVyXBasicCSP {
 public:
  TVyXBasicCSP();
  TVyXBasicCSP(const TVyXBasicCSP&) = delete;
  TVyXBasicCSP& operator=(const TVyXBasicCSP&) = delete;

  // Clears tag, handle, type and database handle; the handle leaves the table first.
  virtual ~TVyXBasicCSP();
  // Gives the object its handle (once) and answers it.
  virtual HVyXCnt initHandle();
  // Copies this object into dst; the base copies nothing (0xC080000F).
  virtual unsigned duplicate(TVyXBasicCSP& dst);

  HVyXCnt getUHandle() { return initHandle(); }
  bool isLive() const;
  uint32_t containerType() const { return type_; }
  void setContainerType(uint32_t type) { type_ = type; }
  HVyXDB dbHandle() const { return db_; }
  void setDbHandle(HVyXDB db) { db_ = db; }

 private:
  uint32_t tag_;
  HVyXCnt handle_ = 0;
  uint32_t type_ = kVyXContainerType;
  HVyXDB db_ = 0;
};

// The live object a handle stands for, or null.
TVyXBasicCSP* unmaskHVyX(HVyXCnt handle);

extern "C" {
// The object when it is live and `handle` is its own handle; null for a null
// object, a destroyed object or any other handle.
TVyXBasicCSP* validateHVyX(const void* object, HVyXCnt handle);
TVyXBasicCSP* _validateHVyX(const void* object, HVyXCnt handle);
}
