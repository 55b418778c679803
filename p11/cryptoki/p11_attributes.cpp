/*
 * Holds single attributes and whole templates, and moves attribute values between memory and a
 * token through the slot's Cryptoki functions. A read goes through one helper that corrects the
 * length the token states; byte values need two such reads, the first for the size and the second
 * for the contents. Boolean and integer attributes point at a member of their own, byte attributes
 * own a heap buffer, and a template copies each inserted value into storage it owns. The length
 * field is shared by reading, wiping and allocating, so it must match the buffer whenever one is
 * attached.
 */
#include "p11/cryptoki/p11_attributes.h"

#include <openssl/crypto.h>

#include <cstring>

#include "p11/cryptoki/p11_attr_kinds.h"
#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_names.h"
#include "p11/cryptoki/p11_slot.h"
#include "rtl/textutil.h"

namespace {

constexpr CK_ULONG kMaxTextBytes = 32767;

// The largest attribute value taken from a token (a certificate or a data
// object's contents stays far below it).
constexpr CK_ULONG kMaxValueBytes = CK_ULONG(64) << 20;

// A token's answer is held to the standard. A value read that states more
// bytes than the buffer holds (also "unavailable" with an error) keeps the
// buffer's length, so that nothing reads or wipes past it, and is "buffer
// too small" when the token called it a success; a size query that states
// no size, or more than kMaxValueBytes, is refused.
CK_RV checkedAnswer(CK_RV rv, CK_ATTRIBUTE& attr, CK_ULONG capacity) {
  // With a 16-byte buffer and a stated length of 40, the length returns to 16 and CKR_OK becomes
  // CKR_BUFFER_TOO_SMALL. CK_UNAVAILABLE_INFORMATION is all ones, so it is caught here too.
  if (attr.pValue != nullptr && attr.ulValueLen > capacity) {
    attr.ulValueLen = capacity;
    return rv == CKR_OK ? CKR_BUFFER_TOO_SMALL : rv;
  }
  if (rv != CKR_OK) return rv;
  // Must precede the size limit: all ones also exceeds kMaxValueBytes and would otherwise be
  // reported as a memory shortage.
  if (attr.pValue == nullptr && attr.ulValueLen == CK_UNAVAILABLE_INFORMATION) return CKR_ATTRIBUTE_TYPE_INVALID;
  if (attr.pValue == nullptr && attr.ulValueLen > kMaxValueBytes) return CKR_HOST_MEMORY;
  return CKR_OK;
}

// A null pValue makes this a size query, any other pValue a read into that buffer. Returns 0 on
// success, else the slot error or what pkcs11Error makes of the Cryptoki code.
uint32_t readAttribute(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE& attr,
                  const char* caller, const char* failure) {
  if (slot == nullptr || !slot->isValid()) return p11rc::kSlotInvalid;
  pkcs11debug("C_GetAttributeValue", caller, slot, static_cast<long long>(session));
  // Taken before the call, because C_GetAttributeValue overwrites ulValueLen with the token's
  // answer.
  const CK_ULONG capacity = attr.pValue != nullptr ? attr.ulValueLen : 0;
  const CK_RV rv = checkedAnswer(slot->API()->C_GetAttributeValue(session, object, &attr, 1), attr, capacity);
  return rv == CKR_OK ? 0 : pkcs11Error(failure, rv, slot, session);
}

// A null pValue counts as length 0 whatever ulValueLen says, so an entry that has only been sized
// is not dereferenced.
TCString valueText(const CK_ATTRIBUTE& attr) {
  const auto* bytes = static_cast<const uint8_t*>(attr.pValue);
  const CK_ULONG len = bytes != nullptr ? attr.ulValueLen : 0;
  switch (attrValueTypeByID(attr.type)) {
    case akBool:
      return len > 0 && bytes[0] != 0 ? "true" : "false";
    case akULong: {
      // A value too short for a CK_ULONG gives empty text; the copy below avoids an unaligned
      // read.
      if (len < sizeof(CK_ULONG)) return {};
      CK_ULONG v = 0;
      memcpy(&v, bytes, sizeof v);
      return TCString::format("0x%lX", v);
    }
    case akText:
      return TCString(reinterpret_cast<const char*>(bytes), static_cast<int>(len));
    default: {
      TCString hex;
      // Two digits per byte with no separator: 0A FF becomes "0AFF".
      for (CK_ULONG i = 0; i < len; ++i) hex.cat_printf("%02X", bytes[i]);
      return hex;
    }
  }
}

}  // namespace

