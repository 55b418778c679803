// The agreements' refusals and read-out: peers off the curve, at infinity or
// of small order; arguments of another class; the key-material types and
// their lengths; results only after a successful agreement; clones, release
// order, two threads on shared parameters and threads on one peer key.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/cryptolib/eckas/eckas_test_util.h"
#include "tests/support/aligned_allocation_failure.h"

namespace cryptolib::eckas::test {
namespace {

// A public-key object holding p without validation, as the engine loads one.
Pub UncheckedKey(const IKASPrivateKey& owner, const CurvePoint& p, uint32_t m) {
  IKASPublicKey* out = nullptr;
  EXPECT_EQ(kOk, owner.NewPublicKey(&out));
  Bytes xy = WordsLe(p.x, ElementBytes(m));
  const Bytes y = WordsLe(p.y, ElementBytes(m));
  xy.insert(xy.end(), y.begin(), y.end());
  EXPECT_EQ(kOk, out->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), 0, 0));
  return Pub(out);
}

// A public key of another implementation whose export fails.
class BrokenPublicKey : public IKASPublicKey {
 public:
  int32_t Release() override { return kOk; }
  int32_t SetPublicKey(const uint8_t*, uint32_t, uint8_t, uint8_t) override { return kOk; }
  int32_t GetPublicKey(uint8_t*, uint32_t*, uint32_t) const override { return kBadLength; }
  uint32_t GetAlgorithmCode() const override { return 0; }
  uint32_t GetKeyBits() const override { return 0; }
  int32_t Clone(IKASPublicKey**) const override { return kNotCreated; }
};

TEST(EckasAgreementTest, RefusedPeers) {
  cryptolib::test::SeededRng rng;
  for (uint32_t m : {163u, 257u}) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const BinaryCurveOracle o = OracleOf(m);
    CurvePoint offCurve = o.generator;
    offCurve.y[0] ^= 1;
    const CurvePoint infinity{Words(ElementWords(m), 0), Words(ElementWords(m), 0)};
    const CurvePoint order2 = o.SmallOrderPoint(2);
    struct Case {
      std::string name;
      CurvePoint point;
      int32_t expected;
    };
    std::vector<Case> cases = {
        {"off the curve", offCurve, kPointRejected},
        {"infinity", infinity, kPointRejected},
        {"order 2", order2, kPublicKeyRejected},
        {"order 2n", o.Add(o.generator, order2), kPublicKeyRejected},
    };
    if (o.h == 4) cases.push_back({"order 4", o.SmallOrderPoint(4), kPublicKeyRejected});
    Kas dh1 = MakeKas(m, kDH1, rng), dh2 = MakeKas(m, kDH2, rng), second = MakeKas(m, kDH2, rng);
    Kas mqv = MakeKas(m, kMQV2U, rng), ephemeral = MakeKas(m, kMQV2U, rng);
    for (IKASPrivateKey* k : {dh1.get(), dh2.get(), second.get(), mqv.get(), ephemeral.get()})
      ASSERT_EQ(kOk, k->GeneratePrivateKey());
    Pub good = OwnPublic(*second), v = OwnPublic(*ephemeral);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Pub bad = UncheckedKey(*dh1, c.point, m);
      EXPECT_EQ(c.expected, dh1->Agree(bad.get()));
      // The second value's peer is tested before the first value is made.
      EXPECT_EQ(c.expected, dh2->Agree2(second.get(), nullptr, good.get(), bad.get()));
      EXPECT_EQ(c.expected, mqv->Agree2(ephemeral.get(), v.get(), good.get(), bad.get()));
      uint8_t out[64];
      uint32_t length = sizeof out;
      EXPECT_EQ(kMissingKey, dh2->GetKeyMaterial(0, out, &length));
      EXPECT_EQ(kMissingKey, mqv->GetKeyMaterial(0, out, &length));
      // With the check, SetPublicKey refuses the same points itself.
      IKASPublicKey* checked = nullptr;
      ASSERT_EQ(kOk, dh1->NewPublicKey(&checked));
      Pub holder(checked);
      const Bytes xy = PointBytes(*bad);
      EXPECT_EQ(c.expected, checked->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), 1, 0));
      uint32_t size = sizeof out;
      EXPECT_EQ(kMissingKey, checked->GetPublicKey(out, &size, 0));
    }
    // A peer without a point, and a peer whose export fails.
    IKASPublicKey* empty = nullptr;
    ASSERT_EQ(kOk, dh1->NewPublicKey(&empty));
    Pub unset(empty);
    EXPECT_EQ(kMissingKey, dh1->Agree(unset.get()));
    BrokenPublicKey broken;
    EXPECT_EQ(kBadLength, dh1->Agree(&broken));
  }
}

