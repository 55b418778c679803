// Helpers of the exponentiation tests: the GMP oracle, moduli with a known
// factor, team sizes for the parallel back-ends, and the ring classes under
// test behind a virtual interface.
//
// Adapter pattern: the checks are non-template functions over `ExpSlots`,
// compiled once. `ExpSlotsOf<Ring, Functions>` is the thin per-class adapter:
// it converts numbers to the class's own types and calls one family of
// exponentiation functions (MontFunctions, WindowFunctions, PlainFunctions).
// The classes of the typed suites are listed by size group in the
// exp_classes_*.cpp files, each its own translation unit; a suite takes its
// classes from ExpClasses(). A new check takes an `ExpSlots&` or an
// `ExpClass`; a new class joins the list of its size group.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "cryptolib/rings/gmp_numbers.h"
#include "tests/support/omp_team.h"
#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_window_exp.h"
#include "cryptolib/rings/exp/plain_exp.h"
#include "cryptolib/rings/ring_part_instances.h"

namespace cryptolib::test {

template <class Ring>
using ElementOf = typename TRingTypes<Ring>::Element;
template <class Ring>
using ExponentOf = typename TRingTypes<Ring>::Exponent;
template <class Ring>
constexpr int kRingBits = TRingTypes<Ring>::kBits;

// The parallel back-ends and reducers run at every team size; the
// single-thread pair needs only one.
template <class Ring>
constexpr bool kRunsParallel =
    !std::is_same_v<ElementOf<Ring>, TLargeNum<kRingBits<Ring>>> ||
    !std::is_same_v<typename TRingTypes<Ring>::Reducer, TBarrettReducer<kRingBits<Ring>, ElementOf<Ring>>>;

template <class Ring>
std::unique_ptr<Ring> MakeRing(const mpz_class& m) {
  return std::unique_ptr<Ring>(new Ring(Make<ElementOf<Ring>>(m)));
}

template <class Ring>
std::unique_ptr<Ring> MakeRing(const mpz_class& m, const mpz_class& e) {
  return std::unique_ptr<Ring>(new Ring(Make<ElementOf<Ring>>(m), Make<ExponentOf<Ring>>(e)));
}

inline mpz_class PowMod(const mpz_class& a, const mpz_class& e, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
  return r;
}

// A modulus of exactly `bits` bits with a known odd prime factor: a real
// two-prime RSA modulus up to 2048 bits, above that a 512-bit prime times an
// odd cofactor (primes of thousands of bits take too long to find here).
struct FactoredModulus {
  mpz_class m;
  mpz_class factor;
};

inline FactoredModulus MakeModulus(RandomNumbers& rnd, unsigned bits) {
  FactoredModulus out;
  for (;;) {
    const unsigned half = bits <= 2048 ? bits / 2 : 512;
    out.factor = rnd.Prime(half);
    const mpz_class rest = bits <= 2048 ? rnd.Prime(bits - half) : rnd.OddBits(bits - half);
    out.m = out.factor * rest;
    if (mpz_sizeinbase(out.m.get_mpz_t(), 2) == bits) return out;
  }
}

// One modulus per size for the whole run: finding the primes is the slow part.
inline const FactoredModulus& SharedModulus(unsigned bits) {
  static std::mutex lock;
  static std::map<unsigned, FactoredModulus> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(bits);
  if (it == cache.end()) {
    RandomNumbers rnd(bits);
    it = cache.emplace(bits, MakeModulus(rnd, bits)).first;
  }
  return it->second;
}

inline std::string Hex(const mpz_class& z) { return z.get_str(16).substr(0, 24); }

// One ring object under test, numbers in and out as mpz_class.
class ExpSlots {
 public:
  // Where the result goes: a fresh number, the base's storage, or the
  // exponent's storage.
  enum class Into { kFresh, kBase, kExponent };

