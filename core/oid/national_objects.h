// The system's own objects and the national objects, each bound at start by
// OID (looked up, else created) to whatever number the crypto library gives
// it. No code compares a NID with a literal: ask vyNid(VyObj::...) instead.
// The table lives in the core library and is shared by every library.
#pragma once

enum class VyObj : int {
  // Algorithms.
  Gost28147Ecb,
  Gost28147Ctr,
  Gost28147Cfb,
  GostPbe,            // national password-based encryption of PKCS#12 bags and safes
  Gost34311,
  Dstu7564_256,
  Dstu7564_384,
  Dstu7564_512,
  Dstu4145le,
  Dstu4145be,
  Dstu4145leK256,     // DSTU 4145 signing with DSTU 7564-256
  Dstu4145leK384,
  Dstu4145leK512,
  AgreementCurve,     // the DSTU 4145 named curve of key-agreement keys
  Dstu4145Alt,        // a further DSTU 4145 public-key algorithm identifier
  // Extended-key-usage purposes.
  EkuPrint,
  EkuCertifyRequests,
  EkuCertifyRevocations,
  EkuKeyGeneration,
  EkuStartCertificate,   // temporary purpose of start certificates
  EkuIssueStartCerts,
  EkuHidden,
  EkuMakeAgreementKeys,  // removed together with the start purpose
  // Extensions.
  ExtCertProfile,
  ExtTokenInfo,
  ExtUserSerial,
  ExtKeyAgreementCopyMark,
  ExtKeyAgreementParams,
  ExtPrivateCertMark,
  // PKCS#12 secret-bag types and attributes.
  BagRequestContainer,
  BagGostKey,
  BagCryptoTemplate,
  AttrGostKeyType,
  // Attribute types (values of the first six are PrintableString).
  AttrPrintable1,
  AttrPrintable2,
  AttrPrintable3,
  AttrPrintable4,
  AttrPrintable5,
  AttrPrintable6,
  AttrOrganizationIdentifier,  // carries the NTRUA identifier
  // Directory attributes of the owner (PrintableString values).
  DirDrfouCode,       // personal tax number
  DirEdrpouCode,      // enterprise code
  DirUnzr,            // record number of the state demographic register
  DirPassportNumber,
  DirCardId,          // identity card number
  DirExternalUserId,
  // Qualified-certificate statements.
  QcsCompliance,
  QcsSscd,
  QcsRetentionPeriod,
  QcsPds,
  QcsType,
  QcsSemanticsV2,
  // Extensions left out of every extension list.
  PlyBadExt,
  Count
};

struct VyObjDef {
  VyObj id;
  int legacyNumber;      // the number the object had in the system's former crypto build, 0 when none
  const char* oid;
  const char* shortName;  // the system's short name (an alias when the crypto library names it otherwise)
  const char* longName;
};

// Binds every object once; safe to call again. Answers how many are bound.
int vyBindNationalObjects();
// Run-time NID of the object (binding first when needed); 0 when it could not be bound.
int vyNid(VyObj id);
// True when `nid` is the run-time NID of the object.
bool vyIs(int nid, VyObj id);
// The definition row of the object.
const VyObjDef& vyObjDef(VyObj id);
// The object that had `legacyNumber` in the former build; VyObj::Count when none.
VyObj vyObjByLegacyNumber(int legacyNumber);
// Run-time NID for a system short name, alias or the crypto library's own
// short or long name; 0 when unknown.
int vyNidBySn(const char* name);

// Creates the object only when the crypto library does not know the OID yet
// (the names given are then ignored); answers the NID, 0 on failure.
int dll_OBJ_create(const char* oid, const char* sn, const char* ln);