TEST(EckasAgreementTest, ArgumentsOfAnotherClassOrSizeAreRefused) {
  cryptolib::test::SeededRng rng;
  Kas dh2 = MakeKas(163, kDH2, rng), mqv = MakeKas(163, kMQV1, rng), big = MakeKas(167, kDH2, rng);
  Kas keyless = MakeKas(163, kDH2, rng);
  for (IKASPrivateKey* k : {dh2.get(), mqv.get(), big.get()}) ASSERT_EQ(kOk, k->GeneratePrivateKey());
  Pub peer = OwnPublic(*dh2);
  EXPECT_EQ(kBadValue, dh2->Agree2(mqv.get(), nullptr, peer.get(), peer.get()));
  EXPECT_EQ(kBadValue, dh2->Agree2(big.get(), nullptr, peer.get(), peer.get()));
  EXPECT_EQ(kMissingKey, dh2->Agree2(keyless.get(), nullptr, peer.get(), peer.get()));
  // Null arguments are refused before the key is looked at.
  EXPECT_EQ(kNullPointer, keyless->Agree2(dh2.get(), nullptr, peer.get(), nullptr));
  EXPECT_EQ(kMissingKey, keyless->Agree2(dh2.get(), nullptr, peer.get(), peer.get()));
  // Single secret: the second key pair is not needed.
  const uint32_t on = 1;
  ASSERT_EQ(kOk, dh2->SetParam(0, reinterpret_cast<const uint8_t*>(&on), 4, 0));
  EXPECT_EQ(kOk, dh2->Agree2(nullptr, nullptr, peer.get(), nullptr));
}