// --- TCP11Attribute

TCP11Attribute::TCP11Attribute(CK_ATTRIBUTE_TYPE type) { attr_.type = type; }

// Only the pointer moves, not the bytes. When the value is a member of the other object, as in
// TCP11BoolAttr, that object must outlive this one.
TCP11Attribute::TCP11Attribute(TCP11Attribute& other) : attr_(other.attr_) {
  other.attr_.pValue = nullptr;
  other.attr_.ulValueLen = 0;
}

// Frees nothing, since the base does not know who owns pValue; TCP11BinAttr releases its buffer in
// its own destructor.
TCP11Attribute::~TCP11Attribute() = default;

// After this call a TCP11BinAttr no longer frees the buffer, so the receiver has to release it
// with delete[].
void TCP11Attribute::moveTo(CK_ATTRIBUTE& out) {
  out = attr_;
  attr_.pValue = nullptr;
  attr_.ulValueLen = 0;
}

// Orders by type, then length, then bytes, so a shorter value sorts first whatever it contains: FF
// comes before 01 02.
int TCP11Attribute::cmp(const TCP11Attribute& other) const {
  if (attr_.type != other.attr_.type) return attr_.type < other.attr_.type ? -1 : 1;
  if (attr_.ulValueLen != other.attr_.ulValueLen) return attr_.ulValueLen < other.attr_.ulValueLen ? -1 : 1;
  if (attr_.ulValueLen == 0) return 0;
  // A length without bytes is what a size query leaves behind; two such entries of equal type and
  // length are equal.
  if (attr_.pValue == nullptr || other.attr_.pValue == nullptr) return attr_.pValue == other.attr_.pValue ? 0 : 1;
  return memcmp(attr_.pValue, other.attr_.pValue, attr_.ulValueLen);
}

// The base copy shares the value pointer; the derived classes override this to give the clone a
// value of its own.
TCP11Attribute* TCP11Attribute::clone() const {
  auto* copy = new TCP11Attribute(attr_.type);
  copy->attr_ = attr_;
  return copy;
}

// Reads into the storage attr_ already points at. For boolean and integer attributes that is
// value_, so getValue() returns what was loaded.
uint32_t TCP11Attribute::load(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  return readAttribute(slot, session, object, attr_, "TCP11Attribute::load", "C_GetAttribute()");
}

uint32_t TCP11Attribute::store(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  if (slot == nullptr || !slot->isValid()) return p11rc::kSlotInvalid;
  pkcs11debug("C_SetAttributeValue", "TCP11Attribute::store", slot, static_cast<long long>(session));
  const CK_RV rv = slot->API()->C_SetAttributeValue(session, object, &attr_, 1);
  return rv == CKR_OK ? 0 : pkcs11Error("C_SetAttributeValue", rv, slot, session);
}

// --- TCP11BoolAttr, TCP11IntAttr

TCP11BoolAttr::TCP11BoolAttr(CK_ATTRIBUTE_TYPE type, bool value) : TCP11Attribute(type), value_(value ? 1 : 0) {
  // attr_ refers to the member itself, so a later setValue() reaches store() without touching
  // attr_.
  attr_.pValue = &value_;
  attr_.ulValueLen = sizeof value_;
}

// Goes through the value constructor so that pValue refers to this object's value_; a memberwise
// copy would keep pointing into the other object.
TCP11BoolAttr::TCP11BoolAttr(const TCP11BoolAttr& other) : TCP11BoolAttr(other.type(), other.getValue()) {}

TCP11IntAttr::TCP11IntAttr(CK_ATTRIBUTE_TYPE type, CK_ULONG value) : TCP11Attribute(type), value_(value) {
  attr_.pValue = &value_;
  attr_.ulValueLen = sizeof value_;
}

TCP11IntAttr::TCP11IntAttr(const TCP11IntAttr& other) : TCP11IntAttr(other.type(), other.getValue()) {}

// --- TCP11BinAttr

TCP11BinAttr::TCP11BinAttr() : TCP11Attribute(0) {}

