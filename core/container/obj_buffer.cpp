/*
 * Keeps a PKI object, its DER bytes and its key identifier in step within one record. Data enters
 * from either side: assignDer stores bytes and has loaded() decode them into the object, while
 * set() takes an object and encodes it into the bytes. Both ways then take the identifier from the
 * object's getKeyID. The certificate and request classes only choose which kind of object is
 * built.
 */
#include "core/container/obj_buffer.h"

#include <openssl/crypto.h>

#include <cstring>

#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/requests/req_ctx.h"
#include "core/x509/x509_cert.h"

namespace {
// A real function is needed as the release callback for setAllocated, because OPENSSL_free is a
// macro and has no address.
void cryptoRelease(void* block, const char* file, int line) { CRYPTO_free(block, file, line); }
}  // namespace

TCX509ObjBuffer::TCX509ObjBuffer(int classType) : TCDynBuff(256) {
  if (classType >= 0) object_ = buildVyXBase(classType);
}

TCX509ObjBuffer::TCX509ObjBuffer(TVyX509Base* object) : TCDynBuff(0) { set(object); }

TCX509ObjBuffer::~TCX509ObjBuffer() { shutDown(); }

int TCX509ObjBuffer::compare(const TCSBaseBuff& other) const {
  const auto* o = dynamic_cast<const TCX509ObjBuffer*>(&other);
  // A record of another class answers 1, which means only "different" and gives no order.
  if (o == nullptr) return 1;
  return id_.compare(o->id_);
}

bool TCX509ObjBuffer::copy(const TCSBaseBuff& other) {
  if (&other == this) return true;
  const auto* o = dynamic_cast<const TCX509ObjBuffer*>(&other);
  if (o == nullptr) return TCDynBuff::copy(other);
  const uint32_t flags = o->getFlags();
  const uintptr_t handle = o->getHandle();
  // The source's object is not shared: its bytes are decoded again into this record's own object,
  // which also yields the identifier.
  assignDer(o->buffPtr(), o->getSize());
  assignFlags(flags);
  setHandle(handle);
  return true;
}

void TCX509ObjBuffer::shutDown() {
  free();
  id_.clear();
  delete object_;
  object_ = nullptr;
}

unsigned TCX509ObjBuffer::loaded() {
  if (object_ == nullptr) return vyrc::kWrongObjectType;
  if (empty() || object_->d2i(buffPtr(), getSize()) == nullptr) return vyrc::kAsn1DecodeFailed;
  const TCASN1OctetString keyId = object_->getKeyID();
  id_.clear();
  if (!keyId.empty()) id_.set(keyId);
  return 0;
}

bool TCX509ObjBuffer::set(TVyX509Base* object) {
  // Passing the object already held is allowed and just encodes it again; deleting it first would
  // leave a dangling pointer.
  if (object != object_) {
    delete object_;
    object_ = object;
  }
  id_.clear();
  if (object_ == nullptr) return false;
  unsigned size = 0;
  void* der = object_->i2d(size, nullptr);
  if (der == nullptr) return false;
  setAllocated(der, static_cast<int>(size), &cryptoRelease);
  const TCASN1OctetString keyId = object_->getKeyID();
  if (!keyId.empty()) id_.set(keyId);
  return true;
}

void TCX509ObjBuffer::assignDer(const void* der, int length) {
  clear();
  id_.clear();
  if (der == nullptr || length <= 0) return;
  setData(der, length);
  // Bytes that hold no object are not kept.
  if (loaded() != 0) clear();
}

unsigned TCX509ObjBuffer::getData(void* buffer, unsigned* length) const {
  const unsigned size = static_cast<unsigned>(getSize());
  if (length == nullptr) {
    if (buffer != nullptr && size > 0) std::memcpy(buffer, buffPtr(), size);
    return 0;
  }
  // With 900 bytes held, a length of 0 returns 0 and sets 900, 100 returns kBufferTooSmall and
  // sets 900, and 1000 copies the bytes and sets 900.
  if (*length < size) {
    const bool query = *length == 0;
    *length = size;
    return query ? 0 : vyrc::kBufferTooSmall;
  }
  if (buffer != nullptr && size > 0) std::memcpy(buffer, buffPtr(), size);
  *length = size;
  return 0;
}

TVyX509* TCX509ObjBuffer::asX509() const { return dynamic_cast<TVyX509*>(object_); }

TVyX509Req* TCX509ObjBuffer::asReq() const {
  auto* ctx = dynamic_cast<TVyX509ReqCtx*>(object_);
  return ctx == nullptr ? nullptr : ctx->getReq();
}

TCX509CertBuffer::TCX509CertBuffer() : TCX509ObjBuffer(kVyXClassCertificate) {}
TCX509CertBuffer::TCX509CertBuffer(const void* der, int length) : TCX509ObjBuffer(kVyXClassCertificate) {
  assignDer(der, length);
}

TCX509ReqBuffer::TCX509ReqBuffer() : TCX509ObjBuffer(kVyXClassRequestContainer) {}
TCX509ReqBuffer::TCX509ReqBuffer(const void* der, int length) : TCX509ObjBuffer(kVyXClassRequestContainer) {
  assignDer(der, length);
}
