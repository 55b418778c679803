/*
 * Builds, signs, reads and checks the NSKZ signed envelope. To sign, an envelope gets its data,
 * then a signer record with its key, and NSKZ_PKCS7_dataFinal computes the signature values over
 * the embedded bytes. To verify, the signer is found by the certificate's subject key identifier
 * and its value is checked against the data or the signed attributes. Functions that store a
 * certificate, signer or content take ownership only on success; accessors that neither decode nor
 * duplicate return pointers the envelope still owns.
 */
#include "core/nskz/nskz_pk7_lib.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

#include "core/common/ossl_ptr.h"
#include "core/common/result_codes.h"
#include "core/pkcs7/rsa_pss_signature.h"
#include "core/routines/shared_routines.h"

namespace {

// Reasons are queued under the PKCS#7 library code with the crypto library's own reason numbers.
constexpr int kReasonWrongContentType = PKCS7_R_WRONG_CONTENT_TYPE;       // 113
constexpr int kReasonUnknownObject = PKCS7_R_UNSUPPORTED_CONTENT_TYPE;   // 112
constexpr int kReasonNoContent = PKCS7_R_NO_CONTENT;                     // 122
constexpr int kReasonUnknownDigest = PKCS7_R_UNKNOWN_DIGEST_TYPE;        // 149
constexpr int kReasonDigestFailure = PKCS7_R_DIGEST_FAILURE;             // 101
constexpr int kReasonNoDigest = PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST;  // 132
// Has the same number as kReasonDigestFailure, so the error queue alone cannot tell a weak digest
// from one that does not match.
constexpr int kReasonDigestTooWeak = PKCS7_R_DIGEST_FAILURE;

void raise(int reason) { ERR_raise(ERR_LIB_PKCS7, reason); }

using MdCtxPtr = TVyOsslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using PkeyPtr = TVyOsslPtr<EVP_PKEY, EVP_PKEY_free>;

// d is a union, so d.sign may be read only after the type has been checked; the functions below go
// through this test or isData first.
bool isSigned(const NSKZ_PKCS7* p7) {
  return p7 != nullptr && OBJ_obj2nid(p7->type) == NID_pkcs7_signed && p7->d.sign != nullptr;
}
bool isData(const NSKZ_PKCS7* p7) {
  return p7 != nullptr && OBJ_obj2nid(p7->type) == NID_pkcs7_data && p7->d.int_data != nullptr;
}

// Frees whatever content the record holds, by its current type.
void freeContent(NSKZ_PKCS7* p7) {
  // The union's members are all pointers, so testing d.other tests whichever one is in use.
  if (p7->type == nullptr || p7->d.other == nullptr) return;
  switch (OBJ_obj2nid(p7->type)) {
    case NID_pkcs7_signed:
      NSKZ_PKCS7_SIGNED_free(p7->d.sign);
      break;
    case NID_pkcs7_data:
      NSKZ_PKCS7_INT_free(p7->d.int_data);
      break;
    default:
      ASN1_TYPE_free(p7->d.other);
  }
  // Cleared so that a later free or type change does not release the same content twice.
  p7->d.other = nullptr;
}

// The digest a signer info names in sign_alg: a digest object, or the digest of
// a signature algorithm; else the key's default digest. Null when none is known.
const EVP_MD* signerDigest(const NSKZ_PKCS7_SIGNER_INFO* si, EVP_PKEY* key) {
  // An imported RSASSA-PSS signer names its hash in the algorithm's parameters.
  if (TRsaPssParams pss; isRsaPssAlgorithm(si->sign_alg))
    return decodeRsaPssParams(si->sign_alg, pss) ? pss.md : nullptr;
  if (si->sign_alg != nullptr && si->sign_alg->algorithm != nullptr) {
    const int nid = OBJ_obj2nid(si->sign_alg->algorithm);
    if (const EVP_MD* md = EVP_get_digestbynid(nid); md != nullptr) return md;
    int mdNid = NID_undef;
    // Splits a combined algorithm into digest and key type: ecdsa-with-SHA256, for example, leads
    // to SHA-256.
    if (OBJ_find_sigid_algs(nid, &mdNid, nullptr) == 1 && mdNid != NID_undef)
      if (const EVP_MD* md = EVP_get_digestbynid(mdNid); md != nullptr) return md;
  }
  int defNid = NID_undef;
  // The call gives 1 for a recommended digest and 2 for a mandatory one; both are usable, and
  // anything lower is a failure.
  if (key == nullptr || EVP_PKEY_get_default_digest_nid(key, &defNid) < 1) return nullptr;
  return EVP_get_digestbyname(OBJ_nid2sn(defNid));
}

// Digests that OpenSSL's default security level refuses in signatures:
// under 80 bits of collision resistance (MD5 and weaker, whose output is
// shorter than SHA-1's). SHA-1, SHA-2, GOST 34.311 and DSTU 7564 pass.
bool tooWeakForSignatures(const EVP_MD* md) { return EVP_MD_get_size(md) < SHA_DIGEST_LENGTH; }

// Checks one candidate signature value over the bytes: 1 valid, 0 not. An
// RSASSA-PSS signer is checked under its algorithm's parameters.
int verifyOver(EVP_PKEY* key, const EVP_MD* md, const X509_ALGOR* signAlg, const unsigned char* data, size_t length,
               const unsigned char* sig, size_t sigLength) {
  if (TRsaPssParams pss; isRsaPssAlgorithm(signAlg)) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    return decodeRsaPssParams(signAlg, pss) && EVP_Digest(data, length, digest, &digestLength, pss.md, nullptr) == 1
               ? verifyRsaPssDigest(key, pss, digest, digestLength, sig, sigLength)
               : 0;
  }
  MdCtxPtr ctx(EVP_MD_CTX_new());
  // A failed setup gives -1, not 0, so callers must compare with 1 or test for a positive value.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) != 1) return -1;
  return EVP_DigestVerify(ctx.get(), sig, sigLength, data, length) == 1 ? 1 : 0;
}

