// The request-parameter maker: profile, pattern, parameter string, crypto
// parameter sets and the checks of a request.
#include "api/reqparams/req_param_maker.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <string>
#include <vector>

#include "api/csp/library_services.h"
#include "api/reqparams/req_param_table.h"
#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"
#include "core/requests/x509_req.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/x509/x509_cert.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// Extended-key-usage purposes of token kinds that a renewed certificate does
// not inherit: the new keys may live elsewhere.
const char* const kTokenPurposes =
    "iitThokenCristal,iitThokenAlmaz,iitThokenAuthor,iitThokenDBOIToken,iitThokenAvestKey,iitThokenEfitKey,"
    "iitThokenTEllipse3,iitThokenIDCard,iitThokenGryada61,iitThokenIDHUB,iitThokenGryada301,iitThokenAuthor338,"
    "iitThokenVelmarHSM";

// Extensions of the former build's numbers 1145 and 1123 that a renewed
// certificate does not inherit.
constexpr int kNotInheritedLegacyExts[] = {1145, 1123};

RTL_FORMAT_ARG(1) const char* tr(const char* text) { return vlmTranslateString(text); }

// The parameter-string lines hold passwords: their bytes are wiped before
// the list lets them go.
class TWipedLines : public TCStringList {
 public:
  // Has to happen in this destructor: it runs before the base class releases the texts, and on
  // each early return of setReqParams as well.
  ~TWipedLines() override {
    for (int i = 0; i < count(); ++i) wipeText(*at(i));
  }
};

// Collects the sets in the order the template gives them; that position is the index selectPars
// takes later. Only the pointers are stored, not copies of the sets.
unsigned appendSet(const void* user, PKCS12_CRYPTO_PARS* set, PKCS12_PROFILE_TEMPLATE*) {
  static_cast<std::vector<PKCS12_CRYPTO_PARS*>*>(const_cast<void*>(user))->push_back(set);
  return 0;
}

// The extensions of a list as a stack the caller frees.
struct TExtStack {
  explicit TExtStack(const TX509v3ExtList& list) : stack(list.makeExtStack()) {}
  // Frees the extensions along with the stack, so no pointer taken from the stack may be used
  // after this object goes out of scope.
  ~TExtStack() { sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free); }
  STACK_OF(X509_EXTENSION) * stack;
};

}  // namespace

void wipeText(TCString& text) {
  // The bytes go first: after clear() the length is 0 and there would be nothing left to
  // overwrite.
  if (text.length() > 0) OPENSSL_cleanse(text.data(), static_cast<size_t>(text.length()));
  text.clear();
}

TCString reqObjectShortName(const char* oidOrName) {
  if (!oidOrName || !*oidOrName) return {};
  const int nid = OBJ_txt2nid(oidOrName);
  if (nid != NID_undef) return TCString(OBJ_nid2sn(nid));
  TCString sn("sn");
  for (const char* p = oidOrName; *p; ++p)
    if (*p != '.') sn += *p;
  // Only a dotted identifier can be created; a name nobody knows stays unknown.
  const int made = VyX_RegisterOID(oidOrName, sn.c_str(), oidOrName);
  if (made == 0) return {};
  // The name is read back from the object table, as the number returned may carry another short
  // name than the one just proposed; sn serves only if the table has none.
  const char* given = OBJ_nid2sn(made);
  return given ? TCString(given) : sn;
}

// --- construction

TCBaseRequestParamMaker::TCBaseRequestParamMaker() = default;

TCBaseRequestParamMaker::TCBaseRequestParamMaker(TCXProfileDescriptor* profile, TVyX509Csp* csp) : csp_(csp) {
  if (profile) setProfile(profile);
}

TCBaseRequestParamMaker::~TCBaseRequestParamMaker() = default;

// --- profile and pattern

void TCBaseRequestParamMaker::setProfile(TCXProfileDescriptor* profile) {
  // Everything entered so far in the three lists is lost here, so the profile has to be set before
  // the pattern and the parameter string. The profile is not owned by this pointer. With null the
  // lists end up empty and the caption stays as it was.
  profile_ = profile;
  nameList_.freeAll();
  editExts_.freeAll();
  fullExts_.freeAll();
  if (!profile) return;
  profile->intNameList(nameList_);
  profile->intEditExtList(editExts_);
  profile->intExtList(fullExts_);
  caption_.printf(tr("Генерация ключей %s"), profile->caption.c_str());
}

unsigned TCBaseRequestParamMaker::setProfileID(int id) {
  // An unknown number leaves the present profile and its lists untouched;
  // useProfileForNewContainer relies on the code to fall back to a copy of the default profile.
  TCXProfileDescriptor* p = getXProfileInt(id);
  if (!p) return vyrc::kWrongKeyProfile;
  setProfile(p);
  return 0;
}

