// Time-stamp protocol requests and responses (RFC 3161) as ASN.1 objects of
// the model: built, encoded, decoded and stored like the other objects.
#pragma once

#include <openssl/ts.h>

#include "core/messages/asn1_holder.h"

struct TVyXTsRequestOps {
  // A new request carries version 1.
  static TS_REQ* create();
  static void release(TS_REQ* p) { TS_REQ_free(p); }
  static TS_REQ* dup(TS_REQ* p) { return TS_REQ_dup(p); }
  static int i2d(TS_REQ* p, unsigned char** out) { return i2d_TS_REQ(p, out); }
  static TS_REQ* d2i(const unsigned char** in, long size) { return d2i_TS_REQ(nullptr, in, size); }
};

struct TVyXTsResponseOps {
  static TS_RESP* create() { return TS_RESP_new(); }
  static void release(TS_RESP* p) { TS_RESP_free(p); }
  static TS_RESP* dup(TS_RESP* p) { return TS_RESP_dup(p); }
  static int i2d(TS_RESP* p, unsigned char** out) { return i2d_TS_RESP(p, out); }
  static TS_RESP* d2i(const unsigned char** in, long size) { return d2i_TS_RESP(nullptr, in, size); }
};

class TVyXTSPRequest : public TVyXAsn1Holder<TS_REQ, TVyXTsRequestOps> {
 public:
  TVyXTSPRequest();
  TVyXTSPRequest(const void* der, int length);
  TVyXTSPRequest(const void* digest, unsigned length, const EVP_MD* md, bool nonce);

  TS_REQ* req() { return structure(); }

  // The message imprint is the digest made by md (null: the national default
  // digest); nonce adds a random positive 64-bit nonce.
  bool fromDigest(const void* digest, unsigned length, const EVP_MD* md, bool nonce);
  // Digests the data with md (null: the national default digest), then fromDigest.
  bool fromData(const void* data, unsigned length, const EVP_MD* md, bool nonce);
  // Sets the requested policy. The text is an object identifier in dotted
  // form; unless dottedOnly is set a short or long object name is accepted too.
  bool setPolicy(const char* policy, bool dottedOnly);
};

class TVyXTSPResponse : public TVyXAsn1Holder<TS_RESP, TVyXTsResponseOps> {
 public:
  // Status when there is no response.
  static constexpr int kNoResponse = -1;

  TVyXTSPResponse();
  TVyXTSPResponse(const void* der, int length);
  // keepCopy: holds a duplicate of p; otherwise takes p itself.
  TVyXTSPResponse(TS_RESP* p, bool keepCopy);

  TS_RESP* resp() { return structure(); }

  // The PKIStatus of the response; kNoResponse without one.
  int status() const;
  // True when the failure information has that bit of PKIFailureInfo set.
  bool haseFailure(int bit) const;
};

// Nonces are made of at most this many bits.
inline constexpr int kTspMaxNonceBits = 512;
// A random positive INTEGER of `bits` bits ((bits - 1) / 8 + 1 random bytes,
// leading zero bytes dropped); null when bits is out of range or the
// generator fails.
ASN1_INTEGER* makeTspNonce(int bits);
