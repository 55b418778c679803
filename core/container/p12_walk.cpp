// The walk over the contents of a PFX: every safe in order, every bag in
// order, nested safe-contents bags included. Encrypted safes and key bags
// are decrypted in the container reader's own library context, which holds
// the legacy algorithms older containers are protected with.
#include <openssl/pkcs12.h>

#include "core/common/ossl_providers.h"
#include "core/common/result_codes.h"
#include "core/container/p12_bags.h"

namespace {

// Nested safe-contents bags deeper than this are not followed.
constexpr int kMaxBagNesting = 8;

// The iteration count of a PKCS#12 PBE or of PBES2 with PBKDF2; 0 for a
// scheme without one (left to the decryption to accept or refuse), -1 for
// a count that does not fit a long.
long pbeIterations(const X509_ALGOR* alg) {
  const ASN1_OBJECT* oid = nullptr;
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(&oid, &type, &value, alg);
  if (oid == nullptr || type != V_ASN1_SEQUENCE || value == nullptr) return 0;
  const auto* params = static_cast<const ASN1_STRING*>(value);
  long iterations = 0;
  if (OBJ_obj2nid(oid) == NID_pbes2) {
    auto* pbe2 = static_cast<PBE2PARAM*>(ASN1_item_unpack(params, ASN1_ITEM_rptr(PBE2PARAM)));
    if (pbe2 != nullptr && pbe2->keyfunc != nullptr && OBJ_obj2nid(pbe2->keyfunc->algorithm) == NID_id_pbkdf2) {
      auto* kdf = static_cast<PBKDF2PARAM*>(
          ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
      if (kdf != nullptr) iterations = ASN1_INTEGER_get(kdf->iter);
      PBKDF2PARAM_free(kdf);
    }
    PBE2PARAM_free(pbe2);
  } else {
    auto* pbe = static_cast<PBEPARAM*>(ASN1_item_unpack(params, ASN1_ITEM_rptr(PBEPARAM)));
    if (pbe != nullptr) iterations = ASN1_INTEGER_get(pbe->iter);
    PBEPARAM_free(pbe);
  }
  return iterations;
}

// The bit ASN1_get_object sets for a header it cannot read or a length past the room given.
constexpr int kAsn1HeaderError = 0x80;

// Steps into the element at p of the given tag and class (its content
// becomes [p, p + left)), or over it when skip is set; false when the
// element is another or its length passes the room left.
bool derStep(const unsigned char*& p, long& left, int wantTag, int wantClass, bool skip) {
  const unsigned char* start = p;
  long length = 0;
  int tag = 0;
  int cls = 0;
  const int flags = ASN1_get_object(&p, &length, &tag, &cls, left);
  if ((flags & kAsn1HeaderError) != 0 || tag != wantTag || cls != wantClass) return false;
  const long header = static_cast<long>(p - start);
  if (skip) {
    p += length;
    left -= header + length;
  } else {
    left = length;
  }
  return true;
}

// The certificate's bytes as the bag holds them, in a new OCTET STRING; null
// when the bag holds none. libcrypto hands a certificate bag's value out
// only decoded, which sets up a public-key decoder per certificate, and the
// certificate record decodes its bytes once more. So the bag is encoded
// (its value copied as it is) and the bytes read from the encoding:
// SafeBag { bagId, [0] CertBag { certId, [0] OCTET STRING } }.
ASN1_OCTET_STRING* certificateBytes(PKCS12_SAFEBAG* bag) {
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12_SAFEBAG(bag, &der);
  if (n <= 0) return nullptr;
  const unsigned char* p = der;
  long left = n;
  ASN1_OCTET_STRING* bytes = nullptr;
  if (derStep(p, left, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, false) &&
      derStep(p, left, V_ASN1_OBJECT, V_ASN1_UNIVERSAL, true) &&
      derStep(p, left, 0, V_ASN1_CONTEXT_SPECIFIC, false) &&
      derStep(p, left, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, false) &&
      derStep(p, left, V_ASN1_OBJECT, V_ASN1_UNIVERSAL, true) &&
      derStep(p, left, 0, V_ASN1_CONTEXT_SPECIFIC, false) &&
      derStep(p, left, V_ASN1_OCTET_STRING, V_ASN1_UNIVERSAL, false)) {
    bytes = ASN1_OCTET_STRING_new();
    if (bytes != nullptr && ASN1_OCTET_STRING_set(bytes, p, static_cast<int>(left)) != 1) {
      ASN1_OCTET_STRING_free(bytes);
      bytes = nullptr;
    }
  }
  OPENSSL_free(der);
  return bytes;
}

struct Walk {
  const char* password;
  int passwordLength;
  TP12BagFn fn;
  void* user;
  TP12WalkInfo* info;
};

unsigned call(const Walk& w, PKCS12_SAFEBAG* bag, int bagNid, int typeNid, void* value) {
  return w.fn == nullptr ? 0 : w.fn(bag, bagNid, typeNid, value, w.user);
}

unsigned walkBags(const Walk& w, const STACK_OF(PKCS12_SAFEBAG)* bags, int depth) {
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    unsigned rc = 0;
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
      case NID_keyBag:
        rc = call(w, bag, NID_keyBag, NID_keyBag,
                  const_cast<PKCS8_PRIV_KEY_INFO*>(PKCS12_SAFEBAG_get0_p8inf(bag)));
        break;
      case NID_pkcs8ShroudedKeyBag: {
        if (w.info != nullptr) ++w.info->encryptedParts;
        const X509_ALGOR* alg = nullptr;
        X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
        if (alg != nullptr && !p12IterationsAllowed(alg)) return vyrc::kUnsupportedAlgorithm;
        PKCS8_PRIV_KEY_INFO* p8 =
            PKCS12_decrypt_skey_ex(bag, w.password, w.passwordLength, vyContainerLibContext(), nullptr);
        if (p8 == nullptr) return vyrc::kDecryptFailed;
        rc = call(w, bag, NID_pkcs8ShroudedKeyBag, NID_keyBag, p8);
        PKCS8_PRIV_KEY_INFO_free(p8);
        break;
      }
      case NID_certBag: {
        if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) break;
        if (w.fn == nullptr) break;  // a password probe reads no certificate
        ASN1_OCTET_STRING* value = certificateBytes(bag);
        if (value == nullptr) return vyrc::kAsn1DecodeFailed;
        rc = call(w, bag, NID_certBag, NID_x509Certificate, value);
        ASN1_OCTET_STRING_free(value);
        break;
      }
      case NID_secretBag: {
        const ASN1_TYPE* value = PKCS12_SAFEBAG_get0_bag_obj(bag);
        if (value == nullptr || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL ||
            value->type == V_ASN1_OBJECT)
          break;
        rc = call(w, bag, NID_secretBag, PKCS12_SAFEBAG_get_bag_nid(bag), value->value.asn1_string);
        break;
      }
      case NID_safeContentsBag:
        if (depth >= kMaxBagNesting) return vyrc::kAsn1DecodeFailed;
        rc = walkBags(w, PKCS12_SAFEBAG_get0_safes(bag), depth + 1);
        break;
      default:
        break;  // CRL bags and unknown kinds are not part of a container
    }
    if (rc >= vyrc::kErrorBase) return rc;
  }
  return 0;
}

}  // namespace