X509_REQ* decodeRequest(const ASN1_STRING* s) {
  if (s == nullptr) return nullptr;
  // d2i moves the pointer it is given, so it works on a local one. The decoded request is a new
  // object the caller must free.
  const unsigned char* p = ASN1_STRING_get0_data(s);
  return d2i_X509_REQ(nullptr, &p, ASN1_STRING_length(s));
}

}  // namespace

// The NID is resolved before the old content is freed, so an unknown NID leaves the record as it
// was. After that point the previous content is gone, even when the new allocation fails.
int NSKZ_PKCS7_set_type(NSKZ_PKCS7* p7, int nid) {
  if (p7 == nullptr) return 0;
  ASN1_OBJECT* obj = OBJ_nid2obj(nid);
  if (obj == nullptr || nid == NID_undef) {
    raise(kReasonUnknownObject);
    return 0;
  }
  freeContent(p7);
  p7->type = obj;
  if (nid == NID_pkcs7_signed) {
    p7->d.sign = NSKZ_PKCS7_SIGNED_new();
    if (p7->d.sign == nullptr || ASN1_INTEGER_set(p7->d.sign->version, 3) != 1) return 0;
    return 1;
  }
  p7->d.int_data = NSKZ_PKCS7_INT_new();
  if (p7->d.int_data == nullptr) return 0;
  ASN1_OBJECT_free(p7->d.int_data->type);
  // The inner type must repeat the outer one. Both fields can share obj because objects from the
  // library's table are not released by ASN1_OBJECT_free.
  p7->d.int_data->type = obj;
  return 1;
}

// On success the envelope owns content and the previous content has been freed; on failure content
// stays with the caller, which NSKZ_PKCS7_content_new relies on to free it.
int NSKZ_PKCS7_set_content(NSKZ_PKCS7* p7, NSKZ_PKCS7* content) {
  if (!isSigned(p7)) {
    raise(kReasonUnknownObject);
    return 0;
  }
  NSKZ_PKCS7_free(p7->d.sign->contents);
  p7->d.sign->contents = content;
  return 1;
}

