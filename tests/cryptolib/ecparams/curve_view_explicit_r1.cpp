// The adapters of the objects made from explicit values: the RFC 5639 r1 curves.
#include "curve_view_impl.h"

namespace cryptolib::test {
namespace view_detail {
namespace {

// From explicit values.
template <int N>
CurveView Explicit(CurveTag<CurveFamily::kBrainpoolR1, N>, ICommonSystemParams& source, bool) {
  TCurveDomain<N, TBigNum<N>> d;
  return FromSource<TRFC5639FpRSystemParams<N>, IECBrSystemParams<N>>(
      source, CurveShape::kElementA, d,
      [&](uint8_t f, int32_t m, BrParams<N>& out) { return CreateRFC5639RParamsFromDomain<N>(d, f, m, out); });
}

}  // namespace

CurveView MakeExplicitR1(const CurveRow& row, ICommonSystemParams& source, bool givenField) {
  return ForFamilies<CurveFamily::kBrainpoolR1>(row, [&](auto curve) { return Explicit(curve, source, givenField); });
}

}  // namespace view_detail
}  // namespace cryptolib::test