bool p12IterationsAllowed(const X509_ALGOR* alg) {
  const long iterations = pbeIterations(alg);
  return iterations >= 0 && iterations <= kMaxP12Iterations;
}

bool p12MacIterationsAllowed(const PKCS12* pfx) {
  const ASN1_INTEGER* iterations = nullptr;
  PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, pfx);
  if (iterations == nullptr) return true;  // absent: one iteration
  const long count = ASN1_INTEGER_get(iterations);
  return count >= 0 && count <= kMaxP12Iterations;
}

unsigned walkP12Content(PKCS12* pfx, const char* password, int passwordLength, TP12BagFn fn, void* user,
                        TP12WalkInfo* info) {
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(pfx);
  if (safes == nullptr) return vyrc::kAsn1DecodeFailed;
  const Walk w{password, passwordLength, fn, user, info};
  unsigned rc = 0;
  for (int i = 0; i < sk_PKCS7_num(safes) && rc < vyrc::kErrorBase; ++i) {
    PKCS7* p7 = sk_PKCS7_value(safes, i);
    STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
    const int type = OBJ_obj2nid(p7->type);
    if (type == NID_pkcs7_data) {
      bags = PKCS12_unpack_p7data(p7);
      if (bags == nullptr) rc = vyrc::kAsn1DecodeFailed;
    } else if (type == NID_pkcs7_encrypted) {
      if (info != nullptr) ++info->encryptedParts;
      const PKCS7_ENC_CONTENT* content = p7->d.encrypted != nullptr ? p7->d.encrypted->enc_data : nullptr;
      const X509_ALGOR* alg = content != nullptr ? content->algorithm : nullptr;
      if (alg != nullptr && !p12IterationsAllowed(alg)) {
        rc = vyrc::kUnsupportedAlgorithm;
        continue;
      }
      if (alg != nullptr && content->enc_data != nullptr)
        bags = static_cast<STACK_OF(PKCS12_SAFEBAG)*>(
            PKCS12_item_decrypt_d2i_ex(alg, ASN1_ITEM_rptr(PKCS12_SAFEBAGS), password, passwordLength,
                                       content->enc_data, 1, vyContainerLibContext(), nullptr));
      if (bags == nullptr) rc = vyrc::kDecryptFailed;
    } else {
      continue;
    }
    if (bags != nullptr) rc = walkBags(w, bags, 0);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  return rc;
}

unsigned enum_p12_content(PKCS12* pfx, const char* password, TP12BagFn fn, void* user) {
  return walkP12Content(pfx, password, password == nullptr ? 0 : -1, fn, user, nullptr);
}