// Lengths and capacities of every key-material type, and the bytes against
// OpenSSL's view of the same result point.
TEST(EckasAgreementTest, KeyMaterialTypes) {
  cryptolib::test::SeededRng rng;
  const uint32_t m = 163, L = 21;
  const BinaryCurveOracle o = OracleOf(m);
  Kas dh1 = MakeKas(m, kDH1, rng), dh2 = MakeKas(m, kDH2, rng), second = MakeKas(m, kDH2, rng);
  Kas mqv = MakeKas(m, kMQV1, rng), ephemeral = MakeKas(m, kMQV1, rng);
  uint8_t out[512];
  uint32_t length = sizeof out;
  EXPECT_EQ(kMissingKey, dh1->GetKeyMaterial(0, out, &length));  // no agreement yet
  for (IKASPrivateKey* k : {dh1.get(), dh2.get(), second.get(), mqv.get(), ephemeral.get()})
    ASSERT_EQ(kOk, k->GeneratePrivateKey());
  Bn b = RandomBelowOrder(o), c = RandomBelowOrder(o);
  Pub p1 = PeerKey(*dh1, MulG(o, b.get()), m), p2 = PeerKey(*dh1, MulG(o, c.get()), m);
  Pub v = OwnPublic(*ephemeral);
  ASSERT_EQ(kOk, dh1->Agree(p1.get()));
  ASSERT_EQ(kOk, dh2->Agree2(second.get(), nullptr, p1.get(), p2.get()));
  ASSERT_EQ(kOk, mqv->Agree2(ephemeral.get(), v.get(), p1.get(), p2.get()));

  struct Row {
    IKASPrivateKey* kas;
    uint32_t type, need, written;
    int32_t nullStatus;
    uint32_t nullLength;
  };
  const Row rows[] = {
      {dh1.get(), 0, L, L, kNullPointer, L},
      {dh1.get(), 1, 2 * L, 2 * L, kBadLength, 2 * L},
      {dh1.get(), 3, L, L, kNullPointer, L},
      {dh1.get(), 4, L + 1, L + 1, kNullPointer, L},
      {mqv.get(), 0, L, L, kNullPointer, L},
      {mqv.get(), 1, 2 * L, 2 * L, kBadLength, 2 * L},
      {mqv.get(), 2, L, L, kNullPointer, L},
      {mqv.get(), 3, L + 1, L + 1, kNullPointer, L},
      {dh2.get(), 0, 2 * L, 2 * L, kNullPointer, L},
      {dh2.get(), 1, 4 * L, 4 * L, kBadLength, 2 * L},
      {dh2.get(), 2, 2 * L + 2, 2 * L, kNullPointer, L},
      {dh2.get(), 3, 2 * L + 2, 2 * L + 2, kNullPointer, L},
      {dh2.get(), 4, 4 * L, 4 * L, kNullPointer, L},
      {dh2.get(), 9, 4 * L, 4 * L, kNullPointer, L},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("scheme " + std::to_string(r.kas->GetAlgorithmCode() & 0xFF) + " type " + std::to_string(r.type));
    length = 4096;
    EXPECT_EQ(r.nullStatus, r.kas->GetKeyMaterial(r.type, nullptr, &length));
    EXPECT_EQ(r.nullLength, length);
    length = r.need - 1;
    EXPECT_EQ(kBadLength, r.kas->GetKeyMaterial(r.type, out, &length));
    EXPECT_EQ(r.need, length);
    length = r.need;
    EXPECT_EQ(kOk, r.kas->GetKeyMaterial(r.type, out, &length));
    EXPECT_EQ(r.written, length);
  }
  // DH1 type 2: a short capacity keeps the caller's count.
  length = 2 * L - 1;
  EXPECT_EQ(kBadLength, dh1->GetKeyMaterial(2, out, &length));
  EXPECT_EQ(2 * L - 1, length);
  EXPECT_EQ(KeyMaterial(*dh1, 1), KeyMaterial(*dh1, 2));
  // Unknown types.
  for (const auto& [kas, type] : {std::pair{dh1.get(), 5u}, {mqv.get(), 4u}, {dh2.get(), 10u}, {dh1.get(), 0xFFFFFFFFu}}) {
    length = 77;
    EXPECT_EQ(kUnsupportedForm, kas->GetKeyMaterial(type, out, &length));
    EXPECT_EQ(77u, length);
  }
  // The values: x, x y, and OpenSSL's compressed octets (prefix 2 + the bit
  // of y/x, x big-endian).
  const Bytes xy = KeyMaterial(*dh1, 1);
  const Bytes x(xy.begin(), xy.begin() + L);
  EXPECT_EQ(x, KeyMaterial(*dh1, 0));
  EXPECT_EQ(x, KeyMaterial(*dh1, 3));
  const CurvePoint z = PointOfBytes(xy, ElementWords(m));
  ec::test::OsslPoint point = o.OsslPointOf(z);
  uint8_t octets[22];
  ASSERT_EQ(sizeof octets, EC_POINT_point2oct(o.group.get(), point.get(), POINT_CONVERSION_COMPRESSED, octets,
                                              sizeof octets, o.ctx.get()));
  Bytes compressed = {octets[0]};
  for (int i = L; i >= 1; --i) compressed.push_back(octets[i]);
  EXPECT_EQ(compressed, KeyMaterial(*dh1, 4));
  // Two values: types 5 to 9 swap the points.
  const Bytes t0 = KeyMaterial(*dh2, 0), t5 = KeyMaterial(*dh2, 5);
  EXPECT_EQ(Bytes(t0.begin(), t0.begin() + L), Bytes(t5.begin() + L, t5.end()));
  EXPECT_EQ(Bytes(t0.begin() + L, t0.end()), Bytes(t5.begin(), t5.begin() + L));
  const Bytes t3 = KeyMaterial(*dh2, 3), t8 = KeyMaterial(*dh2, 8);
  EXPECT_EQ(Bytes(t3.begin(), t3.begin() + L + 1), Bytes(t8.begin() + L + 1, t8.end()));
  const Bytes t4 = KeyMaterial(*dh2, 4), t1 = KeyMaterial(*dh2, 1);
  EXPECT_EQ(Bytes(t1.begin() + 2 * L, t1.begin() + 3 * L), Bytes(t4.begin() + L, t4.begin() + 2 * L));
  EXPECT_EQ(t0, KeyMaterial(*dh2, 2));
}

