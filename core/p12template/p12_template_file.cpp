// The crypto template's file: a PKCS#12 PFX without MAC or encryption whose
// one secret bag holds the template's DER.
#include <cstring>

#include "core/common/result_codes.h"
#include "core/container/p12_bags.h"
#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "rtl/files.h"

namespace {
// Callback for enum_p12_content. A bag of another type returns 0, which is not an error, so it
// does not spoil the load. The decoding goes through the virtual d2i, so a derived template class
// can take part in it.
unsigned templateFromBag(PKCS12_SAFEBAG*, int, int typeNid, void* value, void* user) {
  if (!vyIs(typeNid, VyObj::BagCryptoTemplate)) return 0;
  const auto* bytes = static_cast<const ASN1_STRING*>(value);
  auto* t = static_cast<TVyXP12Template*>(user);
  return t->d2i(ASN1_STRING_get0_data(bytes), static_cast<unsigned>(ASN1_STRING_length(bytes))) != nullptr
             ? 0
             : vyrc::kAsn1DecodeFailed;
}
}  // namespace

unsigned d2iP12Template(const void* data, int length, TVyXP12Template* t) {
  const auto* p = static_cast<const unsigned char*>(data);
  PKCS12* pfx = data == nullptr || length <= 0 ? nullptr : d2i_PKCS12(nullptr, &p, length);
  if (pfx == nullptr || t == nullptr) {
    PKCS12_free(pfx);
    return vyrc::kAsn1DecodeFailed;
  }
  const unsigned rc = enum_p12_content(pfx, "", &templateFromBag, t);
  PKCS12_free(pfx);
  // Codes below kErrorBase are not errors, and callers get a plain 0 for them.
  return rc >= vyrc::kErrorBase ? rc : 0;
}

unsigned loadP12Template(const char* path, TVyXP12Template* t) {
  int64_t length = 0;
  uint8_t* data = readFileBuff(path, &length);
  if (data == nullptr) return vyrc::kReadError;
  const unsigned rc = d2iP12Template(data, static_cast<int>(length), t);
  freeFileBuff(data);
  return rc;
}

unsigned saveP12Template(const char* path, TVyXP12Template* t) {
  if (t == nullptr || !t->isGood()) return vyrc::kAsn1EncodeFailed;
  // Set before encoding so that the file carries version 1. The caller's template is changed too,
  // even when a later step fails.
  ASN1_INTEGER_set(t->get()->version, 1);
  unsigned length = 0;
  unsigned char* der = t->i2d(length);
  if (der == nullptr) return vyrc::kAsn1EncodeFailed;
  PKCS12_SAFEBAG* bag =
      PKCS12_buff_pack_safebag(der, static_cast<int>(length), vyNid(VyObj::BagCryptoTemplate), NID_secretBag);
  OPENSSL_free(der);
  STACK_OF(PKCS12_SAFEBAG)* bags = sk_PKCS12_SAFEBAG_new_null();
  STACK_OF(PKCS7)* safes = nullptr;
  PKCS12* pfx = nullptr;
  if (bag != nullptr && bags != nullptr && sk_PKCS12_SAFEBAG_push(bags, bag) != 0) {
    // The stack owns the bag after the push; clearing the pointer keeps the cleanup below from
    // freeing it twice.
    bag = nullptr;
    // The -1 asks PKCS12_add_safe for plain content, whereas 0 would pick a default cipher. That
    // is why the password can be null.
    if (PKCS12_add_safe(&safes, bags, -1, 0, nullptr) == 1) pfx = PKCS12_add_safes(safes, 0);
  }
  PKCS12_SAFEBAG_free(bag);
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  sk_PKCS7_pop_free(safes, PKCS7_free);
  if (pfx == nullptr) return vyrc::kOperationFailed;
  unsigned char* out = nullptr;
  const int n = i2d_PKCS12(pfx, &out);
  PKCS12_free(pfx);
  if (n <= 0) return vyrc::kAsn1EncodeFailed;
  const int e = writeBuff(path, out, n);
  OPENSSL_free(out);
  return e < 0 ? rtlErrorCode(e) : 0;
}

unsigned getP11GeneratePars(TVyXP12Template* t, int n, unsigned flags, void* buffer, unsigned* length) {
  constexpr unsigned kAgreement = 0x10000, kSigning = 0x20000;
  if ((flags & (kAgreement | kSigning)) == 0 || t == nullptr || length == nullptr) return vyrc::kParameterMissing;
  const bool keyAgreement = (flags & kAgreement) != 0;
  const X509_ALGOR* alg = t->getCryptoParamters(n, keyAgreement);
  // A profile without a set of its own falls back to profile number 0; only if that has none
  // either is the call refused.
  if (alg == nullptr) alg = t->getCryptoParamters(0, keyAgreement);
  if (alg == nullptr) return vyrc::kWrongKeyProfile;
  int ptype = V_ASN1_UNDEF;
  const void* pval = nullptr;
  X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
  const unsigned char* bytes = nullptr;
  unsigned r = 0;
  // An OID is returned as its content octets without tag and length: for 1.2.840.10045.3.1.7 that
  // is 8 bytes, 2A 86 48 CE 3D 03 01 07. A SEQUENCE takes the branch below, where OpenSSL keeps
  // its whole DER, tag and length included. With no parameters r stays 0 and the call succeeds.
  if (ptype == V_ASN1_OBJECT && pval != nullptr) {
    bytes = OBJ_get0_data(static_cast<const ASN1_OBJECT*>(pval));
    r = static_cast<unsigned>(OBJ_length(static_cast<const ASN1_OBJECT*>(pval)));
  } else if (ptype != V_ASN1_UNDEF && ptype != V_ASN1_NULL && pval != nullptr) {
    const auto* s = static_cast<const ASN1_STRING*>(pval);
    bytes = ASN1_STRING_get0_data(s);
    r = static_cast<unsigned>(ASN1_STRING_length(s));
  }
  if (buffer != nullptr) {
    // The needed size goes into *length together with the error, so the caller can allocate and
    // call again.
    if (*length < r) {
      *length = r;
      return vyrc::kBufferTooSmall;
    }
    if (r > 0) memcpy(buffer, bytes, r);
  }
  *length = r;
  return 0;
}
