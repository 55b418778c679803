// The named prime curves' fast field and scalar multiplications against
// OpenSSL: field products and inverses against BN_mod_mul / BN_mod_inverse,
// and every multiplication against EC_POINT_mul, on random scalars and the
// edge scalars (0, 1, 2, n - 1, n - 2, long zero runs).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/ec/pcurve/fast_order_inverse.h"
#include "cryptolib/ec/pcurve/fast_prime_curve.h"

namespace cryptolib::pcurve::test {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Point = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;
using Words = std::vector<uint32_t>;

Bn NewBn() { return Bn(BN_new(), BN_free); }

Words ToWords(const BIGNUM* v, int words) {
  std::vector<uint8_t> bytes(4 * static_cast<size_t>(words));
  EXPECT_GT(BN_bn2lebinpad(v, bytes.data(), static_cast<int>(bytes.size())), 0);
  Words w(static_cast<size_t>(words));
  for (int i = 0; i < words; ++i)
    w[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | uint32_t(bytes[4 * i + 3]) << 24;
  return w;
}

Bn FromWords(const Words& w) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : w)
    for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8_t>(v >> s));
  Bn r = NewBn();
  BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), r.get());
  return r;
}

// One curve in OpenSSL and its fast path, with the parameters as words.
struct Curve {
  explicit Curve(int nid) : group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free) {
    Bn p = NewBn(), a = NewBn(), b = NewBn();
    EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), nullptr);
    words = (BN_num_bits(p.get()) + 63) / 64 * 2;
    fast = FindFastPrimeCurve(ToWords(p.get(), words).data(), ToWords(a.get(), words).data(),
                              ToWords(b.get(), words).data(), ToWords(EC_GROUP_get0_order(group.get()), words).data(),
                              words);
    order = ToWords(EC_GROUP_get0_order(group.get()), words);
    prime = ToWords(p.get(), words);
  }
  Point NewPoint() const { return Point(EC_POINT_new(group.get()), EC_POINT_free); }
  // (x, y) of p, (0, 0) for the point at infinity.
  std::pair<Words, Words> Coordinates(const EC_POINT* p) const {
    if (EC_POINT_is_at_infinity(group.get(), p)) return {Words(words), Words(words)};
    Bn x = NewBn(), y = NewBn();
    EC_POINT_get_affine_coordinates(group.get(), p, x.get(), y.get(), nullptr);
    return {ToWords(x.get(), words), ToWords(y.get(), words)};
  }
  // k*P + l*G by OpenSSL.
  std::pair<Words, Words> Expected(const Words* l, const EC_POINT* p, const Words* k) const {
    Point r = NewPoint();
    Bn kb = k != nullptr ? FromWords(*k) : NewBn();
    Bn lb = l != nullptr ? FromWords(*l) : NewBn();
    EXPECT_EQ(EC_POINT_mul(group.get(), r.get(), l != nullptr ? lb.get() : nullptr, p,
                           p != nullptr ? kb.get() : nullptr, nullptr),
              1);
    return Coordinates(r.get());
  }
  Words RandomBelowOrder() const {
    Bn k = NewBn();
    BN_rand_range(k.get(), EC_GROUP_get0_order(group.get()));
    return ToWords(k.get(), words);
  }
  // A random point of the group, as OpenSSL point and coordinates.
  Point RandomPoint() const {
    Point r = NewPoint();
    Bn k = FromWords(RandomBelowOrder());
    EC_POINT_mul(group.get(), r.get(), k.get(), nullptr, nullptr, nullptr);
    return r;
  }
  // The edge scalars and a few random ones, all below n.
  std::vector<Words> Scalars() const {
    std::vector<Words> s;
    Words zero(words), one(words), two(words);
    one[0] = 1;
    two[0] = 2;
    s.push_back(zero);
    s.push_back(one);
    s.push_back(two);
    Bn n = FromWords(order), t = NewBn();
    BN_sub(t.get(), n.get(), BN_value_one());
    s.push_back(ToWords(t.get(), words));
    BN_sub_word(t.get(), 1);
    s.push_back(ToWords(t.get(), words));
    // Long runs of zero and of one bits: 2^200 + 1 and 2^k - 1.
    Words sparse(words);
    sparse[0] = 1;
    sparse[200 / 32] |= 1u << (200 % 32);
    s.push_back(sparse);
    Words dense(words);
    for (int i = 0; i < words / 2; ++i) dense[i] = 0xffffffffu;
    s.push_back(dense);
    // Windows that carry: 16 and 17 in every 5-bit window, 32 and 33 in 6-bit ones.
    Bn pattern = NewBn();
    for (int i = 0; i < 50; ++i) BN_set_bit(pattern.get(), 5 * i + 4);
    s.push_back(ToWords(pattern.get(), words));
    // The variable point's table at its first entry and at an odd entry
    // made by the table's last single sum: 1, then 15, in every 5-bit
    // window (below 2^255, so below every n).
    Bn firstEntry = NewBn(), fifteens = NewBn();
    for (int i = 0; i < 51; ++i) {
      BN_set_bit(firstEntry.get(), 5 * i);
      for (int b = 0; b < 4; ++b) BN_set_bit(fifteens.get(), 5 * i + b);
    }
    s.push_back(ToWords(firstEntry.get(), words));
    s.push_back(ToWords(fifteens.get(), words));
    // 64 in every 7-bit window (the largest digit, no carry), then 65 (a
    // carry out of every window, digits -63), below 2^252 so below every n.
    Bn half = NewBn(), aboveHalf = NewBn();
    for (int i = 0; i < 36; ++i) {
      BN_set_bit(half.get(), 7 * i + 6);
      BN_set_bit(aboveHalf.get(), 7 * i + 6);
      BN_set_bit(aboveHalf.get(), 7 * i);
    }
    s.push_back(ToWords(half.get(), words));
    s.push_back(ToWords(aboveHalf.get(), words));
    // The first entry of every 7-bit row: digit 1 in each window, then
    // 2^252 - 1, whose digits are all -1 below a top digit 1.
    Bn ones = NewBn(), minusOnes = NewBn();
    for (int i = 0; i < 37; ++i) BN_set_bit(ones.get(), 7 * i);
    BN_set_bit(minusOnes.get(), 252);
    BN_sub_word(minusOnes.get(), 1);
    s.push_back(ToWords(ones.get(), words));
    s.push_back(ToWords(minusOnes.get(), words));
    // n's bits from 252 up over zeros (all ones in P-256's top 7-bit
    // window), and that minus one: the top bits less one over all ones.
    Bn top = NewBn();
    BN_rshift(top.get(), n.get(), 252);
    BN_lshift(top.get(), top.get(), 252);
    s.push_back(ToWords(top.get(), words));
    BN_sub_word(top.get(), 1);
    s.push_back(ToWords(top.get(), words));
    for (int i = 0; i < 8; ++i) s.push_back(RandomBelowOrder());
    return s;
  }

  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group;
  int words = 0;
  const IFastPrimeCurve* fast = nullptr;
  Words order, prime;
};

