/*
 * Reads, edits, encodes and prints a single CRL entry held as an X509_REVOKED. The free functions
 * decode facts straight from a library entry, and the class uses them on the entry it owns.
 * serial_ refers to the serial inside entry_, so it is detached before the entry or its serial is
 * replaced and attached again afterwards. The record identifier is computed on first request and
 * then kept.
 */
#include "core/crl/x509_rev.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common/core_translate.h"
#include "core/common/shared_texts.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/attr_getters.h"
#include "core/objects/class_table.h"
#include "core/routines/shared_routines.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "core/xml/doc_text.h"

namespace {

// Room for the content of the record identifier: serial, date, reason.
constexpr size_t kRecordBufferSize = 1024;

// Passing null through lets attachSerial detach serial_ when there is no entry.
const ASN1_INTEGER* serialOf(const X509_REVOKED* e) {
  return e == nullptr ? nullptr : X509_REVOKED_get0_serialNumber(e);
}

void htmlRow(TCString& out, const char* label, const TCString& value) {
  htmlLabelValueRow(out, htmlEscape(vyxTr(label)).c_str(), htmlEscape(value.c_str()).c_str());
}

}  // namespace

time_t getInvalidityDate(const X509_REVOKED* e, bool local) {
  if (e == nullptr) return 0;
  // The call returns a newly decoded object that must be freed here. It gives null when the
  // extension is absent, occurs twice or does not decode, so all three read as 0.
  auto* t = static_cast<ASN1_GENERALIZEDTIME*>(X509_REVOKED_get_ext_d2i(e, NID_invalidity_date, nullptr, nullptr));
  if (t == nullptr) return 0;
  const time_t out = getTime_t(t, local);
  ASN1_GENERALIZEDTIME_free(t);
  return out;
}

time_t getRevokationDate(const X509_REVOKED* e, bool local) {
  return e == nullptr ? 0 : getTime_t(X509_REVOKED_get0_revocationDate(e), local);
}

int getRevRevokeReason(const X509_REVOKED* e) {
  if (e == nullptr) return kCrlReasonNone;
  auto* r = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(e, NID_crl_reason, nullptr, nullptr));
  if (r == nullptr) return kCrlReasonNone;
  const long reason = ASN1_ENUMERATED_get(r);
  ASN1_ENUMERATED_free(r);
  return static_cast<int>(reason);
}

int getRevokedSKID(const X509_REVOKED* e, char* out) {
  // Written first, so every return of 0 leaves an empty string in out.
  out[0] = '\0';
  if (e == nullptr) return 0;
  auto* ski = static_cast<ASN1_OCTET_STRING*>(X509_REVOKED_get_ext_d2i(e, NID_subject_key_identifier, nullptr, nullptr));
  if (ski == nullptr) return 0;
  TCString text;
  text.assignBuffer(ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski));
  ASN1_OCTET_STRING_free(ski);
  // The terminator is copied too: a 20-octet identifier needs at least 41 bytes in out.
  memcpy(out, text.c_str(), static_cast<size_t>(text.length()) + 1);
  return 1;
}

// Serial content octets, then the revocation date's characters, then the
// reason as 32-bit little-endian; parts that would pass the buffer are cut.
uint64_t getRevRecID(const X509_REVOKED* e) {
  if (e == nullptr) return 0;
  std::vector<unsigned char> buf(kRecordBufferSize, 0);
  size_t len = 0;
  auto append = [&](const unsigned char* data, size_t n) {
    // Four bytes are held back for the reason, so serial and date together take at most 1020. If
    // the serial uses them all, the date adds nothing.
    n = std::min(n, kRecordBufferSize - sizeof(int32_t) - len);
    if (n > 0) memcpy(buf.data() + len, data, n);
    len += n;
  };
  const ASN1_INTEGER* serial = serialOf(e);
  append(ASN1_STRING_get0_data(serial), static_cast<size_t>(ASN1_STRING_length(serial)));
  const ASN1_TIME* date = X509_REVOKED_get0_revocationDate(e);
  if (date != nullptr) append(ASN1_STRING_get0_data(date), static_cast<size_t>(ASN1_STRING_length(date)));
  const int32_t reason = getRevRevokeReason(e);
  // Shifting byte by byte gives the same order on every host. Reason 1 becomes 01 00 00 00, and a
  // missing reason (-1) becomes FF FF FF FF, which keeps it distinct from an explicit 0. A
  // 20-octet serial with a 13-character date makes 37 bytes in all.
  for (int i = 0; i < 4; ++i) buf[len++] = static_cast<unsigned char>(static_cast<uint32_t>(reason) >> (8 * i));
  return makeRecordID64(buf.data(), static_cast<unsigned>(len));
}