void TCBaseRequestParamMaker::adoptProfile(std::unique_ptr<TCXProfileDescriptor> profile) {
  // The move destroys a profile adopted earlier, to which profile_ may still point. setProfile
  // follows at once and overwrites that pointer without reading it.
  ownProfile_ = std::move(profile);
  setProfile(ownProfile_.get());
}

bool TCBaseRequestParamMaker::setPattern(TVyX509* cert, bool withParams) {
  // The certificate is only pointed to and must outlive its use in findSutableEncodeDomainPars. It
  // is remembered even when the answer is false for want of a profile.
  pattern_ = cert;
  if (!profile_) return false;
  if (!cert) return true;
  // Works on the maker's own list: the deletions below leave the certificate as it is.
  x509Exts_.setFrom(cert->extensions());
  x509Exts_.delEKUTempFlag();
  x509Exts_.delByNid(NID_qcStatements);
  x509Exts_.delByNid(NID_certificate_policies);
  for (int legacy : kNotInheritedLegacyExts) {
    const VyObj obj = vyObjByLegacyNumber(legacy);
    // A number without a known object gives Count, and an object without a registered identifier
    // gives 0; neither names an extension to delete.
    if (obj != VyObj::Count && vyNid(obj) != 0) x509Exts_.delByNid(vyNid(obj));
  }
  x509Exts_.delEKUObjectsBySns(kTokenPurposes);
  {
    // Built after the deletions, so the values removed above do not come back through the edit
    // lists.
    TExtStack exts(x509Exts_);
    editExts_.getExtValues(exts.stack);
    fullExts_.getExtValues(exts.stack);
  }
  nameList_.valuesFromName(cert->getSubject());
  caption_.printf(tr("Смена ключей%s %s, владелец: \"%s\""), cert->getKindDescirption(false).c_str(),
                  profile_->caption.c_str(), cert->commonName().c_str());
  if (!withParams) return true;
  // Parameters already chosen take precedence; the certificate only fills the gap.
  if (cert->isForSign() && !signPars_) {
    auto params = std::make_unique<TVyX509GenParams>();
    if (params->fromX509(cert)) signPars_ = std::move(params);
  }
  if (!encodePars_) {
    auto params = std::make_unique<TVyX509GenParams>();
    bool read = false;
    // A key-agreement certificate supplies the parameters of its own key. Any other may carry them
    // in an extension, from which getKAExtPars hands out an object that must be freed here.
    if (cert->isForKeyAgreement()) {
      read = params->fromX509(cert);
    } else if (X509_ALGOR* alg = x509Exts_.getKAExtPars()) {
      read = params->setAlgorithm(alg, 0);
      X509_ALGOR_free(alg);
    }
    if (read) {
      // When the certificate's signature algorithm belongs to the DSTU 4145 family but the
      // parameters read do not, they take over the signature's type.
      if (isKDSTU4145_nid(cert->signID_nid()) && !isKDSTU4145_nid(params->type())) params->setType(cert->signID_nid());
      encodePars_ = std::move(params);
    }
  }
  return true;
}

// --- parameters

bool TCBaseRequestParamMaker::addParameter(const char* path, const TCString& value, TCXEditsList* list) {
  if (!path || !list) return false;
  // A target may end with a blank ("subjectAltName\IP "): entry names never do.
  TCString target(path);
  target.trim();
  // The full path is tried before the bare name. If neither matches, the answer is false, which a
  // handler can pass on so that setParameter reports a parse error.
  TCXEditsEntry* e = list->findByPath(target.c_str());
  if (!e) e = list->findByName(target.c_str(), true);
  if (!e) return false;
  e->setValue(value.str());
  return true;
}

bool TCBaseRequestParamMaker::addEKUFlag(const TCString& flag) {
  if (TCX509ExtEntry* eku = fullExts_.findEntry("extendedKeyUsage")) {
    // Flags are kept as one comma-separated value: adding emailProtection to "clientAuth" gives
    // "clientAuth,emailProtection".
    std::string value = eku->getValue();
    if (value.find(flag.str()) == std::string::npos) {
      if (!value.empty()) value += ",";
      value += flag.str();
      eku->setValue(value);
    }
    return true;
  }
  fullExts_.addEntry(TCString::format("extendedKeyUsage?set:%s", flag.c_str()).c_str());
  return true;
}