int NSKZ_PKCS7_content_new(NSKZ_PKCS7* p7, int nid) {
  NSKZ_PKCS7* content = NSKZ_PKCS7_new();
  if (content != nullptr && NSKZ_PKCS7_set_type(content, nid) == 1 && NSKZ_PKCS7_set_content(p7, content) == 1)
    return 1;
  NSKZ_PKCS7_free(content);
  return 0;
}

STACK_OF(X509) * NSKZ_PKCS7_get_certs(const NSKZ_PKCS7* p7) { return isSigned(p7) ? p7->d.sign->cert : nullptr; }

int NSKZ_PKCS7_num_certs(const NSKZ_PKCS7* p7) {
  STACK_OF(X509)* certs = NSKZ_PKCS7_get_certs(p7);
  return certs == nullptr ? 0 : sk_X509_num(certs);
}

// With dup the caller owns the result; without it the certificate still belongs to the envelope
// and must not be freed. An index out of range gives null.
X509* NSKZ_PKCS7_get_cert(const NSKZ_PKCS7* p7, int i, bool dup) {
  STACK_OF(X509)* certs = NSKZ_PKCS7_get_certs(p7);
  X509* x = certs == nullptr || i < 0 ? nullptr : sk_X509_value(certs, i);
  return dup && x != nullptr ? X509_dup(x) : x;
}

// On 1 the envelope owns x509. On 0 it still belongs to the caller, and that includes a
// certificate already present.
int NSKZ_PKCS7_add_certificate(NSKZ_PKCS7* p7, X509* x509) {
  if (!isSigned(p7) || x509 == nullptr) {
    raise(kReasonWrongContentType);
    return 0;
  }
  NSKZ_PKCS7_SIGNED* sign = p7->d.sign;
  if (sign->cert == nullptr && (sign->cert = sk_X509_new_null()) == nullptr) return 0;
  for (int i = 0; i < sk_X509_num(sign->cert); ++i) {
    X509* have = sk_X509_value(sign->cert, i);
    // Issuer and serial number together identify a certificate, so a second one with the same pair
    // is refused, without a queued error.
    if (ASN1_INTEGER_cmp(X509_get0_serialNumber(have), X509_get0_serialNumber(x509)) == 0 &&
        X509_NAME_cmp(X509_get_issuer_name(have), X509_get_issuer_name(x509)) == 0)
      return 0;
  }
  return sk_X509_push(sign->cert, x509) > 0 ? 1 : 0;
}

NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_find_signer_by_ski(STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * signers,
                                                      const ASN1_OCTET_STRING* keyID) {
  // An empty identifier matches nothing; otherwise signers lacking one would be taken for each
  // other.
  if (signers == nullptr || keyID == nullptr || ASN1_STRING_length(keyID) == 0) return nullptr;
  for (int i = 0; i < sk_NSKZ_PKCS7_SIGNER_INFO_num(signers); ++i) {
    NSKZ_PKCS7_SIGNER_INFO* si = sk_NSKZ_PKCS7_SIGNER_INFO_value(signers, i);
    if (si->subjectKeyIdentifier != nullptr && ASN1_OCTET_STRING_cmp(si->subjectKeyIdentifier, keyID) == 0)
      return si;
  }
  return nullptr;
}

NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_find_signer(NSKZ_PKCS7_SIGNED* sign, X509* x509) {
  if (sign == nullptr || x509 == nullptr) return nullptr;
  // Called for its side effect of parsing and caching the certificate's extensions, among them the
  // key identifier read next.
  X509_check_ca(x509);
  return NSKZ_PKCS7_find_signer_by_ski(sign->signer_info, X509_get0_subject_key_id(x509));
}

