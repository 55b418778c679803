// The record functions of the flat C interface.
#include <cstring>

#include "api/db/object_rec.h"
#include "api/flatapi/flat_export.h"
#include "rtl/textutil.h"

namespace {

using R = TVyX509ObjInfo;
// Field bits by the flat record's names (ObjectBasePolicy is AlgorithmID).
struct RecBits : R {
  // The setter macros paste "f" onto the record's field name, so ObjectBasePolicy needs a constant
  // of that spelling.
  static constexpr uint64_t fObjectBasePolicy = fAlgorithmID;
};

// Stores the number and sets its used-field bit in one step. Zero counts as "not given": the field
// becomes 0 and the bit is passed as off.
template <class T>
uint64_t setNumber(TVyXObjectRec* rec, T& field, T value, uint64_t bit) {
  field = value;
  return setRecBit(rec, bit, value != 0);
}

// Key identifiers are held as hex text, two digits a byte, so 20 bytes become 40 characters. A
// null id takes the same path as an empty text.
uint64_t setKeyIDBin(TVyXObjectRec* rec, uint64_t bit, const __VyX_CDSTUBigNum* id) {
  const std::string hex = id == nullptr ? std::string() : bin2hex(id->data, id->length);
  return setRecText(rec, bit, hex.c_str());
}

}  // namespace

extern "C" {

// rec must not be null. The size is written after the memset, which would wipe it; functions that
// check vyxRecordTooSmall refuse a record without it.
TVyXObjectRec* VyXRec_Clear(TVyXObjectRec* rec) {
  memset(rec, 0, sizeof *rec);
  rec->RecordSize = VYX_OBJECT_REC_SIZE;
  return rec;
}

#define VYX_REC_TEXT_SETTER(name) \
  uint64_t VyXRec_set##name(TVyXObjectRec* rec, const char* value) { return setRecText(rec, RecBits::f##name, value); }
// T is named explicitly, so a list entry whose type differs from the record's field does not
// compile.
#define VYX_REC_NUMBER_SETTER(name, type)                     \
  uint64_t VyXRec_set##name(TVyXObjectRec* rec, type value) { \
    return setNumber<type>(rec, rec->name, value, RecBits::f##name); \
  }
// The same list is expanded again below for the underscore aliases, so one new entry yields both
// the setter and its alias.
VYX_REC_SETTERS(VYX_REC_TEXT_SETTER, VYX_REC_NUMBER_SETTER)
#undef VYX_REC_TEXT_SETTER
#undef VYX_REC_NUMBER_SETTER

uint64_t VyXRec_setSubjectKeyIDBin(TVyXObjectRec* rec, const __VyX_CDSTUBigNum* id) {
  return setKeyIDBin(rec, R::fSubjectKeyID, id);
}

uint64_t VyXRec_setIssuerKeyIDBin(TVyXObjectRec* rec, const __VyX_CDSTUBigNum* id) {
  return setKeyIDBin(rec, R::fIssuerKeyID, id);
}

uint32_t VyXRec_setUsedFieldsDef(TVyXObjectRec* rec) { return setRecUsedFieldsDef(rec); }

}  // extern "C"

VYX_UNDERSCORE_ALIAS(VyXRec_Clear)
#define VYX_REC_ALIAS(name, ...) VYX_UNDERSCORE_ALIAS(VyXRec_set##name)
VYX_REC_SETTERS(VYX_REC_ALIAS, VYX_REC_ALIAS)
#undef VYX_REC_ALIAS
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectKeyIDBin)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerKeyIDBin)
VYX_UNDERSCORE_ALIAS(VyXRec_setUsedFieldsDef)
