// The adapters of the objects made by table index: the SEC 2 and RFC 5639 t1 curves.
#include "curve_view_impl.h"

namespace cryptolib::test {
namespace view_detail {
namespace {

// By table index.
template <int N>
CurveView Named(CurveTag<CurveFamily::kSec2, N>, const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t) {
  KCParams<N> out;
  const int32_t status = CreateSEC2Params<N>(row.index, precompute, mode, out);
  return View<TSEC2FpSystemParams<N>>(status, out);
}

template <int N>
CurveView Named(CurveTag<CurveFamily::kBrainpoolT1, N>, const CurveRow& row, uint8_t precompute, int32_t mode,
                uint8_t) {
  FpParams<N> out;
  const int32_t status = CreateRFC5639TParams<N>(row.index, precompute, mode, out);
  return View<TRFC5639FpTSystemParams<N>>(status, out);
}

}  // namespace

CurveView MakeNamedOthers(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
  return ForFamilies<CurveFamily::kSec2, CurveFamily::kBrainpoolT1>(
      row, [&](auto curve) { return Named(curve, row, precompute, mode, aux); });
}

}  // namespace view_detail
}  // namespace cryptolib::test
