// The crypto service provider (CSP) of one user key container: it owns the
// container context, loads, saves and closes it, answers for the container's
// own certificate and request, and signs, hashes and verifies with the
// container's keys. PKI objects of the core library reach it through the
// core's CSP calls (TVyXCspInterface); the flat API hands it out as a handle.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "api/csp/basic_csp.h"
#include "core/common/result_codes.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/evp_md.h"
#include "rtl/TCString.h"

class TCASN1OctetString;
class TCIdentifier;
class TCStringList;
class TCX509ObjBuffer;
class TVyX509Req;
class TVyXP12Template;
class TVyXSign;
class TX509v3ExtList;
class TVyX509GenParams;
struct r_pkcs7_st;
typedef struct r_pkcs7_st NSKZ_PKCS7;

// Certificate-issuing parameters: an options word and the validity.
class TVyXOptsStr {
 public:
  TVyXOptsStr() = default;
  explicit TVyXOptsStr(uint32_t options) : options_(options) {}
  uint32_t options() const { return options_; }

 protected:
  uint32_t options_ = 0;
};

class TVyXMKCertPars : public TVyXOptsStr {
 public:
  TVyXMKCertPars() = default;
  TVyXMKCertPars(int32_t notBefore, int32_t notAfter, uint32_t options)
      : TVyXOptsStr(options), notBefore(notBefore), notAfter(notAfter) {}
  int32_t notBefore = 0;  // seconds since 1970, UTC
  int32_t notAfter = 0;
};

// Result record of the check of the default keys.
struct TVyNDefKeysChkInfo {
  uint32_t flags = 0;        // key kinds that must be changed
  uint32_t signStatus = 0;   // starting keys or keys expiring soon, else 0
  uint32_t kaStatus = 0;
  int32_t signNotAfter = 0;
  int32_t kaNotAfter = 0;
};

// Callback of the storage enumerations: (user value, DER data, length, identifier).
using TVyXEnumStorageFunc = int (*)(void* user, void* der, int length, __VyX_CDSTUBigNum* id);

class TVyX509Csp : public TVyXBasicCSP, public TVyXCspInterface {
 public:
  TVyX509Csp();
  TVyX509Csp(const TVyX509Csp& src);
  TVyX509Csp& operator=(const TVyX509Csp&) = delete;
  ~TVyX509Csp() override;

  // --- handle base and issuing (overridable)
  unsigned duplicate(TVyXBasicCSP& dst) override;
  virtual unsigned produceCertificate(TVyX509Req* req, TVyX509* cert, TVyXMKCertPars* pars);
  virtual unsigned produceCertificate(TVyX509* cert, TVyXMKCertPars* pars);
  unsigned issueCrl(TVyXCrl* crl, long first, long second) override;
  virtual void clear();
  virtual unsigned addIssuersExtensions(TVyX509* cert);
  virtual unsigned copyFrom(const TVyX509Csp& src);

  // --- container binding
  // The bound context; an empty plain context is made on first use.
  TCBaseUserKeysContext* container() override;
  TCBaseUserKeysContext* setContainer(TCBaseUserKeysContext* ctx);
  void freeContainer();
  // The caller owns the context afterwards.
  TCBaseUserKeysContext* takeAwayCtx();
  bool hasContainer() const { return ctx_ != nullptr; }
  uint32_t& flags() { return flags_; }

  // --- name, load, save
  unsigned setContainerName(const char* name);
  TCString getContainerName() const;
  bool empty() const;
  unsigned load(const char* name, const char* password) override;
  unsigned open(const char* name, const char* password) { return load(name, password); }
  unsigned close();
  unsigned saveAs(const char* name, const char* password);
  unsigned changePassword(const char* oldPassword, const char* newPassword);
  uint64_t getContainerId();

  // --- update bracket
  void beginUpdate();
  unsigned endUpdate(bool force);
  unsigned updateCtx();

