// Shared pieces of the DSTU 4145 tests: hex values of the standards files as
// little-endian byte strings, domains made from them, and signer creation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/dstu4145/dstu4145_instances.h"
#include "cryptolib/f2m/polynomial_reducer.h"
#include "tests/support/standards_file.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

// The number written in big-endian hex as `length` little-endian bytes.
inline Bytes LeBytes(const std::string& hex, size_t length) {
  std::string digits = hex.size() % 2 ? "0" + hex : hex;
  Bytes be = vytest::hexBytes(digits);
  Bytes le(be.rbegin(), be.rend());
  while (le.size() > length && le.back() == 0) le.pop_back();
  le.resize(length, 0);
  return le;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The domain of a standards-file block (m, A, B, n, Px or Gx, Py or Gy; h
// 2 for A = 1 and 4 for A = 0). Every block of
// the files is over the standard polynomial of its m (the reader packs the
// exponent list into one word, so it is not read back).
template <int m>
TDSTU4145Domain<m> DomainOfBlock(const vytest::StandardsBlock& block) {
  constexpr size_t L = (m + 7) / 8;
  TDSTU4145Domain<m> d;
  d.a = static_cast<uint32_t>(std::stoul(block.at("A")));
  d.h = d.a == 1 ? 2 : 4;  // the cofactor of every DSTU 4145 curve
  d.f = TPolynomialReducer<m, 0>::StandardWords();
  const Bytes b = LeBytes(block.at("B"), L), n = LeBytes(block.at("n"), L);
  LoadLittleEndian(d.b.w, TBigPoly<m>::kWords, b.data(), L);
  LoadLittleEndian(d.n.w, TBigNum<m>::kWords, n.data(), L);
  const std::string px = block.count("Px") ? block.at("Px") : block.at("Gx");
  const std::string py = block.count("Py") ? block.at("Py") : block.at("Gy");
  const Bytes x = LeBytes(px, L), y = LeBytes(py, L);
  d.p.SetCoordinates(x.data(), L, y.data(), L);
  return d;
}

}  // namespace cryptolib::test