int NSKZ_PKCS7_add_signer(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si) {
  if (!isSigned(p7) || si == nullptr) {
    raise(kReasonWrongContentType);
    return 0;
  }
  NSKZ_PKCS7_SIGNED* sign = p7->d.sign;
  if (ASN1_INTEGER_set(sign->version, 3) != 1) return 0;
  // Keeps one signer per key identifier: signing again with the same certificate replaces the
  // earlier record and its signature value instead of adding a second one.
  if (NSKZ_PKCS7_SIGNER_INFO* old = NSKZ_PKCS7_find_signer_by_ski(sign->signer_info, si->subjectKeyIdentifier);
      old != nullptr && old != si) {
    sk_NSKZ_PKCS7_SIGNER_INFO_delete_ptr(sign->signer_info, old);
    NSKZ_PKCS7_SIGNER_INFO_free(old);
  }
  return sk_NSKZ_PKCS7_SIGNER_INFO_push(sign->signer_info, si) > 0 ? 1 : 0;
}

int NSKZ_PKCS7_SIGNER_INFO_set(NSKZ_PKCS7_SIGNER_INFO* si, X509* x509, EVP_PKEY* pkey, const EVP_MD* md) {
  if (si == nullptr || x509 == nullptr || pkey == nullptr || md == nullptr) return 0;
  if (ASN1_INTEGER_set(si->version, 3) != 1) return 0;
  X509_check_ca(x509);
  const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x509);
  // Signers are named by this identifier alone, so a certificate without the extension cannot
  // sign.
  if (ski == nullptr || ASN1_STRING_length(ski) == 0) return 0;
  if (ASN1_OCTET_STRING_set(si->subjectKeyIdentifier, ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski)) != 1)
    return 0;
  // The new reference is taken before the old key is released, so setting the same key again is
  // harmless.
  EVP_PKEY_up_ref(pkey);
  EVP_PKEY_free(si->pkey);
  si->pkey = pkey;
  if (si->digest_alg == nullptr) si->digest_alg = ASN1_NULL_new();
  // Records only the digest, with the parameter left out; signerDigest reads it back for both
  // signing and verifying.
  return X509_ALGOR_set0(si->sign_alg, OBJ_nid2obj(EVP_MD_type(md)), V_ASN1_UNDEF, nullptr) == 1 ? 1 : 0;
}

// Prepares the signer record but computes no signature; NSKZ_PKCS7_dataFinal does that. A null md
// selects the key's default digest. The returned record belongs to p7, while after a failure it
// has already been freed here.
NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_add_signature(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md) {
  if (pkey == nullptr) return nullptr;
  if (md == nullptr) {
    int nid = NID_undef;
    if (EVP_PKEY_get_default_digest_nid(pkey, &nid) < 1) return nullptr;
    md = EVP_get_digestbyname(OBJ_nid2sn(nid));
    if (md == nullptr) {
      raise(kReasonUnknownDigest);
      return nullptr;
    }
  }
  NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_SIGNER_INFO_new();
  if (si != nullptr && NSKZ_PKCS7_SIGNER_INFO_set(si, x509, pkey, md) == 1 && NSKZ_PKCS7_add_signer(p7, si) == 1)
    return si;
  NSKZ_PKCS7_SIGNER_INFO_free(si);
  return nullptr;
}

STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * NSKZ_PKCS7_get_signer_info(const NSKZ_PKCS7* p7) {
  return isSigned(p7) ? p7->d.sign->signer_info : nullptr;
}

NSKZ_PKCS7_SIGNED* NSKZ_PKCS7_get_signed(const NSKZ_PKCS7* p7) { return isSigned(p7) ? p7->d.sign : nullptr; }

NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_signer_at(const NSKZ_PKCS7_SIGNED* sign, int i) {
  if (sign == nullptr || i < 0 || i >= sk_NSKZ_PKCS7_SIGNER_INFO_num(sign->signer_info)) return nullptr;
  return sk_NSKZ_PKCS7_SIGNER_INFO_value(sign->signer_info, i);
}

ASN1_OCTET_STRING* NSKZ_PKCS7_get_signer_key_id(const NSKZ_PKCS7* p7, int i) {
  NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_signer_at(NSKZ_PKCS7_get_signed(p7), i);
  return si == nullptr ? nullptr : si->subjectKeyIdentifier;
}

