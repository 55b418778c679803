// The maker of one instance; included by the size-group files only.
#pragma once

#include <memory>

#include "cryptolib/rings/constant_time_inverse.h"
#include "cryptolib/rings/exp/lucas.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "curve_field_makers.h"

namespace cryptolib::test {

// Static functions only, so that Of can hand them out as plain function pointers. Each call builds
// a new field from p and shares no state with other calls.
template <int N, class R>
struct TCurveFieldMaker {
  using Field = TFpField<N, R>;
  using T = TBigNum<N>;

  static std::unique_ptr<RingSlots> Make(const mpz_class& p) {
    std::shared_ptr<Field> field(new Field(test::Make<T>(p)));
    // Read before the move below empties the pointer; the adapter holds only the IField view and
    // has to be told the answer.
    const bool usable = field->IsUsable();
    return std::make_unique<RingSlotsOf<IField<N>>>(std::move(field), usable);
  }

  static mpz_class InverseConstantTime(const mpz_class& p, const mpz_class& a) {
    std::unique_ptr<Field> field(new Field(test::Make<T>(p)));
    T r = test::Make<T>(a);
    // The qualified name reaches the free function, which this member would otherwise hide. r is
    // operand and result at once, so aliasing is covered too.
    cryptolib::InverseConstantTime(*field, r, r);
    return Value(r);
  }

  static LucasValues Lucas(const mpz_class& p, const mpz_class& P, const mpz_class& Q, const mpz_class& k) {
    std::unique_ptr<Field> field(new Field(test::Make<T>(p)));
    T v, u;
    LucasSequence(*field, test::Make<T>(P), test::Make<T>(Q), test::Make<T>(k), v, u);
    // The order v, u matches the fields of LucasValues.
    return {Value(v), Value(u)};
  }

  static CurveFieldMaker Of(const char* reducer) { return {N, reducer, &Make, &InverseConstantTime, &Lucas}; }
};

template <int N>
CurveFieldMaker BarrettMaker() {
  return TCurveFieldMaker<N, TBarrettReducer<N, TBigNum<N>>>::Of("Barrett");
}
template <int N>
CurveFieldMaker MersenneMaker() {
  return TCurveFieldMaker<N, TMersenneReducer<N, 0>>::Of("Mersenne");
}
template <int N, uint32_t C>
CurveFieldMaker GMersenneMaker() {
  return TCurveFieldMaker<N, TGMersenneReducer<N, 0, C>>::Of("generalised Mersenne");
}

}  // namespace cryptolib::test
