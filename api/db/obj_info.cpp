/*
 * Stores, copies and compares the fields of an object record, driven by a table built from the
 * field list. A field is addressed by a single-bit mask, which becomes an index into the table and
 * into the parallel arrays of texts and numbers. The typed setters keep the used-fields mask in
 * step with the values, and the copy routines go through them, so truncation and mask upkeep
 * happen in one place. The object's bytes are held apart from the fields, with one owner at a
 * time, and the row identifier is derived from the class and the key field.
 */
#include "api/db/obj_info.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/velmar_engine/gost_mac.h"
#include "core/xml/doc_text.h"
#include "rtl/textutil.h"
#include "rtl/timeutil.h"

namespace {

// None marks an index without a field; the accessors treat it as an empty value and the setters
// refuse it.
enum class FieldKind { None, Text, Long, ULong, Time };

struct FieldInfo {
  FieldKind kind = FieldKind::None;
  int capacity = 0;
  bool ignoreCase = false;
  const char* name = "";
};

// The list has no entry for bit 26, so that slot keeps kind None and the BLOB bit falls through
// the field code without effect.
struct FieldTable {
  FieldInfo f[TVyX509ObjInfo::kFieldCount];
  FieldTable() {
#define VYX_KIND_TEXT FieldKind::Text
#define VYX_KIND_LONG FieldKind::Long
#define VYX_KIND_ULONG FieldKind::ULong
#define VYX_KIND_TIME FieldKind::Time
// A registration date is stored like other times; only its named setter replaces 0 by the current
// time.
#define VYX_KIND_REGTIME FieldKind::Time
// The entry for bit 7 becomes f[7] = {Text, 65, true, "IssuerSerialNumber"}.
#define VYX_FIELD_INFO(bit, nm, kind, cap, ic) f[bit] = FieldInfo{VYX_KIND_##kind, cap, ic, #nm};
    VYX_OBJ_FIELDS(VYX_FIELD_INFO)
#undef VYX_FIELD_INFO
  }
};

// Built on first use, so records created during static initialisation in other units find it
// ready.
const FieldTable& fieldTable() {
  static const FieldTable t;
  return t;
}

// The index of a single-bit mask, -1 for anything else.
int fieldIndex(uint64_t bit) {
  // Clearing the lowest set bit leaves 0 only for a single bit: 0x1000 & 0xFFF is 0 and gives
  // index 12, while 0x3000 & 0x2FFF leaves 0x2000 and gives -1. Zero is refused first because
  // __builtin_ctzll is undefined for it.
  if (bit == 0 || (bit & (bit - 1)) != 0) return -1;
  const int i = __builtin_ctzll(bit);
  return i < TVyX509ObjInfo::kFieldCount ? i : -1;
}

// Index -1 answers an entry of kind None, so callers test the kind before they touch text_ or num_
// and need no check of the index.
const FieldInfo& fieldInfo(int i) {
  static const FieldInfo none;
  return i < 0 ? none : fieldTable().f[i];
}

// Reduces a 64-bit difference before it becomes an int; a difference of 2^32 would otherwise
// narrow to 0 and read as equal.
int signOf(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

TVyX509ObjInfo::TVyX509ObjInfo() = default;

// Virtual dispatch no longer reaches a derived override at this point, so a derived class has to
// release its own storage itself.
TVyX509ObjInfo::~TVyX509ObjInfo() { TVyX509ObjInfo::free(); }

void TVyX509ObjInfo::free() {
  // Swapping with a temporary gives the buffer back, whereas clear() may keep the capacity.
  for (auto& t : text_) std::string().swap(t);
  freeBlob();
}

// RowID stays as it is here; clearData zeroes it but keeps ObjectClass.
void TVyX509ObjInfo::resetFields() {
  free();
  UsedFields = 0;
  ObjectClass = 0;
  for (auto& n : num_) n = 0;
}

void TVyX509ObjInfo::clear() {
  resetFields();
  RecordSize = kPlainRecordSize;
}

void TVyX509ObjInfo::clearData() {
  UsedFields = 0;
  // These are all the number fields of the list. A new one has to be added here as well, while
  // resetFields sweeps the whole array.
  for (uint64_t b : {fNotBeforeDate, fNotAfterDate, fRevokationDate, fRegistrationDate, fStatus, fRevokeReason,
                     fFlags, fObjectPofileID})
    num_[fieldIndex(b)] = 0;
  RowID = 0;
  free();
}

void TVyX509ObjInfo::freeStr(uint64_t bit) {
  const int i = fieldIndex(bit);
  if (fieldInfo(i).kind == FieldKind::Text) std::string().swap(text_[i]);
}

// Rebuilds the mask from the values alone, so a bit set for an empty field is lost. The answer
// holds the low 32 bits; fields 32 to 36 are seen only in UsedFields.
uint32_t TVyX509ObjInfo::setupUsedFields() {
  UsedFields = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const bool used = fieldInfo(i).kind == FieldKind::Text ? !text_[i].empty() : num_[i] != 0;
    if (used) UsedFields |= uint64_t(1) << i;
  }
  if (blob_ != nullptr) UsedFields |= kBlobBit;
  return static_cast<uint32_t>(UsedFields);
}

// Marks fields without touching their values. A marked but empty field makes a pattern that
// compareVs matches only against records where that field is empty too.
void TVyX509ObjInfo::setUsedFields(uint32_t bits, bool reset) {
  if (reset) UsedFields = 0;
  UsedFields |= bits;
}

// Answers 0 when the bit is no text field, the bit when a text was stored, and its complement when
// the field was emptied. With capacity 33 at most 32 bytes are kept, which is 16 two-byte Cyrillic
// letters.
uint64_t TVyX509ObjInfo::setStrValue(uint64_t bit, const char* text) {
  const int i = fieldIndex(bit);
  if (fieldInfo(i).kind != FieldKind::Text) return 0;
  const size_t len = text == nullptr ? 0 : strlen(text);
  if (len == 0) {
    text_[i].clear();
    UsedFields &= ~bit;
    return ~bit;
  }
  // This can move the buffer, so text must not point into the same field.
  text_[i].reserve(fieldInfo(i).capacity);
  text_[i].assign(text, utf8Prefix(text, len, fieldInfo(i).capacity - 1));
  UsedFields |= bit;
  return bit;
}

namespace {

// Answers like setStrValue: at bit 18 the value 5 gives 0x40000, and 0 gives the complement of it.
uint64_t storeNumber(int64_t* slot, uint64_t& used, uint64_t bit, int64_t value) {
  *slot = value;
  if (value != 0) {
    used |= bit;
    return bit;
  }
  used &= ~bit;
  return ~bit;
}

}  // namespace

uint64_t TVyX509ObjInfo::setLongValue(uint64_t bit, int32_t value) {
  const int i = fieldIndex(bit);
  return fieldInfo(i).kind == FieldKind::Long ? storeNumber(&num_[i], UsedFields, bit, value) : 0;
}

// The value widens from unsigned, so 0x80000000 stays positive in the 64-bit slot.
uint64_t TVyX509ObjInfo::setULongValue(uint64_t bit, uint32_t value) {
  const int i = fieldIndex(bit);
  return fieldInfo(i).kind == FieldKind::ULong ? storeNumber(&num_[i], UsedFields, bit, value) : 0;
}

uint64_t TVyX509ObjInfo::setUI64Value(uint64_t bit, int64_t value) {
  const int i = fieldIndex(bit);
  return fieldInfo(i).kind == FieldKind::Time ? storeNumber(&num_[i], UsedFields, bit, value) : 0;
}

// 0 stores the current time.
void TVyX509ObjInfo::setRegistrationDate(int64_t t) {
  setUI64Value(fRegistrationDate, t == 0 ? static_cast<int64_t>(u_time()) : t);
}

// The pointer belongs to the record and holds until the field is next changed or released.
const char* TVyX509ObjInfo::getStrCharValue(uint64_t bit) const {
  const int i = fieldIndex(bit);
  return fieldInfo(i).kind == FieldKind::Text ? text_[i].c_str() : "";
}

int64_t TVyX509ObjInfo::getNumValue(uint64_t bit) const {
  const int i = fieldIndex(bit);
  const FieldKind k = fieldInfo(i).kind;
  return k == FieldKind::None || k == FieldKind::Text ? 0 : num_[i];
}

bool TVyX509ObjInfo::isTextField(uint64_t bit) const { return fieldInfo(fieldIndex(bit)).kind == FieldKind::Text; }

int TVyX509ObjInfo::fieldCapacity(uint64_t bit) { return fieldInfo(fieldIndex(bit)).capacity; }

const char* TVyX509ObjInfo::fieldName(uint64_t bit) { return fieldInfo(fieldIndex(bit)).name; }

void TVyX509ObjInfo::setValueFromText(uint64_t bit, const char* text) {
  const int i = fieldIndex(bit);
  // Parsing stops at the first character that is no digit: "12ab" gives 12. A null text or one
  // without a number gives 0, which clears the field, the registration date included, since its
  // named setter is not used here.
  const int64_t n = text == nullptr ? 0 : strtoll(text, nullptr, 10);
  switch (fieldInfo(i).kind) {
    case FieldKind::Text: setStrValue(bit, text); break;
    case FieldKind::Long: setLongValue(bit, static_cast<int32_t>(n)); break;
    case FieldKind::ULong: setULongValue(bit, static_cast<uint32_t>(n)); break;
    case FieldKind::Time: setUI64Value(bit, n); break;
    case FieldKind::None: break;
  }
}

size_t utf8Prefix(const char* s, size_t len, size_t maxBytes) { return vydoc::utf8PrefixLength({s, len}, maxBytes); }

// ---- BLOB ----

void TVyX509ObjInfo::freeBlob() {
  OPENSSL_free(blob_);
  blob_ = nullptr;
  blobSize_ = 0;
  UsedFields &= ~kBlobBit;
}

uint8_t* TVyX509ObjInfo::allocateBLOB(uint32_t size) {
  freeBlob();
  // An empty object still gets one byte, because a null pointer means "no BLOB" to
  // setupUsedFields. On failure the old bytes are already gone and the bit is clear.
  blob_ = static_cast<uint8_t*>(OPENSSL_malloc(size > 0 ? size : 1));
  if (blob_ == nullptr) return nullptr;
  blobSize_ = size;
  UsedFields |= kBlobBit;
  return blob_;
}

// The old BLOB is freed first in both modes, so bytes must not be the record's own buffer. A
// failed copy leaves the record without a BLOB, which blob() shows.
void TVyX509ObjInfo::setObject(uint8_t* bytes, uint32_t size, bool copy) {
  if (!copy) {
    freeBlob();
    blob_ = bytes;
    blobSize_ = size;
    UsedFields |= kBlobBit;
    return;
  }
  uint8_t* to = allocateBLOB(size);
  if (to != nullptr && size > 0) memcpy(to, bytes, size);
}

// ---- copy and compare ----

namespace {

// Copies one field of `from` into `to` through the typed setter of its kind.
void copyField(TVyX509ObjInfo& to, uint64_t toBit, const TVyX509ObjInfo& from, uint64_t fromBit) {
  // The target's kind picks the setter, and the bits may differ, as in setIssuer. An unset source
  // field arrives as "" or 0 and clears the target.
  if (to.isTextField(toBit))
    to.setStrValue(toBit, from.getStrCharValue(fromBit));
  else
    switch (fieldInfo(fieldIndex(toBit)).kind) {
      case FieldKind::Long: to.setLongValue(toBit, static_cast<int32_t>(from.getNumValue(fromBit))); break;
      case FieldKind::ULong: to.setULongValue(toBit, static_cast<uint32_t>(from.getNumValue(fromBit))); break;
      case FieldKind::Time: to.setUI64Value(toBit, from.getNumValue(fromBit)); break;
      default: break;
    }
}

}  // namespace

void TVyX509ObjInfo::getFrom(const TVyX509ObjInfo& other, uint64_t mask) {
  if (mask == 0) mask = other.UsedFields;
  for (int i = 0; i < kFieldCount; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    if ((mask & bit) != 0 && fieldInfo(i).kind != FieldKind::None) copyField(*this, bit, other, bit);
  }
  if (ObjectClass == 0) ObjectClass = other.ObjectClass;
}

void TVyX509ObjInfo::setIssuer(const TVyX509ObjInfo& other, uint64_t mask) {
  if (mask == 0) mask = other.UsedFields;
  static const struct {
    uint64_t subject, issuer;
  } kMap[] = {{fSubjectCommonName, fIssuerCommonName},
              {fSubjectOrganizationName, fIssuerOrganizationName},
              {fSubjectOrganizationalUnitName, fIssuerOrganizationalUnitName},
              {fSubjectUID, fIssuerUID},
              {fSubjectKeyID, fIssuerKeyID}};
  // Subject bit 0 lands in issuer bit 4, for example. IssuerUID has the smaller capacity, so a
  // SubjectUID longer than 64 bytes is shortened.
  for (const auto& m : kMap)
    if ((mask & m.subject) != 0) copyField(*this, m.issuer, other, m.subject);
}

void TVyX509ObjInfo::copyFrom(TVyX509ObjInfo& other, bool take) {
  RowID = other.RowID;
  ObjectClass = other.ObjectClass;
  freeBlob();
  // Fields that other does not use keep their values here.
  getFrom(other, other.UsedFields & ~kBlobBit);
  if (take && other.blob_ != nullptr) {
    setObject(other.blob_, other.blobSize_, false);
    // The buffer has changed hands; without this both destructors would free it. When take is
    // false the copy ends up without a BLOB.
    other.blob_ = nullptr;
    other.blobSize_ = 0;
    other.UsedFields &= ~kBlobBit;
  }
}

void TVyX509ObjInfo::assignDBRecByFlags(TVyX509ObjInfo& target, uint64_t mask) const {
  const uint64_t m = mask & UsedFields & ~kBlobBit;
  // The test is needed because getFrom reads a zero mask as "all used fields", which would copy
  // everything instead of nothing.
  if (m != 0) target.getFrom(*this, m);
}

int TVyX509ObjInfo::compareByField(const TVyX509ObjInfo& other, uint64_t bit) const {
  if (bit == 0) {
    // Fields are visited in bit order, and the first difference decides the result.
    const uint64_t both = (UsedFields | other.UsedFields) & ~kBlobBit;
    for (int i = 0; i < kFieldCount; ++i)
      if ((both >> i & 1) != 0)
        if (int r = compareByField(other, uint64_t(1) << i)) return r;
    return 0;
  }
  const int i = fieldIndex(bit);
  const FieldInfo& f = fieldInfo(i);
  switch (f.kind) {
    case FieldKind::None: return 0;
    case FieldKind::Text: {
      const int r = f.ignoreCase ? strCompareIC(text_[i].c_str(), other.text_[i].c_str())
                                 : strcmp(text_[i].c_str(), other.text_[i].c_str());
      return signOf(r);
    }
    default: return signOf(num_[i] - other.num_[i]);
  }
}

int TVyX509ObjInfo::compareVs(const TVyX509ObjInfo& other) const {
  // Here other is the pattern: fields that only this record uses do not count, and 0 means a
  // match.
  const uint64_t m = other.UsedFields & ~(kBlobBit | fRevokeReason);
  for (int i = 0; i < kFieldCount; ++i)
    if ((m >> i & 1) != 0)
      if (int r = compareByField(other, uint64_t(1) << i)) return r;
  return 0;
}

bool TVyX509ObjInfo::isSame(const TVyX509ObjInfo& other) const {
  // Only this record's bits choose the rule, so swapping the two records can change the answer.
  // Without a common name and at least one code, the SubjectUID decides, and two empty ones count
  // as the same.
  const bool cn = (UsedFields & fSubjectCommonName) != 0;
  const bool edrpou = (UsedFields & fEDRPOUCode) != 0;
  const bool drfou = (UsedFields & fDRFOUCode) != 0;
  const bool sameCN = compareByField(other, fSubjectCommonName) == 0;
  const bool sameEdrpou = strcmp(EDRPOUCode(), other.EDRPOUCode()) == 0;
  const bool sameDrfou = strCompareIC(DRFOUCode(), other.DRFOUCode()) == 0;
  // Differing profiles never describe the same owner when names and codes
  // decide.
  const bool sameProfile = ObjectPofileID() == other.ObjectPofileID();
  if (cn && edrpou && drfou) return sameEdrpou && sameDrfou && sameCN && sameProfile;
  if (cn && edrpou) return sameProfile && sameEdrpou && sameCN;
  if (cn && drfou) return sameProfile && sameDrfou && sameCN;
  return strCompareIC(SubjectUID(), other.SubjectUID()) == 0;
}

// ---- status ----

void TVyX509ObjInfo::lock(bool on, int64_t time) {
  // The status is written past its setter so that its used bit stays as it was. Locking turns
  // 0x2002 into 0x2102, and unlocking restores it.
  const uint64_t statusBit = UsedFields & fStatus;
  num_[fieldIndex(fStatus)] = on ? (Status() | kHoldStatus) : (Status() & ~kHoldStatus);
  UsedFields = (UsedFields & ~fStatus) | statusBit;
  // Unlocking stores 0, which also clears the date's used bit.
  setUI64Value(fRevokationDate, on ? (time == 0 ? static_cast<int64_t>(u_time()) : time) : 0);
}

void TVyX509ObjInfo::initRowID() {
  // An existing identifier is kept, so a record reused for another object needs RowID zeroed
  // first.
  if (RowID != 0) return;
  uint8_t block[72] = {};
  const int64_t cls = ObjectClass;
  // The block is the class in 8 bytes, lowest first, then the key text padded with zeros to 64
  // bytes. SubjectKeyID holds at most 64 bytes, so it fits whole.
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(static_cast<uint64_t>(cls) >> (8 * i));
  const char* key = SubjectKeyID();
  memcpy(block + 8, key, std::min<size_t>(strlen(key), 64));
  uint8_t mac[8] = {};
  VyX_makeImitDS(block, sizeof block, block + 8, mac);
  uint64_t id = 0;
  // mac[0] becomes the lowest byte, whatever the machine's byte order.
  for (int i = 7; i >= 0; --i) id = id << 8 | mac[i];
  RowID = id;
}