bool NSKZ_PKCS7_type_is_other(const NSKZ_PKCS7* p7) {
  const int nid = p7 == nullptr ? NID_undef : OBJ_obj2nid(p7->type);
  // Relies on the library numbering the PKCS#7 content types consecutively, from data to
  // encrypted.
  return nid < NID_pkcs7_data || nid > NID_pkcs7_encrypted;
}

ASN1_STRING* NSKZ_PKCS7_get_octet_string(const NSKZ_PKCS7* p7) {
  if (isData(p7)) {
    const ASN1_TYPE* data = p7->d.int_data->data;
    // These three types do not keep their value in asn1_string: a boolean is stored inline, a NULL
    // has no value and an object uses another union member. Reading them as a string would misuse
    // the pointer.
    return data == nullptr || data->type == V_ASN1_BOOLEAN || data->type == V_ASN1_NULL ||
                   data->type == V_ASN1_OBJECT
               ? nullptr
               : data->value.asn1_string;
  }
  if (NSKZ_PKCS7_type_is_other(p7) && p7->d.other != nullptr && p7->d.other->type == V_ASN1_OCTET_STRING)
    return p7->d.other->value.octet_string;
  return nullptr;
}

ASN1_STRING* NSKZ_PKCS7_get_data(const NSKZ_PKCS7_SIGNED* sign) {
  return sign == nullptr ? nullptr : NSKZ_PKCS7_get_octet_string(sign->contents);
}

int NSKZ_PKCS7_set_data(NSKZ_PKCS7_SIGNED* sign, const void* bytes, int length) {
  if (sign == nullptr || length < 0 || (bytes == nullptr && length != 0)) return 0;
  if (sign->contents == nullptr && (sign->contents = NSKZ_PKCS7_new()) == nullptr) return 0;
  // Content of another type is freed here and replaced by a new data record, which also loses any
  // tag.
  if (!isData(sign->contents) && NSKZ_PKCS7_set_type(sign->contents, NID_pkcs7_data) != 1) return 0;
  // A SEQUENCE inside an ANY is kept as its complete encoding and written out unchanged, so bytes
  // must include the outer tag and length.
  ASN1_STRING* value = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
  if (value == nullptr || ASN1_STRING_set(value, bytes, length) != 1) {
    ASN1_STRING_free(value);
    return 0;
  }
  NSKZ_PKCS7_INT* in = sign->contents->d.int_data;
  if (in->data == nullptr && (in->data = ASN1_TYPE_new()) == nullptr) {
    ASN1_STRING_free(value);
    return 0;
  }
  // Frees the previous data and takes over value, which is why the error paths above must free
  // value themselves. Existing signature values are not recomputed.
  ASN1_TYPE_set(in->data, V_ASN1_SEQUENCE, value);
  return 1;
}

ASN1_OCTET_STRING* NSKZ_PKCS7_get_tag(const NSKZ_PKCS7_SIGNED* sign) {
  return sign != nullptr && isData(sign->contents) ? sign->contents->d.int_data->tag : nullptr;
}

// Returns 1 when the tag fits, 0 when the buffer is too small and -1 when there is no tag or no
// length. With room for 8 bytes and a tag of 12, *length becomes 12, the buffer is untouched and
// the result is 0, so the caller can retry with enough room.
int NSKZ_PKCS7_get_tag_data(const NSKZ_PKCS7_SIGNED* sign, void* buffer, int* length) {
  const ASN1_OCTET_STRING* tag = NSKZ_PKCS7_get_tag(sign);
  if (tag == nullptr || length == nullptr) return -1;
  const int have = ASN1_STRING_length(tag);
  // Saved first, because *length is next overwritten with the size of the tag.
  const int room = *length;
  *length = have;
  if (room < have) return 0;
  if (buffer != nullptr && have > 0) std::memcpy(buffer, ASN1_STRING_get0_data(tag), static_cast<size_t>(have));
  return 1;
}

