// The asymmetric front: the dispatchers of the signature (category 4) and
// key-agreement (category 6) codes, which route by the family byte to the
// families' own factories, and the factory of the public system-parameter
// objects.
//
// Every family factory declared below is defined by its family.
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/front/icommon_system_params.h"

namespace cryptolib {

class IDSPrivateKey;   // signature private-key object of a family
class IKASPrivateKey;  // key-agreement private-side object of a family

// Family byte (bits 23-16) of the signature and key-agreement codes.
enum AsymFamily : uint32_t {
  kFamilyRsa = 0,
  kFamilyDstu4145 = 17,
  kFamilyFips1863Binary = 19,
  kFamilyFips1863Prime = 20,
  kFamilyRfc5639T1 = 21,
  kFamilyDstu4145Explicit = 22,
  kFamilyFips1863BinaryExplicit = 24,
  kFamilyFips1863PrimeExplicit = 25,
  kFamilyRfc5639R1Explicit = 26,
  kFamilyRfc5639T1Explicit = 27,
  kFamilyRfc8032 = 32,
  kFamilyRfc5639R1 = 38,
  kFamilySec2 = 39,
  kFamilySec2Explicit = 40,
  kFamilyRfc7748 = 42,
};

// Algorithm byte (bits 7-0) of the asymmetric codes.
enum AsymAlgorithm : uint32_t {
  kAlgDstu4145 = 32,
  kAlgEcdsa = 33,
  kAlgEcgdsa = 34,
  kAlgRsaSignature = 39,   // IFSP-RSA1
  kAlgRsa2Signature = 40,  // IFSP-RSA2 (X9.31)
  kAlgEddsa = 42,
  kAlgKasFirst = 64,  // the IEEE 1363 key-agreement schemes 64-72
  kAlgKasLast = 72,
  kAlgRfc7748 = 73,
};

// An empty parameter object for the code's family and a curve of `size` bits:
// -14 null out; -13 algorithm byte not one of 32, 33, 34, 64-72; -2 family not
// served (or allocation failure). Algorithm byte 32 always means family 17.
int32_t CreateCommonSystemParams(uint32_t code, uint32_t size, ICommonSystemParams** out);

// -14 null out; -1 category not 4 (out untouched); -4 family not served;
// otherwise the family factory's status, -2 when it answered 0 without object.
int32_t CreateSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                        IDSPrivateKey** out);
// As CreateSignature over explicit parameters; -14 also for null parameters.
int32_t CreateSignatureFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                  IDSPrivateKey** out);
// As CreateSignature and CreateSignatureFromCommon for the elliptic-curve
// families alone (17, 19-22, 24-27, 38-40; RSA and RFC 8032 codes are -4, not
// served): a program that signs on curves only links no RSA or EdDSA classes.
int32_t CreateECSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                          IDSPrivateKey** out);
int32_t CreateECSignatureFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                    IDSPrivateKey** out);
// -14 null out or generator; -1 category not 6; -4 family not served.
int32_t CreateKeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                           IKASPrivateKey** out);
// As CreateKeyAgreement for ECKAS-DH1 on the named curves alone (families
// 17, 19, 20, 21, 38 and 39; a code of another scheme is -13, not offered):
// a program that agrees by DH1 only links no other scheme's classes.
int32_t CreateDH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                              IKASPrivateKey** out);

// The family factories the dispatchers route to.
int32_t CreateIFSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                          IDSPrivateKey** out);
int32_t CreateDSTU4145Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                IDSPrivateKey** out);
int32_t CreateFIPS1863Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                IDSPrivateKey** out);
int32_t CreateRFC5639Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                               IDSPrivateKey** out);
int32_t CreateRFC8032Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                               IDSPrivateKey** out);
int32_t CreateSEC2Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                            IDSPrivateKey** out);

int32_t CreateIFParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params, IDSPrivateKey** out);
int32_t CreateDSTU4145ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                       IDSPrivateKey** out);
int32_t CreateFIPS1863ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                       IDSPrivateKey** out);
int32_t CreateRFC5639ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                      IDSPrivateKey** out);
int32_t CreateSEC2ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                   IDSPrivateKey** out);

int32_t CreateDSTU4145KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                   IKASPrivateKey** out);
int32_t CreateFIPS1863KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                   IKASPrivateKey** out);
int32_t CreateRFC5639KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                  IKASPrivateKey** out);
int32_t CreateSEC2KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                               IKASPrivateKey** out);
// Their ECKAS-DH1 forms (CreateDH1KeyAgreement).
int32_t CreateDSTU4145DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                      IKASPrivateKey** out);
int32_t CreateFIPS1863DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                      IKASPrivateKey** out);
int32_t CreateRFC5639DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                     IKASPrivateKey** out);
int32_t CreateSEC2DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                  IKASPrivateKey** out);
int32_t CreateRFC7748KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                                  IKASPrivateKey** out);

}  // namespace cryptolib