  // --- own objects (bound to this CSP when handed out)
  TVyX509* getSelfCrt() override;
  TVyX509* getSelfNewCrt();
  TVyX509Req* getSelfReq();
  TVyX509Base* getActiveX509Object();
  TVyX509Base* getPrevX509Object();
  TVyX509Base* getContanedX509Object();
  TVyX509* getRootCACrt();
  TCString commonName();
  TCString findKeyID();
  const TCString& keyIDStr();
  const TCString& algIDStr();
  int algID_nid();
  int signID_nid();
  bool isForKDSTU4145();
  bool isSutable4SignThis(int algNid, int signNid, bool activeOnly);
  uint64_t getUserID();
  int getProfileID();
  bool getContainersDefKeyID(TCIdentifier* id, bool next);
  TCASN1OctetString getContainersDefKeyID(bool next);
  // kind: a TVyXCtxObjectKind (VyX509API.h).
  unsigned VyX_GetX509Object(void* buf, unsigned* len, int kind);
  unsigned verifyVyX509Base(TVyX509Base* obj);

  // --- signing, hashing, verification
  TCPrivateEVPKey* signPrivateKey() override;
  unsigned initSign(EVP_PKEY* key, bool start) override;
  unsigned hashBegin();
  unsigned hashUpdate(const void* data, unsigned len) override;
  unsigned hashFinal(void* out, unsigned& len) override;
  unsigned signHash(const void* hash, unsigned len, TCSBaseKey& sig) override;
  unsigned verifyHash(const void* hash, unsigned len, TCSBaseKey& sig) override;
  unsigned signData(const void* data, unsigned len, TVyXSign& sign);
  unsigned verifyData(const void* data, unsigned len, const TVyXSign& sign, const TVyX509* cert);
  unsigned genRandom(void* buf, unsigned len);
  TVyXEVP_MD& evp_md() { return md_; }

  // --- certificates and requests of the container
  unsigned putStorageCertificate(const void* der, unsigned len);
  unsigned deleteStorageCertificate(const __VyX_CDSTUBigNum* id);
  unsigned getStorageCertificate(void* buf, unsigned* len, const __VyX_CDSTUBigNum* id);
  unsigned getDefRootCertificate(void* buf, unsigned* len);
  unsigned enumStorageCerts(TVyXEnumStorageFunc callback, void* user);
  unsigned enumStorageReqs(TVyXEnumStorageFunc callback, void* user);
  unsigned putStorageRequest(const void* der, unsigned len, int classType);
  bool addRequest(const TVyX509Req* req, bool flag);
  bool addCertificate(const TVyX509* cert, bool force);
  int reqCount();
  TVyX509Req* getReqAt(int i);
  int getReqsIDList(TCStringList& ids);
  unsigned deleteAllKeyData(const TCASN1OctetString& keyId);
  unsigned getCertificate(TVyX509& out, const TCASN1OctetString& keyId);

  // --- chains
  unsigned loadChain(TCXCertsChain& chain) override;
  unsigned loadChain(TCXCertsChain* chain) { return chain == nullptr ? vyrc::kParameterMissing : loadChain(*chain); }
  int saveCrtChain(TCXCertsChain* chain, bool force);

  // --- verification of crypto-library objects
  unsigned verifyOSSL_X509(X509* cert, X509* issuer);
  unsigned verifyOSSL_P7(NSKZ_PKCS7* p7, X509* signer);

