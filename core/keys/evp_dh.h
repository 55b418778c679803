// A private key that agrees a 32-byte GOST 28147 key with a peer's public key.
#pragma once

#include <cstdio>

#include "core/keys/private_evp_key.h"

class TVyXEvpDH : public TCPrivateEVPKey {
 public:
  TVyXEvpDH() : TCPrivateEVPKey(0) {}

  int algID() const { return getType(); }
  unsigned initialize(TVyX509GenParams* params);
  // DER X509_PUBKEY of the own key; vyrc::kBufferTooSmall when *len is too small; *len
  // is the DER length in both cases.
  unsigned getSelfDERPubKey(void* out, int* len);
  unsigned getDERDerivedGOSTKey(const unsigned char* peerDER, unsigned peerLen, void* key32);
  // A key with the own algorithm and parameters and the given public key bytes.
  EVP_PKEY* peerFromPubKey(const ASN1_OCTET_STRING* publicKey);
  ASN1_OCTET_STRING* getPubKey() { return publicKey(); }
  void setDHDebugFile(FILE*) {}
  static int getDHNamedCurveID(int keyNid);

  // Turns a shared secret into the 32-byte key: longer secrets through their
  // GOST 34.311 hash, shorter ones copied and zero-padded.
  static unsigned secretToKey(const unsigned char* secret, size_t len, unsigned char key32[32]);
};
