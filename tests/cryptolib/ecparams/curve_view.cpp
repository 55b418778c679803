// The per-class adapters behind CurveView: the only templates of these tests.
#include "curve_view.h"

#include <openssl/bn.h>

#include <cctype>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "cryptolib/ec/additive_group_mx.h"
#include "cryptolib/ec/additive_group_pre.h"
#include "cryptolib/ecparams/curve_params.h"
#include "cryptolib/ecparams/explicit_domain.h"

namespace cryptolib::test {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn FromWords(const uint32_t* w, int count) {
  std::vector<uint8_t> bytes(4 * count);
  for (int i = 0; i < 4 * count; ++i) bytes[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return Bn(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

std::string HexOf(const BIGNUM* x) {
  char* text = BN_bn2hex(x);
  std::string hex = text != nullptr ? text : "";
  OPENSSL_free(text);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

template <class T>
std::string Hex(const T& x) {
  return HexOf(FromWords(x.w, T::kWords).get());
}

// a small a as its value mod p.
template <int N>
std::string SmallAHex(int32_t a, const TBigNum<N>& p) {
  Bn value(BN_new());
  BN_set_word(value.get(), static_cast<BN_ULONG>(a < 0 ? -static_cast<int64_t>(a) : a));
  if (a < 0) BN_sub(value.get(), FromWords(p.w, TBigNum<N>::kWords).get(), value.get());
  return HexOf(value.get());
}

template <int N>
void Coefficients(const IECSystemParams<N, TBigNum<N>>& o, CurveView& v) {
  v.smallA = o.GetA();
  v.a = SmallAHex<N>(v.smallA, *o.GetModulus());
  v.b = Hex(*o.GetB());
}
template <int m>
void Coefficients(const IECSystemParams<m, TBigPoly<m>>& o, CurveView& v) {
  v.smallA = o.GetA();
  Bn a(BN_new());
  BN_set_word(a.get(), static_cast<BN_ULONG>(v.smallA));
  v.a = HexOf(a.get());
  v.b = Hex(*o.GetB());
}
template <int N>
void Coefficients(const IECBrSystemParams<N>& o, CurveView& v) {
  v.a = Hex(*o.GetA());
  v.b = Hex(*o.GetB());
}
template <int N>
void Coefficients(const IKCSystemParams<N>& o, CurveView& v) {
  v.smallB = o.GetB();
  v.a = "0";
  Bn b(BN_new());
  BN_set_word(b.get(), static_cast<BN_ULONG>(v.smallB));
  v.b = HexOf(b.get());
}

// The comb table of group, if it keeps one.
template <class Params>
const void* TableOf(const Params& params) {
  constexpr int N = Params::kBits;
  using Affine = typename Params::Affine;
  using Entry = std::remove_cv_t<std::remove_pointer_t<decltype(params.GetStandardEntry())>>;
  using Curve = std::remove_cv_t<std::remove_pointer_t<decltype(params.GetCurve())>>;
  using Projective = TPrjECPoint<N, typename Params::Element>;
  const auto* group = params.GetGroup();
  if (const auto* pre = dynamic_cast<const TAdditiveGroupPre<N, Affine, Projective, Curve, Entry>*>(group))
    return pre->Table();
  if (const auto* mx = dynamic_cast<const TAdditiveGroupPreMx<N, Affine, Projective, Curve>*>(group))
    return mx->Table();
  return nullptr;
}

// Entries of the group's one-thread comb table that differ from a table the
// group class computes from G itself; -1 without such a table.
template <class Params, class Interface>
int TableDifferences(const std::shared_ptr<Interface>& object) {
  constexpr int N = Params::kBits;
  using Affine = typename Params::Affine;
  using Entry = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<Params>().GetStandardEntry())>>;
  using Curve = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<Params>().GetCurve())>>;
  using Pre = TAdditiveGroupPre<N, Affine, TPrjECPoint<N, typename Params::Element>, Curve, Entry>;
  const auto& params = dynamic_cast<const Params&>(*object);
  const auto* pre = dynamic_cast<const Pre*>(params.GetGroup());
  if (pre == nullptr) return -1;
  std::shared_ptr<Curve> curve(object, const_cast<Curve*>(params.GetCurve()));
  std::unique_ptr<Pre> computed(new Pre(*params.GetBasePoint(), *params.GetOrder(), curve, params.GetCofactor(), nullptr));
  int differing = 0;
  for (int u = 0; u < 256; ++u)
    for (int j = 0; j < 4; ++j) differing += pre->TableEntry(u, j).IsEqual(computed->TableEntry(u, j)) ? 0 : 1;
  return differing;
}

// Reads everything the view shows from params.
template <class Params, class Interface>
void Read(const std::shared_ptr<Interface>& object, CurveView& v) {
  const auto& params = dynamic_cast<const Params&>(*object);
  v.bits = params.GetBits();
  v.h = params.GetCofactor();
  v.precompute = params.GetPrecomputation();
  v.aux = params.GetAuxFlag();
  v.mode = params.GetMode();
  Coefficients(params, v);
  v.p = Hex(*params.GetModulus());
  v.n = Hex(*params.GetOrder());
  v.gx = Hex(params.GetBasePoint()->x);
  v.gy = Hex(params.GetBasePoint()->y);
  v.hasCurve = params.GetCurve() != nullptr;
  v.hasGroup = params.GetGroup() != nullptr;
  v.table = TableOf(params);
  v.entry = params.GetStandardEntry();
}

template <class Params, class Interface>
CurveView View(int32_t status, std::shared_ptr<Interface> object) {
  CurveView v;
  v.status = status;
  if (status != kOk || object == nullptr) return v;
  Read<Params>(object, v);
  v.object = object;
  Interface* raw = object.get();
  v.mulBase = [raw](const std::string& k) {
    BIGNUM* bn = nullptr;
    BN_hex2bn(&bn, k.c_str());
    Bn scalar(bn);
    typename Params::Scalar words{};
    std::vector<uint8_t> bytes(sizeof words.w);
    BN_bn2lebinpad(scalar.get(), bytes.data(), static_cast<int>(bytes.size()));
    LoadLittleEndian(words.w, Params::Scalar::kWords, bytes.data(), 4 * Params::Scalar::kWords);
    typename Params::Affine r;
    raw->GetGroup()->MultiplyBase(words, r);
    return std::make_pair(Hex(r.x), Hex(r.y));
  };
  v.generateBasePoint = [raw](IRNG* rng) { return raw->GenerateBasePoint(rng); };
  v.reread = [object](CurveView& view) { Read<Params>(object, view); };
  v.tableDifferences = [object] { return TableDifferences<Params>(object); };
  return v;
}

template <int N>
CurveView FipsPrime(const CurveRow& row, uint8_t precompute, int32_t mode) {
  FpParams<N> out;
  const int32_t status = CreateFIPS1863FpParams<N>(row.index, precompute, mode, out);
  return View<TFIPS1863FpSystemParams<N>>(status, out);
}
template <int m>
CurveView FipsBinary(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
  F2mParams<m> out;
  const int32_t status = CreateFIPS1863F2mParams<m>(row.index, precompute, mode, aux, out);
  return View<TFIPS1863F2mSystemParams<m>>(status, out);
}
template <int N>
CurveView Sec2(const CurveRow& row, uint8_t precompute, int32_t mode) {
  KCParams<N> out;
  const int32_t status = CreateSEC2Params<N>(row.index, precompute, mode, out);
  return View<TSEC2FpSystemParams<N>>(status, out);
}
template <int N>
CurveView BrainpoolR(const CurveRow& row, uint8_t precompute, int32_t mode) {
  BrParams<N> out;
  const int32_t status = CreateRFC5639RParams<N>(row.index, precompute, mode, out);
  return View<TRFC5639FpRSystemParams<N>>(status, out);
}
template <int N>
CurveView BrainpoolT(const CurveRow& row, uint8_t precompute, int32_t mode) {
  FpParams<N> out;
  const int32_t status = CreateRFC5639TParams<N>(row.index, precompute, mode, out);
  return View<TRFC5639FpTSystemParams<N>>(status, out);
}

// From explicit values: read, then made (a failed read is the status).
template <int N>
CurveView FipsPrimeFrom(ICommonSystemParams& source, const CurveRow&, bool barrett) {
  TCurveDomain<N, TBigNum<N>> d;
  FpParams<N> out;
  int32_t status = ReadCurveDomain<N>(source, CurveShape::kSmallA, d);
  if (status == kOk)
    status = CreateFIPS1863FpParamsFromDomain<N>(d, !barrett, source.GetOption(), static_cast<int32_t>(source.GetMode()), out);
  return View<TFIPS1863FpSystemParams<N>>(status, out);
}
template <int m>
CurveView FipsBinaryFrom(ICommonSystemParams& source, const CurveRow&, bool givenPolynomial) {
  TCurveDomain<m, TBigPoly<m>> d;
  F2mParams<m> out;
  int32_t status = ReadCurveDomain<m>(source, CurveShape::kSmallA, d);
  if (status == kOk)
    status = CreateFIPS1863F2mParamsFromDomain<m>(d, !givenPolynomial, source.GetOption(),
                                                   static_cast<int32_t>(source.GetMode()), 0, out);
  return View<TFIPS1863F2mSystemParams<m>>(status, out);
}
template <int N>
CurveView Sec2From(ICommonSystemParams& source, const CurveRow&, bool) {
  TCurveDomain<N, TBigNum<N>> d;
  KCParams<N> out;
  int32_t status = ReadCurveDomain<N>(source, CurveShape::kKoblitz, d);
  if (status == kOk)
    status = CreateSEC2ParamsFromDomain<N>(d, source.GetOption(), static_cast<int32_t>(source.GetMode()), out);
  return View<TSEC2FpSystemParams<N>>(status, out);
}
template <int N>
CurveView BrainpoolRFrom(ICommonSystemParams& source, const CurveRow&, bool) {
  TCurveDomain<N, TBigNum<N>> d;
  BrParams<N> out;
  int32_t status = ReadCurveDomain<N>(source, CurveShape::kElementA, d);
  if (status == kOk)
    status = CreateRFC5639RParamsFromDomain<N>(d, source.GetOption(), static_cast<int32_t>(source.GetMode()), out);
  return View<TRFC5639FpRSystemParams<N>>(status, out);
}
template <int N>
CurveView BrainpoolTFrom(ICommonSystemParams& source, const CurveRow&, bool) {
  TCurveDomain<N, TBigNum<N>> d;
  FpParams<N> out;
  int32_t status = ReadCurveDomain<N>(source, CurveShape::kSmallA, d);
  if (status == kOk)
    status = CreateRFC5639TParamsFromDomain<N>(d, source.GetOption(), static_cast<int32_t>(source.GetMode()), out);
  return View<TRFC5639FpTSystemParams<N>>(status, out);
}

}  // namespace

CurveView MakeNamed(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
#define VY_CASE(N, CALL) \
  case N:                \
    return CALL;
  switch (row.family) {
    case CurveFamily::kFipsPrime:
      switch (row.size) {
        VY_CASE(192, FipsPrime<192>(row, precompute, mode))
        VY_CASE(224, FipsPrime<224>(row, precompute, mode))
        VY_CASE(256, FipsPrime<256>(row, precompute, mode))
        VY_CASE(384, FipsPrime<384>(row, precompute, mode))
        VY_CASE(521, FipsPrime<521>(row, precompute, mode))
      }
      break;
    case CurveFamily::kFipsBinary:
      switch (row.size) {
        VY_CASE(163, FipsBinary<163>(row, precompute, mode, aux))
        VY_CASE(233, FipsBinary<233>(row, precompute, mode, aux))
        VY_CASE(283, FipsBinary<283>(row, precompute, mode, aux))
        VY_CASE(409, FipsBinary<409>(row, precompute, mode, aux))
        VY_CASE(571, FipsBinary<571>(row, precompute, mode, aux))
      }
      break;
    case CurveFamily::kSec2:
      switch (row.size) {
        VY_CASE(192, Sec2<192>(row, precompute, mode))
        VY_CASE(225, Sec2<225>(row, precompute, mode))
        VY_CASE(256, Sec2<256>(row, precompute, mode))
      }
      break;
    case CurveFamily::kBrainpoolR1:
    case CurveFamily::kBrainpoolT1: {
      const bool r = row.family == CurveFamily::kBrainpoolR1;
      switch (row.size) {
        VY_CASE(160, r ? BrainpoolR<160>(row, precompute, mode) : BrainpoolT<160>(row, precompute, mode))
        VY_CASE(192, r ? BrainpoolR<192>(row, precompute, mode) : BrainpoolT<192>(row, precompute, mode))
        VY_CASE(224, r ? BrainpoolR<224>(row, precompute, mode) : BrainpoolT<224>(row, precompute, mode))
        VY_CASE(256, r ? BrainpoolR<256>(row, precompute, mode) : BrainpoolT<256>(row, precompute, mode))
        VY_CASE(320, r ? BrainpoolR<320>(row, precompute, mode) : BrainpoolT<320>(row, precompute, mode))
        VY_CASE(384, r ? BrainpoolR<384>(row, precompute, mode) : BrainpoolT<384>(row, precompute, mode))
        VY_CASE(512, r ? BrainpoolR<512>(row, precompute, mode) : BrainpoolT<512>(row, precompute, mode))
      }
      break;
    }
  }
  return CurveView();
}

CurveView MakeExplicit(const CurveRow& row, ICommonSystemParams& source, bool givenField) {
  switch (row.family) {
    case CurveFamily::kFipsPrime:
      switch (row.size) {
        VY_CASE(192, FipsPrimeFrom<192>(source, row, givenField))
        VY_CASE(224, FipsPrimeFrom<224>(source, row, givenField))
        VY_CASE(256, FipsPrimeFrom<256>(source, row, givenField))
        VY_CASE(384, FipsPrimeFrom<384>(source, row, givenField))
        VY_CASE(521, FipsPrimeFrom<521>(source, row, givenField))
      }
      break;
    case CurveFamily::kFipsBinary:
      switch (row.size) {
        VY_CASE(163, FipsBinaryFrom<163>(source, row, givenField))
        VY_CASE(233, FipsBinaryFrom<233>(source, row, givenField))
        VY_CASE(283, FipsBinaryFrom<283>(source, row, givenField))
        VY_CASE(409, FipsBinaryFrom<409>(source, row, givenField))
        VY_CASE(571, FipsBinaryFrom<571>(source, row, givenField))
      }
      break;
    case CurveFamily::kSec2:
      switch (row.size) {
        VY_CASE(192, Sec2From<192>(source, row, givenField))
        VY_CASE(225, Sec2From<225>(source, row, givenField))
        VY_CASE(256, Sec2From<256>(source, row, givenField))
      }
      break;
    case CurveFamily::kBrainpoolR1:
    case CurveFamily::kBrainpoolT1: {
      const bool r = row.family == CurveFamily::kBrainpoolR1;
      switch (row.size) {
        VY_CASE(160, r ? BrainpoolRFrom<160>(source, row, givenField) : BrainpoolTFrom<160>(source, row, givenField))
        VY_CASE(192, r ? BrainpoolRFrom<192>(source, row, givenField) : BrainpoolTFrom<192>(source, row, givenField))
        VY_CASE(224, r ? BrainpoolRFrom<224>(source, row, givenField) : BrainpoolTFrom<224>(source, row, givenField))
        VY_CASE(256, r ? BrainpoolRFrom<256>(source, row, givenField) : BrainpoolTFrom<256>(source, row, givenField))
        VY_CASE(320, r ? BrainpoolRFrom<320>(source, row, givenField) : BrainpoolTFrom<320>(source, row, givenField))
        VY_CASE(384, r ? BrainpoolRFrom<384>(source, row, givenField) : BrainpoolTFrom<384>(source, row, givenField))
        VY_CASE(512, r ? BrainpoolRFrom<512>(source, row, givenField) : BrainpoolTFrom<512>(source, row, givenField))
      }
      break;
    }
  }
#undef VY_CASE
  return CurveView();
}

}  // namespace cryptolib::test
