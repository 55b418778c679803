// OpenSSL's view of a named curve, the oracle of these tests: its numbers as
// lowercase hexadecimal and its scalar multiplication.
#pragma once

#include <openssl/ec.h>

#include <memory>
#include <string>
#include <utility>

namespace cryptolib::test {

struct OsslCurve {
  std::string p, a, b, n, gx, gy;  // p: the prime, or the field polynomial
  unsigned h = 0;
  bool binary = false;
  std::shared_ptr<EC_GROUP> group;
};

// The curve of nid from OpenSSL's built-in tables; group null when OpenSSL
// lacks it.
OsslCurve OsslNamedCurve(int nid);
// The explicit parameters `openssl ecparam -name <sn> -param_enc explicit`
// writes for nid, read back; group null when the command fails.
OsslCurve OsslExplicitCurve(int nid);

// k * (x, y) on c (hexadecimal in and out); ("0", "0") for the point at
// infinity.
std::pair<std::string, std::string> OsslMul(const OsslCurve& c, const std::string& k, const std::string& x,
                                            const std::string& y);
// The encodings the parameter objects take for (x, y): 2x + s and the
// prefix 2 + s, s the parity of y (prime) or the low bit of y/x (binary).
std::string OsslDoubledX(const OsslCurve& c, const std::string& x, const std::string& y);
int OsslSelectionBit(const OsslCurve& c, const std::string& x, const std::string& y);
// p - y (prime) or x + y (binary): the y of -(x, y).
std::string OsslNegatedY(const OsslCurve& c, const std::string& x, const std::string& y);

// A point of c outside the subgroup of G (n P != O), in hexadecimal; c
// must have a cofactor above 1.
std::pair<std::string, std::string> OsslPointOutsideSubgroup(const OsslCurve& c);

// Little-endian bytes of a hexadecimal number, at least `length` of them.
std::string HexToLittleEndian(const std::string& hex, size_t length = 0);

}  // namespace cryptolib::test
