// What the core library needs of the API library: the calls of the CSP
// object through which PKI objects sign, the object record of the database
// client, the device-information record and the media-descriptor look-ups.
// The API library implements them (its TVyX509Csp implements the CSP calls);
// the core only calls through this header.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "core/csp_contract/media_records.h"
#include "rtl/TCString.h"

class TCBaseUserKeysContext;
class TCPrivateEVPKey;
class TCSBaseKey;
class TCXCertsChain;
class TVyX509;
class TVyX509Base;
class TVyXCrl;

// The calls the core makes on the CSP object bound to one key container.
// PKI objects keep a pointer to it and never own it.
class TVyXCspInterface {
 public:
  virtual ~TVyXCspInterface() = default;

  virtual TCBaseUserKeysContext* container() = 0;
  virtual unsigned load(const char* name, const char* password) = 0;
  virtual TVyX509* getSelfCrt() = 0;
  // The container's current signing key, not a copy; null when none.
  virtual TCPrivateEVPKey* signPrivateKey() = 0;
  // Prepares the digest for a key (null: the container's signing key):
  // vyrc::kKeyMissing no key, vyrc::kCryptoInitFailed a key the digest refuses.
  virtual unsigned initSign(EVP_PKEY* key, bool init) = 0;
  virtual unsigned hashUpdate(const void* data, unsigned length) = 0;
  virtual unsigned hashFinal(void* out, unsigned& length) = 0;
  // The signature record is sized by the signature; vyrc::kBufferTooSmall beyond 4096 bytes.
  virtual unsigned signHash(const void* hash, unsigned length, TCSBaseKey& signature) = 0;
  virtual unsigned verifyHash(const void* hash, unsigned length, TCSBaseKey& signature) = 0;
  virtual unsigned loadChain(TCXCertsChain& chain) = 0;
  virtual unsigned issueCrl(TVyXCrl* crl, long lastUpdate, long nextUpdate) = 0;
  virtual unsigned VyX_ActivateDefaultNewKeys(bool force) = 0;
};

// A new CSP object of the API library, deleted by its owner through the
// interface; VyX_NewCsp answers null until the API library installs its maker.
using TVyXCspMaker = TVyXCspInterface* (*)();
void setVyXCspMaker(TVyXCspMaker maker);
TVyXCspInterface* VyX_NewCsp();

// The object record of the database client lives in the API library; the
// core reaches it only through these calls, which the API library installs
// when it attaches (until then: no fields, nothing filled).
class TVyX509ObjInfo;
struct TVyXRecordServices {
  // Fills the fields that `flags` selects from the PKI object.
  int (*assignObjectByFlags)(TVyX509ObjInfo* record, TVyX509Base* object, uint64_t flags);
  uint64_t (*usedFields)(const TVyX509ObjInfo* record);
  // The text of the one field whose bit is `flag`; empty when not set.
  const char* (*strValue)(const TVyX509ObjInfo* record, uint64_t flag);
};
void setVyXRecordServices(const TVyXRecordServices* services);
int VyX_AssignObjectByFlags(TVyX509ObjInfo* record, TVyX509Base* object, uint64_t flags);
uint64_t VyX_RecordUsedFields(const TVyX509ObjInfo* record);
const char* VyX_RecordStrValue(const TVyX509ObjInfo* record, uint64_t flag);

// Look-ups that the API library answers once it is loaded; until then, and
// for every service it leaves null, the answers are "none".
struct TVyXApiServices {
  TCMediaDescriptor* (*getTMediaDescriptor)(int type, bool byCompatType);
  const char* (*getTokenPfx)(int type, bool byCompatType);
  int (*getTokenType)(const char* name);
  const char* (*getAPIVersionStr)();
};
void setVyXApiServices(const TVyXApiServices* services);

TCMediaDescriptor* VyX_GetTMediaDescriptor(int type, bool byCompatType);
// Empty text when none.
const char* VyX_GetTokenPfx(int type, bool byCompatType);
// 0 when the name is shorter than three characters or no descriptor matches.
int VyX_GetTokenType(const char* name);
// Empty text when the version is unknown.
const char* VyX_GetAPIVersionStr();

// The notBefore of a new certificate as the API library adjusts it (a time
// on the current date becomes the current time); t itself until the API
// library installs its adjustment.
using TVyXCertDateAdjuster = long (*)(long t);
void setVyXCertDateAdjuster(TVyXCertDateAdjuster adjuster);
long ajustCertNBDate(long t);
