// A binary curve as an OpenSSL EC_GROUP, the oracle of the curve and group
// tests, compiled once for every suite that uses it. Given an OpenSSL curve
// NID it serves the prime curves as well (polynomial then holds p). Points and numbers cross
// it as little-endian 32-bit words (our layout); OpenSSL's octet forms are
// big-endian, so every crossing goes through BIGNUMs filled from
// little-endian bytes.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace cryptolib::ec::test {

struct BnDeleter {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct GroupDeleter {
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
};
struct PointDeleter {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct CtxDeleter {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using OsslGroup = std::unique_ptr<EC_GROUP, GroupDeleter>;
using OsslPoint = std::unique_ptr<EC_POINT, PointDeleter>;
using Ctx = std::unique_ptr<BN_CTX, CtxDeleter>;

using Words = std::vector<uint32_t>;

Bn HexBn(const std::string& hex);
// Little-endian words <-> BIGNUM; BnToWords fails the test when the number
// does not fit.
Bn WordsToBn(const uint32_t* words, int count);
void BnToWords(const BIGNUM* bn, uint32_t* words, int count);

// An affine point as the words of its coordinates (all zero: the point at
// infinity, as our classes hold it).
struct CurvePoint {
  Words x, y;
  bool IsInfinity() const;
  bool operator==(const CurvePoint& other) const { return x == other.x && y == other.y; }
};
void PrintTo(const CurvePoint& p, std::ostream* os);

class BinaryCurveOracle {
 public:
  // The FIPS 186-3 curve `nid`, or with nid 0 the DSTU 4145 curve of degree
  // m from the standards file. Elements have elementWords words, scalars
  // scalarWords (the spare top word of our classes included).
  BinaryCurveOracle(int m, int nid, int elementWords, int scalarWords);

  int m = 0;
  int elementWords = 0, scalarWords = 0;
  Ctx ctx{BN_CTX_new()};
  OsslGroup group;
  Bn order, cofactor;
  uint32_t a = 0, h = 0;
  Words polynomial, aWords, bWords;  // element words
  Words orderWords;          // scalar words
  CurvePoint generator;

  CurvePoint PointOf(const EC_POINT* p) const;
  // Off-curve points have no EC_POINT: the test fails.
  OsslPoint OsslPointOf(const CurvePoint& p) const;
  CurvePoint Mul(const Words& k, const CurvePoint& p) const;
  CurvePoint Add(const CurvePoint& p, const CurvePoint& q) const;
  CurvePoint Negate(const CurvePoint& p) const;
  bool OnCurve(const CurvePoint& p) const;
  // The point with that x and compression bit (of y/x); false when none.
  bool FromX(const BIGNUM* x, int bit, CurvePoint* p) const;
  // A point of exactly that small order (2, or 4 when the cofactor is 4),
  // from the cofactor part of the curve: n P for random points P.
  CurvePoint SmallOrderPoint(uint32_t smallOrder) const;

  // Scalars: a random one below the order, a small one, n + delta.
  Words RandomScalarWords() const;
  Words WordScalar(uint32_t v) const;
  Words OrderPlusWords(int delta) const;
};

}  // namespace cryptolib::ec::test
