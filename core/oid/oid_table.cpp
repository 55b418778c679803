/*
 * Keeps one process-wide list of object descriptors, sorted by short name and made of owned heap
 * copies. Registration searches by short name, copies the row with a translated long name, inserts
 * it in order and then asks OpenSSL for the NID. Lookups hand out pointers to the stored rows;
 * these survive later insertions but not freeAll. Two helpers at the end pick the ASN.1 string
 * type for attribute values.
 */
#include "core/oid/oid_table.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>

#include "core/oid/national_objects.h"
#include "rtl/translate.h"

namespace {

// Null text becomes an empty string, so a null result means out of memory, which is what
// createDescr tests for.
char* copyText(const char* text) {
  if (text == nullptr) text = "";
  const size_t n = std::strlen(text) + 1;
  auto* out = static_cast<char*>(std::malloc(n));
  if (out != nullptr) std::memcpy(out, text, n);
  return out;
}

}  // namespace

TC_OID_DESCRIPTOR_List::~TC_OID_DESCRIPTOR_List() { freeAll(); }

void TC_OID_DESCRIPTOR_List::freeAll() {
  for (OID_DESCRIPTOR_str* d : items_) freeDescr(d);
  items_.clear();
}

OID_DESCRIPTOR_str* TC_OID_DESCRIPTOR_List::createDescr(const OID_DESCRIPTOR_str* descr) {
  // Zeroed memory lets freeDescr release a half-filled copy when one of the strings fails.
  auto* d = static_cast<OID_DESCRIPTOR_str*>(std::calloc(1, sizeof(OID_DESCRIPTOR_str)));
  if (d == nullptr) return nullptr;
  d->oid = copyText(descr->oid);
  d->sn = copyText(descr->sn);
  d->ln = copyText(vlmTranslateString(descr->ln != nullptr ? descr->ln : ""));
  d->valueType = descr->valueType;
  d->nid = 0;
  if (d->oid == nullptr || d->sn == nullptr || d->ln == nullptr) {
    freeDescr(d);
    return nullptr;
  }
  return d;
}

void TC_OID_DESCRIPTOR_List::freeDescr(OID_DESCRIPTOR_str* descr) {
  if (descr == nullptr) return;
  std::free(descr->sn);
  std::free(descr->ln);
  std::free(descr->oid);
  std::free(descr);
}

// Answers the first index whose name is not below sn, or the row count. With rows a, c, e: "c"
// gives 1, "d" gives 2 and "f" gives 3.
size_t TC_OID_DESCRIPTOR_List::lowerBound(const char* sn) const {
  size_t lo = 0, hi = items_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (std::strcmp(items_[mid]->sn, sn) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

OID_DESCRIPTOR_str* TC_OID_DESCRIPTOR_List::bySn(const char* sn) const {
  if (sn == nullptr) return nullptr;
  const size_t i = lowerBound(sn);
  return (i < items_.size() && std::strcmp(items_[i]->sn, sn) == 0) ? items_[i] : nullptr;
}

int TC_OID_DESCRIPTOR_List::addOID(const OID_DESCRIPTOR_str* descr) {
  if (descr == nullptr || descr->sn == nullptr) return 0;
  // The first registration of a short name wins; a different OID in the later row is not looked
  // at.
  if (OID_DESCRIPTOR_str* existing = bySn(descr->sn)) return existing->nid;
  OID_DESCRIPTOR_str* copy = createDescr(descr);
  if (copy == nullptr) return 0;
  // The row goes in before its object is created, so a refused one stays with NID 0 and
  // registerObjects can try it again.
  items_.insert(items_.begin() + static_cast<long>(lowerBound(copy->sn)), copy);
  // The crypto library receives the translated long name.
  copy->nid = dll_OBJ_create(copy->oid, copy->sn, copy->ln);
  return copy->nid;
}

int TC_OID_DESCRIPTOR_List::addOID(const char* sn, const char* ln, const char* oid, unsigned valueType) {
  OID_DESCRIPTOR_str d{const_cast<char*>(sn), const_cast<char*>(ln), const_cast<char*>(oid), 0, valueType};
  return addOID(&d);
}

int TC_OID_DESCRIPTOR_List::nidBySn(const char* sn) const {
  const OID_DESCRIPTOR_str* d = bySn(sn);
  return d != nullptr ? d->nid : 0;
}

// The order is by name, so this is a linear scan. NID 0 would match a row not yet created, which
// is why OID_descrByNid filters it out.
OID_DESCRIPTOR_str* TC_OID_DESCRIPTOR_List::byNID(int nid) const {
  for (OID_DESCRIPTOR_str* d : items_)
    if (d->nid == nid) return d;
  return nullptr;
}

OID_DESCRIPTOR_str* TC_OID_DESCRIPTOR_List::at(int i) const {
  return (i >= 0 && i < count()) ? items_[static_cast<size_t>(i)] : nullptr;
}

// The count includes rows that OpenSSL refused again.
int TC_OID_DESCRIPTOR_List::registerObjects() {
  int processed = 0;
  for (OID_DESCRIPTOR_str* d : items_) {
    if (d->nid != 0) continue;
    d->nid = dll_OBJ_create(d->oid, d->sn, d->ln);
    ++processed;
  }
  return processed;
}

TC_OID_DESCRIPTOR_List& VyXOidTable() {
  // Function-local: constructed on first use, whichever library asks first.
  static TC_OID_DESCRIPTOR_List table;
  return table;
}

int VyXRegisterObject(const OID_DESCRIPTOR_str* descr) { return VyXOidTable().addOID(descr); }

int VyXRegisterObjects() { return 0; }

OID_DESCRIPTOR_str* VyXObjectsTable(int i) { return VyXOidTable().at(i); }

OID_DESCRIPTOR_str* OID_descrBySN(const char* sn) { return VyXOidTable().bySn(sn); }

OID_DESCRIPTOR_str* OID_descrByNid(int nid) { return nid == 0 ? nullptr : VyXOidTable().byNID(nid); }

int getAttrTypeByNid(int nid) {
  if (nid == NID_telephoneNumber) return V_ASN1_PRINTABLESTRING;
  static const VyObj kPrintable[] = {VyObj::AttrPrintable1, VyObj::AttrPrintable2,  VyObj::ExtCertProfile,
                                     VyObj::AttrPrintable3, VyObj::AttrPrintable4,  VyObj::AttrPrintable5,
                                     VyObj::AttrPrintable6, VyObj::DirDrfouCode,    VyObj::DirEdrpouCode,
                                     VyObj::DirUnzr,        VyObj::DirPassportNumber, VyObj::DirCardId,
                                     VyObj::DirExternalUserId};
  for (VyObj obj : kPrintable)
    if (vyIs(nid, obj)) return V_ASN1_PRINTABLESTRING;
  return V_ASN1_OCTET_STRING;
}

// Bytes are read as unsigned, since a signed char would make 0x80 and above negative. "Kyiv" stays
// 19, while "Київ" in UTF-8 starts with 0xD0 and gives 12.
int ruCheckAttrType(int type, const char* text) {
  if (type != V_ASN1_PRINTABLESTRING || text == nullptr) return type;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    if (*p >= 0x80) return V_ASN1_UTF8STRING;
  return type;
}
