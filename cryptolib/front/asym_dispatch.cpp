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

namespace {

// The key-agreement factory of each family; null where a dispatcher offers
// none.
using KasFactory = int32_t (*)(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IKASPrivateKey**);
struct KasFamilies {
  KasFactory dstu4145, fips1863, rfc5639, sec2, rfc7748;
};

int32_t DispatchKeyAgreement(const KasFamilies& families, uint32_t code, IRNG* generator, uint32_t size,
                             uint32_t arg4, uint32_t arg5, IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  if (CodeCategory(code) != 6) return kWrongCategory;
  *out = nullptr;
  KasFactory factory = nullptr;
  switch (CodeFamily(code)) {
    case kFamilyDstu4145: factory = families.dstu4145; break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime: factory = families.fips1863; break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1: factory = families.rfc5639; break;
    case kFamilySec2: factory = families.sec2; break;
    case kFamilyRfc7748: factory = families.rfc7748; break;
    default: break;
  }
  if (factory == nullptr) return kFamilyNotOffered;
  return Settle(factory(code, generator, size, arg4, arg5, out), out);
}

}  // namespace

int32_t CreateKeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                           IKASPrivateKey** out) {
  static constexpr KasFamilies kAll = {CreateDSTU4145KeyAgreement, CreateFIPS1863KeyAgreement,
                                       CreateRFC5639KeyAgreement, CreateSEC2KeyAgreement, CreateRFC7748KeyAgreement};
  return DispatchKeyAgreement(kAll, code, generator, size, arg4, arg5, out);
}

int32_t CreateDH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                              IKASPrivateKey** out) {
  static constexpr KasFamilies kDh1 = {CreateDSTU4145DH1KeyAgreement, CreateFIPS1863DH1KeyAgreement,
                                       CreateRFC5639DH1KeyAgreement, CreateSEC2DH1KeyAgreement, nullptr};
  return DispatchKeyAgreement(kDh1, code, generator, size, arg4, arg5, out);
}

}  // namespace cryptolib
