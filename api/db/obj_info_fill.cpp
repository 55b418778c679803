// Filling an object record from a PKI object of the core library.
#include <openssl/obj_mac.h>

#include "api/db/obj_info.h"
#include "core/common/object_routines.h"
#include "core/csp_contract/csp_contract.h"
#include "core/names/x509_name.h"
#include "core/objects/pki_base.h"

namespace {

// Subject fields read from entries of the subject name.
constexpr struct {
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
  bool upper;
} kDirAttributes[] = {{TVyX509ObjInfo::fExternalUserID, "velmarExtUserID", true},
                      {TVyX509ObjInfo::fDRFOUCode, "DRFOU_Code", false},
                      {TVyX509ObjInfo::fEDRPOUCode, "EDRPOU_Code", false},
                      {TVyX509ObjInfo::fPSPNumber, "velmarPSPNumber", false},
                      {TVyX509ObjInfo::fTelephoneNumber, "telephoneNumber", false},
                      {TVyX509ObjInfo::fUnzr, "unzr", false},
                      {TVyX509ObjInfo::fCardID, "cardID", false}};

constexpr uint64_t kSubjectNameBits = 0xF | TVyX509ObjInfo::fTitle | TVyX509ObjInfo::fLocality |
                                      TVyX509ObjInfo::fStateOrProv | TVyX509ObjInfo::fAddress;

}  // namespace

int TVyX509ObjInfo::assignObjectByFlags(TVyX509Base* object, uint64_t mask) {
  if (object == nullptr) return 0;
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

const TVyXRecordServices kRecordServices = {
    [](TVyX509ObjInfo* r, TVyX509Base* o, uint64_t flags) { return r->assignObjectByFlags(o, flags); },
    [](const TVyX509ObjInfo* r) { return r->UsedFields; },
    [](const TVyX509ObjInfo* r, uint64_t flag) { return r->getStrCharValue(flag); },
};

}  // namespace

void installObjInfoServices() { setVyXRecordServices(&kRecordServices); }