// The new empty entry is taken over, not duplicated. The constructors that delegate here rely on
// it, because the setters do nothing without an entry.
TVyX509Rev::TVyX509Rev() {
  setClass(kVyXClassCrlEntry);
  set(X509_REVOKED_new(), false);
}

TVyX509Rev::TVyX509Rev(const X509_REVOKED* e) {
  setClass(kVyXClassCrlEntry);
  set(e, true);
}

TVyX509Rev::TVyX509Rev(const TCASN1Integer& serial, const TCASN1Time& date) : TVyX509Rev() {
  setSerial(serial);
  setDate(date);
}

TVyX509Rev::TVyX509Rev(const TVyX509* cert, unsigned reason, long revTime, long invTime, bool local)
    : TVyX509Rev() {
  // The revocation time must be settled first, since the invalidity time falls back on it: with
  // both 0, both become the current time.
  if (revTime == 0) revTime = static_cast<long>(time(nullptr));
  if (invTime == 0) invTime = revTime;
  setDate(revTime, local);
  if (cert != nullptr) setSerial(cert->getSerial());
  // An unsigned value of 0xFFFFFFFF turns into -1 here, and setReason then adds no extension.
  setReason(static_cast<int>(reason));
  setInvalidityDate(TCASN1Time(static_cast<time_t>(invTime), local));
  if (cert != nullptr) owner_ = cert->commonName();
}

TVyX509Rev::TVyX509Rev(const TVyX509Rev& other) : TCASN1Base(other) {
  setClass(kVyXClassCrlEntry);
  *this = other;
}

// The entry is duplicated, and the cached reason is read again from the duplicate; the owner name
// and the identifier are copied as they stand.
TVyX509Rev& TVyX509Rev::operator=(const TVyX509Rev& other) {
  if (this == &other) return *this;
  set(other.entry_, true);
  owner_ = other.owner_;
  recordId_ = other.recordId_;
  return *this;
}

TVyX509Rev::~TVyX509Rev() {
  // serial_ is destroyed after this body has run, so it must let go of the entry's memory before
  // that is freed.
  serial_.setRefTo(nullptr);
  X509_REVOKED_free(entry_);
}

int TVyX509Rev::_do_i2d(unsigned char* out) {
  if (entry_ == nullptr) return 0;
  unsigned char* p = out;
  // The encoder advances the pointer it is given, hence the local p. With a null out it only
  // reports the length; a failure counts as 0.
  const int n = i2d_X509_REVOKED(entry_, out == nullptr ? nullptr : &p);
  return n < 0 ? 0 : n;
}

// The old entry is released before decoding, so a failed decode leaves the object without an entry
// and returns null. On success the result points just past the bytes consumed.
const unsigned char* TVyX509Rev::_do_d2i(const unsigned char* p, int size) {
  serial_.setRefTo(nullptr);
  X509_REVOKED_free(entry_);
  entry_ = d2i_X509_REVOKED(nullptr, &p, size);
  attachSerial();
  if (entry_ == nullptr) return nullptr;
  cachedReason_ = getRevRevokeReason(entry_);
  return p;
}

int TVyX509Rev::derSize() const {
  if (entry_ == nullptr) return 0;
  const int n = i2d_X509_REVOKED(entry_, nullptr);
  return n < 0 ? 0 : n;
}

// The duplicate is made before the old entry is freed, so e may be the entry already held. Without
// copy the object becomes the owner, and the caller must not free e.
TVyX509Rev& TVyX509Rev::set(const X509_REVOKED* e, bool copy) {
  serial_.setRefTo(nullptr);
  X509_REVOKED* old = entry_;
  if (copy) {
    entry_ = e == nullptr ? nullptr : X509_REVOKED_dup(e);
    cachedReason_ = getRevRevokeReason(entry_);
  } else {
    entry_ = const_cast<X509_REVOKED*>(e);
  }
  // Handing the object its own entry back without copy must not free it.
  if (old != entry_) X509_REVOKED_free(old);
  attachSerial();
  return *this;
}

X509_REVOKED* TVyX509Rev::get(bool copy) const {
  if (!copy || entry_ == nullptr) return entry_;
  return X509_REVOKED_dup(entry_);
}

// Entries that differ only in reason or other extensions compare equal.
bool TVyX509Rev::operator==(const TVyX509Rev& other) const {
  TCASN1Integer a(const_cast<ASN1_INTEGER*>(serialOf(entry_)), true);
  TCASN1Integer b(const_cast<ASN1_INTEGER*>(serialOf(other.entry_)), true);
  return a == b && getDate() == other.getDate();
}