// With pValue null, the first read is a size query.
TCP11BinAttr::TCP11BinAttr(CK_ATTRIBUTE_TYPE type) : TCP11Attribute(type) {}

TCP11BinAttr::TCP11BinAttr(CK_ATTRIBUTE_TYPE type, const void* data, CK_ULONG length) : TCP11Attribute(type) {
  setValue(data, length);
}

TCP11BinAttr::TCP11BinAttr(const TCP11BinAttr& other) : TCP11Attribute(other.type()) {
  setValue(other.data(), other.size());
}

TCP11BinAttr::TCP11BinAttr(CK_ATTRIBUTE_TYPE type, BIGNUM* number, bool freeNumber) : TCP11Attribute(type) {
  setBignum(number, freeNumber);
}

TCP11BinAttr::TCP11BinAttr(CK_ATTRIBUTE_TYPE type, const BIGNUM* number) : TCP11Attribute(type) {
  setConstBignum(number);
}

TCP11BinAttr::TCP11BinAttr(CK_ATTRIBUTE_TYPE type, unsigned long value) : TCP11Attribute(type) { setULong(value); }

TCP11BinAttr::TCP11BinAttr(CK_ATTRIBUTE_TYPE type, const ASN1_STRING* text) : TCP11Attribute(type) {
  if (text != nullptr) setValue(ASN1_STRING_get0_data(text), static_cast<CK_ULONG>(ASN1_STRING_length(text)));
}

TCP11BinAttr::~TCP11BinAttr() { free(); }

TCP11BinAttr& TCP11BinAttr::operator=(const TCP11BinAttr& other) {
  // Needed because setValue() frees the old buffer before copying; on self-assignment the source
  // would already be gone.
  if (this != &other) {
    attr_.type = other.type();
    setValue(other.data(), other.size());
  }
  return *this;
}

// The data must not lie in the current buffer, which is freed first. Null data with a non-zero
// length reserves the buffer but leaves its contents unset.
void TCP11BinAttr::setValue(const void* data, CK_ULONG length) {
  free();
  attr_.ulValueLen = length;
  if (length == 0) return;
  allocate();
  if (data != nullptr) memcpy(attr_.pValue, data, length);
}

CK_ULONG TCP11BinAttr::getValue(const uint8_t*& out) const {
  out = static_cast<const uint8_t*>(attr_.pValue);
  return attr_.ulValueLen;
}

// 65537 is stored as the three bytes 01 00 01. Zero needs no bytes, so pValue stays null and the
// length 0.
void TCP11BinAttr::setConstBignum(const BIGNUM* number) {
  free();
  if (number == nullptr) return;
  const int n = BN_num_bytes(number);
  attr_.ulValueLen = static_cast<CK_ULONG>(n);
  if (n == 0) return;
  allocate();
  BN_bn2bin(number, static_cast<unsigned char*>(attr_.pValue));
}

// With freeNumber set the number is wiped and freed here, and the caller must not use it again.
void TCP11BinAttr::setBignum(BIGNUM* number, bool freeNumber) {
  setConstBignum(number);
  if (freeNumber) BN_clear_free(number);
}

// Stores big-endian number bytes, as for CKA_PUBLIC_EXPONENT, not the native CK_ULONG that types
// such as CKA_MODULUS_BITS hold. If BN_new fails, the previous value remains.
void TCP11BinAttr::setULong(unsigned long value) {
  BIGNUM* number = BN_new();
  if (number == nullptr) return;
  BN_set_word(number, value);
  setBignum(number, true);
}

// The caller owns the returned number and has to free it.
BIGNUM* TCP11BinAttr::getBignum() const {
  return BN_bin2bn(static_cast<const unsigned char*>(attr_.pValue), static_cast<int>(attr_.ulValueLen), nullptr);
}

TCString TCP11BinAttr::getText() const {
  const auto* bytes = static_cast<const char*>(attr_.pValue);
  if (bytes == nullptr) return {};
  CK_ULONG n = attr_.ulValueLen < kMaxTextBytes ? attr_.ulValueLen : kMaxTextBytes;
  while (n > 0 && bytes[n - 1] == 0) --n;
  // The inner string supplies the terminating zero that the UTF-8 conversion relies on.
  return TCString(TCString(bytes, static_cast<int>(n)).c_str(), scFromUtf8);
}

