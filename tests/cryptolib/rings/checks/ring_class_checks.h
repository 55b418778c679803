// One ring class against GMP: all slots on moduli of full length, one bit
// short and more than a word short, and its Montgomery constants.
//
// The check is compiled once (ring_class_checks.cpp); RingClassOf<Ring>() is
// the per-class adapter: it tells the kind of ring and builds one behind
// RingSlots.
#pragma once

#include <memory>

#include "cryptolib/rings/checks/ring_slots.h"
#include "cryptolib/rings/exp/mont_kernels.h"

namespace cryptolib::test {

struct RingClass {
  int bits = 0;               // N
  bool montgomery = false;    // has Montgomery constants, needs an odd modulus
  bool precomputing = false;  // takes a fixed exponent at construction
  // The ring over modulus m (and, when precomputing, exponent e). A plain
  // function: a std::function and a shared pointer of the concrete class
  // would instantiate their machinery once for each of the many classes.
  std::unique_ptr<RingSlots> (*build)(const mpz_class& m, const mpz_class& e) = nullptr;
};

void CheckRingClass(const RingClass& ring, unsigned seed);

template <class Ring>
constexpr bool kIsPre = requires(Ring& r) { r.expDigitCount; };
template <class Ring>
constexpr bool kIsMont = requires(Ring& r) { r.mPrime; };

template <class Ring>
RingClass RingClassOf() {
  using T = typename TRingTypes<Ring>::Element;
  using E = typename TRingTypes<Ring>::Exponent;
  using View = IRing<TRingTypes<Ring>::kBits, T, E>;
  RingClass out;
  out.bits = TRingTypes<Ring>::kBits;
  out.montgomery = kIsMont<Ring>;
  out.precomputing = kIsPre<Ring>;
  out.build = [](const mpz_class& m, const mpz_class& e) -> std::unique_ptr<RingSlots> {
    Ring* ring;
    if constexpr (kIsPre<Ring>) {
      ring = new Ring(Make<T>(m), Make<E>(e));
    } else {
      ring = new Ring(Make<T>(m));
    }
    // Owned through the interface (its destructor is virtual) from here on,
    // so that the shared pointer's control block is the interface's.
    std::shared_ptr<const View> view(static_cast<const View*>(ring));
    std::optional<MontConstants> mont;
    if constexpr (kIsMont<Ring>) {
      mont = MontConstants{ring->montK,
                           ring->montKPlus1,
                           ring->montBytes,
                           ring->montBytesPlus1,
                           Value(ring->rModM, T::kDoubleWords),
                           Value(ring->rInv, T::kDoubleWords),
                           Value(ring->mPrime, T::kDoubleWords)};
    }
    const bool usable = ring->IsUsable();
    return std::make_unique<RingSlotsOf<View>>(std::move(view), usable, mont);
  };
  return out;
}

}  // namespace cryptolib::test
