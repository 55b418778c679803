// Filling an object record from a PKI object of the core library.
#include <openssl/obj_mac.h>

#include "api/db/obj_info.h"
#include "core/common/shared_texts.h"
#include "core/crl/crl_object.h"
#include "core/csp_contract/csp_contract.h"
#include "core/names/x509_name.h"
#include "core/objects/class_table.h"
#include "core/objects/object_routines.h"
#include "core/objects/pki_base.h"
#include "core/x509/x509_cert.h"

namespace {

// Subject fields read from entries of the subject name.
constexpr struct {
  // Each bit in this table must also be in kSubjectNameBits; otherwise a mask with that bit alone
  // would skip the block that reads the name.
  uint64_t bit;
  int nid;
} kSubjectEntries[] = {{TVyX509ObjInfo::fSubjectOrganizationName, NID_organizationName},
                       {TVyX509ObjInfo::fSubjectOrganizationalUnitName, NID_organizationalUnitName},
                       {TVyX509ObjInfo::fTitle, NID_title},
                       {TVyX509ObjInfo::fLocality, NID_localityName},
                       {TVyX509ObjInfo::fStateOrProv, NID_stateOrProvinceName},
                       {TVyX509ObjInfo::fAddress, NID_streetAddress}};

// Owner fields read from the subject directory attributes.
constexpr struct {
  uint64_t bit;
  const char* shortName;
  // Stores the value in upper case. ExternalUserID is compared with regard to case, so this makes
  // differently cased spellings equal.
  bool upper;
} kDirAttributes[] = {{TVyX509ObjInfo::fExternalUserID, "velmarExtUserID", true},
                      {TVyX509ObjInfo::fDRFOUCode, "DRFOU_Code", false},
                      {TVyX509ObjInfo::fEDRPOUCode, "EDRPOU_Code", false},
                      {TVyX509ObjInfo::fPSPNumber, "velmarPSPNumber", false},
                      {TVyX509ObjInfo::fTelephoneNumber, "telephoneNumber", false},
                      {TVyX509ObjInfo::fUnzr, "unzr", false},
                      {TVyX509ObjInfo::fCardID, "cardID", false}};

// 0xF covers bits 0 to 3: the common name, organization, unit and SubjectUID.
constexpr uint64_t kSubjectNameBits = 0xF | TVyX509ObjInfo::fTitle | TVyX509ObjInfo::fLocality |
                                      TVyX509ObjInfo::fStateOrProv | TVyX509ObjInfo::fAddress;

// Object flags that stand for a profile when the object names none.
int profileFromFlags(uint32_t flags) {
  // The order of the tests decides when several flags are set: 0x200020 gives 20, because 0x20 is
  // tested before 0x200000. 0 means that no profile can be derived.
  flags &= 0xFFFFFF;
  if ((flags & 0x4001) != 0) return 1;
  if ((flags & 0x20) != 0) return 20;
  if ((flags & 0x200000) != 0) return 21;
  if ((flags & 0x400000) != 0) return 22;
  return 0;
}

}  // namespace

int TVyX509ObjInfo::assignObject_nb(TVyX509Base* object, int64_t registrationDate, int32_t status,
                                    uint32_t extraFlags, TVyX509Base* issuerCertificate) {
  // A null object leaves the record untouched.
  if (object == nullptr) return 0;
  // The mask starts empty and the setters below mark what the object really has, so an empty value
  // ends up unused.
  UsedFields = 0;
  ObjectClass = object->getClass();
  assignObjectByFlags(object, kSubjectNameBits | fSubjectEMail);
  setSubjectUID(object->userIDStr().c_str());

  // A given issuer certificate is the source of the issuer names through its own subject;
  // otherwise the object's issuer name is read. The issuer's UID can come only from the
  // certificate.
  X509_NAME* issuerName = issuerCertificate != nullptr ? issuerCertificate->getSubjectName() : object->getIssuerName();
  const TVyX509Name issuer(issuerName);
  setIssuerCommonName(issuer.getEntryByNid(NID_commonName).c_str());
  setIssuerOrganizationName(issuer.getEntryByNid(NID_organizationName).c_str());
  setIssuerOrganizationalUnitName(issuer.getEntryByNid(NID_organizationalUnitName).c_str());
  setIssuerSerialNumber(issuer.getEntryByNid(NID_serialNumber).c_str());
  if (issuerCertificate != nullptr) setIssuerUID(issuerCertificate->userIDStr().c_str());

  setSerialNumber(object->getSerialStr().c_str());
  // This is getDBIDStr, whereas assignObjectByFlags stores the upper-cased getKeyIDStr in the same
  // field. initRowID works on whichever was stored last.
  setSubjectKeyID(object->getDBIDStr().c_str());
  setIssuerKeyID(object->getIssuerKeyIDStr().c_str());
  uint64_t dirMask = 0;
  // Collected from the table, so a new attribute row is picked up here without further change.
  for (const auto& a : kDirAttributes) dirMask |= a.bit;
  assignObjectByFlags(object, dirMask | fLockPassword | fTokenSerial);
  setRevokeReason(object->getRevokeReason());
  setRevokationDate(object->getRevokeTime(false));
  setObjectPofileID(object->profileID());
  setAlgorithmID(getAlgDBName(object));

  // Validity dates are set only for certificates and CRLs; for other objects their bits stay
  // clear.
  if (auto* cert = dynamic_cast<TVyX509*>(object)) {
    setNotBeforeDate(cert->getNotBefore_time(false));
    setNotAfterDate(cert->getNotAfter_time(false));
  } else if (auto* crl = dynamic_cast<TVyXCrl*>(object)) {
    setNotBeforeDate(crl->lastUpdate_t(false));
    setNotAfterDate(crl->nextUpdate_t(false));
    // For a CRL this field holds numRev() and the profile field getCRLType(). Both replace values
    // set above, so this branch has to come after the general setters, and readers need
    // ObjectClass to interpret them.
    setRevokeReason(crl->numRev());
    setRevokationDate(status);
    setObjectPofileID(crl->getCRLType());
  }
  setRegistrationDate(registrationDate);
  setStatus(status != 0 ? status : object->getDefStatus());
  // Has to precede the profile step, which reads the combined flags: an extraFlags of 0x20 alone
  // can give profile 20.
  setFlags(object->getFlags() | extraFlags);
  if (ObjectPofileID() < 1) {
    const int derived = profileFromFlags(Flags());
    // When nothing can be derived, the object's own value stays, even a negative one.
    if (derived != 0) setObjectPofileID(derived);
  }
  // SubjectUID was stored above as the object gives it; this brings it to the upper-case form that
  // assignObjectByFlags uses.
  setSubjectUID(TCString(SubjectUID()).upper().c_str());
  return 1;
}