// Takes "identifier:value", with a leading "!" for a critical extension. "!1.2.3:AB" gives
// critical, "1.2.3" and "AB". Only the first colon separates, so the value may hold more of them;
// an empty identifier or value is refused.
bool TCBaseRequestParamMaker::addCustomExt(const TCString& text) {
  if (text.length() < 2) return false;
  const bool critical = text[0] == '!';
  const std::string body = text.str().substr(critical ? 1 : 0);
  const size_t colon = body.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= body.size()) return false;
  const std::string oid = body.substr(0, colon);
  const std::string value = body.substr(colon + 1);
  const TCString sn = reqObjectShortName(oid.c_str());
  if (sn.isEmpty()) return false;
  if (TCX509ExtEntry* existing = fullExts_.findEntry(sn.c_str())) {
    // An entry made of sub-entries cannot take a plain value, so it is refused and not
    // overwritten.
    if (!existing->isSimple()) return false;
    existing->setValue(value);
    return true;
  }
  TCXEditsEntry* added = fullExts_.addEntry(TCString::format(critical ? "!%s?bin:" : "%s?bin:", sn.c_str()).c_str());
  if (!added) return false;
  added->setValue(value);
  return true;
}

unsigned TCBaseRequestParamMaker::setParameter(const TCString& name, const TCString& value) {
  // The table row names the target and the handler that applies the value to this maker. An
  // unknown name, a row without a handler and a handler's refusal all give the same code.
  const TCXSetGenReqValue* row = findReqParameter(name.c_str());
  if (!row || !row->handler || !row->handler(row->target, value, *this)) return vyrc::kParseError;
  return 0;
}

unsigned TCBaseRequestParamMaker::setReqParams(const char* params) {
  TWipedLines lines;
  lines.assignText(params ? params : "", ";\n");
  bool skipRegion = false;
  // Looked up ahead of the loop, so that the region line is dropped for Kyiv whether it stands
  // before or after the locality.
  const int locality = lines.indexOfName("LOCALITY_NAME", true);
  if (locality >= 0) {
    TCString city = lines.value(locality);
    skipRegion = strIsKiev(city.str());
  }
  TCString customRights;
  for (int i = 0; i < lines.count(); ++i) {
    if (lines.at(i)->isEmpty()) continue;
    const TCString name = lines.name(i);
    TCString value = lines.value(i);
    // An empty line is passed over above, but a line lacking its name or value ends the call.
    // Parameters applied from earlier lines stay set.
    if (name.isEmpty() || value.isEmpty()) return vyrc::kWrongStructure;
    // Held back until the loop ends, so these purposes are added to the extended key usage the
    // other lines have left. If the line is repeated, the last one counts.
    if (name.equalsIC("CUSTOM_RIGTHS")) {
      customRights = value;
      continue;
    }
    if (skipRegion && name.equalsIC("STATE_OR_PROVINCE_NAME")) continue;
    const unsigned rc = setParameter(name, value);
    // Wiped before the result is looked at, so that success and failure are both covered.
    wipeText(value);
    if (rc != 0) {
      // Only the line's number and name: the value may be a password.
      VY_HLogFmtText(rc, tr("Строка %d. Обработка параметра \"%s\". %s"), i, name.c_str(), VRTL_GetTextMessage(rc));
      return rc;
    }
  }
  if (customRights.isEmpty()) return 0;
  TCStringList items;
  items.assignText(customRights.c_str(), ",");
  for (int i = 0; i < items.count(); ++i) {
    // Items may be names or dotted identifiers, with blanks around them. One that is empty after
    // trimming has no short name and ends the call with a parse error.
    TCString item(*items.at(i));
    item.trim();
    const TCString sn = reqObjectShortName(item.c_str());
    if (sn.isEmpty()) return vyrc::kParseError;
    addEKUFlag(sn);
  }
  return 0;
}

// --- crypto parameters

unsigned TCBaseRequestParamMaker::initCtxCryptoPars(int profileId, int signIndex, int kaIndex) {
  if (!template_->isGood()) {
    VY_HLogFmtText(vyrc::kNotInitialised, "%s", tr("Не инициализирован шаблон криптопараметров системы!"));
    return vyrc::kNotInitialised;
  }
  // The indexes given to selectSignPars and selectKAPars refer to these two lists, so they must be
  // filled before anything is selected.
  template_->enumProfileCryptopars(appendSet, &signSets_, profileId, true);
  template_->enumProfileCryptopars(appendSet, &kaSets_, profileId, false);
  profileCaption_ = getProfileCaptionInt(profileId);
  if (profileCaption_.isEmpty()) template_->getProfileCaption(profileId, profileCaption_);
  // A failed signing choice is returned at once. Key-agreement parameters are selected only where
  // the template specifies them for the profile, so a profile without them still succeeds.
  const unsigned rc = selectSignPars(signIndex);
  if (rc == 0 && template_->specifyKAPars(profileId)) return selectKAPars(kaIndex);
  return rc;
}

