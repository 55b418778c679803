// A curve class behind a virtual interface, so that the curve checks
// against OpenSSL are compiled once rather than once per curve: its points
// are a few numbered registers, each holding an affine and a projective
// point; values go in and out as the oracle's words. The binary curves
// (curve_slots.h) and the prime curves (tests/cryptolib/ec/fp) each have a
// thin adapter per class over the shape they share (curve_slots_adapter.h).
#pragma once

#include <cstdint>

#include "cryptolib/f2mcurves/oracle/binary_curve_oracle.h"

namespace cryptolib::ec::test {

class CurveSlots {
 public:
  // Register numbers; a slot may name one register several times, as a
  // result may be an operand.
  enum Reg : int { kP, kQ, kR, kS, kRegisters };

  virtual ~CurveSlots() = default;

  // Affine registers.
  virtual void Set(int reg, const CurvePoint& p) = 0;
  virtual CurvePoint Get(int reg) const = 0;
  virtual void SetForm(int reg, uint8_t form) = 0;
  virtual uint32_t GetForm(int reg) const = 0;
  // Projective registers: the affine point of a register as (x : y : 1), or
  // as another representative (x, y) scaled by a random lambda != 0.
  virtual void ToProjective(int a, int p) = 0;
  virtual void ToProjectiveScaled(int a, int p) = 0;
  virtual void ToAffine(int p, int r) = 0;

  virtual void Multiply(int p, const Words& k, int r) = 0;
  virtual void MultiplyWord(int p, uint32_t k, int r) = 0;
  // The public double-and-add (binary curves: of the generic serial class).
  virtual void MultiplyAffine(int p, const Words& k, int r) = 0;
  virtual void AddAffine(int p, int q, int r) = 0;
  virtual void SubtractAffine(int p, int q, int r) = 0;
  virtual void DoubleAffine(int p, int r) = 0;
  virtual void NegateAffine(int p) = 0;
  virtual int32_t CheckOnCurveAffine(int p) = 0;
  // Projective registers; q of AddMixed is affine.
  virtual void Add(int p, int q, int r) = 0;
  virtual void AddMixed(int p, int q, int r) = 0;
  virtual void AddNormalized(int p, int q, int r) = 0;
  virtual void Double(int p, int r) = 0;
  virtual void Negate(int p) = 0;
  virtual int32_t CheckOnCurve(int p) = 0;

  virtual int32_t Compress(int p, Words& c, uint8_t prefixed) = 0;
  virtual int32_t Decompress(const Words& c, int r, int32_t form) = 0;
  // Decompresses the x-coordinate already in the register, in place.
  virtual int32_t DecompressOwnX(int r, int32_t form) = 0;
  virtual Words ScalarFromX(int p) = 0;
  // EncodePublicPoint of the affine register p.
  virtual int32_t Encode(int p, uint8_t* data, uint32_t* length, uint32_t format) = 0;
};

}  // namespace cryptolib::ec::test
