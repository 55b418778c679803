// RSASSA-PSS signatures of signer infos (RFC 4056): the parameters of the
// signature algorithm identifier (hash, MGF1 hash, salt length, trailer) and
// the check of a signature value under them. The crypto library's PKCS#7
// verification knows PKCS#1 v1.5 signatures only; CMS writers (openssl cms
// with the PSS key option, Bouncy Castle's SHA256withRSAandMGF1) put PSS
// signatures in signer infos that PKCS#7 otherwise reads as it does any.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>

struct TRsaPssParams {
  const EVP_MD* md = nullptr;    // the hash of the message and of the encoding
  const EVP_MD* mgf1 = nullptr;  // the hash of the mask generation function
  int saltLength = 0;
};

// True when the identifier names RSASSA-PSS.
bool isRsaPssAlgorithm(const X509_ALGOR* alg);

// The parameters of an RSASSA-PSS identifier, absent fields by their RFC 4055
// defaults (SHA-1, MGF1 with SHA-1, 20 bytes of salt, trailer 1). False for
// another algorithm, parameters missing or not a SEQUENCE, a mask function
// other than MGF1, an unknown hash, a negative salt or a trailer other than 1.
bool decodeRsaPssParams(const X509_ALGOR* alg, TRsaPssParams& out);

// Checks an RSASSA-PSS signature over the hash (params.md of the signed
// bytes) with an RSA or RSA-PSS public key: 1 valid, 0 not.
int verifyRsaPssDigest(EVP_PKEY* key, const TRsaPssParams& params, const unsigned char* digest, size_t digestLength,
                       const unsigned char* sig, size_t sigLength);
