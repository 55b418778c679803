// The common base of every PKI object: file forms (DER and PEM), cached
// subject and issuer names, key and user identifiers, profile number and the
// flag word built from extensions and profile, and the 4-byte status that
// containers keep beside the DER. Concrete classes override the slots that
// depend on their ASN.1 structure; here those answer "nothing".
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>

#include "core/asn1/asn1_base.h"
#include "core/asn1/asn1_integer.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/names/x509_name.h"
#include "rtl/collections.h"
#include "rtl/TCString.h"
#include "rtl/TCStringList.h"
#include "rtl/secret.h"

class TVyXCspInterface;
class TVyX509ObjInfo;
class TX509v3ExtList;
class TCXProfileDescriptor;
struct TVyXCFSDevInfo;

// A DER buffer from the crypto library's allocator.
struct TVyAsn1DER {
  unsigned char* data = nullptr;
  unsigned size = 0;
  TVyAsn1DER() = default;
  // Copying is barred because two owners would free the same buffer.
  TVyAsn1DER(const TVyAsn1DER&) = delete;
  TVyAsn1DER& operator=(const TVyAsn1DER&) = delete;
  ~TVyAsn1DER() { free(); }
  void free();
};

// Bits of the flag word.
enum : unsigned {
  // Set from the keyCertSign usage of objects other than certificates. It makes new_getUserIDStr()
  // accept a subject serial number without a prefix.
  kVyXFlagOwnUserId = 0x1,
  kVyXFlagLocalAdmin = 0x10,
  kVyXFlagQualified = 0x40,
  kVyXFlagDefOrdinary = 0x1000,
  kVyXFlagGeneratedOnToken = 0x4000000,
  kVyXFlagStoredOnToken = 0x8000,
  kVyXFlagAgreement = 0x10000,
  kVyXFlagSigning = 0x20000,
  // Has two sources: the agreement parameters extension and one of the extended key usages, whose
  // table entry uses the same value 0x40000.
  kVyXFlagAgreementParams = 0x40000,
  kVyXFlagVPKIControl = 0x2000000,
  // Marks a word built from an extension list when the key control bit is not set, so that such a
  // word is never zero.
  kVyXFlagComputed = 0x1000000,
  // Shares its value with the table entry of an extended key usage, so either that usage or a
  // private certificate sets it.
  kVyXFlagPrivate = 0x20000000,
};

// Derived classes override the slots for their structure, and the shared methods are built on
// those. Many getters fill caches without any lock, so using one object from several threads needs
// locking outside. Pointers received from setters other than setPubKey() are borrowed and must
// stay valid while the object uses them.
class TVyX509Base : public TCASN1Base {
 public:
  TVyX509Base();
  // Names and key are held by raw owning pointers, so a member-wise copy would free them twice.
  TVyX509Base(const TVyX509Base&) = delete;
  TVyX509Base& operator=(const TVyX509Base&) = delete;
  ~TVyX509Base() override;

  int readAdditionalData(TCBaseIOStream* s) override;
  int writeAdditionalData(TCBaseIOStream* s) override;

