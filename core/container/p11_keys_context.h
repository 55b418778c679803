// The key container of an active PKCS#11 token: private keys and their
// working certificates stay on the token as objects (records marked held on
// a token, left out of the image), the rest of the container is the usual
// image in the token's data object. The token comes from the factory the
// token-storage library installs; one context is shared by reference count.
#pragma once

#include <memory>
#include <vector>

#include "core/container/keys_context.h"
#include "core/csp_contract/active_token.h"
#include "rtl/TCString.h"

// A record list whose adders and deleters mirror certificates and keys on the token.
class TCSP11TokenKeysList : public TCSBaseKeysList {
 public:
  TCSP11TokenKeysList(unsigned char type, IVyXActiveToken* token);
  int addCertificate(const void* der, int length) override;
  void deleteBuff(TCSBaseBuff* record) override;
  // What deleting a record takes off the token: the keys of a key record
  // (with their certificate when one is attached), or a certificate.
  struct TokenDeletion {
    TCSBaseBuff* record = nullptr;
    unsigned char listType = 0;
    TCString owner;  // the attached certificate's common name
    bool withCertificate = false;
  };
  TokenDeletion deletionOf(TCSBaseBuff* record) const;
  // Deletes the objects from the token and, for keys, leaves the owner's
  // certificate record in the image; false when the token kept the keys.
  bool deleteFromToken(const TokenDeletion& deletion);

 private:
  IVyXActiveToken* token_;  // not owned
};

class TVyXP11KeysContext : public TCBaseUserKeysContext {
 public:
  TVyXP11KeysContext(bool shouldFree, uint32_t mediaType);
  ~TVyXP11KeysContext() override;

  // Null when no token-storage library installed its factory.
  IVyXActiveToken* token() const { return token_.get(); }

  unsigned checkRequestIsSelf(TVyX509Base* request, int index) override;
  unsigned fileLoad(const char* name, const char* password) override;
  unsigned fileSave(const char* name, const char* password) override;
  unsigned devLoad(const char* name, const char* pin) override;
  unsigned devSave(const char* name, const char* pin) override;
  unsigned genNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, unsigned flags) override;
  bool shouldFree() const override;
  void freeInstanse() override;
  unsigned load(const char* name, const char* pin) override;
  unsigned saveAs(const char* name, bool removeOld) override;
  unsigned loadFromStream(TCMemoryIOStream& stream, const char* password) override;
  void setFileName(const char* name) override;
  unsigned changePassword(const char* oldPin, const char* newPin, bool onlyIfDefault) override;
  unsigned initializeNewCtx(const char* pin, bool onlyIfDefault) override;
  unsigned duplicate(TCBaseUserKeysContext& target) override;
  unsigned actualizeDefNewKeys(unsigned flags) override;
  bool isActiveToken() const override { return true; }
  void startSession() override;
  void endSession() override;
  EVP_PKEY* velmarGetEVP_Key(TCPrivateEVPKey* key) override;
  TCBaseUserKeysContext* newInstance() override;
  void getModelInfo(TCString& out) override;

  // Copies another container onto the token: its image here, its keys on the token.
  unsigned duplicateFrom(TCBaseUserKeysContext* source);
  int32_t referenceCount() const { return references_; }

  bool holdsOwnContainer() const override { return ownImage_; }
  // A record a key change retires: its token objects stay until the
  // container's image that no longer lists it is written.
  bool retireLater(const TCSP11TokenKeysList::TokenDeletion& deletion);

 protected:
  bool filesKeysByCertificateDates() const override { return ownImage_; }
  bool infersDueNextKeys() const override { return false; }

 private:
  static TCSBaseKeysList* tokenListFactory(unsigned char type, TCBaseUserKeysContext* owner);
  void deleteRetired();
  void dropRetired();

  std::unique_ptr<IVyXActiveToken> token_;
  int32_t references_ = 1;
  bool ownImage_ = true;
  bool retiring_ = false;
  // Retired records (owned here), deleted from the token after the next written image.
  std::vector<TCSP11TokenKeysList::TokenDeletion> retired_;
};
