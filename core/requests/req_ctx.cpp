/*
 * Wraps the DER of one request in a container and answers questions about it by decoding that DER
 * on demand. Decoding accepts a container or a bare request of either kind, and assignReq()
 * records the bytes together with their type. asP10Req() is the common route to a PKCS#10 request
 * and reaches inside the envelope when a signed one is stored; the key, flag and identifier
 * getters all rest on it.
 */
#include "core/requests/req_ctx.h"

#include <cstring>
#include <memory>

#include "core/asn1/asn1_time.h"
#include "core/objects/class_table.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"

namespace {

const TVyXMakerRegistration<TVyX509ReqCtx> g_reqCtxRegistration(kVyXClassRequestContainer);

}  // namespace

TVyX509ReqCtx::TVyX509ReqCtx() { init(kVyXClassRequestContainer); }

TVyX509ReqCtx::~TVyX509ReqCtx() { TVyX509ReqCtx::free(); }

void TVyX509ReqCtx::allocate() {
  if (ctx_ != nullptr) return;
  ctx_ = VYX_REQ_EVP_new();
  if (ctx_ != nullptr) ctx_->version = 0;
}

VYX_REQ_EVP* TVyX509ReqCtx::get(bool dup) const { return dup && ctx_ != nullptr ? VYX_REQ_EVP_dup(ctx_) : ctx_; }

void TVyX509ReqCtx::set(VYX_REQ_EVP* ctx) {
  freeCtx();
  ctx_ = ctx;
}

void TVyX509ReqCtx::freeCtx() {
  VYX_REQ_EVP_free(ctx_);
  ctx_ = nullptr;
}

void TVyX509ReqCtx::freeReq() {
  delete req_;
  req_ = nullptr;
}

void TVyX509ReqCtx::free() {
  freeCtx();
  freeReq();
}

void TVyX509ReqCtx::clean() {
  free();
  keyId_.free();
  userIdCache_.free();
}

TVyX509Base* TVyX509ReqCtx::duplicate() const {
  auto* copy = new TVyX509ReqCtx();
  copy->set(get(true));
  return copy;
}

// Reading d.req serves both types: the two union members are pointers of the same type in the same
// place, so a signed request's bytes are reached here too.
const ASN1_OCTET_STRING* TVyX509ReqCtx::stored() const {
  return ctx_ == nullptr || ctx_->reqs == nullptr ? nullptr : ctx_->reqs->d.req;
}

bool TVyX509ReqCtx::empty() const { return stored() == nullptr || ASN1_STRING_length(stored()) == 0; }

int TVyX509ReqCtx::derSize() const { return ctx_ == nullptr ? 0 : i2d_VYX_REQ_EVP(ctx_, nullptr); }

int TVyX509ReqCtx::_do_i2d(unsigned char* out) {
  // The encoder advances the pointer it is given, so it works on a copy. A null out only asks for
  // the size.
  unsigned char* cursor = out;
  return ctx_ == nullptr ? 0 : i2d_VYX_REQ_EVP(ctx_, out == nullptr ? nullptr : &cursor);
}

// Tries the container first, then a bare PKCS#10 request, then a bare signed request. A container
// returns the position where its decoding stopped, while the bare forms return p + size.
const unsigned char* TVyX509ReqCtx::_do_d2i(const unsigned char* p, int size) {
  free();
  if (p == nullptr || size <= 0) return nullptr;
  const unsigned char* cursor = p;
  ctx_ = d2i_VYX_REQ_EVP(nullptr, &cursor, size);
  if (ctx_ != nullptr) return cursor;
  if (TVyX509Req req; req.d2i(p, size) != nullptr) {
    assignReq(p, size, kVyXClassRequest);
    return p + size;
  }
  // Parsing the envelope is not enough: it must also yield an embedded request, or the input is
  // refused.
  if (TVyXSignedReq req; req.d2i(p, size) != nullptr && !req.getReq().empty()) {
    assignReq(p, size, kVyXClassSignedRequest);
    return p + size;
  }
  return nullptr;
}

void TVyX509ReqCtx::assignReq(const void* der, int length, int classType) {
  allocate();
  freeReq();
  // Zero means now, so the container carries the time of this assignment.
  setGenTime(0);
  if (ctx_ == nullptr || (classType != kVyXClassRequest && classType != kVyXClassSignedRequest)) return;
  if (ctx_->reqs == nullptr && (ctx_->reqs = VYX_REQ_STRING_new()) == nullptr) return;
  VYX_REQ_STRING* reqs = ctx_->reqs;
  if (reqs->d.req == nullptr && (reqs->d.req = ASN1_OCTET_STRING_new()) == nullptr) return;
  reqs->type = classType == kVyXClassRequest ? VYX_REQ_P10 : VYX_REQ_P7;
  // The bytes are copied, so the caller keeps ownership of der.
  ASN1_OCTET_STRING_set(reqs->d.req, static_cast<const unsigned char*>(der), length);
}

void TVyX509ReqCtx::assignReq(TVyX509Base* request) {
  if (request == nullptr) return;
  TVyAsn1DER der;
  if (request->i2der(der)) assignReq(der.data, static_cast<int>(der.size), request->getClass());
}

