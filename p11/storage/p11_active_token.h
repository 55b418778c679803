// The token storage of active media ('@') and HSM tokens ('$'): the key
// container's private keys and working certificates live on the token as
// PKCS#11 objects (labels beginning "VLM"), the rest of the container in the
// data object "ascm". Sessions nest: the token is logged out and closed only
// when the last bracket ends.
#pragma once

#include <vector>

#include "core/csp_contract/active_token.h"
#include "p11/storage/p11_token_storage.h"

class TCP11ActiveToken : public TCP11TokenStorage, public IVyXActiveToken {
 public:
  explicit TCP11ActiveToken(tagTVyXCFSMediatype type);
  TCP11ActiveToken(const char* name, tagTVyXCFSMediatype type);
  ~TCP11ActiveToken() override;

  unsigned open(char* pin) override;
  void close() override;
  unsigned cleanStorage() override;
  unsigned destroyStorage() override;

  TVyXBaseDevStorage* storage() override { return this; }
  void beginSession() override { ++sessionCount_; }
  void endSession(bool reset) override;
  bool isOpened() override { return token_.isOpened(); }
  int32_t sessionCount() const { return sessionCount_; }
  unsigned generateNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, bool derive) override;
  bool hasePrivateKey(const TCIdentifier& id) override;
  unsigned loadCertList(TCSBaseKeysList* list) override;
  unsigned loadPrivateKeyList(TCSBaseKeysList* list) override;
  unsigned deleteCertificate(const TCIdentifier& id) override;
  unsigned deleteKeys(const TCIdentifier& id) override;
  unsigned putCertifcate(TVyX509* certificate, const void* der, unsigned length) override;
  unsigned storeKeys(TCSBaseKeysList* keys, TCSBaseKeysList* certificates) override;
  int bindPrivateKey(EVP_PKEY* key) override { return TCP11Token::initPrivateKey(key); }
  unsigned changeTokenPin(const char* oldPin, const char* newPin) override;
  void enableMultiThreadMode(bool on) override { token_.ebableMTMode(on); }
  TCString model() override { return token_.tokenInfo().model(); }
  void cleanAllVyX509Objects();

 private:
  void initActive(tagTVyXCFSMediatype type);

  std::vector<CK_MECHANISM_TYPE> mechanismList_{CKM_UA_DSTU4145, CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_EC_KEY_PAIR_GEN};
  int32_t sessionCount_ = 0;
};
