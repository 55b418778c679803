// The per-class adapters behind CurveView, shared by the two adapter files
// (curve_view_named.cpp, curve_view_explicit.cpp): the only templates of
// these tests.
#pragma once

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
#include "tests/support/bn_hex.h"
#include "curve_view.h"

namespace cryptolib::test {
namespace view_detail {

// Turns parameter objects of many template classes into the one plain CurveView the tests compare.
// A row's run-time family and size become a compile-time CurveTag, the adapter's overload for that
// tag creates the object, and View copies its numbers out as text and wraps its operations in
// closures. For explicit values the domain is read from the source first, and a failed read skips
// creation. The view shares ownership of the object, so its raw pointers and closures stay usable
// while the view lives.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Words are least significant first, and each is split into bytes from its low end, so the result
// does not depend on the host's byte order: the word 0x04030201 gives 01 02 03 04, and byte 5 is
// bits 8 to 15 of w[1].
inline Bn FromWords(const uint32_t* w, int count) {
  std::vector<uint8_t> bytes(4 * count);
  for (int i = 0; i < 4 * count; ++i) bytes[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return Bn(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

template <class T>
std::string Hex(const T& x) {
  // Works for anything with a word array w and a kWords count, so numbers, polynomials and point
  // coordinates share it.
  return vytest::BnHexLower(FromWords(x.w, T::kWords).get());
}

// a small a as its value mod p.
template <int N>
std::string SmallAHex(int32_t a, const TBigNum<N>& p) {
  Bn value(BN_new());
  // Widened to 64 bits before negating, so that even the smallest int32_t has a magnitude.
  // BN_set_word takes no sign, hence the subtraction from p below: a = -3 with p = 23 gives 20,
  // printed as hex 14.
  BN_set_word(value.get(), static_cast<BN_ULONG>(a < 0 ? -static_cast<int64_t>(a) : a));
  if (a < 0) BN_sub(value.get(), FromWords(p.w, TBigNum<N>::kWords).get(), value.get());
  return vytest::BnHexLower(value.get());
}

// The overload is chosen by the interface the parameter class derives from. This shape has a small
// a and a full-size b, so smallB keeps its 0.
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
  // No reduction here: a is taken as a non-negative word, such as the 1 of the binary rows.
  BN_set_word(a.get(), static_cast<BN_ULONG>(v.smallA));
  v.a = vytest::BnHexLower(a.get());
  v.b = Hex(*o.GetB());
}
// Both coefficients are full field elements, so smallA and smallB stay 0, as the r1 rows expect.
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
  v.b = vytest::BnHexLower(b.get());
}

// The comb table of group, if it keeps one.
template <class Params>
const void* TableOf(const Params& params) {
  constexpr int N = Params::kBits;
  using Affine = typename Params::Affine;
  using Entry = std::remove_cv_t<std::remove_pointer_t<decltype(params.GetStandardEntry())>>;
  using Curve = std::remove_cv_t<std::remove_pointer_t<decltype(params.GetCurve())>>;
  using Projective = TPrjECPoint<N, typename Params::Element>;
  // The group's dynamic type tells which kind of table it has; a group of neither class gives
  // null.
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
  // An aliasing pointer: it points at the curve but shares ownership of the whole object, so the
  // curve outlives the computed group and is never deleted on its own.
  std::shared_ptr<Curve> curve(object, const_cast<Curve*>(params.GetCurve()));
  std::unique_ptr<Pre> computed(
      new Pre(*params.GetBasePoint(), *params.GetOrder(), curve, params.GetCofactor(), nullptr));
  int differing = 0;
  // All 256 * 4 = 1024 entries are compared, so the result runs from 0 to 1024.
  for (int u = 0; u < 256; ++u)
    for (int j = 0; j < 4; ++j) differing += pre->TableEntry(u, j).IsEqual(computed->TableEntry(u, j)) ? 0 : 1;
  return differing;
}

// Reads everything the view shows from params.
template <class Params, class Interface>
void Read(const std::shared_ptr<Interface>& object, CurveView& v) {
  // The reference cast throws std::bad_cast if the object is not of the expected class.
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
  v.orderField = params.GetOrderField();
}

template <class Params, class Interface>
CurveView View(int32_t status, std::shared_ptr<Interface> object) {
  CurveView v;
  v.status = status;
  // On failure only the status is set; the closures stay empty and throw std::bad_function_call if
  // called, so check the status first.
  if (status != kOk || object == nullptr) return v;
  Read<Params>(object, v);
  v.object = object;
  // Not owning: mulBase and generateBasePoint rely on v.object, so a copy of either must not
  // outlive the view. The two closures below hold the object themselves.
  Interface* raw = object.get();
  v.mulBase = [raw](const std::string& k) {
    BIGNUM* bn = nullptr;
    BN_hex2bn(&bn, k.c_str());
    Bn scalar(bn);
    typename Params::Scalar words{};
    std::vector<uint8_t> bytes(sizeof words.w);
    // Pads with zeros to the scalar's full width, so k = "5" becomes 05 followed by zeros; k must
    // fit that width.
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

// Carries family and size in its type alone, which lets adapters overload on them.
template <CurveFamily F, int N>
struct CurveTag {};

template <CurveFamily F, int N>
constexpr CurveFamily CurveFamilyOf(CurveTag<F, N>) {
  return F;
}

// call(CurveTag<family, size>{}) for row's family and class size.
template <class Call>
CurveView ForCurve(const CurveRow& row, Call&& call) {
  using F = CurveFamily;
// Every case is compiled whatever the row is, so call must accept all the tags and return a
// CurveView for each.
#define VY_CASE(FAMILY, N) \
  if (row.family == FAMILY && row.size == N) return call(CurveTag<FAMILY, N>{});
  VY_CASE(F::kFipsPrime, 192)
  VY_CASE(F::kFipsPrime, 224) VY_CASE(F::kFipsPrime, 256) VY_CASE(F::kFipsPrime, 384) VY_CASE(F::kFipsPrime, 521)
      VY_CASE(F::kFipsBinary, 163) VY_CASE(F::kFipsBinary, 233) VY_CASE(F::kFipsBinary, 283)
          VY_CASE(F::kFipsBinary, 409) VY_CASE(F::kFipsBinary, 571) VY_CASE(F::kSec2, 192) VY_CASE(F::kSec2, 225)
              VY_CASE(F::kSec2, 256)
#define VY_BRAINPOOL(N) VY_CASE(F::kBrainpoolR1, N) VY_CASE(F::kBrainpoolT1, N)
                  VY_BRAINPOOL(160) VY_BRAINPOOL(192) VY_BRAINPOOL(224) VY_BRAINPOOL(256) VY_BRAINPOOL(320)
                      VY_BRAINPOOL(384) VY_BRAINPOOL(512)
#undef VY_BRAINPOOL
#undef VY_CASE
                          return CurveView();
}

// From explicit values: read, then made (a failed read is the status).
template <class Params, class Interface, int N, class E, class Make>
CurveView FromSource(ICommonSystemParams& source, CurveShape shape, TCurveDomain<N, E>& d, Make&& make) {
  std::shared_ptr<Interface> out;
  int32_t status = ReadCurveDomain<N>(source, shape, d);
  // Option and mode come from the source object, so the copy is made with the same settings. If
  // the read failed, out is still null.
  if (status == kOk) status = make(source.GetOption(), static_cast<int32_t>(source.GetMode()), out);
  return View<Params>(status, out);
}

// call(curve) for row when its family is one of Families (the adapter file
// that serves them); an empty view otherwise.
template <CurveFamily... Families, class Call>
CurveView ForFamilies(const CurveRow& row, Call&& call) {
  return ForCurve(row, [&](auto curve) {
    // Must be if constexpr: an adapter file has overloads for its own families only, and a plain
    // if would still compile call for the others.
    if constexpr (((CurveFamilyOf(curve) == Families) || ...)) {
      return call(curve);
    } else {
      return CurveView();
    }
  });
}

}  // namespace view_detail
}  // namespace cryptolib::test