  // --- logging: a line "<text>. <text of the code>" for error codes only
  unsigned iLogError(unsigned code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool logError(const char* text, unsigned code);

  // --- key renewal (kind bits: 0x20000 signing, 0x10000 key agreement,
  // 0x80000 forced activation, 0x8000 only kinds with active keys)
  unsigned generateNewSignKeys(TCIdentifier* id, TVyX509GenParams* params);
  unsigned generateNewEncodeKeys(TCIdentifier* id, TVyX509GenParams* params);
  unsigned activateNextKeys(unsigned flags);
  bool needActivateKey(TCPrivateEVPKey* key, TCString& owner);
  unsigned VyX_ActivateDefaultNewKeys(bool force) override;
  unsigned VyX_NeedChangeDefaultKeys(int days, TVyNDefKeysChkInfo* info);
  unsigned makeSignedRequest(TVyX509Req* req, void* out, unsigned* len, unsigned flags);
  // The checks and the signature of makeSignedRequest, nothing kept: a key
  // change asks it with a request of the current key before it makes keys.
  unsigned trySignRequest(TVyX509Req* req, unsigned flags);
  unsigned doChangeKeys(TCPrivateEVPKey* key, void* out, unsigned* len, unsigned flags);
  unsigned VyX_ChangeDefaultKeysEx(unsigned flags, void* signOut, unsigned* signLen, void* kaOut, unsigned* kaLen);
  unsigned genEncodeRequest(TVyX509* cert, void* out, unsigned* len, bool signWithKACert, TVyXP12Template* tmpl);
  unsigned addEncodeKeys(void* out, unsigned* len, TVyXP12Template* tmpl);
  unsigned VyX_GetDefKeysRequest(void* buf, unsigned* len, unsigned reserved);
  unsigned VyX_NeedSearchNewKeysCertificate(__VyX_CDSTUBigNum* keyId);
  unsigned cancelReqGeneration(const TVyX509Req& req);
  int sweep();

 private:
  // Signs the hash with the bound key into at most `room` bytes.
  unsigned signHashInto(const void* hash, unsigned len, TCSBaseKey& sig);
  void forgetTexts();
  TVyX509* boundCertOf(TCX509ObjBuffer* first, TCX509ObjBuffer* second);
  // Creates, signs and stores the request for a new key modelled on cert.
  unsigned storeSignedRequest(TCPrivateEVPKey* key, TVyX509* cert, TX509v3ExtList* exts, void* out, unsigned* len,
                              unsigned flags);
  // Whether the request of a key modelled on cert can be made and signed,
  // asked with the key in use before any new key is made.
  unsigned checkSignedRequest(TCPrivateEVPKey* current, TVyX509* cert, TX509v3ExtList* exts, unsigned flags);

  TCBaseUserKeysContext* ctx_ = nullptr;
  TVyXEVP_MD md_;
  TCString keyIdText_;
  TCString algText_;
  uint32_t flags_ = 0;
  // A digest-sign operation has been started and not abandoned.
  bool hashing_ = false;
};

// Token contexts ("@" active tokens, "$" HSM tokens) come from the token
// storage library, which installs these calls when it attaches. Without
// them a token name gets a plain context, which reaches the token as a
// device, and saving a container onto a token is not supported.
struct TVyXTokenContextOps {
  // A new context (deleted when its CSP lets it go) for the media type: 18 HSM, 0 other.
  TCBaseUserKeysContext* (*make)(int mediaType);
  // Opens the context's token storage with the PIN.
  unsigned (*openStorage)(TCBaseUserKeysContext* ctx, const char* pin);
  // Copies the source container onto the token.
  unsigned (*duplicateFrom)(TCBaseUserKeysContext* ctx, TCBaseUserKeysContext* source);
  void (*closeStorage)(TCBaseUserKeysContext* ctx);
};
void setVyXTokenContextOps(const TVyXTokenContextOps* ops);

// The key a PKI object signs with through a CSP: the container's key that
// the object's key identifier names, else the CSP's signing key. The API
// library installs it in the core library when it attaches.
TCPrivateEVPKey* findCspSigningKey(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID);

// TVyX509Csp::getCertificate as a certificate look-up callback; csp is the CSP.
unsigned getCspCertificateDefFunc(TVyX509* out, void* csp, const TCASN1OctetString& keyId);
