// a^(p-2) = a^-1 (0 for a = 0) in a field of P-521's prime 2^521 - 1, for
// any field type with Sqr and Mul. p - 2 = (2^519 - 1)*4 + 1: the powers
// a^(2^k - 1) by a fixed addition chain (x_(j+k) = x_j^(2^k) * x_k), two
// squarings and a product; 524 squarings and 13 products whatever a is.
#pragma once

namespace cryptolib::pcurve {

template <class F>
struct TP521InverseChain {
  using Fe = typename F::Element;

  static void Inverse(const Fe& a, Fe& r) {
    Fe x2, x3, x4, x7, x8, x16, x32, x64, x128, x256, acc;
    SquareTimes(a, 1, a, x2);
    SquareTimes(x2, 1, a, x3);
    SquareTimes(x2, 2, x2, x4);
    SquareTimes(x4, 3, x3, x7);
    SquareTimes(x4, 4, x4, x8);
    SquareTimes(x8, 8, x8, x16);
    SquareTimes(x16, 16, x16, x32);
    SquareTimes(x32, 32, x32, x64);
    SquareTimes(x64, 64, x64, x128);
    SquareTimes(x128, 128, x128, x256);
    SquareTimes(x256, 256, x256, acc);  // x512
    SquareTimes(acc, 7, x7, acc);       // x519
    SquareTimes(acc, 2, a, r);
  }

 private:
  // r = a^(2^count) * b.
  static void SquareTimes(const Fe& a, int count, const Fe& b, Fe& r) {
    Fe t = a;
    for (int i = 0; i < count; ++i) F::Sqr(t, t);
    F::Mul(t, b, r);
  }
};

}  // namespace cryptolib::pcurve