int TVyX509ReqCtx::getType() const { return ctx_ == nullptr || ctx_->reqs == nullptr ? -1 : ctx_->reqs->type; }

void TVyX509ReqCtx::setGenTime(long t) {
  allocate();
  if (ctx_ == nullptr) return;
  if (t == 0) t = static_cast<long>(time(nullptr));
  ASN1_GENERALIZEDTIME_set(ctx_->reqDateTime, static_cast<time_t>(t));
}

long TVyX509ReqCtx::getGenTime() const {
  if (ctx_ == nullptr || ctx_->reqDateTime == nullptr) return 0;
  return static_cast<long>(TCASN1Time(ctx_->reqDateTime).toTime_t(false));
}

int TVyX509ReqCtx::getKeySize() const { return empty() ? 0 : ASN1_STRING_length(stored()); }

// The capacity goes in and the size comes out through length. With 300 bytes stored and *length at
// 100, *length becomes 300, the result is kBufferTooSmall and buffer stays untouched. A null
// length skips the capacity check, so the buffer must then be known to be large enough.
unsigned TVyX509ReqCtx::getReqData(void* buffer, unsigned* length) const {
  if (empty()) return vyrc::kKeyMissing;
  const auto size = static_cast<unsigned>(ASN1_STRING_length(stored()));
  if (length != nullptr && *length < size) {
    *length = size;
    return vyrc::kBufferTooSmall;
  }
  if (buffer != nullptr) std::memcpy(buffer, ASN1_STRING_get0_data(stored()), size);
  if (length != nullptr) *length = size;
  return 0;
}

unsigned TVyX509ReqCtx::getP7ReqData(void* buffer, unsigned* length) const {
  return getType() == VYX_REQ_P7 ? getReqData(buffer, length) : vyrc::kKeyMissing;
}

unsigned TVyX509ReqCtx::getP10ReqData(void* buffer, unsigned* length) const {
  if (getType() == VYX_REQ_P10) return getReqData(buffer, length);
  // A signed request has its inner request extracted and encoded afresh, so the size comes from
  // that encoding and not from the stored bytes.
  TVyX509Req req;
  if (!asP10Req(&req)) return vyrc::kParseError;
  const auto size = static_cast<unsigned>(req.derSize());
  if (length != nullptr && *length < size) {
    *length = size;
    return vyrc::kBufferTooSmall;
  }
  if (buffer == nullptr) {
    if (length != nullptr) *length = size;
    return 0;
  }
  if (req._do_i2d(static_cast<unsigned char*>(buffer)) != static_cast<int>(size)) return vyrc::kAsn1EncodeFailed;
  if (length != nullptr) *length = size;
  return 0;
}

bool TVyX509ReqCtx::asP7Req(TVyXSignedReq* out) const {
  if (out == nullptr || empty() || getType() != VYX_REQ_P7) return false;
  return out->d2i(ASN1_STRING_get0_data(stored()), ASN1_STRING_length(stored())) != nullptr;
}

bool TVyX509ReqCtx::asP10Req(TVyX509Req* out) const {
  if (out == nullptr || empty()) return false;
  switch (getType()) {
    case VYX_REQ_P10:
      return out->d2i(ASN1_STRING_get0_data(stored()), ASN1_STRING_length(stored())) != nullptr;
    case VYX_REQ_P7: {
      TVyXSignedReq signedReq;
      if (!asP7Req(&signedReq) || signedReq.getReq().get(false) == nullptr) return false;
      // signedReq is destroyed on return, so out must not be left holding a request that signedReq
      // owns.
      out->set(signedReq.getReq().get(true));
      return true;
    }
    default:
      return false;
  }
}

// The object is kept even when decoding fails, and the next call tries again. The returned pointer
// belongs to the container and ends with freeReq(), which storing another request also runs.
TVyX509Req* TVyX509ReqCtx::getReq() {
  if (req_ == nullptr) req_ = new TVyX509Req();
  if (req_->empty() && !asP10Req(req_)) return nullptr;
  return req_;
}

TCASN1OctetString TVyX509ReqCtx::getKeyID() const {
  // Only a non-empty identifier counts as cached; without one, the request is decoded again on
  // each call.
  if (keyId_.empty()) {
    TVyX509Req req;
    if (asP10Req(&req)) keyId_ = req.getKeyID();
  }
  return keyId_;
}

TCASN1OctetString TVyX509ReqCtx::getUserID() {
  if (userIdCache_.empty()) {
    TVyX509Req req;
    if (asP10Req(&req)) userIdCache_ = req.getUserID();
  }
  return userIdCache_;
}

unsigned TVyX509ReqCtx::getFlags() {
  TVyX509Req* req = getReq();
  return req == nullptr ? 0 : req->getFlags();
}

EVP_PKEY* TVyX509ReqCtx::getPubKey() const {
  // getReq() may fill the req_ cache, which a const method can do only through this cast.
  TVyX509Req* req = const_cast<TVyX509ReqCtx*>(this)->getReq();
  return req == nullptr ? TVyX509Base::getPubKey() : req->getPubKey();
}
