// The flat, searchable description of one PKI object (certificate, request,
// CRL...): names, serial numbers, key identifiers, dates, status, owner
// codes and optionally the object's DER bytes. Every field has a bit in a
// 64-bit used-fields mask, so one record serves as a value (a database row),
// a pattern (a filter) and a selection of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/db/obj_fields.h"
#include "rtl/TCString.h"

class TVyX509Base;

class TVyX509ObjInfo {
 public:
  // Kind markers in RecordSize.
  static constexpr uint32_t kPlainRecordSize = 176;
  static constexpr uint32_t kDBRecordSize = 180;
  static constexpr uint32_t kFilterRecordSize = 216;

  static constexpr int kFieldCount = 37;
  static constexpr uint64_t kBlobBit = uint64_t(1) << 26;
  static constexpr uint64_t kAllFields = (uint64_t(1) << kFieldCount) - 1;
  // Hold (locked) marker added to a status code.
  static constexpr int32_t kHoldStatus = 0x100;

#define VYX_FIELD_BIT(bit, name, kind, cap, ic) static constexpr uint64_t f##name = uint64_t(1) << bit;
  VYX_OBJ_FIELDS(VYX_FIELD_BIT)
#undef VYX_FIELD_BIT

  uint32_t RecordSize = kPlainRecordSize;
  uint64_t UsedFields = 0;
  int32_t ObjectClass = 0;
  uint64_t RowID = 0;

  TVyX509ObjInfo();
  TVyX509ObjInfo(const TVyX509ObjInfo&) = delete;
  TVyX509ObjInfo& operator=(const TVyX509ObjInfo&) = delete;
  virtual ~TVyX509ObjInfo();
  // Releases every text's storage and the BLOB (bit 26 cleared); the other
  // bits of the mask stay.
  virtual void free();

  void clear();
  void clearData();
  void freeStr(uint64_t bit);
  uint32_t setupUsedFields();
  void setUsedFields(uint32_t bits, bool reset);

  // Typed setters: set the bit for a non-empty text / non-zero number,
  // clear it otherwise. A text is cut to capacity - 1 bytes on a UTF-8
  // character boundary.
  uint64_t setStrValue(uint64_t bit, const char* text);
  uint64_t setLongValue(uint64_t bit, int32_t value);
  uint64_t setULongValue(uint64_t bit, uint32_t value);
  uint64_t setUI64Value(uint64_t bit, int64_t value);

  // One field by its bit: the text ("" when unset or not a text field), or
  // the number (0 for a text field).
  const char* getStrCharValue(uint64_t bit) const;
  int64_t getNumValue(uint64_t bit) const;
  bool isTextField(uint64_t bit) const;
  // The field's capacity in bytes (0 for numbers).
  static int fieldCapacity(uint64_t bit);
  // The field's name ("" for an unknown bit).
  static const char* fieldName(uint64_t bit);
  // Sets one field from a text: texts as they are, numbers parsed as decimal.
  void setValueFromText(uint64_t bit, const char* text);

#define VYX_ACC_TEXT(name) \
  const char* name() const { return getStrCharValue(f##name); } \
  void set##name(const char* v) { setStrValue(f##name, v); }
#define VYX_ACC_LONG(name) \
  int32_t name() const { return static_cast<int32_t>(getNumValue(f##name)); } \
  void set##name(int32_t v) { setLongValue(f##name, v); }
#define VYX_ACC_ULONG(name) \
  uint32_t name() const { return static_cast<uint32_t>(getNumValue(f##name)); } \
  void set##name(uint32_t v) { setULongValue(f##name, v); }
#define VYX_ACC_TIME(name) \
  int64_t name() const { return getNumValue(f##name); } \
  void set##name(int64_t v) { setUI64Value(f##name, v); }
#define VYX_ACC_REGTIME(name) \
  int64_t name() const { return getNumValue(f##name); } \
  void set##name(int64_t v);
#define VYX_ACCESSORS(bit, name, kind, cap, ic) VYX_ACC_##kind(name)
  VYX_OBJ_FIELDS(VYX_ACCESSORS)
#undef VYX_ACCESSORS
#undef VYX_ACC_TEXT
#undef VYX_ACC_LONG
#undef VYX_ACC_ULONG
#undef VYX_ACC_TIME
#undef VYX_ACC_REGTIME

  // BLOB: the object's DER bytes, allocated with OpenSSL's allocator.
  const uint8_t* blob() const { return blob_; }
  uint32_t blobSize() const { return blobSize_; }
  void freeBlob();
  uint8_t* allocateBLOB(uint32_t size);
  // copy false: takes ownership of an OPENSSL_malloc buffer.
  void setObject(uint8_t* bytes, uint32_t size, bool copy);

  // Copy and compare; a zero mask means the source's used fields.
  void getFrom(const TVyX509ObjInfo& other, uint64_t mask);
  void setIssuer(const TVyX509ObjInfo& other, uint64_t mask);
  void copyFrom(TVyX509ObjInfo& other, bool take);
  void assignDBRecByFlags(TVyX509ObjInfo& target, uint64_t mask) const;
  // One field (negative, 0, positive); a zero bit compares every field
  // that either record uses, by value.
  int compareByField(const TVyX509ObjInfo& other, uint64_t bit) const;
  int compareVs(const TVyX509ObjInfo& other) const;
  bool isSame(const TVyX509ObjInfo& other) const;

  // Filling from a PKI object: every field from the object (the issuer
  // fields from the issuer certificate when one is given); a registration
  // date of 0 is now, a status of 0 the object's default. assignObject also
  // computes the row identifier and takes the object's DER bytes.
  int assignObject(TVyX509Base* object, int64_t registrationDate, int32_t status, uint32_t extraFlags,
                   TVyX509Base* issuerCertificate);
  int assignObject_nb(TVyX509Base* object, int64_t registrationDate, int32_t status, uint32_t extraFlags,
                      TVyX509Base* issuerCertificate);
  int assignObjectByFlags(TVyX509Base* object, uint64_t mask);
  // The row identifier (a GOST 28147 MAC over the class and SubjectKeyID),
  // computed when it is 0.
  void initRowID();

  // Status.
  int32_t getStatus() const { return Status() & ~kHoldStatus; }
  bool isLocked() const { return (Status() & kHoldStatus) != 0; }
  void lock(bool on, int64_t time);
  // The caption and the genitive caption of the object class; the status text.
  const char* clCaption() const;
  const char* clGi_Caption() const;
  const char* statusText() const;

 protected:
  void resetFields();

 private:
  std::string text_[kFieldCount];
  int64_t num_[kFieldCount] = {};
  uint8_t* blob_ = nullptr;
  uint32_t blobSize_ = 0;
};

// The length of the longest prefix of s (len bytes) of at most maxBytes
// bytes that ends on a UTF-8 character boundary.
size_t utf8Prefix(const char* s, size_t len, size_t maxBytes);

// Lets the core library fill and read records (called when the library attaches).
void installObjInfoServices();
