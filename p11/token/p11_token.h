// A token: a slot binding plus one PKCS#11 session, the PIN that last opened
// it (kept, wiped with the token, to reopen a dropped session), an optional
// lock for callers on several threads, the last PKCS#11 result and a cached
// copy of the token information. Login repeats the PIN request through the
// password dialogs on a wrong PIN and runs the PIN change a token demands.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "p11/cryptoki/p11_attributes.h"
#include "p11/cryptoki/p11_slot.h"
#include "p11/token/p11_token_info.h"
#include "rtl/locks.h"
#include "rtl/secret.h"

// Room for a PIN that a forced change may set: 64 characters and the terminator.
inline constexpr int kP11PinBufferSize = 65;
inline constexpr int kP11MaxPinLength = kP11PinBufferSize - 1;
// A repeated PIN prompt writes at most this many bytes (31 characters and the terminator).
inline constexpr int kP11PromptPinSize = 32;
// How long a token in multi-thread mode waits for its lock.
inline constexpr long kP11LockWaitMs = 15150;
// Changes that wait for every token (tests shorten it); returns the previous wait.
long setP11LockWait(long ms);

struct TCP11PriveKey;
class TCASN1OctetString;
class TCPrivateEVPKey;
class TVyX509GenParams;

// Object handles found on a token, in the order the module returned them.
using TP11Handles = std::vector<CK_OBJECT_HANDLE>;

class TCP11Token : public TCP11Slot {
 public:
  TCP11Token();
  TCP11Token(const TCP11Token&) = delete;
  TCP11Token& operator=(const TCP11Token&) = delete;
  ~TCP11Token();

  uint32_t startSession(const TCP11Slot* slot, bool readWrite);
  CK_RV closeSession();
  // Session on the slot (this token when null), then login as user.
  uint32_t open(const char* pin, const TCP11Slot* slot, bool readOnly = false);
  CK_RV close();
  bool isOpened() const { return session_ != 0; }
  uint32_t logout();
  bool needsLogin(bool asSecurityOfficer);
  // pin: a buffer of at least kP11PinBufferSize bytes; a repeated prompt or a
  // forced change writes the PIN entered into it.
  uint32_t login(char* pin, bool asSecurityOfficer = false);
  TCString getInvalidPinMessage(bool& firstAttempt);
  uint32_t changePinIfNeed(char* pin, bool force);
  // An empty old PIN means the kept one.
  uint32_t changePin(const char* oldPin, const char* newPin);
  uint32_t setUserPin(const char* pin);
  uint32_t initToken(const TCP11Slot* slot, const char* soPin, const char* label);
  // Keeps the PIN (length 0: the text length), at most kP11MaxPinLength characters.
  void setLastPin(const char* pin, unsigned length);
  bool hasLastPin() const { return !keptPin_.empty(); }
  uint32_t restoreConnection(const char* pin);
  bool reopen(TCP11PriveKey* key);

  uint32_t tokenInfo(const TCP11Slot& slot, TCP11TokenInfo& info);
  TCP11TokenInfo& tokenInfo();
  TCString driverInfo(const TCP11Slot& slot) const;
  CK_RV getRandom();

  void ebableMTMode(bool on);
  bool lock();
  void unlock();
  TCMutex* busy() const { return busy_.get(); }

  TCP11Slot* getSlot() { return this; }
  CK_SESSION_HANDLE getSession() const { return session_; }
  const char* caption() { return getTokenName(); }
  uint32_t lastResult() const { return lastResult_; }
  uint32_t setRV(uint32_t rv) { return lastResult_ = rv; }

  // The number by which key references name this token; byId finds a live token by it.
  uint64_t id() const { return id_; }
  static TCP11Token* byId(uint64_t id);

