// The key container: one user's keys, certificates, requests and storage
// keys in six typed lists, loaded from and saved to a PKCS#12 file or the
// single object of a storage device, under a password (file) or PIN
// (device), with an update bracket that defers saving.
#pragma once

#include <cstdint>
#include <string>

#include "core/container/keys_list.h"
#include "rtl/TCString.h"
#include "rtl/secret.h"

class TCMemoryIOStream;
class TCPrivateEVPKey;
class TCSortedStringList;
class TVyX509;
class TVyX509Base;
class TVyXCspInterface;
class TVyXDevStorageInterface;
class TVyX509GenParams;
class TCASN1OctetString;
template <typename T>
class TCFlags;

// Key-kind flags of generation and activation.
inline constexpr unsigned kKindAgreementKeys = 0x10000;
inline constexpr unsigned kKindSigningKeys = 0x20000;
inline constexpr unsigned kKindRetireAll = 0x80000;

class TCBaseUserKeysContext {
 public:
  using ListFactory = TCSBaseKeysList* (*)(unsigned char type, TCBaseUserKeysContext* owner);

  explicit TCBaseUserKeysContext(bool shouldFree = false);
  explicit TCBaseUserKeysContext(ListFactory factory);
  TCBaseUserKeysContext(const TCBaseUserKeysContext&) = delete;
  TCBaseUserKeysContext& operator=(const TCBaseUserKeysContext&) = delete;