int TVyX509ObjInfo::assignObject(TVyX509Base* object, int64_t registrationDate, int32_t status, uint32_t extraFlags,
                                 TVyX509Base* issuerCertificate) {
  if (assignObject_nb(object, registrationDate, status, extraFlags, issuerCertificate) == 0) return 0;
  // Needs ObjectClass and SubjectKeyID, so it follows the filling.
  initRowID();
  TVyAsn1DER der;
  // A failed encoding is not reported: the fields and row identifier are filled and the answer is
  // still 1.
  if (object->i2der(der)) {
    setObject(der.data, der.size, false);
    der.data = nullptr;  // the record owns the bytes now
    der.size = 0;
  }
  return 1;
}

const char* TVyX509ObjInfo::clCaption() const { return getVyXCaption(ObjectClass, false); }

const char* TVyX509ObjInfo::clGi_Caption() const { return getVyXGI_caption(ObjectClass); }

// Passes the code with its hold marker, so a locked 0x2002 is looked up as 0x2102.
const char* TVyX509ObjInfo::statusText() const { return getXStatusText(static_cast<unsigned>(Status())); }

// Adds to the record without resetting it. Fields outside the mask keep their values, and selected
// bits with no source here, such as dates or status, are ignored. A selected field that the object
// lacks is cleared.
int TVyX509ObjInfo::assignObjectByFlags(TVyX509Base* object, uint64_t mask) {
  if (object == nullptr) return 0;
  // The subject name is built once, and only when a field needs it.
  if ((mask & kSubjectNameBits) != 0) {
    const TVyX509Name subject(object->getSubjectName());
    if ((mask & fSubjectCommonName) != 0) setSubjectCommonName(object->commonName().c_str());
    for (const auto& e : kSubjectEntries)
      if ((mask & e.bit) != 0) setStrValue(e.bit, subject.getEntryByNid(e.nid).c_str());
    if ((mask & fSubjectUID) != 0) setSubjectUID(TCString(object->userIDStr()).upper().c_str());
  }
  if ((mask & fSubjectEMail) != 0) setSubjectEMail(object->getEmail(0).c_str());
  if ((mask & fSubjectKeyID) != 0) setSubjectKeyID(TCString(object->getKeyIDStr()).upper().c_str());
  for (const auto& a : kDirAttributes) {
    if ((mask & a.bit) == 0) continue;
    TCString value = getSubjectDirAttributeStrBySN(object, a.shortName);
    setStrValue(a.bit, (a.upper ? value.upper() : value).c_str());
  }
  if ((mask & fLockPassword) != 0) setLockPassword(object->getLockPassword().c_str());
  if ((mask & fTokenSerial) != 0) setTokenSerial(object->getMediaInfoStr().c_str());
  return 1;
}

namespace {

// The entries are matched by position: fill by mask, read the mask, read a text. The table has
// static storage, so the pointer handed over at installation stays valid while the program runs.
const TVyXRecordServices kRecordServices = {
    [](TVyX509ObjInfo* r, TVyX509Base* o, uint64_t flags) { return r->assignObjectByFlags(o, flags); },
    [](const TVyX509ObjInfo* r) { return r->UsedFields; },
    [](const TVyX509ObjInfo* r, uint64_t flag) { return r->getStrCharValue(flag); },
};

}  // namespace

void installObjInfoServices() { setVyXRecordServices(&kRecordServices); }
