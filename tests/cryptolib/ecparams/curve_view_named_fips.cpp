// The adapters of the objects made by table index: the FIPS 186-3 curves.
#include "curve_view_impl.h"

namespace cryptolib::test {
namespace view_detail {
namespace {

// By table index.
template <int N>
CurveView Named(CurveTag<CurveFamily::kFipsPrime, N>, const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t) {
  FpParams<N> out;
  const int32_t status = CreateFIPS1863FpParams<N>(row.index, precompute, mode, out);
  // The status travels with out unchecked, so a refused index, flag or mode still comes back as a
  // view.
  return View<TFIPS1863FpSystemParams<N>>(status, out);
}

template <int m>
CurveView Named(CurveTag<CurveFamily::kFipsBinary, m>, const CurveRow& row, uint8_t precompute, int32_t mode,
                uint8_t aux) {
  F2mParams<m> out;
  // This creator takes aux, while the prime overload leaves that parameter unnamed and drops it.
  const int32_t status = CreateFIPS1863F2mParams<m>(row.index, precompute, mode, aux, out);
  return View<TFIPS1863F2mSystemParams<m>>(status, out);
}

}  // namespace

CurveView MakeNamedFips(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
  // The type of the tag passed to the lambda picks the Named overload and fixes N or m, so each
  // family listed here needs its overload above.
  return ForFamilies<CurveFamily::kFipsPrime, CurveFamily::kFipsBinary>(
      row, [&](auto curve) { return Named(curve, row, precompute, mode, aux); });
}

}  // namespace view_detail
}  // namespace cryptolib::test
