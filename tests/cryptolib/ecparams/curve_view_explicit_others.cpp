// The adapters of the objects made from explicit values: the SEC 2 and RFC 5639 t1 curves.
#include "curve_view_impl.h"

namespace cryptolib::test {
namespace view_detail {
namespace {

// From explicit values.
template <int N>
CurveView Explicit(CurveTag<CurveFamily::kSec2, N>, ICommonSystemParams& source, bool) {
  TCurveDomain<N, TBigNum<N>> d;
  return FromSource<TSEC2FpSystemParams<N>, IKCSystemParams<N>>(
      source, CurveShape::kKoblitz, d,
      [&](uint8_t f, int32_t m, KCParams<N>& out) { return CreateSEC2ParamsFromDomain<N>(d, f, m, out); });
}

template <int N>
CurveView Explicit(CurveTag<CurveFamily::kBrainpoolT1, N>, ICommonSystemParams& source, bool) {
  TCurveDomain<N, TBigNum<N>> d;
  return FromSource<TRFC5639FpTSystemParams<N>, IECSystemParams<N, TBigNum<N>>>(
      source, CurveShape::kSmallA, d,
      [&](uint8_t f, int32_t m, FpParams<N>& out) { return CreateRFC5639TParamsFromDomain<N>(d, f, m, out); });
}

}  // namespace

CurveView MakeExplicitOthers(const CurveRow& row, ICommonSystemParams& source, bool givenField) {
  return ForFamilies<CurveFamily::kSec2, CurveFamily::kBrainpoolT1>(
      row, [&](auto curve) { return Explicit(curve, source, givenField); });
}

}  // namespace view_detail
}  // namespace cryptolib::test
