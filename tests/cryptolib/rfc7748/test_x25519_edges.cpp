// The refusals and edge cases of X25519 and X448: clamping, the masked bit
// 255, u at or above p, u on the twist, u of small order with and without
// validation, the states of the shared secret, key generation, the
// factory's statuses, and the Montgomery point formulas where they break:
// the point at infinity, P + (-P), doubling a point of order 2, and the
// ladder against the full-point double-and-add for random points.
#include <gtest/gtest.h>

#include "tests/support/vector_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/rfc7748/x25519_instances.h"
#include "tests/cryptolib/rfc7748/x25519_test_util.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

struct Released {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};
using KeyPtr = std::unique_ptr<IKASPrivateKey, Released>;
using PublicPtr = std::unique_ptr<IKASPublicKey, Released>;

// p + delta as L little-endian bytes, the carry or borrow carried along.
Bytes NearPrime(uint32_t bits, int delta) {
  Bytes b(XBytes(bits), 0xFF);
  if (bits == 255) {
    b[31] = 0x7F;
    b[0] = 0xED;
  } else {
    b[28] = 0xFE;
  }
  int carry = delta;
  for (auto& byte : b) {
    const int v = byte + carry;
    byte = static_cast<uint8_t>(v & 0xFF);
    carry = v >> 8;  // arithmetic shift: -1 for a borrow
    if (carry == 0) break;
  }
  return b;
}

Bytes Small(uint32_t bits, uint8_t v) {
  Bytes b(XBytes(bits), 0);
  b[0] = v;
  return b;
}

const char kScalar25519[] = "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4";

TEST(XAgreementEdges, PublicValues) {
  const Bytes k25519 = vytest::Hex(kScalar25519);
  const Bytes k448(56, 0x3c);
  Bytes u9top = Small(255, 9);
  u9top[31] |= 0x80;
  const struct {
    const char* name;
    uint32_t bits;
    Bytes u;
    uint8_t check;
    int32_t expected;
  } cases[] = {
      {"u = 9", 255, Small(255, 9), 1, 0},
      {"u = 9 with bit 255 set", 255, u9top, 1, 0},
      {"u = p + 9", 255, NearPrime(255, 9), 1, 0},
      {"u = p - 1 lies on the twist", 255, NearPrime(255, -1), 0, -23},
      {"u = 0, order 2", 255, Small(255, 0), 0, -27},
      {"u = 0 validated", 255, Small(255, 0), 1, -22},
      {"u = 1, order 4", 255, Small(255, 1), 0, -27},
      {"u = 1 validated", 255, Small(255, 1), 1, -22},
      {"order 8", 255, vytest::Hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), 0, -27},
      {"order 8 validated", 255, vytest::Hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), 1, -22},
      {"order 8, the other", 255, vytest::Hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157"), 0, -27},
      {"u = p, that is 0", 255, NearPrime(255, 0), 0, -27},
      {"a u of 33 bytes", 255, Bytes(33, 0x01), 0, -6},
      {"X448 u = 5", 448, Small(448, 5), 1, 0},
      {"X448 u = p + 5", 448, NearPrime(448, 5), 1, 0},
      {"X448 u = 1 lies on the twist", 448, Small(448, 1), 0, -23},
      {"X448 u = 0", 448, Small(448, 0), 0, -27},
      {"X448 u = p - 1, order 4", 448, NearPrime(448, -1), 0, -27},
      {"X448 u = p - 1 validated", 448, NearPrime(448, -1), 1, -22},
  };
  for (const auto& c : cases) {
    const Bytes& k = c.bits == 255 ? k25519 : k448;
    const XResult r = XAgree(c.bits, k, c.u, c.check);
    EXPECT_EQ(r.status, c.expected) << c.name;
    if (c.expected == 0) {
      // OpenSSL masks bit 255 and reduces modulo p as RFC 7748 asks.
      EXPECT_EQ(vytest::ToHex(r.secret), vytest::ToHex(OpensslXDerive(c.bits, k, c.u))) << c.name;
    }
  }
}

