// What the core's token key context needs of an active token: private keys
// and their certificates kept on a PKCS#11 token as objects, the rest of the
// container in the token's data object. The token-storage library implements
// it and installs the factory when it loads, so the core library has no link
// to that library; until then no active token can be made.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "rtl/TCString.h"

class TCIdentifier;
class TCPrivateEVPKey;
class TCSBaseKeysList;
class TVyX509;
class TVyX509GenParams;
class TVyXDevStorageInterface;

class IVyXActiveToken {
 public:
  virtual ~IVyXActiveToken() = default;
  // The device side of the token: open, close, the container object.
  virtual TVyXDevStorageInterface* storage() = 0;
  // Nested brackets: the token is logged out and closed when the last one ends.
  virtual void beginSession() = 0;
  virtual void endSession(bool reset) = 0;
  virtual bool isOpened() = 0;
  virtual unsigned generateNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, bool derive) = 0;
  virtual bool hasePrivateKey(const TCIdentifier& id) = 0;
  virtual unsigned loadCertList(TCSBaseKeysList* list) = 0;
  virtual unsigned loadPrivateKeyList(TCSBaseKeysList* list) = 0;
  // 0 deleted, 0xC0C00306 nothing had that identifier (no log line), else the
  // failure; the outcome is logged.
  virtual unsigned deleteCertificate(const TCIdentifier& id) = 0;
  virtual unsigned deleteKeys(const TCIdentifier& id) = 0;
  virtual unsigned putCertifcate(TVyX509* certificate, const void* der, unsigned length) = 0;
  virtual unsigned storeKeys(TCSBaseKeysList* keys, TCSBaseKeysList* certificates) = 0;
  // Routes the key's private operations to the token (below 0xC0000000 on success).
  virtual int bindPrivateKey(EVP_PKEY* key) = 0;
  // An empty old PIN stands for the PIN of the last login.
  virtual unsigned changeTokenPin(const char* oldPin, const char* newPin) = 0;
  virtual void enableMultiThreadMode(bool on) = 0;
  virtual TCString model() = 0;
};

using TVyXActiveTokenFactory = IVyXActiveToken* (*)(uint32_t mediaType);
void setVyXActiveTokenFactory(TVyXActiveTokenFactory factory);
// A new active token of the media type (the caller deletes it); null before the factory is installed.
IVyXActiveToken* VyX_CreateActiveToken(uint32_t mediaType);
