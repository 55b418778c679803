/*
 * Turns the parameters of an RSASSA-PSS algorithm identifier into OpenSSL digests and a salt
 * length, and checks a signature under them. decodeRsaPssParams comes first and fills a
 * TRsaPssParams; verifyRsaPssDigest then takes that struct with a digest the caller has already
 * computed. Errors that OpenSSL queues while unpacking or verifying are cleared, so the return
 * value alone tells the outcome.
 */
#include "core/pkcs7/rsa_pss_signature.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <climits>

#include "core/common/ossl_ptr.h"

namespace {

using PssParamsPtr = TVyOsslPtr<RSA_PSS_PARAMS, RSA_PSS_PARAMS_free>;
using AlgorPtr = TVyOsslPtr<X509_ALGOR, X509_ALGOR_free>;
using PkeyCtxPtr = TVyOsslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// The hash a hash identifier names; an absent identifier is SHA-1.
const EVP_MD* hashOf(const X509_ALGOR* alg) {
  if (alg == nullptr) return EVP_sha1();
  // An unknown hash gives null here, which decodeRsaPssParams turns into false in its last check.
  return EVP_get_digestbyobj(alg->algorithm);
}

}  // namespace

bool isRsaPssAlgorithm(const X509_ALGOR* alg) {
  return alg != nullptr && alg->algorithm != nullptr && OBJ_obj2nid(alg->algorithm) == NID_rsassaPss;
}

bool decodeRsaPssParams(const X509_ALGOR* alg, TRsaPssParams& out) {
  if (!isRsaPssAlgorithm(alg)) return false;
  // A signature's identifier always carries the parameters; an empty
  // SEQUENCE is every default.
  if (alg->parameter == nullptr || alg->parameter->type != V_ASN1_SEQUENCE) return false;
  PssParamsPtr params(
      static_cast<RSA_PSS_PARAMS*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(RSA_PSS_PARAMS), alg->parameter)));
  ERR_clear_error();
  if (params == nullptr) return false;
  const EVP_MD* md = hashOf(params->hashAlgorithm);
  const EVP_MD* mgf1 = EVP_sha1();
  if (params->maskGenAlgorithm != nullptr) {
    if (OBJ_obj2nid(params->maskGenAlgorithm->algorithm) != NID_mgf1) return false;
    const ASN1_TYPE* parameter = params->maskGenAlgorithm->parameter;
    if (parameter == nullptr || parameter->type != V_ASN1_SEQUENCE) return false;
    // MGF1's own parameter is again an algorithm identifier, naming the hash of the mask, so a
    // second SEQUENCE is unpacked.
    AlgorPtr maskHash(static_cast<X509_ALGOR*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(X509_ALGOR), parameter)));
    ERR_clear_error();
    if (maskHash == nullptr) return false;
    mgf1 = hashOf(maskHash.get());
  }
  long salt = 20;
  if (params->saltLength != nullptr) salt = ASN1_INTEGER_get(params->saltLength);
  long trailer = 1;
  if (params->trailerField != nullptr) trailer = ASN1_INTEGER_get(params->trailerField);
  // ASN1_INTEGER_get gives -1 for a number too large for a long, so such a salt fails as negative;
  // the INT_MAX bound keeps the cast below exact. out is written only after this check and stays
  // as it was on failure.
  if (md == nullptr || mgf1 == nullptr || salt < 0 || salt > INT_MAX || trailer != 1) return false;
  out.md = md;
  out.mgf1 = mgf1;
  out.saltLength = static_cast<int>(salt);
  return true;
}

int verifyRsaPssDigest(EVP_PKEY* key, const TRsaPssParams& params, const unsigned char* digest, size_t digestLength,
                       const unsigned char* sig, size_t sigLength) {
  if (key == nullptr || params.md == nullptr || params.mgf1 == nullptr ||
      (!EVP_PKEY_is_a(key, "RSA") && !EVP_PKEY_is_a(key, "RSA-PSS")))
    return 0;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  // The order matters: OpenSSL takes the MGF1 hash and the salt length only once PSS padding is
  // set, and the padding only after verify_init.
  const bool valid = ctx != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1 &&
                     EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) == 1 &&
                     EVP_PKEY_CTX_set_signature_md(ctx.get(), params.md) == 1 &&
                     EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), params.mgf1) == 1 &&
                     EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), params.saltLength) == 1 &&
                     EVP_PKEY_verify(ctx.get(), sig, sigLength, digest, digestLength) == 1;
  ERR_clear_error();
  return valid ? 1 : 0;
}