// Must run after each change of entry_ or of its serial, or serial_ would refer to old storage.
void TVyX509Rev::attachSerial() {
  serial_.setRefTo(const_cast<ASN1_INTEGER*>(serialOf(entry_)));
}

void TVyX509Rev::setSerial(const TCASN1Integer& serial) {
  if (entry_ == nullptr) return;
  // Copied before detaching, because the argument may be this object's own serial_, as returned by
  // getSerial(). The library then takes its own copy, so this one is freed below.
  ASN1_INTEGER* copy = serial.peek() != nullptr ? ASN1_INTEGER_dup(serial.peek()) : ASN1_INTEGER_new();
  serial_.setRefTo(nullptr);
  X509_REVOKED_set_serialNumber(entry_, copy);
  ASN1_INTEGER_free(copy);
  attachSerial();
}

const ASN1_INTEGER* TVyX509Rev::getSerialNum() const { return serialOf(entry_); }

TCASN1Integer& TVyX509Rev::getSerial() {
  attachSerial();
  return serial_;
}

TCString TVyX509Rev::getSerialStr() const {
  TCString out;
  const ASN1_INTEGER* s = serialOf(entry_);
  if (s != nullptr) out.assignBuffer(ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
  return out;
}

void TVyX509Rev::setDate(const TCASN1Time& t) {
  if (entry_ == nullptr) return;
  ASN1_TIME* value = t.toRfc5280Time();
  // When the time cannot be converted, the entry keeps its present date. The library stores a
  // copy, so value is still ours to free.
  if (value != nullptr) X509_REVOKED_set_revocationDate(entry_, value);
  ASN1_TIME_free(value);
}

void TVyX509Rev::setDate(long t, bool local) { setDate(TCASN1Time(static_cast<time_t>(t), local)); }

TCASN1Time TVyX509Rev::getDate() const {
  const ASN1_TIME* t = entry_ == nullptr ? nullptr : X509_REVOKED_get0_revocationDate(entry_);
  return TCASN1Time(t);
}

// When the result is false, out is left untouched.
bool TVyX509Rev::getInvalidityDate(TCASN1Time& out) const {
  if (entry_ == nullptr) return false;
  auto* t = static_cast<ASN1_GENERALIZEDTIME*>(X509_REVOKED_get_ext_d2i(entry_, NID_invalidity_date, nullptr, nullptr));
  if (t == nullptr) return false;
  out.set(t, true);
  ASN1_GENERALIZEDTIME_free(t);
  return true;
}

// Adds a non-critical extension; the value is encoded, so the caller still owns it.
// X509V3_ADD_DEFAULT refuses an extension that is already there: after setReason(6), setReason(1)
// returns false and the entry keeps 6.
bool TVyX509Rev::addEntryExt(int nid, void* value) {
  return entry_ != nullptr && X509_REVOKED_add1_ext_i2d(entry_, nid, value, 0, X509V3_ADD_DEFAULT) == 1;
}

bool TVyX509Rev::setInvalidityDate(const TCASN1Time& t) {
  // The invalidity date extension is defined as GeneralizedTime, so a UTCTime has to be converted
  // first.
  ASN1_GENERALIZEDTIME* g = ASN1_TIME_to_generalizedtime(t.peek(), nullptr);
  const bool ok = g != nullptr && addEntryExt(NID_invalidity_date, g);
  ASN1_GENERALIZEDTIME_free(g);
  return ok;
}

// Decodes the extension on each call, whereas cachedReason() returns what a copy, a decode or
// setReason last recorded.
int TVyX509Rev::getReason() const { return getRevRevokeReason(entry_); }

bool TVyX509Rev::setReason(int reason) {
  if (entry_ == nullptr) return false;
  // For -1 no extension is written; false here means that nothing was added.
  if (reason == kCrlReasonNone) {
    cachedReason_ = kCrlReasonNone;
    return false;
  }
  ASN1_ENUMERATED* value = ASN1_ENUMERATED_new();
  const bool ok = value != nullptr && ASN1_ENUMERATED_set(value, reason) == 1 && addEntryExt(NID_crl_reason, value);
  ASN1_ENUMERATED_free(value);
  if (ok) cachedReason_ = reason;
  return ok;
}

ASN1_OCTET_STRING* TVyX509Rev::getSubjectKeyID(ASN1_OCTET_STRING* out) const {
  if (entry_ == nullptr) return nullptr;
  auto* ski = static_cast<ASN1_OCTET_STRING*>(X509_REVOKED_get_ext_d2i(entry_, NID_subject_key_identifier, nullptr, nullptr));
  // Without out the decoded string itself goes to the caller; with out it is only a temporary and
  // is freed after the copy.
  if (ski == nullptr || out == nullptr) return ski;
  const bool copied = ASN1_STRING_copy(out, ski) == 1;
  ASN1_OCTET_STRING_free(ski);
  return copied ? out : nullptr;
}

TCString TVyX509Rev::getSubjectKeyIDStr() const {
  TCString out;
  ASN1_OCTET_STRING* ski = getSubjectKeyID(nullptr);
  if (ski != nullptr) out.assignBuffer(ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski));
  ASN1_OCTET_STRING_free(ski);
  return out;
}