  virtual unsigned checkRequestIsSelf(TVyX509Base* request, int index);
  virtual unsigned fileLoad(const char* name, const char* password);
  virtual unsigned fileSave(const char* name, const char* password);
  virtual unsigned devLoad(const char* name, const char* pin);
  virtual unsigned devSave(const char* name, const char* pin);
  virtual unsigned genNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, unsigned flags);
  virtual ~TCBaseUserKeysContext();
  virtual bool shouldFree() const { return shouldFree_; }
  virtual void freeInstanse() {}
  // Sets the key shortcuts from the lists.
  virtual unsigned loaded();
  // A failed load leaves the context empty, and refuses to save it
  // (kObjectNotLoaded) until a load succeeds or a new container is begun.
  virtual unsigned load(const char* name, const char* password);
  virtual unsigned saveAs(const char* name, bool removeOld);
  virtual unsigned loadFromStream(TCMemoryIOStream& stream, const char* password);
  virtual unsigned saveToStream(TCMemoryIOStream& stream, const char* password);
  virtual bool empty() const;
  virtual void setFileName(const char* name);
  // A file container is written under the new password at once (one write,
  // deferred while an update bracket is open); when that write fails, the
  // file and the context keep the old password. A device changes its PIN.
  virtual unsigned changePassword(const char* oldPassword, const char* newPassword, bool onlyIfDefault);
  virtual unsigned initializeNewCtx(const char* password, bool onlyIfDefault);
  virtual unsigned duplicate(TCBaseUserKeysContext& target);
  virtual bool isActiveToken() const { return false; }
  // False for a token that holds no container object of this system: its
  // keys and certificates are another program's, shown as they are.
  virtual bool holdsOwnContainer() const { return true; }
  virtual void startSession() {}
  virtual void endSession() {}
  virtual EVP_PKEY* velmarGetEVP_Key(TCPrivateEVPKey* key);
  virtual TCBaseUserKeysContext* newInstance();
  virtual void getModelInfo(TCString&) {}

  // --- construction helpers and state
  void initDefCtxLists(ListFactory factory);
  void clear();
  void clearKeyObjects();
  void setShouldFree(bool on) { shouldFree_ = on; }
  TCSBaseKeysList* keysList(unsigned char type) const;
  TCSBaseKeysList& newKeys() const { return *lists_[0]; }
  TCSBaseKeysList& activeKeys() const { return *lists_[1]; }
  TCSBaseKeysList& storageKeys() const { return *lists_[2]; }
  TCSBaseKeysList& requests() const { return *lists_[3]; }
  TCSBaseKeysList& certificates() const { return *lists_[4]; }
  TCSBaseKeysList& prevKeys() const { return *lists_[5]; }

  // --- name, password and kind
  // The name and the password or PIN are kept whole, whatever their length.
  const char* fileName() const { return name_.c_str(); }
  const char* dp() const { return dp_.c_str(); }
  void cpy_dp(const char* text);
  bool isFile() const;
  // National when the active or new list holds a DSTU 4145 key: such a
  // container is saved under the national PBE and MAC.
  bool isNational() const;
  bool isActiveMode() const { return name_.c_str()[0] == '$' || name_.c_str()[0] == '@'; }
  bool isHSM() const { return name_.c_str()[0] == '$'; }
  bool needChangeStatupPassword() const { return isFile() || isHSM(); }
  unsigned checkChangeDevPassword(const char* name, const char* newPin);

  // --- loading and saving
  unsigned save(const char* name, const char* password);
  unsigned doSave(const char* password, const char* name);
  // Saves a modified container under its own name unless a bracket is open.
  unsigned update();
  void beginUpdate() { ++updateCount_; }
  unsigned endUpdate(bool force);
  void cancelUpdate();
  int32_t updateDepth() const { return updateCount_; }
  void setUpdateDepth(int32_t depth) { updateCount_ = depth; }
  void setModified(bool on);
  bool modified() const { return modified_; }
  int32_t updateTime() const { return updateTime_; }
  unsigned readCtxData(const char* name, TCMemoryIOStream& stream);
  // The device's container image, opened with the PIN (the device stays open).
  unsigned readImageFrom(TVyXDevStorageInterface& device, const char* pin);
  // A container image into the lists, its private keys into `keys`; then
  // (rc 0) the keys sorted into the lists, or (rc failed) everything dropped.
  unsigned readImage(TCMemoryIOStream& stream, const char* password, TCSBaseKeysList& keys);
  unsigned finishImageLoad(unsigned rc, const char* password, TCSBaseKeysList& keys);
  unsigned writeImageTo(TVyXDevStorageInterface& device, const char* pin);
  unsigned devChangePin(const char* oldPin, const char* newPin, const char* name, bool onlyIfDefault);
  uint32_t& flagWord() { return flagWord_; }

  // --- keys, certificates and requests
  TVyXCspInterface* getCSP() const { return csp_; }
  void setCSP(TVyXCspInterface* csp);
  int findSignEncodeKeys(TCPrivateEVPKey*& sign, TCPrivateEVPKey*& encode, TCSBaseKeysList& list);
  void parsePfxPrivateKeys(TCSBaseKeysList& keys);
  void setupSelfBuffs();
  TCX509ObjBuffer* getRootCrtBuff();
  TCX509ObjBuffer* getSelfActCrtBuff();
  TCX509ObjBuffer* getSelfNewCrtBuff();
  TCX509ObjBuffer* getSelfReqBuff();
  uint64_t getUID();

  TCPrivateEVPKey* activeSignKey() const { return actSign_; }
  TCPrivateEVPKey* activeEncodeKey() const { return actEncode_; }
  TCPrivateEVPKey* newSignKey() const { return newSign_; }
  TCPrivateEVPKey* newEncodeKey() const { return newEncode_; }
  EVP_PKEY* velmarGetEVP_SignKey(bool next);
  EVP_PKEY* velmarGetEVP_EncodeKey(bool next);
  TCPrivateEVPKey* findPrivateKey(const ASN1_STRING* keyID);
  EVP_PKEY* selectPrivateKey(const ASN1_STRING* keyID);
  TCPrivateEVPKey* findPrivateEncodeKey(const TCIdentifier* id);
  int getPrivatesKeysIDList(TCSortedStringList& out, const TCFlags<unsigned>& which);
  TVyX509Base* findRelatedPKIObject(TCPrivateEVPKey* key);
  bool alreadyGenerated(unsigned flags, bool onlyNew);
  unsigned generateNewKeys(TVyX509GenParams* params, TCPrivateEVPKey*& slot, unsigned flags);
  unsigned generateNewKeysFromPattern(TCPrivateEVPKey* pattern, TCPrivateEVPKey*& slot);
  unsigned generateNewSignKeys(TVyX509GenParams* params, TCPrivateEVPKey* pattern);
  unsigned generateNewEncodeKeys(TVyX509GenParams* params, TCPrivateEVPKey* pattern);
  virtual unsigned actualizeDefNewKeys(unsigned flags);
  // Makes a key of the new-keys list the next key of its kind when that
  // kind has no next key yet; false otherwise.
  bool setNextKeyIfFree(TCPrivateEVPKey* key);
  unsigned pushPrevEncodeKey(TCPrivateEVPKey* key);
  void checkPKeyDeletion(TCSBaseBuff* record);
  unsigned deleteAllKeyData(const TCIdentifier& id);

  unsigned addCertificate(TVyX509* certificate);
  unsigned addCertificate(const void* der, unsigned length);
  unsigned checkSelfCertificateRegistered(TVyX509* certificate);
  unsigned deleteCertificate(const TCIdentifier& id);
  TVyX509* findCert(const TCASN1OctetString& keyID);
  TVyX509* findCert(TCPrivateEVPKey* key);
  TVyX509Base* findCertReq(const TCASN1OctetString& keyID, bool request);
  TCX509ObjBuffer* findIssuer(TVyX509* certificate);
  TCX509ObjBuffer* findEncodeCertBuff(bool next);
  TCX509ObjBuffer* findEncodeReqBuff();
  TVyX509Base* findEncodeKeyX509Object(bool next);

  unsigned addRequest(const TVyX509Base* request, bool replace);
  unsigned addRequest(const void* der, unsigned length, int type, bool replace);
  unsigned deleteRequest(const TCIdentifier& id, bool silent);
  TVyX509Base* getReq(const TCString& hexID);
  int getRequestClass(const TCString& hexID);

 protected:
  // The request record of the new signing key (the own request).
  void setSelfReqRec(TCX509ObjBuffer* record) { selfReqRec_ = record; }
  // Whether a loaded key is filed as next, active or previous by its
  // certificate's dates; otherwise every key with a certificate is active.
  virtual bool filesKeysByCertificateDates() const { return true; }
  // Whether of two keys of one kind in force the later is filed as a due next key.
  virtual bool infersDueNextKeys() const { return true; }

 private:
  void clearShortcuts();
  // Removes the key from whichever key list holds it (not destroyed).
  void detachKey(TCPrivateEVPKey* key);
  TCX509ObjBuffer* certRecordOf(const TCPrivateEVPKey* key) const;

  // An empty password may only be written to the container's own file when
  // that file was read or written without one.
  bool emptyPasswordAllowed(const char* name) const;

  std::string name_;
  // The password (file) or PIN (device) the container was opened or last saved with.
  TCSecret dp_;
  uint64_t uid_ = 0;
  TVyXCspInterface* csp_ = nullptr;
  TCX509ObjBuffer* rootRec_ = nullptr;
  TCX509ObjBuffer* selfActRec_ = nullptr;
  TCX509ObjBuffer* selfNewRec_ = nullptr;
  TCX509ObjBuffer* selfReqRec_ = nullptr;
  bool shouldFree_ = false;
  // new, active, storage, requests, certificates, previous
  TCSBaseKeysList* lists_[6]{};
  bool modified_ = false;
  // The last load failed: the context holds nothing of the container, and
  // saving it would put an empty container in the container's place.
  bool loadFailed_ = false;
  int32_t updateTime_ = 0;
  uint32_t flagWord_ = 0;
  TCPrivateEVPKey* actSign_ = nullptr;
  TCPrivateEVPKey* actEncode_ = nullptr;
  TCPrivateEVPKey* newSign_ = nullptr;
  TCPrivateEVPKey* newEncode_ = nullptr;
  int32_t updateCount_ = 0;
};

// The default container password, a setting; the pointer is kept.
const char* getCTXDef_p();
void setCTXDef_p(char* password);
void* getDefKeyCtx();
void setDefKeyCtx(void* ctx);

// Shows the device-progress window while in scope.
class dpHider {
 public:
  explicit dpHider(const char* text);
  ~dpHider();
  dpHider(const dpHider&) = delete;
  dpHider& operator=(const dpHider&) = delete;
};