// Labels the value as CKA_VALUE, a bytes type, so hex comes out even when the attribute's own type
// is boolean or text.
TCString TCP11BinAttr::asHex() const { return valueText(CK_ATTRIBUTE{CKA_VALUE, attr_.pValue, attr_.ulValueLen}); }

// Takes the size from ulValueLen, which must be set beforehand, and keeps a buffer that is already
// there.
void TCP11BinAttr::allocate() {
  if (attr_.pValue != nullptr || attr_.ulValueLen == 0) return;
  auto* buffer = new uint8_t[attr_.ulValueLen + 1];
  buffer[attr_.ulValueLen] = 0;
  attr_.pValue = buffer;
}

// freeData() must run before the length is cleared, because it wipes ulValueLen bytes.
void TCP11BinAttr::free() {
  freeData();
  attr_.ulValueLen = 0;
}

void TCP11BinAttr::freeData() {
  if (attr_.pValue == nullptr) return;
  OPENSSL_cleanse(attr_.pValue, attr_.ulValueLen);
  delete[] static_cast<uint8_t*>(attr_.pValue);
  attr_.pValue = nullptr;
}

uint32_t TCP11BinAttr::getSize(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                               CK_ULONG& length) {
  length = 0;
  // Drops the old buffer so that pValue is null, which turns the next read into a size query.
  free();
  const uint32_t rc = readAttribute(slot, session, object, attr_, "TCP11BinAttr::getSize", "TCP11BinAttr::getSize");
  if (rc == 0) length = attr_.ulValueLen;
  return rc;
}

// Expects the length from getSize(). If the value has grown since then, the read fails with the
// buffer-too-small code instead of overrunning.
uint32_t TCP11BinAttr::readValue(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  allocate();
  return readAttribute(slot, session, object, attr_, "TCP11BinAttr::readValue", "C_GetAttributeValue(data)");
}

// For a 256-byte modulus, getSize() sets the length to 256, allocate() takes 257 bytes, and the
// second read fills the first 256.
uint32_t TCP11BinAttr::load(TCP11Slot* slot, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  CK_ULONG length = 0;
  const uint32_t rc = getSize(slot, session, object, length);
  return rc == 0 ? readValue(slot, session, object) : rc;
}

// --- TCP11Tempalte

TCP11Tempalte::TCP11Tempalte() { entries_.reserve(8); }

TCP11Tempalte::TCP11Tempalte(CK_OBJECT_CLASS objectClass) : TCP11Tempalte() {
  addIntAttribute(CKA_CLASS, objectClass);
}

TCP11Tempalte::TCP11Tempalte(const TCP11Tempalte& other) : TCP11Tempalte() { copy(other); }

TCP11Tempalte::~TCP11Tempalte() { reset(); }

// The attribute's kind, not only its length, decides: a one-byte CKA_ID or an
// eight-byte label is a byte value like any other.
bool TCP11Tempalte::isBoolEntry(const CK_ATTRIBUTE& entry) {
  return entry.ulValueLen == 1 && attrValueTypeByID(entry.type) == akBool;
}

bool TCP11Tempalte::isIntegerEntry(const CK_ATTRIBUTE& entry) {
  return entry.ulValueLen == sizeof(CK_ULONG) && attrValueTypeByID(entry.type) == akULong;
}

// The returned pointer refers into entries_ and may dangle after a later insertion makes the
// vector grow; the value behind pValue does not move.
CK_ATTRIBUTE* TCP11Tempalte::insert(const CK_ATTRIBUTE& entry) {
  CK_ATTRIBUTE copy{entry.type, nullptr, entry.ulValueLen};
  const auto* source = static_cast<const uint8_t*>(entry.pValue);
  if (isBoolEntry(entry)) {
    // Boolean entries share two members, so writing through one entry's pValue would change the
    // others with the same value.
    copy.pValue = source != nullptr && source[0] != 0 ? &true_ : &false_;
  } else if (isIntegerEntry(entry)) {
    CK_ULONG value = 0;
    if (source != nullptr) memcpy(&value, source, sizeof value);
    // A list keeps its elements in place as it grows; a vector would move them and break the
    // stored pointers.
    integers_.push_back(value);
    copy.pValue = &integers_.back();
  } else {
    // The extra byte gives an empty value a non-null pointer, and make_unique zeroes the buffer,
    // so a zero follows the contents.
    buffers_.push_back(std::make_unique<uint8_t[]>(entry.ulValueLen + 1));
    if (source != nullptr && entry.ulValueLen > 0) memcpy(buffers_.back().get(), source, entry.ulValueLen);
    copy.pValue = buffers_.back().get();
  }
  entries_.push_back(copy);
  return &entries_.back();
}

