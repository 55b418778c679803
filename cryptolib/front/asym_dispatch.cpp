#include "cryptolib/front/asym_dispatch.h"

#include "cryptolib/common/status.h"

namespace cryptolib {
namespace {

template <class Object>
int32_t Settle(int32_t status, Object** out) {
  if (status == kOk && *out == nullptr) return kNotCreated;
  return status;
}

}  // namespace

int32_t CreateSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                        IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  if (CodeCategory(code) != 4) return kWrongCategory;
  *out = nullptr;
  int32_t status = kFamilyNotOffered;
  switch (CodeFamily(code)) {
    case kFamilyRsa: status = CreateIFSignature(code, generator, size, arg4, arg5, out); break;
    case kFamilyDstu4145: status = CreateDSTU4145Signature(code, generator, size, arg4, arg5, out); break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime: status = CreateFIPS1863Signature(code, generator, size, arg4, arg5, out); break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1: status = CreateRFC5639Signature(code, generator, size, arg4, arg5, out); break;
    case kFamilyRfc8032: status = CreateRFC8032Signature(code, generator, size, arg4, arg5, out); break;
    case kFamilySec2: status = CreateSEC2Signature(code, generator, size, arg4, arg5, out); break;
    default: return kFamilyNotOffered;
  }
  return Settle(status, out);
}

int32_t CreateSignatureFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                  IDSPrivateKey** out) {
  if (out == nullptr || params == nullptr) return kNullPointer;
  if (CodeCategory(code) != 4) return kWrongCategory;
  *out = nullptr;
  int32_t status = kFamilyNotOffered;
  switch (CodeFamily(code)) {
    case kFamilyRsa: status = CreateIFParamsFromCommon(code, generator, params, out); break;
    case kFamilyDstu4145:
    case kFamilyDstu4145Explicit: status = CreateDSTU4145ParamsFromCommon(code, generator, params, out); break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime:
    case kFamilyFips1863BinaryExplicit:
    case kFamilyFips1863PrimeExplicit: status = CreateFIPS1863ParamsFromCommon(code, generator, params, out); break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1Explicit:
    case kFamilyRfc5639T1Explicit:
    case kFamilyRfc5639R1: status = CreateRFC5639ParamsFromCommon(code, generator, params, out); break;
    case kFamilySec2:
    case kFamilySec2Explicit: status = CreateSEC2ParamsFromCommon(code, generator, params, out); break;
    default: return kFamilyNotOffered;
  }
  return Settle(status, out);
}

int32_t CreateKeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                           IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  if (CodeCategory(code) != 6) return kWrongCategory;
  *out = nullptr;
  int32_t status = kFamilyNotOffered;
  switch (CodeFamily(code)) {
    case kFamilyDstu4145: status = CreateDSTU4145KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime: status = CreateFIPS1863KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1: status = CreateRFC5639KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilySec2: status = CreateSEC2KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilyRfc7748: status = CreateRFC7748KeyAgreement(code, generator, size, arg4, arg5, out); break;
    default: return kFamilyNotOffered;
  }
  return Settle(status, out);
}

int32_t CreateDH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                              IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  if (CodeCategory(code) != 6) return kWrongCategory;
  *out = nullptr;
  int32_t status = kFamilyNotOffered;
  switch (CodeFamily(code)) {
    case kFamilyDstu4145: status = CreateDSTU4145DH1KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime: status = CreateFIPS1863DH1KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1: status = CreateRFC5639DH1KeyAgreement(code, generator, size, arg4, arg5, out); break;
    case kFamilySec2: status = CreateSEC2DH1KeyAgreement(code, generator, size, arg4, arg5, out); break;
    default: return kFamilyNotOffered;
  }
  return Settle(status, out);
}

}  // namespace cryptolib
