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


template <CurveFamily F, int N>
constexpr bool Served(CurveTag<F, N>) {
  return F == CurveFamily::kBrainpoolR1;
}

}  // namespace

CurveView MakeNamedR1(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
  return ForCurve(row, [&](auto curve) {
    if constexpr (Served(decltype(curve){})) {
      return Named(curve, row, precompute, mode, aux);
    } else {
      return CurveView();
    }
  });
}

}  // namespace view_detail
}  // namespace cryptolib::test
