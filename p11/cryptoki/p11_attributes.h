// PKCS#11 attributes with owned values, read from and written to token
// objects, and templates (attribute arrays with owned values) for object
// creation and search. A template's values stay at one address while it
// holds them, so its entry array can be passed to Cryptoki at any time.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bn.h>

#include <list>
#include <memory>
#include <vector>

#include "p11/cryptoki/p11_defs.h"
#include "rtl/TCString.h"

class TCP11Slot;

class TCP11Attribute {
 public:
  explicit TCP11Attribute(CK_ATTRIBUTE_TYPE type = 0);
  // Takes over the other's entry and leaves the other without a value.
  TCP11Attribute(TCP11Attribute& other);
  TCP11Attribute& operator=(const TCP11Attribute&) = delete;
  virtual ~TCP11Attribute();
  virtual uint32_t load(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
  virtual uint32_t store(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
  virtual TCP11Attribute* clone() const;
  virtual void freeData() {}

  const CK_ATTRIBUTE& getAttribute() const { return attr_; }
  CK_ATTRIBUTE_TYPE type() const { return attr_.type; }
  void setType(CK_ATTRIBUTE_TYPE type) { attr_.type = type; }
  void* data() const { return attr_.pValue; }
  CK_ULONG size() const { return attr_.ulValueLen; }
  // Hands this attribute's entry to out; this attribute is left empty.
  void moveTo(CK_ATTRIBUTE& out);
  int cmp(const TCP11Attribute& other) const;
  bool operator==(const TCP11Attribute& other) const { return cmp(other) == 0; }

 protected:
  CK_ATTRIBUTE attr_{};
};

class TCP11BoolAttr : public TCP11Attribute {
 public:
  TCP11BoolAttr(CK_ATTRIBUTE_TYPE type, bool value);
  TCP11BoolAttr(const TCP11BoolAttr& other);
  bool getValue() const { return value_ != 0; }
  void setValue(bool value) { value_ = value ? 1 : 0; }
  TCP11Attribute* clone() const override { return new TCP11BoolAttr(*this); }

 private:
  CK_BBOOL value_ = 0;
};

// An integer value (CK_ULONG).
class TCP11IntAttr : public TCP11Attribute {
 public:
  TCP11IntAttr(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
  TCP11IntAttr(const TCP11IntAttr& other);
  CK_ULONG getValue() const { return value_; }
  void setValue(CK_ULONG value) { value_ = value; }
  TCP11Attribute* clone() const override { return new TCP11IntAttr(*this); }

 private:
  CK_ULONG value_ = 0;
};

// A byte value in a buffer of its own, one zero byte beyond its length.
class TCP11BinAttr : public TCP11Attribute {
 public:
  TCP11BinAttr();
  // No value yet: a read from a token fills it.
  explicit TCP11BinAttr(CK_ATTRIBUTE_TYPE type);
  TCP11BinAttr(CK_ATTRIBUTE_TYPE type, const void* data, CK_ULONG length);
  TCP11BinAttr(const TCP11BinAttr& other);
  TCP11BinAttr(CK_ATTRIBUTE_TYPE type, BIGNUM* number, bool freeNumber);
  TCP11BinAttr(CK_ATTRIBUTE_TYPE type, const BIGNUM* number);
  TCP11BinAttr(CK_ATTRIBUTE_TYPE type, unsigned long value);
  TCP11BinAttr(CK_ATTRIBUTE_TYPE type, const ASN1_STRING* text);
  ~TCP11BinAttr() override;
  TCP11BinAttr& operator=(const TCP11BinAttr& other);

  void setValue(const void* data, CK_ULONG length);
  CK_ULONG getValue(const uint8_t*& out) const;
  // Unsigned big-endian bytes without leading zeros (0 gives no bytes).
  void setConstBignum(const BIGNUM* number);
  void setBignum(BIGNUM* number, bool freeNumber);
  void setULong(unsigned long value);
  BIGNUM* getBignum() const;
  // The value as text: trailing zero bytes dropped, at most 32767 bytes.
  TCString getText() const;
  TCString asHex() const;
  void allocate();
  // Wipes and frees the value; the length becomes 0.
  void free();
  void freeData() override;

  uint32_t getSize(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG& length);
  uint32_t readValue(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
  uint32_t load(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) override;
  TCP11Attribute* clone() const override { return new TCP11BinAttr(*this); }
};

class TCP11Tempalte {
 public:
  TCP11Tempalte();
  explicit TCP11Tempalte(CK_OBJECT_CLASS objectClass);
  TCP11Tempalte(const TCP11Tempalte& other);
  TCP11Tempalte& operator=(const TCP11Tempalte&) = delete;
  ~TCP11Tempalte();

  // Appends a copy of the entry with a value of its own; returns the new entry.
  CK_ATTRIBUTE* insert(const CK_ATTRIBUTE& entry);
  CK_ATTRIBUTE* addAttribute(const TCP11Attribute& attribute) { return insert(attribute.getAttribute()); }
  CK_ATTRIBUTE* addIntAttribute(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
  CK_ATTRIBUTE* addBoolAttribute(CK_ATTRIBUTE_TYPE type, CK_BBOOL value);
  CK_ATTRIBUTE* addBinAttribute(CK_ATTRIBUTE_TYPE type, const void* data, CK_ULONG length);
  // The text in UTF-8, without a terminating zero.
  CK_ATTRIBUTE* addStrAttribute(CK_ATTRIBUTE_TYPE type, const char* text);
  void remove(CK_ATTRIBUTE* entry);
  void atRemove(int index);
  int indexOf(const CK_ATTRIBUTE* entry) const;
  void copy(const TCP11Tempalte& other);
  void reset();

  int getCount() const { return static_cast<int>(entries_.size()); }
  int length() const { return getCount(); }
  CK_ATTRIBUTE* attributes() { return entries_.data(); }
  int get(CK_ATTRIBUTE*& out) {
    out = entries_.data();
    return getCount();
  }
  CK_ATTRIBUTE* at(int index) { return &entries_.at(static_cast<size_t>(index)); }
  CK_ATTRIBUTE* operator[](int index) { return at(index); }

 private:
  static bool isBoolEntry(const CK_ATTRIBUTE& entry);
  static bool isIntegerEntry(const CK_ATTRIBUTE& entry);
  void releaseValue(const CK_ATTRIBUTE& entry);

  std::vector<CK_ATTRIBUTE> entries_;
  std::list<CK_ULONG> integers_;                   // values of integer length
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;  // values of other lengths
  CK_BBOOL true_ = CK_TRUE;
  CK_BBOOL false_ = CK_FALSE;
};

// "name: value" of an attribute for trace lines, by the kind of its type.
TCString typeAttrValue(const TCP11Attribute& attribute);
TCString typeAttrValue(const CK_ATTRIBUTE& attribute);