// A zero scalar (a key of n stored without the check) gives the point at
// infinity: -27, and the read-out refuses until the next good agreement. A
// two-value run that fails part-way leaves no half result.
TEST(EckasAgreementTest, FailedAgreementsLeaveNoResult) {
  cryptolib::test::SeededRng rng;
  const uint32_t m = 257, L = 33;
  const BinaryCurveOracle o = OracleOf(m);
  const Bytes n = LeBytes(o.order.get(), L);
  Kas dh1 = MakeKas(m, kDH1, rng), dh2 = MakeKas(m, kDH2, rng), second = MakeKas(m, kDH2, rng);
  ASSERT_EQ(kOk, dh1->GeneratePrivateKey());
  ASSERT_EQ(kOk, dh2->GeneratePrivateKey());
  Pub peer = OwnPublic(*dh1);
  ASSERT_EQ(kOk, dh1->Agree(peer.get()));
  ASSERT_EQ(kOk, dh1->SetPrivateKey(n.data(), L, 0));
  EXPECT_EQ(kResultNotAvailable, dh1->Agree(peer.get()));
  uint8_t out[300];
  for (uint32_t type = 0; type < 5; ++type) {
    uint32_t length = sizeof out;
    EXPECT_EQ(kResultNotAvailable, dh1->GetKeyMaterial(type, out, &length));
  }
  ASSERT_EQ(kOk, second->SetPrivateKey(n.data(), L, 0));
  EXPECT_EQ(kResultNotAvailable, dh2->Agree2(second.get(), nullptr, peer.get(), peer.get()));
  uint32_t length = sizeof out;
  EXPECT_EQ(kResultNotAvailable, dh2->GetKeyMaterial(0, out, &length));
  // Single secret: the first value only; the two-value types wait for both.
  const uint32_t on = 1;
  ASSERT_EQ(kOk, dh2->SetParam(0, reinterpret_cast<const uint8_t*>(&on), 4, 0));
  EXPECT_EQ(kOk, dh2->Agree2(second.get(), nullptr, peer.get(), peer.get()));
  length = sizeof out;
  EXPECT_EQ(kMissingKey, dh2->GetKeyMaterial(0, out, &length));
}

