// A base CRL and its delta CRL read as one: the link, the common numbering of
// their entries, the combined numbers, times and state, moving a delta's
// entries into its base, the delta distribution points that a base CRL
// publishes in its freshestCRL extension, and the database identifiers of
// base, delta and archival CRLs.
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

#include "core/crl/crl_object.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/class_table.h"
#include "core/velmar_engine/digest.h"
#include "rtl/timeutil.h"

namespace {

// Serials of up to 8 octets are shown by their octets, longer ones as numbers.
constexpr int kShortSerialOctets = 8;
// A full CRL's identifier is the 40-digit text of a 20-byte key identifier;
// its delta's is the first half.
constexpr int kFullDBIDLength = 40;

void putLE32(unsigned char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void TVyXCrl::assignDeltaCrl(TVyXCrl* delta) {
  delta_ = delta;
  if (delta == nullptr) return;
  delta->setBaseCrlNumber(crlNumber());
  delta->initSequence(numRev());
}

void TVyXCrl::initSequence(int base) {
  TVyXCrlLocker hold(*this, true);
  sequenceBase_ = base;
}

long TVyXCrl::getPrevCrlNumber() const {
  const long own = crlNumber();
  if (delta_ == nullptr) return own;
  return std::max(own, delta_->crlNumber());
}

long TVyXCrl::absCrlNumber() const {
  const long own = crlNumber();
  if (delta_ == nullptr) return own > 0 ? own : 0;
  return std::max(own, delta_->crlNumber());
}

long TVyXCrl::deltaLongNumber() const { return delta_ == nullptr ? 0 : delta_->crlNumber(); }

bool TVyXCrl::haseActualDelta() const { return delta_ != nullptr && delta_->crlNumber() > crlNumber(); }

bool TVyXCrl::isLatestThan(const TVyXCrl* other) const {
  if (other == nullptr) return true;
  if (isDelta()) {
    other = other->getDelta();
    if (other == nullptr) return true;
  }
  return other->crlNumber() < crlNumber();
}

TVyXCrl* TVyXCrl::whoIsLatest(TVyXCrl* other) {
  if (other == nullptr) return nullptr;
  const ASN1_OCTET_STRING* mine = getAuthorityKeyID();
  const ASN1_OCTET_STRING* theirs = other->getAuthorityKeyID();
  if (mine == nullptr || theirs == nullptr || ASN1_OCTET_STRING_cmp(mine, theirs) != 0) return nullptr;
  return getLastUpdate().toTime_t(true) > other->getLastUpdate().toTime_t(true) ? this : other;
}

int TVyXCrl::totalRev() const {
  TVyXCrlLocker hold(*this, true);
  int n = numRev();
  if (haseActualDelta()) n += delta_->numRev();
  return n;
}

X509_REVOKED* TVyXCrl::at(int i) const {
  if (i < 0) return nullptr;
  const int own = numRev();
  if (i < own) return revoked_at(i);
  return delta_ == nullptr ? nullptr : delta_->at(i - own);
}

int TVyXCrl::sequenceAt(int i) const {
  if (i < 0) return -1;
  const int own = numRev();
  if (i < own) return sequenceOf(i);
  return delta_ == nullptr ? -1 : delta_->sequenceAt(i - own);
}

TCString& TVyXCrl::getSerialAt(TCString& out, int i) const {
  const int own = numRev();
  if (i >= own) return delta_ == nullptr ? out : delta_->getSerialAt(out, i - own);
  const X509_REVOKED* e = revoked_at(i);
  if (e == nullptr) return out;
  const ASN1_INTEGER* s = X509_REVOKED_get0_serialNumber(e);
  if (ASN1_STRING_length(s) <= kShortSerialOctets)
    out.assignBuffer(ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
  else
    out = TCASN1Integer(const_cast<ASN1_INTEGER*>(s), true).toHex();
  return out;
}

bool TVyXCrl::copyDeltaElements() {
  if (delta_ == nullptr) return false;
  TVyXCrlLocker hold(*this, true);
  STACK_OF(X509_REVOKED)* from = delta_->revoked(false);
  while (from != nullptr && sk_X509_REVOKED_num(from) > 0) {
    X509_REVOKED* e = sk_X509_REVOKED_shift(from);
    if (revoked(true) == nullptr || X509_CRL_add0_revoked(crl_, e) != 1) {
      X509_REVOKED_free(e);
      break;
    }
  }
  markCrlChanged(delta_->crl_);
  delta_->index_.reset();
  delta_->initSequence(numRev());
  return true;
}

const ASN1_TIME* TVyXCrl::lastUpdate(bool withLink) const {
  if (withLink && delta_ != nullptr) return delta_->lastUpdate(false);
  return crl_ == nullptr ? nullptr : X509_CRL_get0_lastUpdate(crl_);
}

const ASN1_TIME* TVyXCrl::nextUpdate(bool withLink) const {
  if (withLink && delta_ != nullptr) return delta_->nextUpdate(false);
  return crl_ == nullptr ? nullptr : X509_CRL_get0_nextUpdate(crl_);
}

// The later of this CRL's field and, withLink, its delta's; an absent field counts as 0.
time_t TVyXCrl::laterTime(const ASN1_TIME* (TVyXCrl::*field)(bool) const, bool withLink) const {
  time_t own = 0;
  {
    TVyXCrlLocker hold(*this, true);
    const ASN1_TIME* t = (this->*field)(false);
    own = t == nullptr ? 0 : getTime_t(t, false);
  }
  if (withLink && delta_ != nullptr) own = std::max(own, delta_->laterTime(field, false));
  return own;
}

time_t TVyXCrl::lastUpdate_t(bool withLink) const { return laterTime(&TVyXCrl::lastUpdate, withLink); }

time_t TVyXCrl::nextUpdate_t(bool withLink) const { return laterTime(&TVyXCrl::nextUpdate, withLink); }

bool TVyXCrl::isActual(long at, bool withLink, long tolerance) const {
  if (!isOrdered()) return true;
  if (at == 0) at = static_cast<long>(u_time(true));
  if (getNextUpdateTime(true) < at - tolerance) return false;
  if (withLink && delta_ != nullptr && !delta_->empty()) return delta_->isActual(at, false, tolerance);
  return true;
}

bool TVyXCrl::issuing(bool withLink) const {
  return issuing_ || (withLink && delta_ != nullptr && delta_->issuing(true));
}

// The URIs become lines of a configuration text: a text with a control
// character could add lines of its own and is refused.
bool TVyXCrl::setDCDP(TCString& target, const char* uris) {
  for (const char* p = uris == nullptr ? "" : uris; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  target = uris;
  return true;
}

const TCString& TVyXCrl::getHttpDCDP() {
  if (httpDCDP_.empty()) loadDCDP();
  return httpDCDP_;
}

const TCString& TVyXCrl::getLdapDCDP() {
  if (ldapDCDP_.empty()) loadDCDP();
  return ldapDCDP_;
}

void TVyXCrl::loadDCDP() {
  if (empty() || !httpDCDP_.empty() || !ldapDCDP_.empty()) return;
  TCStringList uris;
  {
    TVyXCrlLocker hold(*this, true);
    getCDPList(extensions(), uris, kCdpLdap | kCdpHttp, NID_freshest_crl);
  }
  for (int i = 0; i < uris.count(); ++i) {
    const TCString uri = uris.textAt(i);
    if (uri.startsWith("ldap:", true)) ldapDCDP_ = uri;
    else if (uri.startsWith("http:", true)) httpDCDP_ = uri;
  }
}

// The caller holds this CRL's lock.
void TVyXCrl::prepareFreshestCRL() {
  TCString conf;
  int counter = 0;
  addExtensionsPoint(conf, counter, "URI.%d=%s\n", httpDCDP_.c_str());
  addExtensionsPoint(conf, counter, "URI.%d=%s\n", ldapDCDP_.c_str());
  if (conf.empty() || crl_ == nullptr) return;
  const int old = X509_CRL_get_ext_by_NID(crl_, NID_freshest_crl, -1);
  if (old >= 0) X509_EXTENSION_free(X509_CRL_delete_ext(crl_, old));
  x509v3ext ext(NID_freshest_crl, "@cdp", conf.c_str());
  X509_EXTENSION* e = ext.get(false);
  if (e != nullptr) X509_CRL_add_ext(crl_, e, -1);
}

TCString TVyXCrl::getDBIDStr() {
  if (getClass() == kVyXClassArchivalCrl) return archivalDBID();
  const TCString id = getIssuerKeyID().toHex(false);
  return isDelta() ? getDeltaDBIDStr(id) : id;
}

TCString TVyXCrl::getDeltaDBIDStr(const TCString& id) {
  return id.length() >= kFullDBIDLength ? id.left(id.length() / 2) : id;
}

bool TVyXCrl::isDeltaCrlDBIDStr(const char* id) { return id != nullptr && strlen(id) < kFullDBIDLength; }

// GOST 34.311 over the key identifier (32 bytes, zero-padded), nextUpdate
// and the CRL number, so that every archived issue has an identifier of its own.
TCString TVyXCrl::archivalDBID() {
  const ASN1_OCTET_STRING* akid = getAuthorityKeyID();
  if (akid == nullptr) return {};
  unsigned char record[40] = {};
  memcpy(record, ASN1_STRING_get0_data(akid), std::min(32, ASN1_STRING_length(akid)));
  putLE32(record + 32, static_cast<uint32_t>(getNextUpdateTime(false)));
  putLE32(record + 36, static_cast<uint32_t>(crlNumber()));
  TCG3411Hash hash;
  if (hash.begin() != 0 || hash.update(record, sizeof record) != 0 || hash.end() != 0) return {};
  return TCString().assignBuffer(hash.hash(), hash.size());
}