unsigned TCBaseRequestParamMaker::selectSignPars(int i) { return selectPars(i, true); }

unsigned TCBaseRequestParamMaker::selectKAPars(int i) { return selectPars(i, false); }

unsigned TCBaseRequestParamMaker::selectPars(int i, bool sign) {
  // Asking for the set already in use changes nothing. Otherwise the former choice is dropped
  // first, so after a failure no parameters remain and the index is -1.
  if (i == (sign ? signIndex_ : kaIndex_)) return 0;
  if (sign) freeSignPars();
  else freeEncodePars();
  const std::vector<PKCS12_CRYPTO_PARS*>& sets = sign ? signSets_ : kaSets_;
  auto params = std::make_unique<TVyX509GenParams>();
  // The size is cast to int before 1 is subtracted: for an empty list the bound is -1, not a huge
  // unsigned number. Index 0 of an empty signing list is thus incompatible, while an empty
  // key-agreement list is reported as not supported. With two sets, index 2 exceeds 1 and is
  // refused.
  unsigned rc = 0;
  if (!sign && sets.empty()) rc = vyrc::kNotSupported;
  else if (i > static_cast<int>(sets.size()) - 1) rc = vyrc::kIncompatibleParameters;
  else if (i < 0 || !sets[i] || !params->setPKCS12pars(sets[i])) rc = vyrc::kOperationFailed;
  if (rc != 0) {
    VY_HLogFmtText(rc,
                   sign ? tr("Инициализация криптопараметров подписи для профиля \"%s\", id: %d. %s!")
                        : tr("Инициализация криптопараметров согласования ключей для профиля \"%s\", id: %d. %s!"),
                   profileCaption_.c_str(), i, VRTL_GetTextMessage(rc));
    return rc;
  }
  (sign ? signPars_ : encodePars_) = std::move(params);
  (sign ? signIndex_ : kaIndex_) = i;
  return 0;
}

unsigned TCBaseRequestParamMaker::setParamsByNid(int nid, bool sign) {
  // 0 means the caller has no preference, so the present selection stays.
  if (nid == 0) return 0;
  const std::vector<PKCS12_CRYPTO_PARS*>& sets = sign ? signSets_ : kaSets_;
  for (size_t i = 0; i < sets.size(); ++i) {
    const X509_ALGOR* alg = sets[i] ? sets[i]->parameters : nullptr;
    // The first set with the wanted algorithm wins. Null sets are passed over but keep their
    // place, so i is still the right index.
    if (alg && OBJ_obj2nid(alg->algorithm) == nid) return sign ? selectSignPars(static_cast<int>(i)) : selectKAPars(static_cast<int>(i));
  }
  return vyrc::kUnsupportedAlgorithm;
}

void TCBaseRequestParamMaker::freeSignPars() {
  signPars_.reset();
  // The index must go together with the parameters: selectPars takes an equal index as proof that
  // they exist.
  signIndex_ = -1;
}

void TCBaseRequestParamMaker::freeEncodePars() {
  encodePars_.reset();
  kaIndex_ = -1;
}

TVyX509GenParams* TCBaseRequestParamMaker::findSutableEncodeDomainPars(TVyX509GenParams* params) {
  // Fills the caller's object from the first source that works: the key of a certificate meant for
  // key agreement only, then the extension of a starting certificate, then the template's
  // parameters for the profile. The pointer returned is the caller's own; null means no source had
  // any.
  if (!params) return nullptr;
  if (pattern_ && pattern_->isForKeyAgreement() && !pattern_->isForSign()) {
    X509_ALGOR* alg = pattern_->keyAlgRef(nullptr);
    const bool set = alg && params->setAlgorithm(alg, 0);
    // Also reached with a null alg, which X509_ALGOR_free accepts.
    X509_ALGOR_free(alg);
    if (set) return params;
  }
  if (pattern_ && pattern_->isStart()) {
    if (X509_ALGOR* alg = x509Exts_.getKAExtPars()) {
      const bool set = params->setAlgorithm(alg, 0);
      X509_ALGOR_free(alg);
      if (set) return params;
    }
  }
  if (profile_ && ownTemplate_.initCryptoParamters(*params, profile_->id, true) < vyrc::kErrorBase) return params;
  return nullptr;
}