// MQV: a representative x mod 2^h of 0 makes t' W' the point at infinity:
// -27 in MQV2U (peer's ephemeral key) and the MQV1U initiator (peer's static
// key); the MQV1U responder goes on with R = e V'.
TEST(EckasAgreementTest, MqvRepresentativeOfZero) {
  cryptolib::test::SeededRng rng;
  const uint32_t m = 163;
  const BinaryCurveOracle o = OracleOf(m);
  const int h = (BN_num_bits(o.order.get()) + 1) / 2;
  CurvePoint zero;
  for (int draw = 0;; ++draw) {
    ASSERT_LT(draw, 400);
    Bn x(BN_new());
    BN_rand(x.get(), m - h, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_lshift(x.get(), x.get(), h);
    if (o.FromX(x.get(), 0, &zero) && o.Mul(o.orderWords, zero).IsInfinity()) break;
  }
  Kas s = MakeKas(m, kMQV2U, rng), u = MakeKas(m, kMQV2U, rng);
  Kas ui = MakeKas(m, kMQV1UI, rng), uu = MakeKas(m, kMQV1UI, rng), ur = MakeKas(m, kMQV1UR, rng);
  for (IKASPrivateKey* k : {s.get(), u.get(), ui.get(), uu.get(), ur.get()}) ASSERT_EQ(kOk, k->GeneratePrivateKey());
  Pub v = OwnPublic(*u), vu = OwnPublic(*uu), q = OwnPublic(*ur);
  Pub peer = OwnPublic(*s), zeroKey = PeerKey(*s, zero, m);
  EXPECT_EQ(kResultNotAvailable, s->Agree2(u.get(), v.get(), peer.get(), zeroKey.get()));
  uint8_t out[64];
  uint32_t length = sizeof out;
  EXPECT_EQ(kResultNotAvailable, s->GetKeyMaterial(0, out, &length));
  EXPECT_EQ(kResultNotAvailable, ui->Agree2(uu.get(), vu.get(), zeroKey.get(), nullptr));
  EXPECT_EQ(kOk, ur->Agree2(nullptr, q.get(), peer.get(), zeroKey.get()));
}

TEST(EckasAgreementTest, ClonesInstancesAndReleaseOrder) {
  cryptolib::test::SeededRng rng;
  const uint32_t m = 233;
  Kas source = MakeKas(m, kDH1, rng);
  ASSERT_EQ(kOk, source->GeneratePrivateKey());
  const uint32_t off = 0;
  ASSERT_EQ(kOk, source->SetParam(3, reinterpret_cast<const uint8_t*>(&off), 4, 0));
  Pub own = OwnPublic(*source);
  ASSERT_EQ(kOk, source->Agree(own.get()));
  IKASPrivateKey* cloneOut = nullptr;
  ASSERT_EQ(kOk, source->Clone(&cloneOut));
  Kas clone(cloneOut);
  uint8_t a[64], b[64];
  uint32_t la = sizeof a, lb = sizeof b;
  ASSERT_EQ(kOk, source->GetPrivateKey(a, &la));
  ASSERT_EQ(kOk, clone->GetPrivateKey(b, &lb));
  EXPECT_EQ(Bytes(a, a + la), Bytes(b, b + lb));
  uint32_t v = 0, length = 4;
  ASSERT_EQ(kOk, clone->GetParam(3, reinterpret_cast<uint8_t*>(&v), &length, 0));
  EXPECT_EQ(1u, v);  // creation value, not the source's
  length = sizeof a;
  EXPECT_EQ(kMissingKey, clone->GetKeyMaterial(0, a, &length));  // no result copied
  // Released in any order, the rest stays usable.
  const Bytes expected = KeyMaterial(*source, 0);
  source.reset();
  ASSERT_EQ(kOk, clone->Agree(own.get()));
  clone.reset();
  EXPECT_FALSE(PointBytes(*own).empty());
  Kas keyless = MakeKas(m, kMQV1, rng);
  IKASPrivateKey* instanceOut = nullptr;
  ASSERT_EQ(kOk, keyless->NewInstance(&instanceOut));
  keyless.reset();
  Kas instance(instanceOut);
  ASSERT_EQ(kOk, instance->GeneratePrivateKey());
  Pub mine = OwnPublic(*instance);
  instance.reset();
  EXPECT_EQ(2 * ElementBytes(m), PointBytes(*mine).size());
}

// Every operation that makes an object answers -2 and null when memory is
// exhausted, and leaves its source usable.
TEST(EckasAgreementTest, FailedAllocations) {
  cryptolib::test::SeededRng rng;
  Kas kas = MakeKas(163, kMQV1, rng);
  ASSERT_EQ(kOk, kas->GeneratePrivateKey());
  Pub own = OwnPublic(*kas);
  vytest::gFailAlignedAllocation = true;
  IKASPrivateKey* privateOut = reinterpret_cast<IKASPrivateKey*>(0x10);
  IKASPublicKey* publicOut = reinterpret_cast<IKASPublicKey*>(0x10);
  const int32_t clone = kas->Clone(&privateOut);
  const IKASPrivateKey* cloned = privateOut;
  privateOut = reinterpret_cast<IKASPrivateKey*>(0x10);
  const int32_t instance = kas->NewInstance(&privateOut);
  const IKASPrivateKey* instanced = privateOut;
  const int32_t newPublic = kas->NewPublicKey(&publicOut);
  const IKASPublicKey* newed = publicOut;
  publicOut = reinterpret_cast<IKASPublicKey*>(0x10);
  const int32_t computed = kas->ComputePublicKey(&publicOut);
  const IKASPublicKey* computedOut = publicOut;
  publicOut = reinterpret_cast<IKASPublicKey*>(0x10);
  const int32_t publicClone = own->Clone(&publicOut);
  privateOut = reinterpret_cast<IKASPrivateKey*>(0x10);
  const int32_t factory = CreateKeyAgreement(DstuCode(kDH1), &rng, 163, 0, 0, &privateOut);
  vytest::gFailAlignedAllocation = false;
  EXPECT_EQ(kNotCreated, clone);
  EXPECT_EQ(nullptr, cloned);
  EXPECT_EQ(kNotCreated, instance);
  EXPECT_EQ(nullptr, instanced);
  EXPECT_EQ(kNotCreated, newPublic);
  EXPECT_EQ(nullptr, newed);
  EXPECT_EQ(kNotCreated, computed);
  EXPECT_EQ(nullptr, computedOut);
  EXPECT_EQ(kNotCreated, publicClone);
  EXPECT_EQ(nullptr, publicOut);
  EXPECT_EQ(kNotCreated, factory);
  EXPECT_EQ(nullptr, privateOut);
  Pub again = OwnPublic(*kas);
  EXPECT_EQ(PointBytes(*own), PointBytes(*again));
}

// Two threads agree at once through objects that share one parameter object.
TEST(EckasAgreementTest, TwoThreadsOnSharedParameters) {
  cryptolib::test::SeededRng rng;
  const uint32_t m = 257;
  Kas first = MakeKas(m, kDH1, rng);
  ASSERT_EQ(kOk, first->GeneratePrivateKey());
  IKASPrivateKey* cloneOut = nullptr;
  ASSERT_EQ(kOk, first->Clone(&cloneOut));
  Kas second(cloneOut);
  std::vector<Pub> peers;
  std::vector<Bytes> expected;
  for (int i = 0; i < 6; ++i) {
    Kas peer = MakeKas(m, kDH1, rng);
    ASSERT_EQ(kOk, peer->GeneratePrivateKey());
    peers.push_back(OwnPublic(*peer));
    ASSERT_EQ(kOk, first->Agree(peers.back().get()));
    expected.push_back(KeyMaterial(*first, 0));
  }
  std::vector<Bytes> got[2];
  auto run = [&](IKASPrivateKey* kas, std::vector<Bytes>* results) {
    for (const Pub& p : peers) {
      Bytes z(64);
      uint32_t length = 64;
      if (kas->Agree(p.get()) == kOk && kas->GetKeyMaterial(0, z.data(), &length) == kOk) z.resize(length);
      results->push_back(z);
    }
  };
  std::thread a(run, first.get(), &got[0]), b(run, second.get(), &got[1]);
  a.join();
  b.join();
  EXPECT_EQ(expected, got[0]);
  EXPECT_EQ(expected, got[1]);
}


// One peer key loaded without a check serves agreements on several threads
// at once, as a key the engine's cache hands out does: every agreement gets
// the same value, and the helgrind run of this case (CMakeLists.txt) finds
// no data race on the shared key object.
TEST(EckasAgreementTest, ThreadsOnOneUncheckedPeerKey) {
  cryptolib::test::SeededRng rng;
  const uint32_t m = 257;
  Kas owner = MakeKas(m, kDH1, rng);
  ASSERT_EQ(kOk, owner->GeneratePrivateKey());
  Kas peer = MakeKas(m, kDH1, rng);
  ASSERT_EQ(kOk, peer->GeneratePrivateKey());
  const Bytes peerPoint = PointBytes(*OwnPublic(*peer));
  IKASPublicKey* shared = nullptr;
  ASSERT_EQ(kOk, owner->NewPublicKey(&shared));
  Pub sharedKey(shared);
  ASSERT_EQ(kOk, shared->SetPublicKey(peerPoint.data(), static_cast<uint32_t>(peerPoint.size()), 0, 0));
  Pub ownPublic = OwnPublic(*owner);
  ASSERT_EQ(kOk, peer->Agree(ownPublic.get()));
  const Bytes expected = KeyMaterial(*peer, 0);

  constexpr int kThreads = 4;
  std::vector<Kas> users;
  for (int i = 0; i < kThreads; ++i) {
    IKASPrivateKey* clone = nullptr;
    ASSERT_EQ(kOk, owner->Clone(&clone));
    users.emplace_back(clone);
  }
  std::vector<Bytes> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 2; ++round) {
        Bytes z(64);
        uint32_t length = static_cast<uint32_t>(z.size());
        if (users[i]->Agree(shared) != kOk || users[i]->GetKeyMaterial(0, z.data(), &length) != kOk) length = 0;
        z.resize(length);
        got[i] = z;
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(expected, got[i]) << "thread " << i;
}

}  // namespace
}  // namespace cryptolib::eckas::test