  virtual void init(int classType);
  virtual bool pem_write(BIO* bio) const { return false; }
  virtual bool pem_read(BIO* bio) { return false; }
  virtual bool empty() const { return true; }
  // read() calls this slot before loading, so a class that holds content has to release it here.
  virtual void free() {}
  virtual void clean();
  virtual void setCSP(TVyXCspInterface* csp) { csp_ = csp; }
  virtual TVyXCspInterface* getCSP() const { return csp_; }
  // The issuer certificate (a certificate object).
  virtual TVyX509Base* getIssuerCrt() const { return issuerCrt_; }
  // Index 0 is the single issuer, in step with getIssuersCount(). A class with several issuers has
  // to override both.
  virtual TVyX509Base* getIssuerCrtNum(int i) const { return i == 0 ? issuerCrt_ : nullptr; }
  virtual int getIssuersCount() const { return issuerCrt_ != nullptr ? 1 : 0; }
  virtual TCString& getView(TCString& out, bool, const char*) { return out; }
  virtual void setSubject(const X509_NAME* name);
  virtual X509_NAME* getSubjectName() const { return nullptr; }
  virtual X509_NAME* getIssuerName() const;
  virtual unsigned x509Load(const TCString& file, int (*callback)(TVyX509Base*, void*), void* user);
  virtual unsigned x509verify(TVyX509Base* issuer);
  // Signing and verifying report "not supported" until a class overrides them, so x509Sign() and
  // x509verify() return that code too.
  virtual unsigned sign(TVyXCspInterface* csp) { return vyrc::kNotSupported; }
  virtual unsigned x509Sign(TVyX509Base* signer);
  virtual unsigned verify(EVP_PKEY* key) { return vyrc::kNotSupported; }
  virtual TVyX509Base* duplicate() const { return nullptr; }
  virtual TCASN1OctetString getKeyID() const { return {}; }
  virtual TCASN1OctetString getUserID();
  virtual TCASN1OctetString getIssuerKeyID() const { return {}; }
  virtual TCASN1Integer getSerial() const;
  virtual int getRevokeReason() const { return 0; }
  virtual long getRevokeTime(bool) const { return 0; }
  // The database identifier is the key identifier text unless a class has another one.
  virtual TCString getDBIDStr() { return getKeyIDStr(); }
  virtual TCString commonName() const;
  virtual TCString& getProfileIDStr(TCString& out) const;
  virtual TCString getEmail(int) const { return {}; }
  virtual TCStringList getEmails() const { return TCStringList(); }
  virtual TX509v3ExtList* getExtList() const { return nullptr; }
  virtual unsigned getEKUFlags() const;
  virtual unsigned getFlags();
  virtual int getDefStatus() const { return 0; }
  virtual EVP_PKEY* getPubKey() const { return pubKey_; }
  virtual X509_PUBKEY* getX509_PUBKEY() const { return nullptr; }
  virtual bool isSelfIssued() const { return false; }
  // Zero is NID_undef, that is, no known algorithm.
  virtual int algID_nid() const { return 0; }
  virtual const char* algID_sn() const;
  virtual const TCSecret& getLockPassword() const { return lockPassword_; }
  virtual const TCString& getCaption();
  virtual int appendDBDescriptor(TVyX509ObjInfo* info, uint64_t flags);
  virtual bool read(const char* file);
  virtual bool write(const char* file, bool pem);
  virtual bool write_to_pem(const char* file) const;
  virtual bool read_from_pem(const char* file);
  virtual int signID_nid() const { return 0; }

  // Status kept for the owner.
  int32_t& status() { return status_; }
  // The value is cut to 32 bits, the width that writeAdditionalData() stores.
  void setStatus(long s) { status_ = static_cast<int32_t>(s); }
  // Makes the next getFlags() build the word anew; needed after a change to the extensions or the
  // profile.
  void clearFlags() { flags_ = 0; }
  // Call getFlags() first. Setting a bit in a word that is still zero makes it nonzero, and
  // getFlags() would then return it as already computed.
  void setFlag(unsigned mask, bool on) { flags_ = on ? (flags_ | mask) : (flags_ & ~mask); }
  // The issuer is not owned, so it must outlive its use here, and clean() merely forgets it.
  void setIssuerCrt(TVyX509Base* crt) { issuerCrt_ = crt; }
  void setLockPassword(const char* p) { lockPassword_.assign(p); }
  void setPattern(TVyX509Base* p) { pattern_ = p; }
  TVyX509Base* getPattern() const { return pattern_; }
  void assignTag(void* t) { tag_ = t; }
  void* tag() const { return tag_; }

  // Names.
  TVyX509Name& getSubject();
  TVyX509Name& getIssuer();
  void freeNames();
  TCString getName(const TVyX509Name& n) const;
  TCString issuerName() { return getName(getIssuer()); }
  TCString getCName() { return getSubject().getCName(); }
  TCString getSubjectSerialNumber() { return getSubject().getEntryByNid(NID_serialNumber); }

  // Identifiers.
  const TCString& getKeyIDStr();
  TCString getIssuerKeyIDStr() const { return getIssuerKeyID().toHex(false); }
  TCString getSerialStr() const { return getSerial().toHex(); }
  TCString fileNameFromID(const char* ext);
  bool getSubjStr(TCString& out, int nid, const char* prefix);
  bool get_INNStr(TCString& out, bool fromSubject);
  bool get_EDRPOUStr(TCString& out, bool fromSubject);
  TCString& new_getUserIDStr(TCString& out);
  TCString& old_getUserIDStr(TCString& out);
  const TCString& userIDStr();
  TCString getFilterUserIDStr();
  bool haseSameUserID(TVyX509Base* other);

