// The request-parameter maker: turns a key profile, optionally a certificate
// whose keys are changed, and a parameter string into the subject name, the
// extensions and the crypto parameters of certification requests, then makes
// the keys and requests in a CSP or a whole new container.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ext/ext_entry.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/keys/gen_params.h"
#include "core/names/name_list.h"
#include "core/p12template/p12_template.h"
#include "rtl/TCString.h"
#include "rtl/secret.h"

class TCXProfileDescriptor;
class TCPrivateEVPKey;
class TVyX509;
class TVyX509Csp;
class TVyX509Req;

// Key-generation flags of generateKeys and the new-container operations,
// beside the key kinds (kKindSigningKeys, kKindAgreementKeys of
// core/container/keys_context.h).
namespace reqgen {
inline constexpr unsigned kBothPurposes = 0x40000;       // key usage not narrowed
inline constexpr unsigned kAgreementParamsExt = 0x1000;  // key-agreement parameters as an extension of the signing request
inline constexpr unsigned kKeepProfileKeyUsage = 0x20;
inline constexpr unsigned kSignedRequests = 0x10;        // requests replaced by their signed form
}  // namespace reqgen

class TCBaseRequestParamMaker {
 public:
  TCBaseRequestParamMaker();
  TCBaseRequestParamMaker(TCXProfileDescriptor* profile, TVyX509Csp* csp);
  TCBaseRequestParamMaker(const TCBaseRequestParamMaker&) = delete;
  TCBaseRequestParamMaker& operator=(const TCBaseRequestParamMaker&) = delete;
  virtual ~TCBaseRequestParamMaker();

  TCX509NameList& nameList() { return nameList_; }
  TCXExtList& editExtensions() { return editExts_; }
  TCXExtList& fullExtensions() { return fullExts_; }
  TCXProfileDescriptor* profile() const { return profile_; }
  TX509v3ExtList& x509Extensions() { return x509Exts_; }
  const TCString& caption() const { return caption_; }
  TVyX509* pattern() const { return pattern_; }
  TVyX509Csp* getCsp() const { return csp_; }
  void setCsp(TVyX509Csp* csp) { csp_ = csp; }
  TVyXP12Template& p12Template() { return ownTemplate_; }
  TVyX509GenParams* signPars() const { return signPars_.get(); }
  TVyX509GenParams* encodePars() const { return encodePars_.get(); }
  int signParamsIndex() const { return signIndex_; }
  int kaParamsIndex() const { return kaIndex_; }
  int signParamsCount() const { return static_cast<int>(signSets_.size()); }
  int kaParamsCount() const { return static_cast<int>(kaSets_.size()); }
  const TCSecret& challengePassword() const { return challengePassword_; }
  uint32_t& options() { return options_; }

  // --- profile and pattern
  void setProfile(TCXProfileDescriptor* profile);
  // 0, or 0xC0800046 when no profile has that ID.
  unsigned setProfileID(int id);
  // False when no profile is set.
  bool setPattern(TVyX509* cert, bool withParams);

  // --- parameters
  // The entry found by path (else by name, anywhere in the tree) takes the
  // value; false when the list has no such entry.
  bool addParameter(const char* path, const TCString& value, TCXEditsList* list);
  bool addSubjectParameter(const char* path, const TCString& value) { return addParameter(path, value, &nameList_); }
  bool addExtParameter(const char* path, const TCString& value) { return addParameter(path, value, &editExts_); }
  bool addEKUFlag(const TCString& flag);
  bool addCustomExt(const TCString& text);
  void assignChallengePassword(const char* text) { challengePassword_.assign(text); }
  // 0, or 0xC0800049 for an unknown name or a refused value.
  unsigned setParameter(const TCString& name, const TCString& value);
  // Lines "NAME=value" separated by ";" or line feeds; 0 or the first failure.
  unsigned setReqParams(const char* params);

  // --- crypto parameters
  unsigned initCtxCryptoPars(int profileId, int signIndex, int kaIndex);
  unsigned selectSignPars(int i);
  unsigned selectKAPars(int i);
  unsigned setParamsByNid(int nid, bool sign);
  void freeSignPars();
  void freeEncodePars();
  TVyX509GenParams* findSutableEncodeDomainPars(TVyX509GenParams* params);
  unsigned prepareParams();

