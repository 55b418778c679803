// A ring or field object behind a virtual interface, so that the checks
// against GMP are compiled once (ring_checks.cpp, ring_class_checks.cpp)
// rather than once per class.
//
// How to check a class: the checks see `RingSlots`, whose elements are a few
// numbered registers. `RingSlotsOf<View>` is the thin adapter for one
// interface type (IRing<N, T, E> or IField<N, E>): it keeps the registers as
// the class's own element type and forwards each slot in one line. Make the
// adapter in the test file of the class's size group and pass it to the
// checks; new checks take a `RingSlots&` and live in a .cpp file.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "cryptolib/common/irng.h"
#include "cryptolib/rings/gmp_numbers.h"
#include "cryptolib/rings/ifield.h"
#include "cryptolib/rings/iring.h"

namespace cryptolib::test {

// The Montgomery constants of a ring, as numbers.
struct MontConstants {
  int k = 0, kPlus1 = 0, bytes = 0, bytesPlus1 = 0;
  mpz_class rModM, rInv, mPrime;
};

class RingSlots {
 public:
  // Register numbers; a slot may name one register several times, as a
  // result may be an operand.
  enum Reg : int { kA, kB, kR, kT, kRegisters };

  virtual ~RingSlots() = default;

  // Words of an element (W), of a double-length value and of the whole
  // element object.
  virtual int Words() const = 0;
  virtual int DoubleWords() const = 0;
  virtual int StorageWords() const = 0;
  // Whether the class accepted its modulus; the Montgomery constants of the
  // Montgomery rings.
  virtual bool IsUsable() const = 0;
  virtual std::optional<MontConstants> Montgomery() const = 0;

  // Register access: Set zeroes every word beyond the value; Get reads
  // `words` words (W when 0).
  virtual void Set(int reg, const mpz_class& z) = 0;
  virtual mpz_class Get(int reg, int words = 0) const = 0;
  virtual void Copy(int from, int to) = 0;

  virtual mpz_class Modulus() const = 0;
  virtual int32_t GetBitLength() const = 0;
  virtual void Reduce(int x, int r) = 0;
  virtual void MulWord(int a, uint32_t w, int r) = 0;
  virtual void Mul(int a, int b, int r) = 0;
  virtual void Sqr(int a, int r) = 0;
  virtual void ShiftLeft1(int a, int r) = 0;
  virtual void ShiftLeft(int a, uint32_t s, int r) = 0;
  virtual void ShiftRight1(int a, int r) = 0;
  virtual void ShiftRight(int a, uint32_t s, int r) = 0;
  virtual void AddWord(int a, uint32_t w, int r) = 0;
  virtual void Add(int a, int b, int r) = 0;
  virtual void AddWordInPlace(uint32_t w, int a) = 0;
  virtual void AddInPlace(int b, int a) = 0;
  virtual void SubWord(int a, uint32_t w, int r) = 0;
  virtual void Sub(int a, int b, int r) = 0;
  virtual void SubWordInPlace(uint32_t w, int a) = 0;
  virtual void SubInPlace(int b, int a) = 0;
  virtual void Inverse(int a, int r) = 0;
  virtual void RandomRand(int r) = 0;
  virtual int32_t Random(IRNG& rng, int r) = 0;
  virtual void Negate(int a, int r) = 0;
  virtual void NegateInPlace(int a) = 0;
  virtual void PowWord(int a, uint32_t w, int r) = 0;
  // The exponent goes in through the class's own exponent type.
  virtual void Pow(int a, const mpz_class& e, int r) = 0;
  // Fields only: the exponent in a register, which may be the result's.
  virtual void PowByElement(int a, int e, int r) = 0;
  // Rings only.
  virtual void PowFixed(int a, int r) = 0;
  // Fields only.
  virtual bool Sqrt(int a, int r) = 0;
  virtual int32_t Trace(int a) = 0;
  virtual void HalfTrace(int a, int r) = 0;
  virtual int32_t Jacobi(int a) = 0;
};

// Element and exponent types of an interface.
template <class View>
struct SlotTypes;
template <int N, class T, class E>
struct SlotTypes<IRing<N, T, E>> {
  using Element = T;
  using Exponent = E;
  static constexpr bool kRing = true;
};
template <int N, class E>
struct SlotTypes<IField<N, E>> {
  using Element = E;
  using Exponent = E;
  static constexpr bool kRing = false;
};

template <class View>
class RingSlotsOf final : public RingSlots {
  using T = typename SlotTypes<View>::Element;
  using X = typename SlotTypes<View>::Exponent;

 public:
  // The adapter shares ownership of the object; `usable` and `mont` come
  // from the concrete class, which only the caller knows.
  RingSlotsOf(std::shared_ptr<const View> obj, bool usable, std::optional<MontConstants> mont = {})
      : obj_(std::move(obj)), usable_(usable), mont_(std::move(mont)), regs_(new T[kRegisters]()) {}