// Failure is -1 here, not 0 as in most setters above, so a plain truth test would take it for
// success. The signature covers only the data, so changing the tag does not disturb existing
// signatures.
int NSKZ_PKCS7_set_tag_data(NSKZ_PKCS7_SIGNED* sign, const void* bytes, int length) {
  if (sign == nullptr || !isData(sign->contents) || length < 0 || (bytes == nullptr && length != 0)) return -1;
  NSKZ_PKCS7_INT* in = sign->contents->d.int_data;
  if (in->tag == nullptr && (in->tag = ASN1_OCTET_STRING_new()) == nullptr) return -1;
  return ASN1_OCTET_STRING_set(in->tag, static_cast<const unsigned char*>(bytes), length) == 1 ? 1 : -1;
}

// The signature covers the content bytes themselves (signed attributes are never made here).
int NSKZ_PKCS7_SIGNER_INFO_sign(NSKZ_PKCS7_SIGNED* sign, NSKZ_PKCS7_SIGNER_INFO* si) {
  // The key is not part of the encoding, so a signer decoded from bytes has none and cannot be
  // signed again.
  if (sign == nullptr || si == nullptr || si->pkey == nullptr) return -1;
  const ASN1_STRING* content = NSKZ_PKCS7_get_data(sign);
  if (content == nullptr) {
    raise(kReasonNoContent);
    return -1;
  }
  MdCtxPtr ctx(EVP_MD_CTX_new());
  const EVP_MD* md = signerDigest(si, si->pkey);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, si->pkey) != 1) {
    raise(kReasonUnknownDigest);
    return -1;
  }
  size_t length = 0;
  const unsigned char* data = ASN1_STRING_get0_data(content);
  const auto dataLength = static_cast<size_t>(ASN1_STRING_length(content));
  // Without a buffer this call gives the largest possible size. The second call sets length to the
  // real one, which can be smaller, as with ECDSA.
  if (EVP_DigestSign(ctx.get(), nullptr, &length, data, dataLength) != 1) return -1;
  auto* buffer = static_cast<unsigned char*>(OPENSSL_malloc(length));
  if (buffer == nullptr) return -1;
  if (EVP_DigestSign(ctx.get(), buffer, &length, data, dataLength) != 1) {
    OPENSSL_free(buffer);
    return -1;
  }
  // Hands the buffer to enc_digest, which frees it later; hence OPENSSL_malloc above and no free
  // on this path.
  ASN1_STRING_set0(si->enc_digest, buffer, static_cast<int>(length));
  return 1;
}

int NSKZ_PKCS7_dataFinal(NSKZ_PKCS7_SIGNED* sign) {
  if (sign == nullptr) return 0;
  for (int i = 0; i < sk_NSKZ_PKCS7_SIGNER_INFO_num(sign->signer_info); ++i) {
    NSKZ_PKCS7_SIGNER_INFO* si = sk_NSKZ_PKCS7_SIGNER_INFO_value(sign->signer_info, i);
    // Signers without a key keep the signature value they came with. The first failure stops the
    // loop, leaving the signers after it unprocessed.
    if (si->pkey != nullptr && NSKZ_PKCS7_SIGNER_INFO_sign(sign, si) != 1) return 0;
  }
  return 1;
}

