// What the DSTU 4145 engine tests take from outside: the named curves as
// Bouncy Castle's DSTU4145NamedCurves gives them, a small DER writer for
// hand-made parameters, and big-number helpers.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bc_oracle.h"
#include "tests/support/bn_hex.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"

namespace dstutest {

using Bytes = std::vector<uint8_t>;

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

inline Bn HexBn(const std::string& hex) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, hex.c_str());
  return Bn(bn);
}

inline Bytes BeBytes(const BIGNUM* bn, size_t size) {
  Bytes out(size);
  BN_bn2binpad(bn, out.data(), static_cast<int>(size));
  return out;
}

// One named curve as Bouncy Castle has it: t^m + t^k3 + t^k2 + t^k1 + 1
// (k2 = k3 = 0 for a trinomial), numbers in big-endian hex.
struct BcCurve {
  int m = 0, k1 = 0, k2 = 0, k3 = 0;
  std::string a, b, n, h, gx, gy;
};

// The ten curves, read once from Bouncy Castle; empty when the run failed.
inline const std::vector<BcCurve>& BcCurves() {
  static const std::vector<BcCurve> curves = [] {
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back("dstu-curve " + std::to_string(i));
    std::vector<BcCurve> out;
    for (const std::string& answer : vytest::RunBouncyCastleLines(lines)) {
      std::istringstream in(answer);
      BcCurve c;
      in >> c.m >> c.k1 >> c.k2 >> c.k3 >> c.a >> c.b >> c.n >> c.h >> c.gx >> c.gy;
      out.push_back(c);
    }
    return out;
  }();
  return curves;
}

// DER pieces, enough for hand-made DSTU 4145 parameters.
inline Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 128) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 256) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes DerInteger(const BIGNUM* value) {
  Bytes bytes(static_cast<size_t>(BN_num_bytes(value)));
  BN_bn2bin(value, bytes.data());
  if (bytes.empty() || (bytes[0] & 0x80) != 0) bytes.insert(bytes.begin(), 0);
  return Tlv(0x02, bytes);
}
inline Bytes DerInteger(long value) {
  Bn bn(BN_new());
  BN_set_word(bn.get(), static_cast<BN_ULONG>(value));
  return DerInteger(bn.get());
}

// Hand-made DER of DSTU_AlgorithmParameters with a custom curve from Bouncy
// Castle's values; b and bp little-endian when asked.
inline Bytes CustomParamsDer(const BcCurve& c, const Bytes& compressedG, bool littleEndian, const Bytes& sbox = {}) {
  const size_t size = (static_cast<size_t>(c.m) + 7) / 8;
  Bytes b = BeBytes(HexBn(c.b).get(), size), bp = compressedG;
  if (littleEndian) {
    std::reverse(b.begin(), b.end());
    std::reverse(bp.begin(), bp.end());
  }
  const Bytes poly = c.k2 == 0 ? DerInteger(c.k1)
                               : Tlv(0x30, Cat({DerInteger(c.k1), DerInteger(c.k2), DerInteger(c.k3)}));
  const Bytes field = Tlv(0x30, Cat({DerInteger(c.m), poly}));
  const Bytes curve = Tlv(0x30, Cat({field, DerInteger(HexBn(c.a).get()), Tlv(0x04, b), DerInteger(HexBn(c.n).get()),
                                     Tlv(0x04, bp)}));
  return Tlv(0x30, Cat({curve, sbox.empty() ? Bytes{} : Tlv(0x04, sbox)}));
}

}  // namespace dstutest
