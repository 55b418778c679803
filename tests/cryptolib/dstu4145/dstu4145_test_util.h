// Shared pieces of the DSTU 4145 tests: hex values of the standards files as
// little-endian byte strings, domains made from them, and signer creation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/dstu4145/dstu4145_curves.h"
#include "cryptolib/dstu4145/dstu4145_instances.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/f2m/polynomial_reducer.h"
#include "tests/support/hex.h"
#include "tests/support/vector_file.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

// The number written in big-endian hex as `length` little-endian bytes.
inline Bytes LeBytes(const std::string& hex, size_t length) {
  std::string digits = hex.size() % 2 ? "0" + hex : hex;
  Bytes be = vytest::Hex(digits);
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
TDSTU4145Domain<m> DomainOfBlock(const vytest::Block& block) {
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

#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib::test {

// The domain's bytes for a public parameter object, little-endian.
template <int m>
Bytes WordBytes(const uint32_t* w, int count) {
  Bytes out(4 * count);
  for (int i = 0; i < 4 * count; ++i) out[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  while (out.size() > 1 && out.back() == 0) out.pop_back();
  return out;
}

// A public parameter object (family 17, size m) holding d; P as x and y.
template <int m>
ICommonSystemParams* CommonParamsOf(const TDSTU4145Domain<m>& d) {
  constexpr int ew = TBigPoly<m>::kWords, nw = TBigNum<m>::kWords;
  constexpr size_t L = (m + 7) / 8;
  ICommonSystemParams* params = nullptr;
  EXPECT_EQ(kOk, CreateCommonSystemParams(0x04110020, m, &params));
  if (params == nullptr) return nullptr;
  const Bytes f = WordBytes<m>(d.f.w, ew), n = WordBytes<m>(d.n.w, nw), b = WordBytes<m>(d.b.w, ew);
  Bytes p(2 * L);
  for (size_t i = 0; i < L; ++i) {
    p[i] = static_cast<uint8_t>(d.p.x.w[i / 4] >> (8 * (i % 4)));
    p[L + i] = static_cast<uint8_t>(d.p.y.w[i / 4] >> (8 * (i % 4)));
  }
  const uint8_t h[4] = {static_cast<uint8_t>(d.h), 0, 0, 0}, a[4] = {static_cast<uint8_t>(d.a), 0, 0, 0};
  EXPECT_EQ(kOk, params->SetParam(0, f.data(), static_cast<uint32_t>(f.size()), 1));
  EXPECT_EQ(kOk, params->SetParam(1, n.data(), static_cast<uint32_t>(n.size()), 1));
  EXPECT_EQ(kOk, params->SetParam(2, p.data(), static_cast<uint32_t>(p.size()), 7));
  EXPECT_EQ(kOk, params->SetParam(3, h, 4, 1));
  EXPECT_EQ(kOk, params->SetParam(4, a, 4, 1));
  EXPECT_EQ(kOk, params->SetParam(5, b.data(), static_cast<uint32_t>(b.size()), 1));
  return params;
}

// The standard domain of degree m.
template <int m>
TDSTU4145Domain<m> StandardDomain() {
  TDSTU4145Domain<m> d;
  LoadTableDomain<m>(*Dstu4145CurveOfDegree(m), d);
  return d;
}

struct KeyReleaser {
  void operator()(IDSPrivateKey* k) const { k->Release(); }
  void operator()(IDSPublicKey* k) const { k->Release(); }
  void operator()(ISignature* s) const { s->Release(); }
  void operator()(IPreSignature* p) const { p->Release(); }
  void operator()(ICommonSystemParams* p) const { p->Release(); }
};
using Signer = std::unique_ptr<IDSPrivateKey, KeyReleaser>;
using Verifier = std::unique_ptr<IDSPublicKey, KeyReleaser>;
using Signature = std::unique_ptr<ISignature, KeyReleaser>;
using CommonParams = std::unique_ptr<ICommonSystemParams, KeyReleaser>;

// The parameter object behind a signer made by the factories.
template <int m>
const TDSTU4145SystemParamsBase<m>& ParamsOf(IDSPrivateKey* signer) {
  return *dynamic_cast<TDSTU4145Signer<m>&>(*signer).GetSystemParams();
}

}  // namespace cryptolib::test
