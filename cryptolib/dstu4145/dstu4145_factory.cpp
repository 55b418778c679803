// The DSTU 4145 signer factories the signature dispatchers route family 17
// (the standard curves) and families 17 and 22 over explicit values to.
//
// Every argument is checked before anything is built: code, size, the
// precompute flag (0 or 1; always 1 for m = 257 and 431, whose curves carry
// stored comb tables) and the threading mode (0, 1 or 4). Explicit values
// are validated before any object is built over them (CheckDstu4145Domain,
// then the base point on the curve and of order n).
#include <cstring>
#include <new>
#include <type_traits>

#include "cryptolib/common/create_into.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu4145/dstu4145_instances.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {
namespace {

constexpr uint32_t kDstu4145Scheme = 0x20;

bool StandardDegree(uint32_t m) {
  for (uint32_t d : {163u, 167u, 173u, 179u, 191u, 233u, 257u, 307u, 367u, 431u})
    if (d == m) return true;
  return false;
}

uint8_t PrecomputeFor(uint32_t m, uint8_t asked) { return (m == 257 || m == 431) ? 1 : asked; }

bool ThreadingModeOffered(uint32_t mode) { return mode == 0 || mode == 1 || mode == 4; }

template <int m>
int32_t MakeSigner(uint32_t code, IRNG* generator, std::shared_ptr<TDSTU4145SystemParamsBase<m>> params,
                   IDSPrivateKey** out) {
  return CreateInto<TDSTU4145Signer<m>>(out, code, generator, std::move(params));
}

template <int m>
int32_t StandardSigner(uint32_t code, IRNG* generator, uint8_t precompute, int32_t mode, IDSPrivateKey** out) {
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> params;
  const int32_t status = CreateStandardDstu4145Params<m>(precompute, mode, params);
  return status != kOk ? status : MakeSigner<m>(code, generator, std::move(params), out);
}

// Reads one value of the parameter object into bytes; kBadValue when it
// cannot be read or is longer than the buffer.
int32_t ReadParam(ICommonSystemParams& source, uint32_t index, uint8_t* buffer, uint32_t capacity,
                  uint32_t* length, uint32_t* kind) {
  *length = capacity;
  *kind = 0;
  return source.GetParam(index, buffer, length, kind) == kOk ? kOk : kBadValue;
}

// The domain from the parameter object: f (index 0), n (1), h (3), A (4),
// B (5) and P (2) as x and y, x alone in the DSTU 4145 compressed form, or a
// prefix byte (2 or 3) and x. Nothing here is trusted: the caller validates.
template <int m>
int32_t ReadDomain(ICommonSystemParams& source, TDSTU4145Domain<m>& d) {
  using Element = TBigPoly<m>;
  using Scalar = TBigNum<m>;
  uint8_t buffer[1024];
  uint32_t length = 0, kind = 0;
  auto words = [&](uint32_t index, uint32_t* to, int count) {
    if (ReadParam(source, index, buffer, sizeof buffer, &length, &kind) != kOk) return kBadValue;
    return LoadLittleEndian(to, count, buffer, length) ? kOk : kBadValue;
  };
  if (words(0, d.f.w, Element::kWords) != kOk || words(1, d.n.w, Scalar::kWords) != kOk ||
      words(5, d.b.w, Element::kWords) != kOk)
    return kBadValue;
  uint32_t number = 0xFFFFFFFFu;  // stays when the object holds no number there
  if (words(3, &number, 1) != kOk) return kBadValue;
  d.h = number;
  number = 0xFFFFFFFFu;
  length = 4;
  if (source.GetParam(4, &number, &length, &kind) != kOk) return kBadValue;
  d.a = number;
  if (ReadParam(source, 2, buffer, sizeof buffer, &length, &kind) != kOk) return kBadValue;
  int32_t status = kUnsupportedForm;
  switch (kind % 7) {  // the same forms little-endian (7 to 10) or as set (0 to 3)
    case 0:
      status = d.p.SetCoordinates(buffer, length / 2, buffer + length / 2, length / 2);
      break;
    case 2:
      status = d.p.SetCoordinates(buffer, length, nullptr, 0);
      break;
    case 3:
      status = (length > 0 && (buffer[0] == 2 || buffer[0] == 3)) ? d.p.SetEncoded(buffer, length, 1) : kBadValue;
      break;
    default:
      break;
  }
  return status == kOk ? kOk : kBadValue;
}

template <int m>
int32_t ExplicitSigner(uint32_t code, IRNG* generator, ICommonSystemParams& source, IDSPrivateKey** out) {
  const uint8_t precompute = source.GetOption();
  const uint32_t mode = source.GetMode();
  if (precompute > 1 || !ThreadingModeOffered(mode)) return kParamOutOfRange;
  TDSTU4145Domain<m> d;
  int32_t status = ReadDomain<m>(source, d);
  if (status != kOk) return status;
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> params;
  const bool givenPolynomial = CodeFamily(code) == kFamilyDstu4145Explicit;
  status = CreateDstu4145Params<m>(d, givenPolynomial, true, precompute, static_cast<int32_t>(mode), params);
  return status != kOk ? status : MakeSigner<m>(code, generator, std::move(params), out);
}

// call(std::integral_constant<int, m>) for the size m; out-of-memory
// exceptions of the standard library become kNotCreated.
template <class Call>
int32_t ForDegree(uint32_t size, Call&& call) {
  try {
    switch (size) {
#define VY_DEGREE_CASE(M) \
  case M:                 \
    return call(std::integral_constant<int, M>{});
      VY_DSTU4145_SIZES(VY_DEGREE_CASE)
#undef VY_DEGREE_CASE
      default:
        return kKeySizeNotOffered;
    }
  } catch (const std::bad_alloc&) {
    return kNotCreated;
  }
}

}  // namespace

int32_t CreateDSTU4145Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                uint32_t threadingMode, IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (CodeFamily(code) != kFamilyDstu4145) return kFamilyNotOffered;
  if (!StandardDegree(size)) return kKeySizeNotOffered;
  if (CodeAlgorithm(code) != kDstu4145Scheme) return kAlgorithmNotOffered;
  if (precompute > 1 || !ThreadingModeOffered(threadingMode)) return kParamOutOfRange;
  const uint8_t flag = PrecomputeFor(size, static_cast<uint8_t>(precompute));
  const auto mode = static_cast<int32_t>(threadingMode);
  return ForDegree(size, [&](auto degree) {
    return StandardSigner<decltype(degree)::value>(code, generator, flag, mode, out);
  });
}

// The factory of signers over explicit values (family 17: over the standard
// polynomial of m when the values give it, family 22: always over the given
// one). For m = 257 and 431 it sets the caller's precompute flag to 1.
int32_t CreateDSTU4145ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                       IDSPrivateKey** out) {
  if (out == nullptr || params == nullptr) return kNullPointer;
  *out = nullptr;
  const uint32_t size = params->GetSize();
  if (CodeFamily(code) != kFamilyDstu4145 && CodeFamily(code) != kFamilyDstu4145Explicit) return kFamilyNotOffered;
  if (!StandardDegree(size)) return kKeySizeNotOffered;
  if (size == 257 || size == 431) params->SetOption(1);
  if (CodeAlgorithm(code) != kDstu4145Scheme) return kAlgorithmNotOffered;
  return ForDegree(size, [&](auto degree) {
    return ExplicitSigner<decltype(degree)::value>(code, generator, *params, out);
  });
}

}  // namespace cryptolib