  // Profile.
  int fullProfileID();
  int profileID();
  TCXProfileDescriptor* profile();
  int getProfileID();
  bool isLocalAdmin();
  bool isVPKIControl();

  bool isForSign() { return getFlags() & kVyXFlagSigning; }
  bool isForKeyAgreement() { return getFlags() & kVyXFlagAgreement; }
  // The result of the mask converts to bool, so any nonzero bit gives true.
  bool storedOnPT() { return getFlags() & kVyXFlagStoredOnToken; }
  bool generatedOnAT() { return getFlags() & kVyXFlagGeneratedOnToken; }
  bool isDefOrdinary() { return getFlags() & kVyXFlagDefOrdinary; }
  // The kind of the keys with a leading blank (" ЭП", " связи"): it follows a word directly.
  TCString getKindDescirption(bool) { return kindDescirption(getFlags()); }
  static TCString kindDescirption(unsigned flags);

  bool getMediaInfo(TVyXCFSDevInfo* info) const;
  TCString getMediaInfoStr() const;

  X509_ALGOR* keyAlgRef(X509_ALGOR** out) const;
  ASN1_STRING* x509pubKeyRef(ASN1_STRING* out) const;
  const char* algID_ln() const;

  bool i2der(TVyAsn1DER& der);

 protected:
  void setPubKey(EVP_PKEY* key);

  int32_t status_ = 0;
  // -1 means not determined yet, or no profile number found.
  int32_t profileNumber_ = -1;
  // Borrowed from the profile list and looked up again after clean().
  TCXProfileDescriptor* profile_ = nullptr;
  // Zero means that the word is still to be computed.
  uint32_t flags_ = 0;
  TVyXCspInterface* csp_ = nullptr;
  TVyX509Base* issuerCrt_ = nullptr;
  // In this and the other cached texts an empty value means "not built yet".
  TCString keyIdText_;
  TCString userIdText_;
  // Both names are owned, created on first request and deleted by freeNames().
  TVyX509Name* subject_ = nullptr;
  TVyX509Name* issuer_ = nullptr;
  // Filled by the installed maker on the first request that finds it empty.
  TCASN1OctetString userId_;
  TCSecret lockPassword_;
  TCString caption_;
  TVyX509Base* pattern_ = nullptr;
  // Owned: released by the destructor, by clean() and when setPubKey() replaces it.
  EVP_PKEY* pubKey_ = nullptr;
  // Kept for the caller and never read or freed by this class.
  void* tag_ = nullptr;
};

// Makes the user identifier of an object that has none; the shared routines
// install it. Without one the identifier stays empty.
using TVyXUserSerialMaker = TCASN1OctetString (*)(TVyX509Base* object);
// The maker serves the whole process. Identifiers already cached in objects stay as they are when
// it changes.
void setUserSerialMaker(TVyXUserSerialMaker maker);

// Owns one object unless released.
class TVyX509BaseAPtr {
 public:
  explicit TVyX509BaseAPtr(TVyX509Base* p = nullptr) : p_(p) {}
  ~TVyX509BaseAPtr() { delete p_; }
  TVyX509BaseAPtr(const TVyX509BaseAPtr&) = delete;
  TVyX509BaseAPtr& operator=(const TVyX509BaseAPtr&) = delete;
  TVyX509Base* get() const { return p_; }
  TVyX509Base* operator->() const { return p_; }
  // Passes ownership to the caller. The stored pointer becomes null, so the destructor then
  // deletes nothing.
  TVyX509Base* unlockObj() {
    TVyX509Base* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  TVyX509Base* p_;
};

class TVyX509BaseList : public TCCollection<TVyX509Base> {
 public:
  explicit TVyX509BaseList(int classType = 1) : TCCollection<TVyX509Base>(64, 128), class_(classType) {}
  // The items are freed here, so an object that must outlive the list has to be taken out first.
  ~TVyX509BaseList() override { freeAll(); }
  // Affects only items that newItem() makes afterwards; those already in the list keep their
  // class.
  void setClass(int type) { class_ = type; }
  int getClass() const { return class_; }
  // Ownership of the new object goes to whoever calls this.
  void* newItem() override;

 private:
  int class_;
};