  virtual ~ExpSlots() = default;
  virtual bool IsUsable() const = 0;
  // The precomputing rings' count of fixed-exponent digits; -1 for others.
  virtual int32_t ExpDigitCount() const = 0;
  virtual mpz_class Pow(const mpz_class& a, const mpz_class& e, Into into = Into::kFresh) const = 0;
  virtual mpz_class PowWord(const mpz_class& a, uint32_t w) const = 0;
  // The result starts as `before`, so that an untouched result shows.
  virtual mpz_class PowFixed(const mpz_class& a, const mpz_class& before = 0, Into into = Into::kFresh) const = 0;
};

// A ring class and the suite that runs it.
enum class ExpSuite { kNone, kMontAllPairs, kMontEverySize, kWindow };

struct ExpClass {
  std::string name;
  ExpSuite suite = ExpSuite::kMontAllPairs;
  int bits = 0;
  bool parallel = false;  // a parallel back-end or reducer
  int window = 0;         // the precomputing rings' window width
  // Plain functions (null when the class has no such constructor): a
  // std::function would instantiate its machinery once for each class.
  std::unique_ptr<ExpSlots> (*make)(const mpz_class& m) = nullptr;
  std::unique_ptr<ExpSlots> (*makeWithExponent)(const mpz_class& m, const mpz_class& e) = nullptr;
};

// The classes of a suite over every size group, smallest first.
std::vector<ExpClass> ExpClasses(ExpSuite suite);
// One class of a suite by name; fails the test when it is missing.
ExpClass FindExpClass(ExpSuite suite, const std::string& name);
// Test names of value-parameterized suites over ExpClass, and the class as
// GoogleTest prints it.
std::string ExpClassName(const ::testing::TestParamInfo<ExpClass>& info);
inline void PrintTo(const ExpClass& c, std::ostream* os) { *os << c.name; }

// Team sizes to run a ring class at: the parallel back-ends and reducers at
// every size, the single-thread pair once.
inline std::vector<int> TeamSizes(bool parallel) { return parallel ? std::vector<int>{1, 2, 8} : std::vector<int>{1}; }

// The exponentiation families an adapter can call.
struct MontFunctions {
  template <class Ring, class T, class E>
  static void Pow(const Ring& ring, const T& a, const E& e, T& r) { MontPow(ring, a, e, r); }
  template <class Ring, class T>
  static void PowWord(const Ring& ring, const T& a, uint32_t w, T& r) { MontPowWord(ring, a, w, r); }
  template <class Ring, class T>
  static void PowFixed(const Ring& ring, const T& a, T& r) { MontPowFixed(ring, a, r); }
};

struct WindowFunctions {
  template <class Ring, class T, class E>
  static void Pow(const Ring& ring, const T& a, const E& e, T& r) { MontWindowPow(ring, a, e, r); }
  template <class Ring, class T>
  static void PowWord(const Ring&, const T&, uint32_t, T&) { ADD_FAILURE() << "no one-word window power"; }
  template <class Ring, class T>
  static void PowFixed(const Ring& ring, const T& a, T& r) { MontWindowPowFixed(ring, a, r); }
};

struct PlainFunctions {
  template <class Ring, class T, class E>
  static void Pow(const Ring& ring, const T& a, const E& e, T& r) { PlainPow(ring, a, e, r); }
  template <class Ring, class T>
  static void PowWord(const Ring& ring, const T& a, uint32_t w, T& r) { PlainPowWord(ring, a, w, r); }
  template <class Ring, class T>
  static void PowFixed(const Ring& ring, const T& a, T& r) {
    if constexpr (requires { ring.hasExponent; }) {
      PlainPowFixed(ring, a, r);
    } else {
      ADD_FAILURE() << "a field has no fixed exponent";
    }
  }
};

// Obj is a ring class or a prime field; T its element type, X its exponent type.
template <class Obj, class T, class X, class Functions>
class ExpSlotsOf final : public ExpSlots {
 public:
  explicit ExpSlotsOf(std::unique_ptr<Obj> obj) : obj_(std::move(obj)) {}

  bool IsUsable() const override { return obj_->IsUsable(); }
  int32_t ExpDigitCount() const override {
    if constexpr (requires { obj_->expDigitCount; }) {
      return obj_->expDigitCount;
    } else {
      return -1;
    }
  }
  mpz_class Pow(const mpz_class& a, const mpz_class& e, Into into) const override {
    if (into == Into::kBase) {
      T x = Make<T>(a);
      Functions::Pow(*obj_, x, Make<X>(e), x);
      return Value(x);
    }
    if constexpr (std::is_same_v<T, X>) {
      if (into == Into::kExponent) {
        T shared = Make<T>(e);
        Functions::Pow(*obj_, Make<T>(a), shared, shared);
        return Value(shared);
      }
    }
    EXPECT_NE(into, Into::kExponent) << "the exponent's type differs from the element's";
    T r;
    Functions::Pow(*obj_, Make<T>(a), Make<X>(e), r);
    return Value(r);
  }
  mpz_class PowWord(const mpz_class& a, uint32_t w) const override {
    T r;
    Functions::PowWord(*obj_, Make<T>(a), w, r);
    return Value(r);
  }
  mpz_class PowFixed(const mpz_class& a, const mpz_class& before, Into into) const override {
    T r = Make<T>(before);
    if (into == Into::kBase) {
      r = Make<T>(a);
      Functions::PowFixed(*obj_, r, r);
    } else {
      Functions::PowFixed(*obj_, Make<T>(a), r);
    }
    return Value(r);
  }

 private:
  std::unique_ptr<Obj> obj_;
};

// A ring class: its element and exponent types come from its template arguments.
template <class Ring, class Functions>
std::unique_ptr<ExpSlots> MakeExpSlots(std::unique_ptr<Ring> ring) {
  return std::make_unique<ExpSlotsOf<Ring, ElementOf<Ring>, ExponentOf<Ring>, Functions>>(std::move(ring));
}

// Names of the back-ends and reducers in test names.
template <class T>
constexpr const char* kBackEndName = std::is_same_v<T, TLargeNum<T::kBits>>     ? "Num"
                                     : std::is_same_v<T, TLargeNum2x<T::kBits>> ? "Num2x"
                                                                                 : "NumMx";

template <class Ring, class Functions>
ExpClass ExpClassOf(ExpSuite suite) {
  using T = ElementOf<Ring>;
  using R = typename TRingTypes<Ring>::Reducer;
  constexpr int N = kRingBits<Ring>;
  const char* reducer = std::is_same_v<R, TBarrettReducer<N, T>>     ? "Barrett"
                        : std::is_same_v<R, TBarrettReducer2x<N, T>> ? "Barrett2x"
                                                                     : "BarrettMx";
  ExpClass out;
  out.name = "Bits" + std::to_string(N) + "_" + kBackEndName<T> + "_" + reducer;
  out.suite = suite;
  out.bits = N;
  out.parallel = kRunsParallel<Ring>;
  if constexpr (requires { Ring::kWindow; }) out.window = Ring::kWindow;
  if constexpr (std::is_constructible_v<Ring, const ElementOf<Ring>&>) {
    out.make = [](const mpz_class& m) -> std::unique_ptr<ExpSlots> {
      return MakeExpSlots<Ring, Functions>(MakeRing<Ring>(m));
    };
  }
  out.makeWithExponent = [](const mpz_class& m, const mpz_class& e) -> std::unique_ptr<ExpSlots> {
    return MakeExpSlots<Ring, Functions>(MakeRing<Ring>(m, e));
  };
  return out;
}

}  // namespace cryptolib::test