class FastPrimeCurveTest : public ::testing::TestWithParam<int> {
 protected:
  static const Curve& Get(int nid) {
    static std::map<int, std::unique_ptr<Curve>> curves;
    auto& c = curves[nid];
    if (c == nullptr) c = std::make_unique<Curve>(nid);
    return *c;
  }
  const Curve& c() const { return Get(GetParam()); }
};

TEST_P(FastPrimeCurveTest, FoundByItsParameters) {
  ASSERT_NE(c().fast, nullptr);
  EXPECT_EQ(c().fast->Words(), c().words);
  const auto g = c().Coordinates(EC_GROUP_get0_generator(c().group.get()));
  EXPECT_TRUE(c().fast->IsGenerator(g.first.data(), g.second.data()));
  EXPECT_TRUE(c().fast->OnCurve(g.first.data(), g.second.data()));
  Words off = g.second;
  off[0] ^= 1;
  EXPECT_FALSE(c().fast->OnCurve(g.first.data(), off.data()));
  // p itself is not a coordinate.
  EXPECT_FALSE(c().fast->OnCurve(c().prime.data(), g.second.data()));
}

// Scales l of Jacobian forms (x l^2, y l^3, l): 1, 2, p - 1 and `random`
// random nonzero values below p.
std::vector<Bn> JacobianScales(const BIGNUM* p, int random) {
  std::vector<Bn> scales;
  for (unsigned long small : {1ul, 2ul}) {
    scales.push_back(NewBn());
    BN_set_word(scales.back().get(), small);
  }
  scales.push_back(NewBn());
  BN_sub(scales.back().get(), p, BN_value_one());
  for (int r = 0; r < random; ++r) {
    scales.push_back(NewBn());
    do BN_rand_range(scales.back().get(), p);
    while (BN_is_zero(scales.back().get()));
  }
  return scales;
}

