// The crypto template: which algorithm parameter sets a user may generate
// keys with and which of them each certificate profile signs and agrees
// keys with; also CA certificates, free attributes and, per profile, a JSON
// descriptor of its request parameters. On disk a PKCS#12 PFX without MAC
// or encryption holding the template's DER in one secret bag.
#pragma once

#include <ctime>

#include "core/asn1/p12_crypto_pars.h"
#include "core/asn1/p12_template_asn1.h"
#include "rtl/TCString.h"

class TVyX509;
class TVyX509GenParams;
class TVyX509List;

// OID arcs of the template.
inline constexpr const char* kCryptoParsArc = "1.3.6.1.4.1.32473.4.1.2";
// Profile n has the OID kProfileArc.n, so profile 5 is 1.3.6.1.4.1.32473.2.1.12.5;
// PKCS12T_hase_profile_id builds that OID and searches for it.
inline constexpr const char* kProfileArc = "1.3.6.1.4.1.32473.2.1.12";
// Attribute type under which a profile keeps its JSON descriptor. The descriptor is found by this
// OID alone, so changing it hides the descriptors in files already saved.
inline constexpr const char* kProfileJsonAttr = "1.3.6.1.4.1.32473.4.2.2";

// Holds one template tree in t_ and hands out pointers into it. What get(), pars(), profiles(),
// certs() and attrs() return belongs to that tree and must not be used once free(), set() or
// copyFrom() has replaced it. A null t_ is the valid state of holding nothing.
class TVyXP12Template {
 public:
  TVyXP12Template();
  explicit TVyXP12Template(PKCS12_CRYPTO_TEMPLATE* adopted);
  TVyXP12Template(const TVyXP12Template& other);
  TVyXP12Template(const void* data, unsigned length);
  TVyXP12Template& operator=(const TVyXP12Template& other) {
    copyFrom(other);
    return *this;
  }
  ~TVyXP12Template() { free(); }

  // The position after the decoded bytes, or null (the template then holds nothing).
  virtual const unsigned char* d2i(const unsigned char* data, unsigned length);

  void copyFrom(const TVyXP12Template& other);
  void set(PKCS12_CRYPTO_TEMPLATE* adopted);
  void free();
  // A new DER buffer (OPENSSL_free) or null.
  unsigned char* i2d(unsigned& length) const;
  bool isGood() const { return t_ != nullptr; }
  PKCS12_CRYPTO_TEMPLATE* get() const { return t_; }
  // These four getters give null both without a template and when the list itself is absent.
  // OpenSSL's sk_..._num returns -1 for a null stack, so a loop from 0 up to that count just does
  // not run.
  STACK_OF(PKCS12_CRYPTO_PARS)* pars() const { return t_ == nullptr ? nullptr : t_->crypto_pars; }
  STACK_OF(PKCS12_PROFILE_TEMPLATE)* profiles() const { return t_ == nullptr ? nullptr : t_->profiles; }
  STACK_OF(X509)* certs() const { return t_ == nullptr ? nullptr : t_->certList; }
  STACK_OF(X509_ATTRIBUTE)* attrs() const { return t_ == nullptr ? nullptr : t_->attributes; }
  void findDefaultPars();
  PKCS12_CRYPTO_PARS* defaultPars() const { return defPars_; }
  PKCS12_PROFILE_TEMPLATE* defaultProfile() const { return defProfile_; }

  int parsCount() const;
  int profilesCount() const;
  int certsCount() const;
  int attrsCount() const;
  PKCS12_CRYPTO_PARS* parAt(int i) const;
  PKCS12_PROFILE_TEMPLATE* profileAt(int i) const;
  X509_ATTRIBUTE* attrAt(int i) const;
  X509* certAt(int i, bool duplicate) const;

  // --- parameter sets
  PKCS12_CRYPTO_PARS* parByID(int n) const;
  PKCS12_CRYPTO_PARS* parByOID(const char* text) const;
  PKCS12_CRYPTO_PARS* parByObject(const ASN1_OBJECT* id) const;
  unsigned addParameters(const X509_ALGOR* parameters, int n, const char* caption);
  unsigned addParameters(TVyX509GenParams* params, int n, const char* caption);
  PKCS12_CRYPTO_PARS* addParameters(const PKCS12_CRYPTO_PARS* set);
  void freeParameters(PKCS12_CRYPTO_PARS* set);