  // --- checks of a request
  unsigned checkReqObligatoryPars(TVyX509Req* req, bool reserved = false);
  int checkProfileExtsInReq(TVyX509Req* req);

  // --- keys, requests and containers in a CSP
  // Next keys of the kinds the flags name, with their requests stored in
  // the container (req, when given, receives the signing request). A
  // failure puts the container's update bracket back as it found it.
  unsigned generateKeys(TVyX509Csp* csp, unsigned flags, TVyX509Req* req);
  // A key change: generateKeys and, when newPassword is given, the new
  // password of the container, in one save. A failure anywhere, the save's
  // included, leaves a file container with its keys and its password.
  unsigned changeKeys(TVyX509Csp* csp, unsigned flags, const char* newPassword);
  // Replaces the stored request by its form signed with the current certificate.
  unsigned signOwnRequest(TVyX509Csp* csp, TVyX509Req* req, unsigned flags);
  unsigned createNewCSP0(const char* templateFile, const char* name, const char* password, TVyX509Csp* csp,
                         unsigned flags, int profileId, int signIndex, int kaIndex);
  unsigned createNewCSP_ex(TVyXP12Template* tmpl, int profileId, const char* params, const char* name,
                           const char* password, TVyX509Csp* csp, unsigned flags);

 protected:
  TVyXP12Template* templateInUse() const { return template_; }
  void useTemplate(TVyXP12Template* t) { template_ = t ? t : &ownTemplate_; }
  // Profile objects the maker took a copy of (the registered one stays as it is).
  void adoptProfile(std::unique_ptr<TCXProfileDescriptor> profile);

 private:
  // One parameter set of the signing or key-agreement stack becomes current.
  unsigned selectPars(int i, bool sign);
  // Whether the request of a new key would be made and (kSignedRequests)
  // signed: asked with the key in use (null: nothing to ask), nothing kept.
  unsigned checkKeyRequest(TVyX509Csp* csp, TCPrivateEVPKey* current, unsigned flags);
  // checkKeyRequest for each kind of keys the flags name, with the request
  // extensions of that kind; the extensions are left as they were.
  unsigned checkKeyRequests(TVyX509Csp* csp, unsigned flags);
  // The request of a new key made with the lists and stored in the container.
  unsigned makeKeyRequest(TVyX509Csp* csp, TVyX509Req& req, bool sign, unsigned flags);
  // The profile of a new container; an ID no profile has gets a copy of the
  // default profile under that ID.
  unsigned useProfileForNewContainer(int profileId);
  // The common part of the new-container operations (params null: none).
  unsigned fillNewContainer(TVyX509Csp* csp, const char* password, unsigned flags, int profileId,
                            const char* params, bool setProfileNow);

  TCX509NameList nameList_;
  TCXExtList editExts_;
  TCXExtList fullExts_;
  TCXProfileDescriptor* profile_ = nullptr;
  TX509v3ExtList x509Exts_;
  TCString caption_;
  TVyX509* pattern_ = nullptr;
  TVyX509Csp* csp_ = nullptr;
  TVyXP12Template ownTemplate_;
  TVyXP12Template* template_ = &ownTemplate_;
  TCSecret challengePassword_;
  std::unique_ptr<TVyX509GenParams> signPars_;
  std::unique_ptr<TVyX509GenParams> encodePars_;
  TCString profileCaption_;
  int signIndex_ = -1;
  int kaIndex_ = -1;
  std::vector<PKCS12_CRYPTO_PARS*> signSets_;  // records of the template in use
  std::vector<PKCS12_CRYPTO_PARS*> kaSets_;
  uint32_t options_ = 0;
  std::unique_ptr<TCXProfileDescriptor> ownProfile_;
};

// Turns one bit group of a flags word into a sub-entry of an extension entry
// (added when every bit of mask is set in value, else removed).
void setFlagsValue(TCXExtList* list, const char* name, const char* flag, int value, int mask, const char* type,
                   bool removeEmpty);

// Overwrites the text's bytes (it held a secret) and empties it.
void wipeText(TCString& text);

// The short name of an object identifier (or of a name the crypto library
// knows); an unknown identifier is created as "sn" and its digits. Empty on
// failure.
TCString reqObjectShortName(const char* oidOrName);