// A point given in Jacobian coordinates (x l^2, y l^3, l) comes back as
// OpenSSL's affine (x, y), for Z = l of 1, 2, p - 1 and random, and for the
// coordinates OpenSSL itself keeps; Z = 0 and a coordinate of p or more are
// refused with the output untouched.
TEST_P(FastPrimeCurveTest, AffineOfPublicJacobian) {
  const Curve& cv = c();
  ASSERT_NE(cv.fast, nullptr);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  const Bn p = FromWords(cv.prime);
  Bn x = NewBn(), y = NewBn(), l = NewBn(), l2 = NewBn(), X = NewBn(), Y = NewBn(), Z = NewBn();
  for (int i = 0; i < 6; ++i) {
    Point point = cv.RandomPoint();
    ASSERT_EQ(EC_POINT_get_affine_coordinates(cv.group.get(), point.get(), x.get(), y.get(), ctx.get()), 1);
    const Words ex = ToWords(x.get(), cv.words), ey = ToWords(y.get(), cv.words);
    const std::vector<Bn> scales = JacobianScales(p.get(), 4);
    std::vector<std::array<Words, 3>> forms;
    for (const Bn& scale : scales) {
      BN_copy(l.get(), scale.get());
      BN_mod_sqr(l2.get(), l.get(), p.get(), ctx.get());
      BN_mod_mul(X.get(), x.get(), l2.get(), p.get(), ctx.get());
      BN_mod_mul(Y.get(), y.get(), l2.get(), p.get(), ctx.get());
      BN_mod_mul(Y.get(), Y.get(), l.get(), p.get(), ctx.get());
      forms.push_back({ToWords(X.get(), cv.words), ToWords(Y.get(), cv.words), ToWords(l.get(), cv.words)});
    }
    ASSERT_EQ(EC_POINT_get_Jprojective_coordinates_GFp(cv.group.get(), point.get(), X.get(), Y.get(), Z.get(),
                                                       ctx.get()),
              1);
    forms.push_back({ToWords(X.get(), cv.words), ToWords(Y.get(), cv.words), ToWords(Z.get(), cv.words)});
    for (const auto& form : forms) {
      Words rx(cv.words), ry(cv.words);
      ASSERT_TRUE(cv.fast->AffineOfPublicJacobian(form[0].data(), form[1].data(), form[2].data(), rx.data(),
                                                  ry.data()));
      EXPECT_EQ(rx, ex);
      EXPECT_EQ(ry, ey);
    }
    // Refused: Z = 0, then Z, X and Y equal to p.
    const auto& form = forms.back();
    const Words zero(cv.words);
    const std::array<std::array<const Words*, 3>, 4> refused = {{{&form[0], &form[1], &zero},
                                                                 {&form[0], &form[1], &cv.prime},
                                                                 {&cv.prime, &form[1], &form[2]},
                                                                 {&form[0], &cv.prime, &form[2]}}};
    for (const auto& bad : refused) {
      Words rx(cv.words, 0x5a5a5a5au), ry(cv.words, 0x5a5a5a5au);
      EXPECT_FALSE(cv.fast->AffineOfPublicJacobian(bad[0]->data(), bad[1]->data(), bad[2]->data(), rx.data(),
                                                   ry.data()));
      EXPECT_EQ(rx, Words(cv.words, 0x5a5a5a5au));
      EXPECT_EQ(ry, Words(cv.words, 0x5a5a5a5au));
    }
  }
}

TEST_P(FastPrimeCurveTest, SecretVariablePoint) {
  const Curve& cv = c();
  ASSERT_NE(cv.fast, nullptr);
  Point p = cv.RandomPoint();
  const auto pc = cv.Coordinates(p.get());
  Words rx(cv.words), ry(cv.words);
  for (const Words& k : cv.Scalars()) {
    cv.fast->MultiplySecret(pc.first.data(), pc.second.data(), k.data(), rx.data(), ry.data());
    const auto expected = cv.Expected(nullptr, p.get(), &k);
    EXPECT_EQ(rx, expected.first);
    EXPECT_EQ(ry, expected.second);
  }
}

