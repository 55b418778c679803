// A uniform, non-template view of one DSTU 9041 parameter set for the tests:
// numbers cross it as hex strings (most significant digit first), points as
// pairs of them. MakeEdSet(set) builds the adapter of a set number 0-19.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/common/irng.h"

namespace cryptolib::test {

struct EdPoint {
  std::string x, y;
  bool operator==(const EdPoint& o) const { return x == o.x && y == o.y; }
};

class IEdSet {
 public:
  virtual ~IEdSet() = default;
  virtual int Set() const = 0;
  virtual uint32_t Bits() const = 0;
  virtual uint32_t C() const = 0;
  virtual uint32_t D() const = 0;
  virtual std::string P() const = 0;
  virtual std::string N() const = 0;
  virtual EdPoint G() const = 0;

  // x mod p through the set's reducer, x below 2^(2N).
  virtual std::string Reduce(const std::string& x) const = 0;

  // The curve operations (projective ones converted with ToAffine).
  virtual EdPoint Add(const EdPoint& p, const EdPoint& q) const = 0;
  virtual EdPoint AddMixed(const EdPoint& p, const EdPoint& q) const = 0;
  virtual EdPoint AddNormalized(const EdPoint& p, const EdPoint& q) const = 0;
  virtual EdPoint AddAffine(const EdPoint& p, const EdPoint& q) const = 0;
  virtual EdPoint Subtract(const EdPoint& p, const EdPoint& q) const = 0;
  virtual EdPoint SubtractAffine(const EdPoint& p, const EdPoint& q) const = 0;
  virtual EdPoint Double(const EdPoint& p) const = 0;
  virtual EdPoint DoubleAffine(const EdPoint& p) const = 0;
  virtual EdPoint Negate(const EdPoint& p) const = 0;
  virtual EdPoint NegateAffine(const EdPoint& p) const = 0;
  virtual EdPoint Multiply(const EdPoint& p, const std::string& k) const = 0;
  virtual EdPoint MultiplyPublic(const EdPoint& p, const std::string& k) const = 0;
  virtual EdPoint MultiplyWord(const EdPoint& p, uint32_t k) const = 0;
  // The compressed value and the returned form.
  virtual std::pair<std::string, int32_t> Compress(const EdPoint& p, uint8_t flag) const = 0;
  virtual int32_t Decompress(const std::string& value, int32_t flag, EdPoint& r) const = 0;
  virtual int32_t IsOnCurveAffine(const EdPoint& p) const = 0;
  virtual int32_t RandomPoint(IRNG& rng, EdPoint& r) const = 0;

  // The group of a parameter object built with (precompute, backEnd); false
  // when the object refused them.
  virtual bool Build(uint8_t precompute, int32_t backEnd) = 0;
  virtual EdPoint MultiplyBase(const std::string& k) const = 0;
  virtual bool HasOrder(const EdPoint& p) const = 0;
  virtual EdPoint MultiplyAdd(const std::string& k, const EdPoint& p, const std::string& l, const EdPoint& q) const = 0;
  virtual int32_t GenerateBasePoint(IRNG& rng, EdPoint& base) = 0;
  virtual EdPoint GroupBasePoint() const = 0;
};

std::unique_ptr<IEdSet> MakeEdSet(int set);

// hex without leading zeros ("0" for zero), as vytest::WordsToHex writes it.
std::string TrimHex(const std::string& hex);

}  // namespace cryptolib::test