CK_ATTRIBUTE* TCP11Tempalte::addIntAttribute(CK_ATTRIBUTE_TYPE type, CK_ULONG value) {
  return insert(CK_ATTRIBUTE{type, &value, sizeof value});
}

CK_ATTRIBUTE* TCP11Tempalte::addBoolAttribute(CK_ATTRIBUTE_TYPE type, CK_BBOOL value) {
  // Only 1 counts as true here: 2 becomes CK_FALSE, whereas insert() takes any non-zero byte as
  // true.
  CK_BBOOL v = value == 1 ? CK_TRUE : CK_FALSE;
  return insert(CK_ATTRIBUTE{type, &v, 1});
}

CK_ATTRIBUTE* TCP11Tempalte::addBinAttribute(CK_ATTRIBUTE_TYPE type, const void* data, CK_ULONG length) {
  return insert(CK_ATTRIBUTE{type, const_cast<void*>(data), length});
}

CK_ATTRIBUTE* TCP11Tempalte::addStrAttribute(CK_ATTRIBUTE_TYPE type, const char* text) {
  const TCString utf8(text != nullptr ? text : "", scToUtf8);
  // insert() copies the bytes, so the temporary string may end with this function.
  return addBinAttribute(type, utf8.c_str(), static_cast<CK_ULONG>(utf8.length()));
}

// Type and length select the store to search, so both must be unchanged since insertion. Booleans
// own nothing and need no release.
void TCP11Tempalte::releaseValue(const CK_ATTRIBUTE& entry) {
  if (isIntegerEntry(entry)) {
    for (auto it = integers_.begin(); it != integers_.end(); ++it)
      if (&*it == entry.pValue) {
        integers_.erase(it);
        return;
      }
  } else if (!isBoolEntry(entry)) {
    for (auto it = buffers_.begin(); it != buffers_.end(); ++it)
      if (it->get() == entry.pValue) {
        OPENSSL_cleanse(it->get(), entry.ulValueLen);
        buffers_.erase(it);
        return;
      }
  }
}

void TCP11Tempalte::remove(CK_ATTRIBUTE* entry) {
  const int index = indexOf(entry);
  if (index >= 0) atRemove(index);
}

void TCP11Tempalte::atRemove(int index) {
  if (index < 0 || index >= getCount()) return;
  // Must come before the erase, since the entry passed by reference lives in entries_.
  releaseValue(entries_[static_cast<size_t>(index)]);
  entries_.erase(entries_.begin() + index);
}

// Compares addresses, not types or values, so a copy of an entry is not found.
int TCP11Tempalte::indexOf(const CK_ATTRIBUTE* entry) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (&entries_[i] == entry) return static_cast<int>(i);
  return -1;
}

void TCP11Tempalte::copy(const TCP11Tempalte& other) {
  // Without this check, reset() would empty the source before it is read.
  if (this == &other) return;
  reset();
  for (const CK_ATTRIBUTE& entry : other.entries_) insert(entry);
}

void TCP11Tempalte::reset() {
  for (const CK_ATTRIBUTE& entry : entries_)
    if (entry.ulValueLen != 1 && entry.ulValueLen != sizeof(CK_ULONG) && entry.pValue != nullptr)
      OPENSSL_cleanse(entry.pValue, entry.ulValueLen);
  entries_.clear();
  integers_.clear();
  buffers_.clear();
}

TCString typeAttrValue(const CK_ATTRIBUTE& attribute) {
  TCString out;
  out.printf("%s: %s", pkcs11AttrName(attribute.type), valueText(attribute).c_str());
  return out;
}

TCString typeAttrValue(const TCP11Attribute& attribute) { return typeAttrValue(attribute.getAttribute()); }
