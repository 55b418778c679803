// The adapters of the objects made from explicit values: the FIPS 186-3 curves.
#include "curve_view_impl.h"

namespace cryptolib::test {
namespace view_detail {
namespace {

// From explicit values.
template <int N>
CurveView Explicit(CurveTag<CurveFamily::kFipsPrime, N>, ICommonSystemParams& source, bool barrett) {
  // Empty at this point: FromSource fills d from source before it calls the lambda, which sees the
  // values through its reference capture.
  TCurveDomain<N, TBigNum<N>> d;
  return FromSource<TFIPS1863FpSystemParams<N>, IECSystemParams<N, TBigNum<N>>>(
      source, CurveShape::kSmallA, d, [&](uint8_t f, int32_t m, FpParams<N>& out) {
        // The flag is inverted on the way: givenField true arrives as barrett true and is passed
        // on as false.
        return CreateFIPS1863FpParamsFromDomain<N>(d, !barrett, f, m, out);
      });
}

template <int m>
CurveView Explicit(CurveTag<CurveFamily::kFipsBinary, m>, ICommonSystemParams& source, bool givenPolynomial) {
  // Same order as for the primes: d is read first, then used by the lambda, all within this call.
  TCurveDomain<m, TBigPoly<m>> d;
  return FromSource<TFIPS1863F2mSystemParams<m>, IECSystemParams<m, TBigPoly<m>>>(
      source, CurveShape::kSmallA, d, [&](uint8_t f, int32_t mode, F2mParams<m>& out) {
        return CreateFIPS1863F2mParamsFromDomain<m>(d, !givenPolynomial, f, mode, 0, out);
      });
}

}  // namespace

CurveView MakeExplicitFips(const CurveRow& row, ICommonSystemParams& source, bool givenField) {
  // Both families must be listed, since a row of an unlisted one gets an empty view instead of an
  // object.
  return ForFamilies<CurveFamily::kFipsPrime, CurveFamily::kFipsBinary>(
      row, [&](auto curve) { return Explicit(curve, source, givenField); });
}

}  // namespace view_detail
}  // namespace cryptolib::test
