// The folder ec/pcurve: the fast path of the named prime curves on fixed-size limb
// fields (TFastPrimeCurve, IFastPrimeCurve; Montgomery and P-521 Mersenne fields,
// Jacobian formulas, comb tables, order inverses). Relies on common only; ec/fp
// finds it by a curve's parameters.
//
// The fast path of the named prime curves (P-256, P-384, P-521,
// brainpoolP256r1/t1, brainpoolP384r1, secp256k1): scalar multiplications on
// fixed-size limb fields (Montgomery, or P-521's Mersenne reduction), found
// by the curve's parameters so that the generic curve classes hand these
// curves over whatever built them.
//
// Coordinates and scalars are little-endian 32-bit words, Words() of them
// (the limbs' width: 8 for the 256-bit curves, 12 for 384, 18 for 521);
// coordinates are residues below p, and the point at infinity comes out as
// (0, 0). Points given must be on the curve and not at infinity (OnCurve).
#pragma once

#include <cstdint>

namespace cryptolib::pcurve {

class IFastPrimeCurve {
 public:
  virtual ~IFastPrimeCurve() = default;

  virtual const char* Name() const = 0;
  virtual int Words() const = 0;
  // x and y below p and on the curve.
  virtual bool OnCurve(const uint32_t* x, const uint32_t* y) const = 0;
  virtual bool IsGenerator(const uint32_t* x, const uint32_t* y) const = 0;
  // (x, y) = (X / Z^2, Y / Z^3), the affine form of a public point given in
  // Jacobian coordinates (a peer's point as another library keeps it), in
  // time that may depend on Z. False, (x, y) untouched, for Z = 0 (the point
  // at infinity) or a coordinate not below p. The point is not checked to be
  // on the curve.
  virtual bool AffineOfPublicJacobian(const uint32_t* X, const uint32_t* Y, const uint32_t* Z, uint32_t* x,
                                      uint32_t* y) const = 0;

  // r = k*P for a secret k below the order n: a signed fixed window over a
  // table read by masked scans; the steps and addresses do not depend on k.
  virtual void MultiplySecret(const uint32_t* x, const uint32_t* y, const uint32_t* k, uint32_t* rx,
                              uint32_t* ry) const = 0;
  // r = k*P as MultiplySecret for a public point given in Jacobian
  // coordinates (X / Z^2, Y / Z^3), with no inversion of Z: the window
  // table is built from (X, Y, Z) as it is. False, r untouched, for Z = 0
  // (the point at infinity), a coordinate not below p or a point off the
  // curve; the checks depend on the point only, never on k.
  virtual bool MultiplySecretAtJacobian(const uint32_t* X, const uint32_t* Y, const uint32_t* Z, const uint32_t* k,
                                        uint32_t* rx, uint32_t* ry) const = 0;
  // r = k*G for a secret k below n: a table of the generator's window
  // multiples (built into the library for P-256, 7-bit windows; made once
  // per process for the others, 6-bit), one masked scan and one addition
  // per window.
  virtual void MultiplyBaseSecret(const uint32_t* k, uint32_t* rx, uint32_t* ry) const = 0;
  // r = k*P for a public k of kWords words (any value): width-5 NAF.
  virtual void MultiplyPublic(const uint32_t* x, const uint32_t* y, const uint32_t* k, int kWords, uint32_t* rx,
                              uint32_t* ry) const = 0;
  // r = k*P + l*Q for public k and l of kWords words: interleaved NAFs
  // (the generator's odd multiples from a per-process table).
  virtual void MultiplyTwoPublic(const uint32_t* px, const uint32_t* py, const uint32_t* k, const uint32_t* qx,
                                 const uint32_t* qy, const uint32_t* l, int kWords, uint32_t* rx,
                                 uint32_t* ry) const = 0;
};

// The fast curve whose p, a, b and order n (each `words` words, a and b
// reduced below p) are those given, or null.
const IFastPrimeCurve* FindFastPrimeCurve(const uint32_t* p, const uint32_t* a, const uint32_t* b,
                                          const uint32_t* n, int words);

}  // namespace cryptolib::pcurve