unsigned TCBaseRequestParamMaker::prepareParams() {
  TCXExtList edited;
  // Copies are handed over because moveFrom takes the entries out of its source. editExts_ keeps
  // its own, so the method can run again, as it does when fillNewContainer calls it and then
  // generateKeys.
  for (int i = 0; i < editExts_.count(); ++i) edited.append(editExts_.at(i)->duplicate(nullptr));
  // The edited values must reach the full list before it is merged into the request's extensions,
  // or the request would go out without them.
  fullExts_.moveFrom(edited, true);
  x509Exts_.mergeExts(&fullExts_);
  return 0;
}

// --- checks of a request

unsigned TCBaseRequestParamMaker::checkReqObligatoryPars(TVyX509Req* req, bool) {
  // A request without a known profile has no obligatory fields and passes. Otherwise the maker
  // itself switches to that profile, and its earlier lists are replaced.
  TCXProfileDescriptor* p = req ? req->profile() : nullptr;
  if (!p) return 0;
  setProfile(p);
  {
    TExtStack exts(req->extensions());
    editExts_.getExtValues(exts.stack);
  }
  nameList_.valuesFromName(req->getSubject());
  std::vector<std::string> missing;
  // Both checks run before their results are combined, so the message names the missing attributes
  // and extensions together; joining the calls with && would stop after the first.
  const bool namesComplete = nameList_.checkEmpty(true, &missing);
  const bool extsComplete = editExts_.checkEmpty(true, &missing);
  if (namesComplete && extsComplete) return 0;
  TCStringList names;
  for (const std::string& m : missing) names.add(m.c_str());
  // Fields the profile hides cannot be filled in by the user, so they are struck off; if nothing
  // else is missing, the request passes.
  p->removeHiddenMissingAttrs(&names);
  if (names.count() == 0) return 0;
  TCString text;
  text.printf(tr("Контроль заполнения полей %s в запросе на сертификат ключей владельца \"%s\". Не заполнены поля: "),
              tr("атрибутов"), req->commonName().c_str());
  for (int i = 0; i < names.count(); ++i) text.cat_printf("\"%s\",", OBJ_sn2ln(names.textAt(i)).c_str());
  // Drops the comma after the last name; the list is known not to be empty here.
  text.remove(text.length() - 1, 1);
  VY_HLogText(vyrc::kParameterMissing, text.c_str());
  return vyrc::kParameterMissing;
}

int TCBaseRequestParamMaker::checkProfileExtsInReq(TVyX509Req* req) {
  TCXProfileDescriptor* p = req ? req->profile() : nullptr;
  if (!p) return 0;
  setProfile(p);
  TX509v3ExtList& reqExts = req->extensions();
  // Adds those extensions of the profile that the request lacks; one already present keeps the
  // request's value. The result is the number of the profile's entries, not of those added.
  for (int i = 0; i < fullExts_.count(); ++i) {
    TCX509ExtEntry* entry = fullExts_.at(i);
    if (!entry || reqExts.byNid(entry->getNid())) continue;
    if (X509_EXTENSION* ext = entry->createV3Ext()) reqExts.insert(new x509v3ext(ext, false));
  }
  return fullExts_.count();
}

// --- flags words as extension entries

void setFlagsValue(TCXExtList* list, const char* name, const char* flag, int value, int mask, const char* type,
                   bool removeEmpty) {
  if (!list || !name || !flag) return;
  TCX509ExtEntry parsed;
  // The flag is parsed as an entry of its own, in the form "name?type:flag", to get a ready member
  // that can be copied into the list.
  if (!parsed.parse(TCString::format("%s?%s:%s", name, type ? type : "", flag).c_str())) return;
  // All bits of the mask have to be set: with mask 3, value 7 turns the flag on and value 1 does
  // not.
  const bool on = (value & mask) == mask;
  TCX509ExtEntry* entry = list->findEntry(name);
  if (!entry) {
    // With no entry yet, the parsed one is added whole; a flag that is off then needs no work.
    if (on) list->append(parsed.duplicate(nullptr));
    return;
  }
  TCXEditsList* subs = entry->getSubEntries();
  TCXEditsEntry* present = subs->find(flag, false);
  // Only this flag's member is added or removed; the other members of the entry stay as they are,
  // and a flag already in the wanted state is left alone.
  if (on && !present) {
    if (TCXEditsEntry* member = parsed.subEntries() ? parsed.subEntries()->find(flag, false) : nullptr)
      subs->append(member->duplicate(nullptr));
  } else if (!on && present) {
    subs->freeAt(subs->indexOf(present));
  }
  // Removing the last member can leave an entry without content; removeEmpty decides whether it
  // goes too.
  if (removeEmpty && subs->count() == 0) list->deleteEntry(entry);
}