// Through addEntryExt this succeeds only if no identifier is present, so replacing one takes
// removeSKID_ext first.
bool TVyX509Rev::setSubjectKeyID(const ASN1_OCTET_STRING* ski) {
  return ski != nullptr && addEntryExt(NID_subject_key_identifier, const_cast<ASN1_OCTET_STRING*>(ski));
}

void TVyX509Rev::removeSKID_ext() {
  if (entry_ == nullptr) return;
  delV3ExtByNid(NID_subject_key_identifier, const_cast<STACK_OF(X509_EXTENSION)*>(X509_REVOKED_get0_extensions(entry_)));
}

// Goes by the presence of basicConstraints alone, without decoding it.
bool TVyX509Rev::isCA() const {
  return entry_ != nullptr && X509_REVOKED_get_ext_by_NID(entry_, NID_basic_constraints, -1) >= 0;
}

void TVyX509Rev::addExtension(const x509v3ext* ext) {
  if (ext == nullptr || entry_ == nullptr) return;
  X509_EXTENSION* e = ext->get(false);
  // The library adds a duplicate, so the extension stays with ext. Position -1 appends, and unlike
  // addEntryExt this does not look for one of the same type.
  if (e != nullptr) X509_REVOKED_add_ext(entry_, e, -1);
}

int TVyX509Rev::addExtensions(TX509v3ExtList& list) {
  for (x509v3ext* e : list) addExtension(e);
  // This is the size of the list, including elements that addExtension passed over.
  return list.count();
}

uint64_t TVyX509Rev::id() {
  // Zero marks "not computed yet", so an object without an entry tries again on each call.
  if (recordId_ == 0) recordId_ = getRevRecID(entry_);
  return recordId_;
}

bool TVyX509Rev::getRevokeID(uint64_t& out) {
  out = id();
  return out != 0;
}

TCString TVyX509Rev::getRevokeIDStr() {
  uint64_t value = 0;
  if (!getRevokeID(value)) return {};
  TCString out;
  // Same formatting as in TCRevokeInfo::set, so the two texts of a nonzero identifier can be
  // compared.
  out.assign(static_cast<unsigned long long>(value), 16);
  return out.upper();
}

TCString& TVyX509Rev::getView(TCString& out, bool, const char*) {
  if (!owner_.empty()) htmlRow(out, "Владелец - ", owner_);
  out += "<table>";
  htmlRow(out, "Серийный номер", getSerial().toHex());
  htmlRow(out, "Дата отзыва", getDate().toPretty(true, true));
  TCASN1Time invalidity;
  if (getInvalidityDate(invalidity)) htmlRow(out, "Дата выявления", invalidity.toPretty(true, true));
  htmlRow(out, "ID заявки", getRevokeIDStr());
  out += "</table>";
  htmlAddSectionHeader(out, vyxTr("Расширения"));
  if (entry_ != nullptr) TX509v3ExtList(X509_REVOKED_get0_extensions(entry_)).getHtml(out, true);
  return out;
}

// Appends five lines in fixed order: serial, revocation date, reason, invalidity date, CA mark. A
// missing invalidity date still takes its line as "-", and a missing reason is shown with the text
// for 0.
TCString& TVyX509Rev::getDescription(TCString& out) {
  TCASN1Time invalidity;
  const TCString invalidityText = getInvalidityDate(invalidity) ? invalidity.toSortable(true, true) : TCString("-");
  const int reason = getReason();
  out.cat_printf("%s\n%s\n%s\n%s\n%s", getSerial().toHex().c_str(), getDate().toSortable(true, true).c_str(),
                 getRevokedReason(reason < 0 ? 0 : reason), invalidityText.c_str(), isCA() ? "+" : "-");
  return out;
}

TCString TVyX509Rev::shortDescr() {
  TCString out;
  // The whole format goes through vyxTr, so a translation must keep the three %s in this order.
  out.printf(vyxTr("S/N: %s, причина: \"%s\", дата: %s"), getSerial().toHex().c_str(), getRevokedReason(getReason()),
             getDate().toPretty(true, false).c_str());
  return out;
}