// k*P for a peer P given in Jacobian coordinates (x l^2, y l^3, l) with l
// of 1, 2, p - 1 and random: OpenSSL's k*P for every form, on the
// generator, its opposite (y = p - Gy), 2G and a random point, over the
// edge scalars. Z = 0, a coordinate of p and a point off the curve (held
// with Z = 1 and Z = 2) are refused with the output untouched.
TEST_P(FastPrimeCurveTest, SecretAtJacobianPoint) {
  const Curve& cv = c();
  ASSERT_NE(cv.fast, nullptr);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  const Bn p = FromWords(cv.prime);
  const EC_GROUP* group = cv.group.get();
  const std::vector<Bn> scales = JacobianScales(p.get(), 2);
  // (x l^2, y l^3, l) of the affine (x, y).
  const auto jacobian = [&](const Words& x, const Words& y, const BIGNUM* l) {
    Bn X = FromWords(x), Y = FromWords(y), l2 = NewBn();
    BN_mod_sqr(l2.get(), l, p.get(), ctx.get());
    BN_mod_mul(X.get(), X.get(), l2.get(), p.get(), ctx.get());
    BN_mod_mul(Y.get(), Y.get(), l2.get(), p.get(), ctx.get());
    BN_mod_mul(Y.get(), Y.get(), l, p.get(), ctx.get());
    return std::array<Words, 3>{ToWords(X.get(), cv.words), ToWords(Y.get(), cv.words), ToWords(l, cv.words)};
  };
  Bn two = NewBn(), minusOne = NewBn();
  BN_set_word(two.get(), 2);
  BN_sub(minusOne.get(), EC_GROUP_get0_order(group), BN_value_one());
  std::vector<Point> peers;
  peers.push_back(cv.NewPoint());
  EC_POINT_copy(peers.back().get(), EC_GROUP_get0_generator(group));
  for (const BIGNUM* multiple : {minusOne.get(), two.get()}) {
    peers.push_back(cv.NewPoint());
    EC_POINT_mul(group, peers.back().get(), multiple, nullptr, nullptr, ctx.get());
  }
  peers.push_back(cv.RandomPoint());
  const std::vector<Words> scalars = cv.Scalars();
  for (const Point& peer : peers) {
    const auto affine = cv.Coordinates(peer.get());
    std::vector<std::array<Words, 3>> forms;
    for (const Bn& l : scales) forms.push_back(jacobian(affine.first, affine.second, l.get()));
    for (const Words& k : scalars) {
      const auto expected = cv.Expected(nullptr, peer.get(), &k);
      for (const auto& form : forms) {
        Words rx(cv.words), ry(cv.words);
        ASSERT_TRUE(cv.fast->MultiplySecretAtJacobian(form[0].data(), form[1].data(), form[2].data(), k.data(),
                                                      rx.data(), ry.data()));
        EXPECT_EQ(rx, expected.first);
        EXPECT_EQ(ry, expected.second);
      }
    }
  }
  // Refused forms of the random point: Z = 0, Z, X and Y equal to p, and
  // the point with y + 1 (off the curve) at l = 1 and l = 2.
  const auto affine = cv.Coordinates(peers.back().get());
  const std::array<Words, 3> form = jacobian(affine.first, affine.second, scales[3].get());
  Bn offY = FromWords(affine.second);
  BN_mod_add(offY.get(), offY.get(), BN_value_one(), p.get(), ctx.get());
  const Words offYWords = ToWords(offY.get(), cv.words);
  const std::array<Words, 3> offAffine = jacobian(affine.first, offYWords, scales[0].get());
  const std::array<Words, 3> offJacobian = jacobian(affine.first, offYWords, scales[1].get());
  const Words zero(cv.words);
  const std::array<std::array<const Words*, 3>, 6> refused = {{{&form[0], &form[1], &zero},
                                                               {&form[0], &form[1], &cv.prime},
                                                               {&cv.prime, &form[1], &form[2]},
                                                               {&form[0], &cv.prime, &form[2]},
                                                               {&offAffine[0], &offAffine[1], &offAffine[2]},
                                                               {&offJacobian[0], &offJacobian[1], &offJacobian[2]}}};
  const Words k = cv.RandomBelowOrder();
  for (const auto& bad : refused) {
    Words rx(cv.words, 0x5a5a5a5au), ry(cv.words, 0x5a5a5a5au);
    EXPECT_FALSE(cv.fast->MultiplySecretAtJacobian(bad[0]->data(), bad[1]->data(), bad[2]->data(), k.data(),
                                                   rx.data(), ry.data()));
    EXPECT_EQ(rx, Words(cv.words, 0x5a5a5a5au));
    EXPECT_EQ(ry, Words(cv.words, 0x5a5a5a5au));
  }
}