// With signed attributes the message-digest attribute must equal the digest of
// the content, and the signature covers the attributes' SET encoding. A
// signature value that an imported signer carries as a DER OCTET STRING is
// tried unwrapped as well.
int NSKZ_PKCS7_signatureVerify(NSKZ_PKCS7_SIGNED* sign, NSKZ_PKCS7_SIGNER_INFO* si, X509* x509) {
  // The result is 1 for a valid signature, 0 for one that does not match and -1 when the check
  // could not be carried out.
  if (sign == nullptr || si == nullptr || x509 == nullptr || si->enc_digest == nullptr) return -1;
  PkeyPtr key(X509_get_pubkey(x509));
  const EVP_MD* md = key ? signerDigest(si, key.get()) : nullptr;
  if (md == nullptr) {
    raise(kReasonUnknownDigest);
    return -1;
  }
  if (tooWeakForSignatures(md)) {
    raise(kReasonDigestTooWeak);
    return -1;
  }
  const ASN1_STRING* content = NSKZ_PKCS7_get_data(sign);
  if (content == nullptr) {
    raise(kReasonNoContent);
    return -1;
  }
  const unsigned char* signed_ = ASN1_STRING_get0_data(content);
  size_t signedLength = static_cast<size_t>(ASN1_STRING_length(content));
  unsigned char* attrs = nullptr;
  // A missing stack counts as -1 entries, so absent and empty attributes both lead to a signature
  // over the content itself.
  if (sk_X509_ATTRIBUTE_num(si->auth_attr) > 0) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    if (EVP_Digest(signed_, signedLength, digest, &digestLength, md, nullptr) != 1) return -1;
    ASN1_OCTET_STRING* expected = nullptr;
    const int at = X509at_get_attr_by_NID(si->auth_attr, NID_pkcs9_messageDigest, -1);
    if (at >= 0) {
      ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(X509at_get_attr(si->auth_attr, at), 0);
      if (value != nullptr && value->type == V_ASN1_OCTET_STRING) expected = value->value.octet_string;
    }
    if (expected == nullptr) {
      raise(kReasonNoDigest);
      return -1;
    }
    // This comparison is the only link between content and signature once attributes are present,
    // since the signature is then checked over the attributes alone.
    if (static_cast<unsigned>(ASN1_STRING_length(expected)) != digestLength ||
        std::memcmp(ASN1_STRING_get0_data(expected), digest, digestLength) != 0) {
      raise(kReasonDigestFailure);
      return -1;
    }
    // Inside the signer record the attributes carry a context tag, but the signature is made over
    // them as a SET. This template writes that tag and keeps the received order, because sorting
    // them anew could change the signed bytes.
    const int attrsLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &attrs,
                                          ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    if (attrsLength <= 0) {
      raise(ERR_R_ASN1_LIB);
      return -1;
    }
    signed_ = attrs;
    signedLength = static_cast<size_t>(attrsLength);
  }
  const unsigned char* sig = ASN1_STRING_get0_data(si->enc_digest);
  const auto sigLength = static_cast<size_t>(ASN1_STRING_length(si->enc_digest));
  int result = verifyOver(key.get(), md, si->sign_alg, signed_, signedLength, sig, sigLength);
  if (result != 1) {
    const unsigned char* p = sig;
    ASN1_OCTET_STRING* inner = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(sigLength));
    // The OCTET STRING must fill the whole value. A 66-byte value starting 04 40 holds 64 bytes,
    // which are then tried as the signature; with any byte left over the first result stands.
    if (inner != nullptr && p == sig + sigLength)
      result = verifyOver(key.get(), md, si->sign_alg, signed_, signedLength, ASN1_STRING_get0_data(inner),
                          static_cast<size_t>(ASN1_STRING_length(inner)));
    ASN1_OCTET_STRING_free(inner);
  }
  OPENSSL_free(attrs);
  // A failed first attempt or the trial decoding may have queued errors. Clearing drops those,
  // along with any queued before the call, while the early returns above keep their reasons.
  ERR_clear_error();
  return result;
}

// Returns an unsigned envelope the caller owns, or null on any failure. The bytes are copied and
// must be one complete DER encoding.
NSKZ_PKCS7* createNSKZMessage(const void* bytes, int length) {
  NSKZ_PKCS7* p7 = NSKZ_PKCS7_new();
  if (p7 == nullptr) return nullptr;
  p7->type = OBJ_nid2obj(NID_pkcs7_signed);
  p7->d.sign = NSKZ_PKCS7_SIGNED_new();
  // The version stays 0 until NSKZ_PKCS7_add_signer sets it to 3.
  if (p7->d.sign == nullptr || ASN1_INTEGER_set(p7->d.sign->version, 0) != 1 ||
      NSKZ_PKCS7_content_new(p7, NID_pkcs7_data) != 1 || NSKZ_PKCS7_set_data(p7->d.sign, bytes, length) != 1) {
    NSKZ_PKCS7_free(p7);
    return nullptr;
  }
  return p7;
}

