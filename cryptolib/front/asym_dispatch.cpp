/*
 * Routes a signature or key-agreement code to the factory of its family. Each public function
 * holds a constant table of factory pointers and hands it, with its arguments, to one of three
 * shared dispatchers. The dispatcher checks pointers and the code's category, clears the output,
 * picks a table slot by the family byte and calls the factory found there. The factory's answer
 * then passes through one last check that success really came with an object. The tables are the
 * only static data and are never written, so calls share no changing state here.
 */
#include "cryptolib/front/asym_dispatch.h"

#include "cryptolib/common/status.h"

namespace cryptolib {
namespace {

template <class Object>
int32_t Settle(int32_t status, Object** out) {
  // Turns a success without an object into an error, so a caller that sees kOk can use *out. This
  // relies on the dispatchers having set *out to null before the factory ran; otherwise an old
  // pointer of the caller's would pass for a new object. Other statuses go through unchanged.
  if (status == kOk && *out == nullptr) return kNotCreated;
  return status;
}

// The signature factories of each family; null where a dispatcher offers
// none. A dispatcher's table names the only families it links.
using SigFactory = int32_t (*)(uint32_t, IRNG*, uint32_t, uint32_t, uint32_t, IDSPrivateKey**);
// The tables below are filled by position and all slots have one type, so swapping two fields or
// two entries still compiles but routes codes to the wrong family.
struct SigFamilies {
  SigFactory rsa, dstu4145, fips1863, rfc5639, rfc8032, sec2;
};

using CommonFactory = int32_t (*)(uint32_t, IRNG*, ICommonSystemParams*, IDSPrivateKey**);
// Has no rfc8032 slot: family 32 falls to the default case of the switch and is answered with
// kFamilyNotOffered.
struct CommonFamilies {
  CommonFactory rsa, dstu4145, fips1863, rfc5639, sec2;
};

int32_t DispatchSignature(const SigFamilies& families, uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4,
                          uint32_t arg5, IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  // Tested before *out is cleared, so a code of another category leaves the caller's pointer as it
  // was.
  if (CodeCategory(code) != 4) return kWrongCategory;
  *out = nullptr;
  SigFactory factory = nullptr;
  // The explicit-parameter families (22, 24 to 27 and 40) have no case here and end as not
  // offered; they are accepted only together with a parameter object.
  switch (CodeFamily(code)) {
    case kFamilyRsa: factory = families.rsa; break;
    case kFamilyDstu4145: factory = families.dstu4145; break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime: factory = families.fips1863; break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1: factory = families.rfc5639; break;
    case kFamilyRfc8032: factory = families.rfc8032; break;
    case kFamilySec2: factory = families.sec2; break;
    default: break;
  }
  // Catches both an unknown family byte and a known family whose slot is null in this table; *out
  // is already null by now.
  if (factory == nullptr) return kFamilyNotOffered;
  return Settle(factory(code, generator, size, arg4, arg5, out), out);
}

int32_t DispatchSignatureFromCommon(const CommonFamilies& families, uint32_t code, IRNG* generator,
                                    ICommonSystemParams* params, IDSPrivateKey** out) {
  // The generator is not checked here but handed to the factory as it is.
  if (out == nullptr || params == nullptr) return kNullPointer;
  if (CodeCategory(code) != 4) return kWrongCategory;
  *out = nullptr;
  CommonFactory factory = nullptr;
  switch (CodeFamily(code)) {
    case kFamilyRsa: factory = families.rsa; break;
    // Named and explicit codes of a family share one factory, which gets the whole code and can
    // still tell them apart: 17 and 22 both lead to the dstu4145 slot.
    case kFamilyDstu4145:
    case kFamilyDstu4145Explicit: factory = families.dstu4145; break;
    case kFamilyFips1863Binary:
    case kFamilyFips1863Prime:
    case kFamilyFips1863BinaryExplicit:
    case kFamilyFips1863PrimeExplicit: factory = families.fips1863; break;
    case kFamilyRfc5639T1:
    case kFamilyRfc5639R1Explicit:
    case kFamilyRfc5639T1Explicit:
    case kFamilyRfc5639R1: factory = families.rfc5639; break;
    case kFamilySec2:
    case kFamilySec2Explicit: factory = families.sec2; break;
    default: break;
  }
  if (factory == nullptr) return kFamilyNotOffered;
  return Settle(factory(code, generator, params, out), out);
}

}  // namespace

int32_t CreateSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                        IDSPrivateKey** out) {
  static constexpr SigFamilies kAll = {CreateIFSignature,      CreateDSTU4145Signature, CreateFIPS1863Signature,
                                       CreateRFC5639Signature, CreateRFC8032Signature,  CreateSEC2Signature};
  return DispatchSignature(kAll, code, generator, size, arg4, arg5, out);
}

int32_t CreateSignatureFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                  IDSPrivateKey** out) {
  static constexpr CommonFamilies kAll = {CreateIFParamsFromCommon, CreateDSTU4145ParamsFromCommon,
                                          CreateFIPS1863ParamsFromCommon, CreateRFC5639ParamsFromCommon,
                                          CreateSEC2ParamsFromCommon};
  return DispatchSignatureFromCommon(kAll, code, generator, params, out);
}

int32_t CreateECSignature(uint32_t code, IRNG* generator, uint32_t size, uint32_t arg4, uint32_t arg5,
                          IDSPrivateKey** out) {
  // The null slots are rsa and rfc8032, so family bytes 0 and 32 give kFamilyNotOffered without a
  // factory call.
  static constexpr SigFamilies kCurves = {nullptr, CreateDSTU4145Signature, CreateFIPS1863Signature,
                                          CreateRFC5639Signature, nullptr, CreateSEC2Signature};
  return DispatchSignature(kCurves, code, generator, size, arg4, arg5, out);
}

int32_t CreateECSignatureFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                    IDSPrivateKey** out) {
  static constexpr CommonFamilies kCurves = {nullptr, CreateDSTU4145ParamsFromCommon, CreateFIPS1863ParamsFromCommon,
                                             CreateRFC5639ParamsFromCommon, CreateSEC2ParamsFromCommon};
  return DispatchSignatureFromCommon(kCurves, code, generator, params, out);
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
  // Unlike the signature dispatchers, this one refuses a null generator, before it looks at the
  // code.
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
  // The null slot is rfc7748, so family 42 is not offered here. The algorithm byte is not examined
  // by the dispatcher; the factories receive it within the code.
  static constexpr KasFamilies kDh1 = {CreateDSTU4145DH1KeyAgreement, CreateFIPS1863DH1KeyAgreement,
                                       CreateRFC5639DH1KeyAgreement, CreateSEC2DH1KeyAgreement, nullptr};
  return DispatchKeyAgreement(kDh1, code, generator, size, arg4, arg5, out);
}

}  // namespace cryptolib