TEST_P(FastPrimeCurveTest, SecretGenerator) {
  const Curve& cv = c();
  ASSERT_NE(cv.fast, nullptr);
  Words rx(cv.words), ry(cv.words);
  for (const Words& k : cv.Scalars()) {
    cv.fast->MultiplyBaseSecret(k.data(), rx.data(), ry.data());
    const auto expected = cv.Expected(&k, nullptr, nullptr);
    EXPECT_EQ(rx, expected.first);
    EXPECT_EQ(ry, expected.second);
  }
}

TEST_P(FastPrimeCurveTest, PublicScalars) {
  const Curve& cv = c();
  ASSERT_NE(cv.fast, nullptr);
  Point p = cv.RandomPoint();
  const auto pc = cv.Coordinates(p.get());
  const auto g = cv.Coordinates(EC_GROUP_get0_generator(cv.group.get()));
  std::vector<Words> scalars = cv.Scalars();
  // Scalars at and above n: n itself and a full-width value.
  scalars.push_back(cv.order);
  scalars.push_back(Words(cv.words, 0xffffffffu));
  Words rx(cv.words), ry(cv.words);
  for (size_t i = 0; i < scalars.size(); ++i) {
    const Words& k = scalars[i];
    const Words& l = scalars[(i + 3) % scalars.size()];
    cv.fast->MultiplyPublic(pc.first.data(), pc.second.data(), k.data(), cv.words, rx.data(), ry.data());
    auto expected = cv.Expected(nullptr, p.get(), &k);
    EXPECT_EQ(rx, expected.first) << i;
    EXPECT_EQ(ry, expected.second) << i;
    // l*G + k*P with the generator's table, and with P in both places.
    cv.fast->MultiplyTwoPublic(g.first.data(), g.second.data(), l.data(), pc.first.data(), pc.second.data(),
                               k.data(), cv.words, rx.data(), ry.data());
    expected = cv.Expected(&l, p.get(), &k);
    EXPECT_EQ(rx, expected.first) << i;
    EXPECT_EQ(ry, expected.second) << i;
    cv.fast->MultiplyTwoPublic(pc.first.data(), pc.second.data(), l.data(), pc.first.data(), pc.second.data(),
                               k.data(), cv.words, rx.data(), ry.data());
    Bn sum = FromWords(k), lb = FromWords(l);
    BN_add(sum.get(), sum.get(), lb.get());
    const Words total = ToWords(sum.get(), cv.words + 1);
    expected = cv.Expected(nullptr, p.get(), &total);
    EXPECT_EQ(rx, expected.first) << i;
    EXPECT_EQ(ry, expected.second) << i;
  }
  // k*G + (n - k)*G meets the point at infinity.
  const Words k = cv.RandomBelowOrder();
  Bn rest = FromWords(cv.order), kb = FromWords(k);
  BN_sub(rest.get(), rest.get(), kb.get());
  const Words restWords = ToWords(rest.get(), cv.words);
  cv.fast->MultiplyTwoPublic(g.first.data(), g.second.data(), k.data(), g.first.data(), g.second.data(),
                             restWords.data(), cv.words, rx.data(), ry.data());
  EXPECT_EQ(rx, Words(cv.words));
  EXPECT_EQ(ry, Words(cv.words));
}

// k^-1 mod n against BN_mod_inverse on the edge scalars and random ones,
// and on values at and above n (reduced first), with 0 giving 0.
TEST_P(FastPrimeCurveTest, OrderInverse) {
  const Curve& cv = c();
  const IFastOrderInverse* inverse = FindFastOrderInverse(cv.order.data(), cv.words);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse->Words(), cv.words);
  std::vector<Words> scalars = cv.Scalars();
  scalars.push_back(cv.order);
  scalars.push_back(Words(cv.words, 0xffffffffu));
  const Bn n = FromWords(cv.order);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  for (const Words& k : scalars) {
    Words r(cv.words);
    inverse->Invert(k.data(), r.data());
    Bn reduced = NewBn(), expected = NewBn();
    BN_nnmod(reduced.get(), FromWords(k).get(), n.get(), ctx.get());
    if (!BN_is_zero(reduced.get())) BN_mod_inverse(expected.get(), reduced.get(), n.get(), ctx.get());
    EXPECT_EQ(r, ToWords(expected.get(), cv.words));
    // In place.
    Words inPlace = k;
    inverse->Invert(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, r);
  }
  // Not an order: the prime, and the order with a word more set.
  EXPECT_EQ(FindFastOrderInverse(cv.prime.data(), cv.words), nullptr);
  Words longer = cv.order;
  longer.push_back(1);
  EXPECT_EQ(FindFastOrderInverse(longer.data(), cv.words + 1), nullptr);
}

