// The adapters of the objects made by table index: the RFC 5639 r1 curves.
#include "curve_view_impl.h"

namespace cryptolib::test {
namespace view_detail {
namespace {

// By table index.
template <int N>
CurveView Named(CurveTag<CurveFamily::kBrainpoolR1, N>, const CurveRow& row, uint8_t precompute, int32_t mode,
                uint8_t) {
  BrParams<N> out;
  const int32_t status = CreateRFC5639RParams<N>(row.index, precompute, mode, out);
  return View<TRFC5639FpRSystemParams<N>>(status, out);
}

}  // namespace

CurveView MakeNamedR1(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
  return ForFamilies<CurveFamily::kBrainpoolR1>(row,
                                                [&](auto curve) { return Named(curve, row, precompute, mode, aux); });
}

}  // namespace view_detail
}  // namespace cryptolib::test