  // --- profiles
  PKCS12_PROFILE_TEMPLATE* profileByID(int n) const;
  PKCS12_PROFILE_TEMPLATE* profileByObject(const ASN1_OBJECT* id) const;
  PKCS12_PROFILE_TEMPLATE* addProfile(int n, const char* caption, const char* signPars, const char* kaPars);
  bool deleteProfile(int n);
  bool deleteProfileByOID(const char* text);
  bool setProfileCaption(PKCS12_PROFILE_TEMPLATE* profile, const TCString& caption);
  bool setProfileCaption(int n, const TCString& caption) { return setProfileCaption(profileByID(n), caption); }
  void getProfileCaption(int n, TCString& out) const;
  bool setProfileParamsDescriptor(PKCS12_PROFILE_TEMPLATE* profile, const char* json);
  bool setProfileParamsDescriptor(int n, const char* json) { return setProfileParamsDescriptor(profileByID(n), json); }
  bool getProfileParamsDescriptor(PKCS12_PROFILE_TEMPLATE* profile, TCString& out) const;
  bool getProfileParamsDescriptor(int n, TCString& out) const { return getProfileParamsDescriptor(profileByID(n), out); }
  static const ASN1_OBJECT* sign_pars_id(const PKCS12_PROFILE_TEMPLATE* profile);
  static const ASN1_OBJECT* ka_pars_id(const PKCS12_PROFILE_TEMPLATE* profile);
  bool specifyKAPars(int n) const;
  PKCS12_CRYPTO_PARS* searchCryptoPars(int n, bool keyAgreement) const;
  // getP11GeneratePars takes null as no usable set for profile n and tries profile 0 next. It does
  // not free the result, so this must not return a new copy.
  X509_ALGOR* getCryptoParamters(int n, bool keyAgreement) const;
  unsigned initCryptoParamters(TVyX509GenParams& out, int n, bool keyAgreement) const;
  unsigned findSutableKAParamters(TVyX509GenParams& out, int n, const TVyX509GenParams& signParams) const;
  using EnumFn = unsigned (*)(const void* user, PKCS12_CRYPTO_PARS* set, PKCS12_PROFILE_TEMPLATE* profile);
  unsigned enumProfileCryptopars(EnumFn fn, const void* user, int n, bool sign) const;
  unsigned enumProfileCryptopars(EnumFn fn, const void* user, PKCS12_PROFILE_TEMPLATE* profile, bool sign) const;

  // --- certificates and attributes
  unsigned addCertificate(TVyX509& certificate);
  unsigned addX509List(TVyX509List& list);
  int getX509List(TVyX509List& list) const;
  void clearCerts();
  time_t fixModificationTime(time_t t);
  time_t getModificationTime() const;

 private:
  PKCS12_CRYPTO_TEMPLATE* t_ = nullptr;
  PKCS12_CRYPTO_PARS* defPars_ = nullptr;
  PKCS12_PROFILE_TEMPLATE* defProfile_ = nullptr;
};

// One parameter set seen from the program.
class TCP12CryptoParams {
 public:
  TCP12CryptoParams() = default;
  explicit TCP12CryptoParams(PKCS12_CRYPTO_PARS* set) : set_(set) {}
  PKCS12_CRYPTO_PARS* get() const { return set_; }
  void set(PKCS12_CRYPTO_PARS* set);
  const TCString& oid();
  int index();
  TCString caption();

 private:
  // Kept as given and not freed here, so the template that owns the set must outlive this object.
  PKCS12_CRYPTO_PARS* set_ = nullptr;
  TCString caption_;
  TCString oid_;
  int index_ = -1;
};

// Returns 1 when the template holds the certificate afterwards, whether it was added or already
// there, and 0 on failure. A copy is stored, so the caller keeps x.
int PKCS12T_add_certificate(PKCS12_CRYPTO_TEMPLATE* t, X509* x);
int PKCS12T_hase_certificate(const PKCS12_CRYPTO_TEMPLATE* t, X509* x);
int PKCS12T_add_certificates(PKCS12_CRYPTO_TEMPLATE* t, STACK_OF(X509)* list);
// Updates the profile with number n if there is one, otherwise appends a new one. The result
// belongs to the template; null means failure.
PKCS12_PROFILE_TEMPLATE* PKCS12T_add_profile(PKCS12_CRYPTO_TEMPLATE* t, int n, const char* description,
                                             const char* signPars, const char* kaPars);
// Appends without looking for n, so two profiles may share a number; a search by number then
// returns the earlier one.
PKCS12_PROFILE_TEMPLATE* PKCS12T_dup_profile(PKCS12_CRYPTO_TEMPLATE* t, int n, const char* description,
                                             const char* signPars, const char* kaPars);
PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_id(const PKCS12_CRYPTO_TEMPLATE* t, int n);
PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_obj(const PKCS12_CRYPTO_TEMPLATE* t, const ASN1_OBJECT* id);
// "3" gives the single set 3; "1,x,2" the list of sets 1 and 2; null when no number.
PKCS12_crypto_pars_id* PKCS12T_modify_crPars(PKCS12_crypto_pars_id* old, const char* text);
ASN1_OBJECT* mk_asn1_object(const char* prefix, int n);
// A null json is stored as an empty string; it does not remove the attribute.
bool setProfileJsonDescriptor(PKCS12_PROFILE_TEMPLATE* profile, const char* json);
bool getProfileJsonDescriptor(const PKCS12_PROFILE_TEMPLATE* profile, TCString& out);

// Returns 0 or a vyrc code: a file that cannot be read gives kReadError, one that does not decode
// as a PFX gives kAsn1DecodeFailed.
unsigned loadP12Template(const char* path, TVyXP12Template* t);
unsigned d2iP12Template(const void* data, int length, TVyXP12Template* t);
unsigned saveP12Template(const char* path, TVyXP12Template* t);
// flags needs 0x10000 for key agreement or 0x20000 for signing; with both set, key agreement wins.
// Call with a null buffer to learn the size in *length, then again with the buffer and its size in
// *length.
unsigned getP11GeneratePars(TVyXP12Template* t, int n, unsigned flags, void* buffer, unsigned* length);