  // --- objects (p11_token_objects.cpp)
  uint32_t getAttr(TCP11Attribute& attribute, CK_OBJECT_HANDLE object);
  uint32_t putAttr(TCP11Attribute& attribute, CK_OBJECT_HANDLE object);
  uint32_t loadAttribute(TCP11Attribute& attribute, CK_OBJECT_HANDLE object);
  uint32_t storeAttribute(TCP11Attribute& attribute, CK_OBJECT_HANDLE object);
  // The new object's handle, 0 on failure (the last result holds the CK_RV).
  CK_OBJECT_HANDLE createObject(TCP11Tempalte& objectTemplate);
  uint32_t deleteObject(CK_OBJECT_HANDLE object);
  uint32_t deleteObjects(const TP11Handles& objects);
  uint32_t deleteObjects(TCP11Tempalte& objectTemplate);
  // Deletes what the template finds and logs the outcome under the word for the objects.
  uint32_t deleteObjectsLog(TCP11Tempalte& objectTemplate, const char* what);
  // Appends the handles the template finds to the list (never cleared).
  uint32_t listObjects(TCP11Tempalte& objectTemplate, TP11Handles& objects);
  CK_OBJECT_HANDLE findDataContainer(const char* label, const char* application);
  CK_OBJECT_HANDLE findPublicKey(const TCP11Attribute& id);
  CK_OBJECT_HANDLE findPublicKey(CK_OBJECT_HANDLE object);
  uint32_t loadPublicKey(TCP11Attribute& attribute, const TCP11Attribute& id);
  uint32_t loadPublicKey(TCASN1OctetString& out, const TCP11Attribute& id, CK_ATTRIBUTE_TYPE type);
  uint32_t loadPublicKey(TCP11Attribute& attribute, CK_OBJECT_HANDLE object);
  CK_OBJECT_HANDLE findPrivateKey(TCP11Attribute& id);
  CK_OBJECT_HANDLE findSutablePrivateKey(int nid, bool derive);
  bool restoreKeyHandle(TCP11PriveKey* key);
  bool isSupportedMechanism(CK_MECHANISM_TYPE mechanism);
  // Takes the lock. der may be null (the certificate is encoded).
  uint32_t putCertifcate(X509* certificate, const void* der, unsigned length);
  uint32_t deleteCertifcate(const ASN1_STRING* keyId);
  // privateReached tells whether a failure concerned the private key.
  uint32_t deleteKeyPair(const ASN1_STRING* keyId, bool& privateReached);

  // Routes the key's private operations to the token its reference names: 1
  // for RSA keys and 0 for EC and DSTU 4145 keys on success, 0xC080001B on failure.
  static int initPrivateKey(EVP_PKEY* key);