namespace {

// A signed envelope with data content holding the DER (none when it is empty).
NSKZ_PKCS7* envelopeOf(unsigned char* der, int length) {
  NSKZ_PKCS7* p7 = NSKZ_PKCS7_new();
  bool ok = p7 != nullptr && NSKZ_PKCS7_set_type(p7, NID_pkcs7_signed) == 1 &&
            NSKZ_PKCS7_content_new(p7, NID_pkcs7_data) == 1;
  if (ok && length > 0) ok = NSKZ_PKCS7_set_data(p7->d.sign, der, length) == 1;
  // der was allocated by the i2d call in the caller and has been copied by now, so it is released
  // here whether or not the envelope was built.
  OPENSSL_free(der);
  if (!ok) {
    NSKZ_PKCS7_free(p7);
    return nullptr;
  }
  return p7;
}

}  // namespace

NSKZ_PKCS7* newNSKZRequest(X509_REQ* req) {
  if (req == nullptr) return nullptr;
  unsigned char* der = nullptr;
  const int length = i2d_X509_REQ(req, &der);
  return envelopeOf(der, length);
}

NSKZ_PKCS7* newNSKZRevoked(X509_REVOKED* revoked) {
  if (revoked == nullptr) return nullptr;
  unsigned char* der = nullptr;
  const int length = i2d_X509_REVOKED(revoked, &der);
  return envelopeOf(der, length);
}

// Decodes a new request the caller must free; the envelope is left as it is. Null means there is
// no data or it is not a request.
X509_REQ* getNSKZRequest(const NSKZ_PKCS7* p7) { return decodeRequest(getNSKZData(p7)); }

extern "C" X509_REVOKED* getNSKZRevoked(const NSKZ_PKCS7* p7) {
  const ASN1_STRING* s = getNSKZData(p7);
  if (s == nullptr) return nullptr;
  const unsigned char* p = ASN1_STRING_get0_data(s);
  return d2i_X509_REVOKED(nullptr, &p, ASN1_STRING_length(s));
}

// The string still belongs to the envelope and is replaced when new data is set, so the pointer
// must not be kept beyond that.
ASN1_STRING* getNSKZData(const NSKZ_PKCS7* p7) { return NSKZ_PKCS7_get_data(NSKZ_PKCS7_get_signed(p7)); }

int getNSKZSignCount(const NSKZ_PKCS7* p7) {
  STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* signers = NSKZ_PKCS7_get_signer_info(p7);
  return signers == nullptr ? 0 : sk_NSKZ_PKCS7_SIGNER_INFO_num(signers);
}

// Adds the signer, then the certificate if asked, and computes the signatures last. The data must
// already be in place, because it is what gets signed.
int signNSKZRequestEx(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md, bool addCert) {
  logSignDigest("signNSKZRequestEx", md);
  if (!isSigned(p7)) return 0;
  NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_add_signature(p7, x509, pkey, md);
  if (si == nullptr) return 0;
  if (addCert) {
    // The envelope would take over the certificate, so it is given a copy and the caller keeps
    // x509. If the copy is refused, for instance as a duplicate, it is freed and signing goes on.
    X509* copy = X509_dup(x509);
    if (copy != nullptr && NSKZ_PKCS7_add_certificate(p7, copy) != 1) X509_free(copy);
  }
  // Covers every signer that still holds a key, so signers added earlier in memory are signed
  // again too.
  return NSKZ_PKCS7_dataFinal(p7->d.sign) == 1 ? 1 : 0;
}

// Returns 0 for a valid signature, otherwise a result code. The certificate comes from the caller,
// not from the envelope, and neither its dates nor its issuer are examined here.
unsigned verifyNSKZRequest(NSKZ_PKCS7* p7, X509* x509) {
  if (p7 == nullptr) return vyrc::kContainerEmpty;
  NSKZ_PKCS7_SIGNED* sign = NSKZ_PKCS7_get_signed(p7);
  NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_find_signer(sign, x509);
  if (si == nullptr) return vyrc::kParameterMissing;
  // Tests for more than 0 because -1 also means failure; a mismatch and a check that could not run
  // give the same code.
  return NSKZ_PKCS7_signatureVerify(sign, si, x509) > 0 ? 0 : vyrc::kSignatureInvalid;
}
