/*
 * Classifies and normalises DSTU 4145 identifiers and moves algorithm parameters and key bytes in
 * and out of the crypto library's public-key structures. The algorithm and parameter getters rest
 * on get0 calls, so the pointers they give are borrowed from the argument, while getX509PublicKey,
 * X509_PUBKEY_decode and make_X509_PUBKEY hand the caller new objects to free. The NID getters
 * pass through map_dstu_nid, so their callers meet the little-endian NID for both byte orders.
 */
#include "core/velmar_engine/nid_predicates.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>

#include "core/oid/national_objects.h"

bool isDSTU4145wsG34311_nid(int n) { return vyIs(n, VyObj::Dstu4145le) || vyIs(n, VyObj::Dstu4145be); }

bool isKDSTU4145_nid(int n) {
  return vyIs(n, VyObj::Dstu4145leK256) || vyIs(n, VyObj::Dstu4145leK384) || vyIs(n, VyObj::Dstu4145leK512);
}

bool isDSTU4145_nid(int n) { return isDSTU4145wsG34311_nid(n) || isKDSTU4145_nid(n); }

int mapDSTU4145Sign_nid(int n) { return isDSTU4145_nid(n) ? vyNid(VyObj::Dstu4145le) : n; }

int map_dstu_nid(int n) { return vyIs(n, VyObj::Dstu4145be) ? vyNid(VyObj::Dstu4145le) : n; }

int mapDSTU_PB_nid(int nid) { return mapDSTU4145Sign_nid(nid); }

int _EVP_PKEY_id(const EVP_PKEY* key) { return key == nullptr ? NID_undef : map_dstu_nid(EVP_PKEY_id(key)); }

X509_ALGOR* X509_PUBKEY_getAlg(X509_PUBKEY* key) {
  X509_ALGOR* alg = nullptr;
  if (key == nullptr || X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, key) != 1) return nullptr;
  return alg;
}

int getX509_ALGOR_nid(const X509_ALGOR* alg) {
  if (alg == nullptr) return NID_undef;
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  return map_dstu_nid(OBJ_obj2nid(obj));
}

int getX509_ALGOR_data(const X509_ALGOR* alg, const unsigned char** data, int type) {
  if (alg == nullptr || data == nullptr) return 0;
  int ptype = V_ASN1_UNDEF;
  const void* pval = nullptr;
  X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
  // These types carry no ASN1_STRING in pval, so the cast below would misread them even when the
  // caller asked for that very type.
  if (ptype != type || pval == nullptr || ptype == V_ASN1_NULL || ptype == V_ASN1_OBJECT ||
      ptype == V_ASN1_BOOLEAN)
    return 0;
  const auto* s = static_cast<const ASN1_STRING*>(pval);
  *data = ASN1_STRING_get0_data(s);
  return ASN1_STRING_length(s);
}

ASN1_OCTET_STRING* getX509PublicKey(X509_PUBKEY* key) {
  const unsigned char* bytes = nullptr;
  int len = 0;
  ASN1_OBJECT* algorithm = nullptr;
  if (key == nullptr || X509_PUBKEY_get0_param(&algorithm, &bytes, &len, nullptr, key) != 1 || bytes == nullptr)
    return nullptr;
  // Only the national keys wrap their point in an OCTET STRING; an EC point
  // such as 04 3F ... would otherwise be misread as one.
  const int nid = OBJ_obj2nid(algorithm);
  if (isDSTU4145_nid(nid) || vyIs(nid, VyObj::Dstu4145Alt)) {
    const unsigned char* p = bytes;
    ASN1_OCTET_STRING* inner = d2i_ASN1_OCTET_STRING(nullptr, &p, len);
    // The wrapping counts only if it spans the whole key: 04 02 AA BB yields AA BB, but with one
    // more byte behind it all five are returned raw.
    if (inner != nullptr && p == bytes + len) return inner;
    ASN1_OCTET_STRING_free(inner);
    // The trial parse may have queued errors that are no failure of this function.
    ERR_clear_error();
  }
  ASN1_OCTET_STRING* raw = ASN1_OCTET_STRING_new();
  if (raw != nullptr && ASN1_OCTET_STRING_set(raw, bytes, len) != 1) {
    ASN1_OCTET_STRING_free(raw);
    return nullptr;
  }
  return raw;
}

EVP_PKEY* X509_PUBKEY_decode(X509_PUBKEY* key) {
  if (key == nullptr) return nullptr;
  // A public key built in memory is decoded only when read from DER: go
  // through its encoding so that the key type's method decodes it.
  unsigned char* der = nullptr;
  const int len = i2d_X509_PUBKEY(key, &der);
  if (len <= 0) return nullptr;
  // d2i_PUBKEY advances p, so der has to keep the start of the buffer for the release.
  const unsigned char* p = der;
  EVP_PKEY* out = d2i_PUBKEY(nullptr, &p, len);
  OPENSSL_free(der);
  return out;
}

X509_PUBKEY* make_X509_PUBKEY(const X509_ALGOR* alg, const void* key, unsigned len) {
  if (alg == nullptr) return nullptr;
  const ASN1_OBJECT* obj = nullptr;
  int ptype = V_ASN1_UNDEF;
  const void* pval = nullptr;
  X509_ALGOR_get0(&obj, &ptype, &pval, alg);
  // An object and a string need different duplicates, matched by the frees below; absent and NULL
  // parameters pass as null.
  void* param = nullptr;
  if (ptype == V_ASN1_OBJECT) {
    param = OBJ_dup(static_cast<const ASN1_OBJECT*>(pval));
  } else if (ptype != V_ASN1_UNDEF && ptype != V_ASN1_NULL && pval != nullptr) {
    param = ASN1_STRING_dup(static_cast<const ASN1_STRING*>(pval));
  }
  X509_PUBKEY* out = X509_PUBKEY_new();
  ASN1_OBJECT* objCopy = OBJ_dup(obj);
  unsigned char* bytes = nullptr;
  if (len > 0) {
    bytes = static_cast<unsigned char*>(OPENSSL_malloc(len));
    if (bytes != nullptr) std::memcpy(bytes, key, len);
  }
  // X509_PUBKEY_set0_param takes over objCopy, param and bytes only when it succeeds, so on
  // failure they are still owned here and freed; the frees accept null for what was not allocated.
  if (out == nullptr || objCopy == nullptr || (len > 0 && bytes == nullptr) ||
      X509_PUBKEY_set0_param(out, objCopy, ptype, param, bytes, static_cast<int>(len)) != 1) {
    X509_PUBKEY_free(out);
    ASN1_OBJECT_free(objCopy);
    OPENSSL_free(bytes);
    if (ptype == V_ASN1_OBJECT)
      ASN1_OBJECT_free(static_cast<ASN1_OBJECT*>(param));
    else
      ASN1_STRING_free(static_cast<ASN1_STRING*>(param));
    return nullptr;
  }
  return out;
}
