/*
 * Resolves a token name to a slot, starts a read-only session there and runs one object search per
 * check. A look session object does the resolving and holds the start result, which each check
 * tests before it touches the token. The session closes when that object goes out of scope, so
 * early returns need no clean-up of their own.
 */
#include "p11/token/p11_token_checks.h"

#include "core/x509/certs_chain.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"

namespace {

// A read-only session without login on the named token, closed when the check ends.
class TokenLookSession {
 public:
  explicit TokenLookSession(const char* tokenName) : closer_(&token_) {
    if (!slot_.fromTokenName(tokenName)) {
      // Ordinary media are named "<prefix>_<serial>": look them up among the connected ones.
      TCP11Slots slots;
      const TCP11Lib* lib = tokenName != nullptr ? P11GetLibs().byDeviceName(tokenName) : nullptr;
      P11GetLibs().getSlotList(slots, lib != nullptr ? lib->mediaType() : 0, nullptr, 0);
      const TCP11Slot* found = tokenName != nullptr && *tokenName != '\0' ? slots.byFileName(tokenName) : nullptr;
      if (found == nullptr) {
        result_ = p11rc::kMediaNotConnected;
        return;
      }
      slot_ = *found;
    }
    result_ = token_.startSession(&slot_, false);
  }
  uint32_t result() const { return result_; }
  TCP11Token& token() { return token_; }

 private:
  // The closer stays declared after the token it points to: members are destroyed in reverse
  // order, so the session is closed while the token object still exists.
  TCP11Slot slot_;
  TCP11Token token_;
  TCLoseTokenSession closer_;
  uint32_t result_ = 0;
};

}  // namespace

uint32_t isTokenEmpty(const char* tokenName, TCString* keyId) {
  TokenLookSession look(tokenName);
  if (look.result() != 0) return look.result();
  TCP11Tempalte search(CKO_PUBLIC_KEY);
  TP11Handles keys;
  const uint32_t rc = look.token().listObjects(search, keys);
  if (rc != 0) return rc;
  if (keys.empty()) return 0;
  TCP11BinAttr id(CKA_ID);
  // A failed read of the identifier leaves keyId as it was, and the answer is still that the token
  // holds keys.
  if (keyId != nullptr && look.token().getAttr(id, keys.back()) == 0) *keyId = id.asHex();
  return p11rc::kTokenHoldsKeys;
}

uint32_t haseVelmarDataOnToken(const char* tokenName) {
  TokenLookSession look(tokenName);
  if (look.result() != 0) return look.result();
  if (look.token().findDataContainer("key_container", "vqx509") != 0) return 0;
  // Without login a token that hides private objects cannot tell: the answer is "PIN needed", not "absent".
  if (look.token().tokenInfo().checkFlag(CKF_LOGIN_REQUIRED)) return vyrc::kPinRequired;
  return p11rc::kNoDataContainer;
}

uint32_t loadTokenCerts(const char* tokenName, TCXCertsChain* chain) {
  TokenLookSession look(tokenName);
  if (look.result() != 0) return look.result();
  TCP11Tempalte search(CKO_CERTIFICATE);
  search.addIntAttribute(CKA_CERTIFICATE_TYPE, CKC_X_509);
  TP11Handles certificates;
  const uint32_t rc = look.token().listObjects(search, certificates);
  if (rc != 0) return rc;
  if (certificates.empty()) return vyrc::kCertificateNotFound;
  for (CK_OBJECT_HANDLE object : certificates) {
    TCP11BinAttr value(CKA_VALUE);
    // A certificate that cannot be read or is empty is skipped without changing the result. With a
    // null chain nothing is added, and the call just tells whether certificates are present.
    if (look.token().getAttr(value, object) != 0 || value.size() == 0 || chain == nullptr) continue;
    const uint8_t* der = nullptr;
    const CK_ULONG length = value.getValue(der);
    chain->addCertBuff(der, static_cast<int>(length));
  }
  return 0;
}