  // --- key pairs (p11_token_keys.cpp); results below 0xC0000000 are successes
  // Takes the lock.
  uint32_t generateKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, bool derive);
  uint32_t genDSTUKeys(X509_ALGOR* algorithm, TCPrivateEVPKey* key, bool derive);
  uint32_t genRSAKeys(int bits, TCPrivateEVPKey* key, bool derive);
  uint32_t genECKeys(X509_ALGOR* algorithm, TCPrivateEVPKey* key, bool derive);
  uint32_t storePrivateKey(TCPrivateEVPKey* key);
  uint32_t storeRSAPrivateKey(TCPrivateEVPKey* key, CK_KEY_TYPE keyType, bool derive);
  uint32_t storeEcPrivateKey(TCPrivateEVPKey* key, CK_KEY_TYPE keyType, bool derive);
  uint32_t storeDSTUPrivateKey(TCPrivateEVPKey* key, CK_KEY_TYPE keyType, bool derive);
  // A new key (owned by the caller) for the private-key object, or null with the code in result.
  TCPrivateEVPKey* loadPrivateKey(CK_OBJECT_HANDLE object, int& result);
  TCPrivateEVPKey* loadSutablePrivateKey(int nid, int& result, bool derive);
  uint32_t loadPublicKey(CK_OBJECT_HANDLE privateKey, int nid, EVP_PKEY** out);
  // The public key of the certificate with the private key's CKA_ID, for a
  // private key whose public object is missing; 0xC0800019 when none fits.
  uint32_t loadCertificatePublicKey(CK_OBJECT_HANDLE privateKey, int nid, EVP_PKEY** out);

  // --- private-key operations (p11_token_sign.cpp)
  uint32_t encrypt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out, unsigned& outLength);
  uint32_t encryptInt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out, unsigned& outLength);
  uint32_t signHesh(TCP11PriveKey* key, const uint8_t* data, unsigned length, uint8_t* out, unsigned& outLength);
  uint32_t signHeshInt(TCP11PriveKey* key, const uint8_t* data, unsigned length, uint8_t* out, unsigned& outLength);
  // The plain text's length, -1 (as unsigned) on failure, or a lock or reopen code.
  uint32_t decrypt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out, const unsigned& outLength);
  uint32_t decryptInt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out, const unsigned& outLength);
  uint32_t verifyHesh(CK_OBJECT_HANDLE publicKey, const uint8_t* data, unsigned length, const uint8_t* signature,
                      unsigned signatureLength);
  uint32_t verifyHeshInt(CK_OBJECT_HANDLE publicKey, const uint8_t* data, unsigned length,
                         const uint8_t* signature, unsigned signatureLength);

 private:
  uint32_t genCurveKeys(const std::vector<uint8_t>& domain, bool ec, TCPrivateEVPKey* key, bool derive);
  uint32_t finishCurvePair(const std::vector<uint8_t>& domain, bool ec, TCPrivateEVPKey* key,
                           CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey);
  uint32_t finishRsaPair(TCPrivateEVPKey* key, CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey);
  uint32_t storePair(TCPrivateEVPKey* key, TCP11Tempalte& privateTemplate, TCP11Tempalte& publicTemplate,
                     CK_MECHANISM_TYPE referenceMechanism);

  uint64_t id_ = 0;
  CK_SESSION_HANDLE session_ = 0;
  TCSecret keptPin_;
  std::unique_ptr<TCAMutex> busy_;
  uint32_t lastResult_ = 0;
  TCP11TokenInfo info_;
};

// The process-wide close-after-sign flag (false at start); returns the value set.
bool setCloseAfterSignMode(bool on);
bool closeAfterSignMode();

// Reopens a token's session for one operation. The token's last result is
// cleared first, so a code left by an earlier call fails nothing.
class TCP11ReopenToken {
 public:
  TCP11ReopenToken(TCP11Token* token, TCP11PriveKey* key);
  ~TCP11ReopenToken();
  TCP11ReopenToken(const TCP11ReopenToken&) = delete;
  TCP11ReopenToken& operator=(const TCP11ReopenToken&) = delete;
  // True when the token may be used (its last result is not an error).
  bool ok() const;

 private:
  TCP11Token* token_;
  bool closeAtEnd_ = false;
};

// Closes the token's session when it goes out of scope.
class TCLoseTokenSession {
 public:
  explicit TCLoseTokenSession(TCP11Token* token) : token_(token) {}
  ~TCLoseTokenSession() {
    if (token_ != nullptr) token_->closeSession();
  }
  TCLoseTokenSession(const TCLoseTokenSession&) = delete;
  TCLoseTokenSession& operator=(const TCLoseTokenSession&) = delete;

 private:
  TCP11Token* token_;
};

// Releases the token lock (may be null) when it goes out of scope.
class TCMReleaser {
 public:
  explicit TCMReleaser(TCMutex* mutex) : mutex_(mutex) {}
  ~TCMReleaser() {
    if (mutex_ != nullptr) mutex_->release();
  }
  TCMReleaser(const TCMReleaser&) = delete;
  TCMReleaser& operator=(const TCMReleaser&) = delete;

 private:
  TCMutex* mutex_;
};