  int Words() const override { return T::kWords; }
  int DoubleWords() const override { return T::kDoubleWords; }
  int StorageWords() const override { return static_cast<int>(sizeof(T::w) / sizeof(uint32_t)); }
  bool IsUsable() const override { return usable_; }
  std::optional<MontConstants> Montgomery() const override { return mont_; }

  void Set(int reg, const mpz_class& z) override { regs_[reg] = Make<T>(z); }
  mpz_class Get(int reg, int words) const override { return Value(regs_[reg], words ? words : T::kWords); }
  void Copy(int from, int to) override { regs_[to] = regs_[from]; }

  mpz_class Modulus() const override { return Value(*obj_->GetModulus()); }
  int32_t GetBitLength() const override { return obj_->GetBitLength(); }
  void Reduce(int x, int r) override { obj_->Reduce(regs_[x], regs_[r]); }
  void MulWord(int a, uint32_t w, int r) override { obj_->MulWord(regs_[a], w, regs_[r]); }
  void Mul(int a, int b, int r) override { obj_->Mul(regs_[a], regs_[b], regs_[r]); }
  void Sqr(int a, int r) override { obj_->Sqr(regs_[a], regs_[r]); }
  void ShiftLeft1(int a, int r) override { obj_->ShiftLeft1(regs_[a], regs_[r]); }
  void ShiftLeft(int a, uint32_t s, int r) override { obj_->ShiftLeft(regs_[a], s, regs_[r]); }
  void ShiftRight1(int a, int r) override { obj_->ShiftRight1(regs_[a], regs_[r]); }
  void ShiftRight(int a, uint32_t s, int r) override { obj_->ShiftRight(regs_[a], s, regs_[r]); }
  void AddWord(int a, uint32_t w, int r) override { obj_->AddWord(regs_[a], w, regs_[r]); }
  void Add(int a, int b, int r) override { obj_->Add(regs_[a], regs_[b], regs_[r]); }
  void AddWordInPlace(uint32_t w, int a) override { obj_->AddWordInPlace(w, regs_[a]); }
  void AddInPlace(int b, int a) override { obj_->AddInPlace(regs_[b], regs_[a]); }
  void SubWord(int a, uint32_t w, int r) override { obj_->SubWord(regs_[a], w, regs_[r]); }
  void Sub(int a, int b, int r) override { obj_->Sub(regs_[a], regs_[b], regs_[r]); }
  void SubWordInPlace(uint32_t w, int a) override { obj_->SubWordInPlace(w, regs_[a]); }
  void SubInPlace(int b, int a) override { obj_->SubInPlace(regs_[b], regs_[a]); }
  void Inverse(int a, int r) override { obj_->Inverse(regs_[a], regs_[r]); }
  void RandomRand(int r) override { obj_->RandomRand(regs_[r]); }
  int32_t Random(IRNG& rng, int r) override { return obj_->Random(rng, regs_[r]); }
  void Negate(int a, int r) override { obj_->Negate(regs_[a], regs_[r]); }
  void NegateInPlace(int a) override { obj_->NegateInPlace(regs_[a]); }
  void PowWord(int a, uint32_t w, int r) override { obj_->PowWord(regs_[a], w, regs_[r]); }
  void Pow(int a, const mpz_class& e, int r) override { obj_->Pow(regs_[a], Make<X>(e), regs_[r]); }

  void PowByElement(int a, int e, int r) override {
    if constexpr (std::is_same_v<T, X>) {
      obj_->Pow(regs_[a], regs_[e], regs_[r]);
    } else {
      ADD_FAILURE() << "the exponent is not an element";
    }
  }
  void PowFixed(int a, int r) override {
    if constexpr (SlotTypes<View>::kRing) {
      obj_->PowFixed(regs_[a], regs_[r]);
    } else {
      ADD_FAILURE() << "a field has no fixed exponent";
    }
  }
  bool Sqrt(int a, int r) override {
    if constexpr (SlotTypes<View>::kRing) {
      ADD_FAILURE() << "a ring has no square root slot";
      return false;
    } else {
      return obj_->Sqrt(regs_[a], regs_[r]);
    }
  }
  int32_t Trace(int a) override {
    if constexpr (SlotTypes<View>::kRing) {
      ADD_FAILURE() << "a ring has no trace slot";
      return -1;
    } else {
      return obj_->Trace(regs_[a]);
    }
  }
  void HalfTrace(int a, int r) override {
    if constexpr (SlotTypes<View>::kRing) {
      ADD_FAILURE() << "a ring has no half-trace slot";
    } else {
      obj_->HalfTrace(regs_[a], regs_[r]);
    }
  }
  int32_t Jacobi(int a) override {
    if constexpr (SlotTypes<View>::kRing) {
      ADD_FAILURE() << "a ring has no Jacobi slot";
      return -1;
    } else {
      return obj_->Jacobi(regs_[a]);
    }
  }

 private:
  std::shared_ptr<const View> obj_;
  bool usable_;
  std::optional<MontConstants> mont_;
  std::unique_ptr<T[]> regs_;
};

}  // namespace cryptolib::test