TEST(XAgreementEdges, KeysAndSecretStates) {
  KeyPtr own(NewXAgreement(255));
  ASSERT_NE(own, nullptr);
  uint8_t out[128];
  uint32_t length = sizeof out;
  EXPECT_EQ(own->GetKeyMaterial(0, out, &length), -11);  // no agreement yet
  EXPECT_EQ(own->SetPrivateKey(Bytes(65, 1).data(), 65, 0), -6);
  EXPECT_EQ(own->GetPrivateKey(out, &length), -11);
  // Clamping: bits 0-2 and 255 cleared, bit 254 set.
  Bytes raw(32, 0xFF);
  ASSERT_EQ(own->SetPrivateKey(raw.data(), 32, 0), 0);
  length = 31;
  EXPECT_EQ(own->GetPrivateKey(out, &length), -6);
  EXPECT_EQ(length, 32u);
  ASSERT_EQ(own->GetPrivateKey(out, &length), 0);
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[31], 0x7F);
  raw.assign(32, 0);
  ASSERT_EQ(own->SetPrivateKey(raw.data(), 32, 0), 0);
  ASSERT_EQ(own->GetPrivateKey(out, &length), 0);
  EXPECT_EQ(out[31], 0x40);

  IKASPublicKey* peerRaw = nullptr;
  ASSERT_EQ(own->NewPublicKey(&peerRaw), 0);
  PublicPtr peer(peerRaw);
  EXPECT_EQ(own->Agree(peer.get()), -11);  // the peer holds no key
  const Bytes zero = Small(255, 0);
  ASSERT_EQ(peer->SetPublicKey(zero.data(), 32, 0, 0), 0);
  EXPECT_EQ(own->Agree(peer.get()), -27);
  length = sizeof out;
  EXPECT_EQ(own->GetKeyMaterial(0, out, &length), -27);  // never zero bytes with 0
  const Bytes nine = Small(255, 9);
  ASSERT_EQ(peer->SetPublicKey(nine.data(), 32, 1, 0), 0);
  ASSERT_EQ(own->Agree(peer.get()), 0);
  length = sizeof out;
  ASSERT_EQ(own->GetKeyMaterial(0, out, &length), 0);
  EXPECT_EQ(length, 32u);
  length = 63;
  EXPECT_EQ(own->GetKeyMaterial(2, out, &length), -6);
  EXPECT_EQ(length, 63u);
  length = 63;
  EXPECT_EQ(own->GetKeyMaterial(1, out, &length), -6);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(own->GetKeyMaterial(4, out, &length), -7);
  // A clone has the key, not the secret.
  IKASPrivateKey* cloneRaw = nullptr;
  ASSERT_EQ(own->Clone(&cloneRaw), 0);
  KeyPtr clone(cloneRaw);
  length = sizeof out;
  EXPECT_EQ(clone->GetKeyMaterial(0, out, &length), -11);
  IKASPrivateKey* none = reinterpret_cast<IKASPrivateKey*>(0x10);
  EXPECT_EQ(own->NewInstance(&none), -1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(own->Agree2(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(own->SetParam(0, nine.data(), 32, 0), -33);
}

TEST(XAgreementEdges, GeneratedKeys) {
  for (uint32_t bits : {255u, 448u}) {
    for (int i = 0; i < 6; ++i) {
      KeyPtr own(NewXAgreement(bits));
      ASSERT_EQ(own->GeneratePrivateKey(), 0);
      Bytes key(XBytes(bits));
      uint32_t length = static_cast<uint32_t>(key.size());
      ASSERT_EQ(own->GetPrivateKey(key.data(), &length), 0);
      EXPECT_EQ(key[0] & (bits == 255 ? 7 : 3), 0);
      if (bits == 255) {
        EXPECT_EQ(key[31] & 0xC0, 0x40);
      } else {
        EXPECT_EQ(key[55] & 0xC0, 0x80);  // bit 447 set, bit 446 clear: the key is an inverse below n, clamped
      }
      EXPECT_EQ(vytest::ToHex(XPublic(bits, key)), vytest::ToHex(OpensslXPublic(bits, key)));
    }
  }
  test::FailingRng failing;
  IKASPrivateKey* raw = nullptr;
  ASSERT_EQ(CreateKeyAgreement(kRFC7748Code, &failing, 255, 0, 0, &raw), 0);
  KeyPtr own(raw);
  EXPECT_NE(own->GeneratePrivateKey(), 0);
  uint8_t out[32];
  uint32_t length = 32;
  EXPECT_EQ(own->GetPrivateKey(out, &length), -11);
}

TEST(XAgreementEdges, FactoryStatusesAndModes) {
  SeededRng rng;
  IKASPrivateKey* out = nullptr;
  EXPECT_EQ(CreateKeyAgreement(kRFC7748Code, &rng, 256, 0, 0, &out), -9);
  EXPECT_EQ(CreateKeyAgreement((kRFC7748Code & ~0xFFu) | 72u, &rng, 255, 0, 0, &out), -13);
  EXPECT_EQ(CreateKeyAgreement(kRFC7748Code, nullptr, 255, 0, 0, &out), -14);
  EXPECT_EQ(CreateRFC7748KeyAgreement((6u << 24) | (39u << 16) | 73u, &rng, 255, 0, 0, &out), -13);
  EXPECT_EQ(out, nullptr);
  // Every back-end computes: the parallel ones have their curve too.
  const Bytes k = vytest::Hex(kScalar25519);
  for (uint32_t mode : {1u, 4u}) {
    KeyPtr own(NewXAgreement(255, mode));
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->SetPrivateKey(k.data(), 32, 0), 0);
    IKASPublicKey* pubRaw = nullptr;
    ASSERT_EQ(own->ComputePublicKey(&pubRaw), 0);
    PublicPtr pub(pubRaw);
    uint8_t u[32];
    uint32_t length = 32;
    ASSERT_EQ(pub->GetPublicKey(u, &length, 1), 0);
    EXPECT_EQ(vytest::ToHex(Bytes(u, u + 32)), vytest::ToHex(OpensslXPublic(255, k))) << mode;
  }
}

// The formulas at the operands where they break, and the ladder (Multiply,
// LadderU) against the full-point double-and-add (MultiplyPublic) for
// random points and scalars.
template <int N, int C>
void CheckCurve() {
  using Params = VY_RFC7748_PARAMS_CLASS(N, C);
  Params params(N == 255 ? 0 : 1, 0, 0);
  ASSERT_TRUE(params.IsUsable());
  const auto& curve = *params.GetCurve();
  using Affine = typename Params::Affine;
  using Projective = TPrjMCFpPoint<N, TBigNum<N>>;
  const Affine& g = *params.GetBasePoint();
  EXPECT_EQ(curve.IsOnCurve(g), 0);
  EXPECT_TRUE(params.GetGroup()->HasOrder(g));
  Affine minus = g, r, infinity, two;
  curve.NegateAffine(minus);
  const Projective pg(g), pminus(minus), pinf;
  Projective s;
  curve.Add(pg, pminus, s);
  EXPECT_TRUE(s.IsInfinity());
  curve.Add(pinf, pg, s);
  curve.ToAffine(s, r);
  EXPECT_TRUE(r.IsEqual(g));
  curve.Add(pg, pinf, s);
  curve.ToAffine(s, r);
  EXPECT_TRUE(r.IsEqual(g));
  curve.Add(pinf, pinf, s);
  EXPECT_TRUE(s.IsInfinity());
  curve.Add(pg, pg, s);
  curve.ToAffine(s, r);
  curve.DoubleAffine(g, two);
  EXPECT_TRUE(r.IsEqual(two));
  EXPECT_EQ(curve.IsOnCurve(two), 0);
  curve.AddAffine(g, minus, r);
  EXPECT_TRUE(r.IsInfinity());
  // (0, 0) has order 2: doubling it, or X = 0 / Z = 0, gives infinity.
  Affine order2;
  order2.Clear();
  EXPECT_EQ(curve.IsOnCurve(order2), 0);
  curve.Double(Projective(order2), s);
  EXPECT_TRUE(s.IsInfinity());
  curve.Double(pinf, s);
  EXPECT_TRUE(s.IsInfinity());
  TBigNum<N> k{};
  k.w[0] = 3;
  curve.Multiply(order2, k, r);
  EXPECT_TRUE(r.IsEqual(order2));
  k.w[0] = 4;
  curve.Multiply(order2, k, r);
  EXPECT_TRUE(r.IsInfinity());
  // n P is really computed: the point of order 2 is no multiple of G.
  EXPECT_FALSE(params.GetGroup()->HasOrder(order2));
  curve.Multiply(g, *params.GetOrder(), r);
  EXPECT_TRUE(r.IsInfinity());
  TBigNum<N> nMinus1 = *params.GetOrder();
  nMinus1.w[0] -= 1;
  curve.Multiply(g, nMinus1, r);
  EXPECT_TRUE(r.IsEqual(minus));

  SeededRng rng;
  for (int i = 0; i < 6; ++i) {
    Affine p;
    ASSERT_EQ(curve.RandomPoint(rng, p), 0);
    TBigNum<N> scalar{};
    for (int w = 0; w < TBigNum<N>::kValueWords; ++w) scalar.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    Affine full, ladder;
    curve.MultiplyPublic(p, scalar, full);
    curve.Multiply(p, scalar, ladder);
    EXPECT_TRUE(full.IsEqual(ladder)) << i;
    TBigNum<N> u{};
    curve.LadderU(p.x, scalar, u);
    EXPECT_EQ(std::memcmp(u.w, full.x.w, sizeof(uint32_t) * TBigNum<N>::kValueWords), 0) << i;
    Affine viaBase, fullBase;
    params.GetGroup()->MultiplyBase(scalar, viaBase);
    curve.MultiplyPublic(g, scalar, fullBase);
    EXPECT_TRUE(viaBase.IsEqual(fullBase)) << i;
  }
}

TEST(XAgreementEdges, PointFormulasAndLadder) {
  CheckCurve<255, 19>();
  CheckCurve<448, 0>();
}

// Parameter objects of one curve share one order field (its Barrett constant
// is worked out once per process), the field of the curve's order.
template <int N, int C>
void CheckSharedOrderField() {
  using Params = VY_RFC7748_PARAMS_CLASS(N, C);
  const Params first(N == 255 ? 0 : 1, 0, 0), second(N == 255 ? 0 : 1, 1, 4);
  ASSERT_TRUE(first.IsUsable());
  ASSERT_TRUE(second.IsUsable());
  EXPECT_EQ(first.GetOrderField(), second.GetOrderField());
  EXPECT_EQ(0, std::memcmp(first.GetOrderField()->GetModulus()->w, first.GetOrder()->w, sizeof first.GetOrder()->w));
}

TEST(XAgreementEdges, ParameterObjectsShareTheOrderField) {
  CheckSharedOrderField<255, 19>();
  CheckSharedOrderField<448, 0>();
}

}  // namespace
}  // namespace cryptolib::test