// The reduction modulo n and the signing equations in n's Montgomery field
// against BN: numbers of one word more than n (up to all ones, near
// 2^(32 words + 32)), n itself, keys at and above n, the nonces 1, n - 1 and
// random ones.
TEST_P(FastPrimeCurveTest, OrderEquations) {
  const Curve& cv = c();
  const IFastOrderInverse* order = FindFastOrderInverse(cv.order.data(), cv.words);
  ASSERT_NE(order, nullptr);
  const Bn n = FromWords(cv.order);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  const int wide = cv.words + 1;
  std::vector<Words> numbers;
  for (Words w : cv.Scalars()) {
    w.push_back(0);
    numbers.push_back(w);
  }
  Words above = cv.order;
  above.push_back(0);
  numbers.push_back(above);  // n
  numbers.push_back(Words(wide, 0xffffffffu));  // 2^(32 wide) - 1
  Words topOnly(wide);
  topOnly[cv.words] = 0x80000000u;  // 2^(32 wide - 1)
  numbers.push_back(topOnly);
  for (int i = 0; i < 4; ++i) {
    Bn v = NewBn();
    BN_rand(v.get(), 32 * wide, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    numbers.push_back(ToWords(v.get(), wide));
  }
  auto reduced = [&](const Words& w) {
    Bn r = NewBn();
    BN_nnmod(r.get(), FromWords(w).get(), n.get(), ctx.get());
    return r;
  };
  for (const Words& a : numbers) {
    Words r(cv.words);
    order->Reduce(a.data(), wide, r.data());
    EXPECT_EQ(r, ToWords(reduced(a).get(), cv.words));
    Words narrow(a.begin(), a.begin() + cv.words);
    order->Reduce(narrow.data(), cv.words, r.data());
    EXPECT_EQ(r, ToWords(reduced(narrow).get(), cv.words));
  }
  Words one(cv.words), nMinusOne = cv.order;
  one[0] = 1;
  nMinusOne[0] -= 1;
  const std::vector<Words> nonces = {one, nMinusOne, cv.RandomBelowOrder(), cv.RandomBelowOrder()};
  for (const Words& d : numbers) {
    for (const Words& k : nonces) {
      const Words e = cv.RandomBelowOrder(), r = cv.RandomBelowOrder();
      Bn dn = reduced(d), rd = NewBn(), expected = NewBn(), kInverse = NewBn();
      BN_mod_mul(rd.get(), FromWords(r).get(), dn.get(), n.get(), ctx.get());
      BN_mod_add(rd.get(), rd.get(), FromWords(e).get(), n.get(), ctx.get());
      ASSERT_NE(BN_mod_inverse(kInverse.get(), FromWords(k).get(), n.get(), ctx.get()), nullptr);
      BN_mod_mul(expected.get(), rd.get(), kInverse.get(), n.get(), ctx.get());
      Words s(cv.words);
      order->EcdsaS(e.data(), r.data(), d.data(), wide, k.data(), s.data());
      EXPECT_EQ(s, ToWords(expected.get(), cv.words)) << "ECDSA";
      BN_mod_mul(rd.get(), FromWords(k).get(), FromWords(r).get(), n.get(), ctx.get());
      BN_mod_sub(rd.get(), rd.get(), FromWords(e).get(), n.get(), ctx.get());
      BN_mod_mul(expected.get(), rd.get(), dn.get(), n.get(), ctx.get());
      order->EcgdsaS(e.data(), r.data(), d.data(), wide, k.data(), s.data());
      EXPECT_EQ(s, ToWords(expected.get(), cv.words)) << "EC-GDSA";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, FastPrimeCurveTest,
                         ::testing::Values(NID_X9_62_prime256v1, NID_secp384r1, NID_secp521r1, NID_brainpoolP256r1,
                                           NID_brainpoolP256t1, NID_brainpoolP384r1, NID_secp256k1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = OBJ_nid2sn(info.param);
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace cryptolib::pcurve::test
