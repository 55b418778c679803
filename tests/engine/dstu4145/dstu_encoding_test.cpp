// The engine's named-curve table, DSTU 4145 point compression, the byte forms
// exchanged with the signature library and the parameter encoding, checked
// against Bouncy Castle (curves, DSTU4145PointEncoder) and OpenSSL
// (BN_bn2lebinpad, BN_GF2m, EC_POINT).
#include <openssl/objects.h>

#include <cstring>

#include "engine/bridges/dstu_curves.h"
#include "engine/bridges/velmar_dstu4145.h"
#include "engine/common/engine_objects.h"
#include "engine/uadstu/dstu_params.h"
#include "tests/engine/dstu4145/dstu_oracle.h"
#include "tests/support/test_seed.h"

namespace {

using namespace dstutest;
using velmar::dstu_curve_group;

// These deleters let unique_ptr own the OpenSSL and engine objects, so that they are freed even
// when an ASSERT leaves a test early. A Group therefore owns what dstu_curve_group returns.
struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
using Group = std::unique_ptr<EC_GROUP, GroupFree>;
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using Point = std::unique_ptr<EC_POINT, PointFree>;
struct KeyFree {
  void operator()(velmar::DSTU_KEY* k) const { velmar::DSTU_KEY_free(k); }
};
using Key = std::unique_ptr<velmar::DSTU_KEY, KeyFree>;

// Gives a scalar from 1 to n - 1, where n is the group's order. The 512 random bits are reduced
// modulo n, and a result of 0 becomes 1, so a multiple of the base point made with it is never the
// point at infinity. For P-521 the order is longer than 512 bits, so there the reduction changes
// nothing.
Bn RandomScalar(const EC_GROUP* group) {
  Bn k(BN_new());
  Bytes bytes(64);
  for (auto& b : bytes) b = static_cast<uint8_t>(vytest::NextRandom());
  BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), k.get());
  BN_CTX* ctx = BN_CTX_new();
  BN_nnmod(k.get(), k.get(), EC_GROUP_get0_order(group), ctx);
  BN_CTX_free(ctx);
  if (BN_is_zero(k.get())) BN_one(k.get());
  return k;
}

// With k in the generator's place and no second point, EC_POINT_mul computes k times the base
// point. The point is returned as OpenSSL left it, which may be in projective form;
// PointAsOpensslAffineCoordinates relies on that.
Point Multiple(const EC_GROUP* group, const BIGNUM* k) {
  Point p(EC_POINT_new(group));
  EC_POINT_mul(group, p.get(), k, nullptr, nullptr, nullptr);
  return p;
}

// Both numbers are replaced by new ones, so the caller may pass empty holders. The point must not
// be the point at infinity, which has no affine coordinates.
void Coordinates(const EC_GROUP* group, const EC_POINT* p, Bn& x, Bn& y) {
  x.reset(BN_new());
  y.reset(BN_new());
  EC_POINT_get_affine_coordinates(group, p, x.get(), y.get(), nullptr);
}

// Rounds the degree up to whole bytes: 163 gives 170 / 8 = 21, 257 gives 33 and 521 gives 66.
size_t FieldBytes(const EC_GROUP* group) { return (static_cast<size_t>(EC_GROUP_get_degree(group)) + 7) / 8; }

TEST(DstuCurveTable, TenCurvesEqualBouncyCastlesNamedCurves) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const auto& bc = BcCurves();
  ASSERT_EQ(bc.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("curve index " + std::to_string(i));
    Group group(dstu_curve_group(i));
    ASSERT_NE(group, nullptr);
    Bn p(BN_new()), a(BN_new()), b(BN_new()), x, y;
    ASSERT_EQ(EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), nullptr), 1);
    int e[7] = {};
    // The array receives the exponents in falling order, then 0 for the constant term and -1 as
    // the end marker. A pentanomial fills {m, k3, k2, k1, 0, -1}, so the call returns 6 and terms
    // is 5; a trinomial returns 4 and terms is 3.
    const int terms = BN_GF2m_poly2arr(p.get(), e, 6) - 1;  // less the end marker
    EXPECT_EQ(e[0], bc[i].m);
    // Bouncy Castle reports k2 as 0 for a trinomial, whose one middle exponent is then k1.
    if (bc[i].k2 == 0) {
      EXPECT_EQ(terms, 3);
      EXPECT_EQ(e[1], bc[i].k1);
    } else {
      EXPECT_EQ(terms, 5);
      // Bouncy Castle counts its exponents from the smallest, the array from the largest, so k3 is
      // compared first.
      EXPECT_EQ(e[1], bc[i].k3);
      EXPECT_EQ(e[2], bc[i].k2);
      EXPECT_EQ(e[3], bc[i].k1);
    }
    EXPECT_EQ(vytest::BnHexUnpadded(a.get()), bc[i].a);
    EXPECT_EQ(vytest::BnHexUnpadded(b.get()), bc[i].b);
    EXPECT_EQ(vytest::BnHexUnpadded(EC_GROUP_get0_order(group.get())), bc[i].n);
    Coordinates(group.get(), EC_GROUP_get0_generator(group.get()), x, y);
    EXPECT_EQ(vytest::BnHexUnpadded(x.get()), bc[i].gx);
    EXPECT_EQ(vytest::BnHexUnpadded(y.get()), bc[i].gy);
    // The table's groups carry cofactor 1 and their curve's identifier.
    EXPECT_TRUE(BN_is_one(EC_GROUP_get0_cofactor(group.get())));
    EXPECT_EQ(EC_GROUP_get_curve_name(group.get()), velmar::velmar_curve_nid(i));
    // The index and the identifier must map to each other both ways, since the parameter code goes
    // from one to the other.
    EXPECT_EQ(velmar::dstu_curve_index(velmar::velmar_curve_nid(i)), i);
  }
  // Index 10 is one past the last curve, and an identifier from outside the table gives -1.
  EXPECT_EQ(dstu_curve_group(10), nullptr);
  EXPECT_EQ(velmar::dstu_curve_index(NID_X9_62_prime256v1), -1);
}

// Random multiples of G on curves with A = 1 and A = 0, compressed here and
// by DSTU4145PointEncoder, then decompressed here from Bouncy Castle's bytes.
TEST(DstuPointCompression, EqualsBouncyCastleOnBothTraces) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Case {
    int index;
    Bytes ours;
    Bn x, y;
  };
  // Cases and lines are filled together, six points on each of four curves, so answers[i] belongs
  // to cases[i] and one run of Bouncy Castle serves all 24.
  std::vector<Case> cases;
  std::vector<std::string> lines;
  for (int index : {0, 2, 6, 9}) {
    Group group(dstu_curve_group(index));
    for (int j = 0; j < 6; ++j) {
      Case c{index, {}, nullptr, nullptr};
      Point p = Multiple(group.get(), RandomScalar(group.get()).get());
      Coordinates(group.get(), p.get(), c.x, c.y);
      c.ours.resize(FieldBytes(group.get()));
      ASSERT_EQ(velmar::dstu_point_compress(group.get(), p.get(), c.ours.data(), c.ours.size()), 1);
      lines.push_back("dstu-point-encode " + std::to_string(index) + " " + vytest::BnHexUnpadded(c.x.get()) + " " + vytest::BnHexUnpadded(c.y.get()));
      cases.push_back(std::move(c));
    }
  }
  const auto answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(answers.size(), cases.size());
  // Records which values of the trace bit occurred. Each value turns up for about half of the
  // points, so 24 points miss one of them only about once in eight million runs.
  bool traces[2] = {false, false};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("curve index " + std::to_string(c.index));
    EXPECT_EQ(vytest::ToHex(c.ours), answers[i]);
    // The encoding is big-endian, so bit 0 of the field element is in the last byte.
    traces[c.ours.back() & 1] = true;  // bit 0 carries Tr(y / x)
    Group group(dstu_curve_group(c.index));
    Point back(EC_POINT_new(group.get()));
    const Bytes bc = vytest::Hex(answers[i]);
    ASSERT_EQ(velmar::dstu_point_uncompress(bc.size(), bc.data(), group.get(), back.get()), 1);
    Bn x, y;
    Coordinates(group.get(), back.get(), x, y);
    EXPECT_EQ(BN_cmp(x.get(), c.x.get()), 0);
    EXPECT_EQ(BN_cmp(y.get(), c.y.get()), 0);
  }
  EXPECT_TRUE(traces[0] && traces[1]) << "both values of Tr(y/x) were met";
}

TEST(DstuPointCompression, ZeroXAndShortBuffers) {
  for (int index : {0, 6}) {
    Group group(dstu_curve_group(index));
    const size_t size = FieldBytes(group.get());
    // OpenSSL's own decompression of x = 0 gives (0, sqrt(B)).
    Bn zero(BN_new());
    BN_zero(zero.get());
    Point expected(EC_POINT_new(group.get()));
    ASSERT_EQ(EC_POINT_set_compressed_coordinates(group.get(), expected.get(), zero.get(), 0, nullptr), 1);
    // An encoding of all zero bytes stands for x = 0. The point there cannot go through the usual
    // y / x, since x has no inverse, so it is a case of its own in both directions.
    const Bytes zeros(size, 0);
    Point ours(EC_POINT_new(group.get()));
    ASSERT_EQ(velmar::dstu_point_uncompress(zeros.size(), zeros.data(), group.get(), ours.get()), 1);
    EXPECT_EQ(EC_POINT_cmp(group.get(), ours.get(), expected.get(), nullptr), 0);
    // Filled with a value other than 0, so that a byte the compression failed to write would show
    // up against the expected zeros.
    Bytes out(size, 0xAA);
    ASSERT_EQ(velmar::dstu_point_compress(group.get(), expected.get(), out.data(), out.size()), 1);
    EXPECT_EQ(out, zeros);
    // A buffer one byte below the field's length is refused with 0.
    EXPECT_EQ(velmar::dstu_point_compress(group.get(), expected.get(), out.data(), size - 1), 0);
  }
}

// An x whose equation has no solution names no point: refused here and by
// Bouncy Castle alike.
TEST(DstuPointCompression, RefusesWhatBouncyCastleRefuses) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  Group group(dstu_curve_group(0));
  std::vector<Bytes> inputs;
  std::vector<std::string> lines;
  // Half of all x name no point: 16 draws held none of them once in 65536
  // runs, 40 once in some 10^12.
  for (int i = 0; i < 40; ++i) {
    Bytes x(FieldBytes(group.get()));
    for (auto& b : x) b = static_cast<uint8_t>(vytest::NextRandom());
    // The 21 bytes hold 168 bits. The first byte carries bits 160 to 167, and the mask keeps only
    // 160 to 162, the highest that a 163-bit field element has.
    x[0] &= 0x07;  // below 2^163
    x.back() |= 2;  // x is not 0 or 1
    inputs.push_back(x);
    lines.push_back("dstu-point-decode 0 " + vytest::ToHex(x));
  }
  const auto answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(answers.size(), inputs.size());
  int refused = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    Point p(EC_POINT_new(group.get()));
    const bool ours = velmar::dstu_point_uncompress(inputs[i].size(), inputs[i].data(), group.get(), p.get()) == 1;
    // Searching backwards from position 0 can match only at the start, so this tests whether the
    // answer begins with "error".
    const bool theirs = answers[i].rfind("error", 0) != 0;
    EXPECT_EQ(ours, theirs) << vytest::ToHex(inputs[i]);
    refused += ours ? 0 : 1;
  }
  // Without at least one refusal the loop would have compared successes only.
  EXPECT_GT(refused, 0) << "some inputs were no points";
}

TEST(DstuByteForms, PrivateScalarAsBnBn2lebinpad) {
  Group group(dstu_curve_group(6));
  EC_KEY* key = EC_KEY_new();
  EC_KEY_set_group(key, group.get());
  // The scalars take 1, 2 and 32 bytes. For 1FF the expected bytes are FF 01, which shows the
  // reversed order that a one-byte scalar cannot show.
  for (const char* hex : {"5", "1FF", "1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF1234567890ABCDEF"}) {
    Bn d = HexBn(hex);
    ASSERT_EQ(EC_KEY_set_private_key(key, d.get()), 1);
    // The length is that of the number itself, not of the field: the scalar 5 takes one byte,
    // although this curve's field elements take 33.
    const size_t needed = static_cast<size_t>(BN_num_bytes(d.get()));
    Bytes expected(needed);
    BN_bn2lebinpad(d.get(), expected.data(), static_cast<int>(needed));
    size_t length = 0;
    // With no buffer the call only reports the length.
    ASSERT_EQ(velmar::velmar_ec_private_key_le(key, nullptr, &length), 1);
    EXPECT_EQ(length, needed);
    Bytes out(needed + 4, 0xEE);
    length = needed - 1;  // too short: only the length comes back
    // The call returns 1 even though nothing was copied, so a caller has to compare the length
    // that comes back with the size it offered.
    ASSERT_EQ(velmar::velmar_ec_private_key_le(key, out.data(), &length), 1);
    EXPECT_EQ(length, needed);
    // The first byte still has its fill value, so the short call wrote nothing there.
    EXPECT_EQ(out[0], 0xEE);
    // The length is the buffer's size on the way in and the bytes needed on the way out, so it has
    // to be set again before each call.
    length = out.size();
    ASSERT_EQ(velmar::velmar_ec_private_key_le(key, out.data(), &length), 1);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(needed)), expected);
  }
  EC_KEY_free(key);
}

// X then Y little-endian, both padded to the longer coordinate; a point
// whose coordinates differ in byte length shows the padding.
TEST(DstuByteForms, PublicPointPaddedToTheLongerCoordinate) {
  Group group(dstu_curve_group(6));
  EC_KEY* key = EC_KEY_new();
  EC_KEY_set_group(key, group.get());
  int unequal = 0;
  // A coordinate on this curve needs 33 bytes when bit 256 is set and fewer otherwise, so about
  // half of the draws have unequal lengths and two are found well within 40.
  for (int i = 0; i < 40 && unequal < 2; ++i) {
    Point q = Multiple(group.get(), RandomScalar(group.get()).get());
    Bn x, y;
    Coordinates(group.get(), q.get(), x, y);
    if (BN_num_bytes(x.get()) == BN_num_bytes(y.get()) && i < 39) continue;
    ++unequal;
    ASSERT_EQ(EC_KEY_set_public_key(key, q.get()), 1);
    // With x of 33 bytes and y of 32, half is 33 and the result 66 bytes; the shorter y ends in a
    // zero byte, since the high end comes last in little-endian order.
    const int half = std::max(BN_num_bytes(x.get()), BN_num_bytes(y.get()));
    Bytes expected(2 * static_cast<size_t>(half));
    BN_bn2lebinpad(x.get(), expected.data(), half);
    BN_bn2lebinpad(y.get(), expected.data() + half, half);
    size_t length = 0;
    ASSERT_EQ(velmar::velmar_ec_public_key_le(key, nullptr, &length), 1);
    EXPECT_EQ(length, expected.size());
    Bytes out(expected.size() + 3, 0);
    length = expected.size() - 1;
    ASSERT_EQ(velmar::velmar_ec_public_key_le(key, out.data(), &length), 1);
    EXPECT_EQ(length, expected.size()) << "a short buffer only gets the length";
    length = out.size();
    ASSERT_EQ(velmar::velmar_ec_public_key_le(key, out.data(), &length), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
    // Back through the setter, with zero bytes added at the high end of each half.
    Bytes wide(2 * static_cast<size_t>(half + 2), 0);
    std::memcpy(wide.data(), expected.data(), static_cast<size_t>(half));
    // Y has to begin at the middle of the buffer, because the setter is given only the total
    // length. With half = 33 the buffer has 70 bytes and Y starts at 35. The zeros after each
    // coordinate are at its high end and leave the value unchanged.
    std::memcpy(wide.data() + half + 2, expected.data() + half, static_cast<size_t>(half));
    EC_KEY* other = EC_KEY_new();
    // The setter reads a point on the key's own curve, so the group goes in first.
    EC_KEY_set_group(other, group.get());
    ASSERT_EQ(velmar::velmar_ec_set_public_key_le(wide.data(), wide.size(), other), 1);
    EXPECT_EQ(EC_POINT_cmp(group.get(), EC_KEY_get0_public_key(other), q.get(), nullptr), 0);
    EC_KEY_free(other);
  }
  EXPECT_EQ(unequal, 2);
  EC_KEY_free(key);
}

// A point's X then Y, each little-endian in the field's byte length, equal
// to OpenSSL's affine coordinates: on binary-field curves (read without a
// BN_CTX) and on prime-field ones (the affine fast read, the projective
// result of a multiplication and a doubling's, which the named curves with
// a fast library path make affine there, and a prime curve without one).
// The point at infinity and a short buffer are refused.
TEST(DstuByteForms, PointAsOpensslAffineCoordinates) {
  struct Case {
    const char* name;
    Group group;
  };
  Case cases[] = {{"DSTU m=163", Group(dstu_curve_group(0))},
                  {"DSTU m=257", Group(dstu_curve_group(6))},
                  {"DSTU m=431", Group(dstu_curve_group(9))},
                  {"P-256", Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1))},
                  {"P-384", Group(EC_GROUP_new_by_curve_name(NID_secp384r1))},
                  {"P-521", Group(EC_GROUP_new_by_curve_name(NID_secp521r1))},
                  {"secp256k1", Group(EC_GROUP_new_by_curve_name(NID_secp256k1))},
                  {"brainpoolP256r1", Group(EC_GROUP_new_by_curve_name(NID_brainpoolP256r1))},
                  {"secp224r1", Group(EC_GROUP_new_by_curve_name(NID_secp224r1))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EC_GROUP* group = c.group.get();
    ASSERT_NE(group, nullptr);
    const size_t half = FieldBytes(group);
    for (int i = 0; i < 4; ++i) {
      // Half of the point, so that its doubling (left projective by
      // OpenSSL's prime-field methods) is the point q.
      Point halfPoint = Multiple(group, RandomScalar(group).get());
      Point q(EC_POINT_new(group));
      // The doubling cannot give the point at infinity: the halved point is a multiple of the base
      // point other than infinity, and the order is an odd prime.
      ASSERT_EQ(EC_POINT_dbl(group, q.get(), halfPoint.get(), nullptr), 1);
      Point product = Multiple(group, RandomScalar(group).get());
      Bn x, y;
      Coordinates(group, q.get(), x, y);
      Bytes expected(2 * half);
      BN_bn2lebinpad(x.get(), expected.data(), static_cast<int>(half));
      BN_bn2lebinpad(y.get(), expected.data() + half, static_cast<int>(half));
      // The multiple as it came out, then the same point set from its
      // coordinates (Z = 1).
      Point affine(EC_POINT_new(group));
      // The same point as q in another internal form, so both must give the same bytes in the loop
      // below.
      ASSERT_EQ(EC_POINT_set_affine_coordinates(group, affine.get(), x.get(), y.get(), nullptr), 1);
      Bn productX, productY;
      Coordinates(group, product.get(), productX, productY);
      Bytes productExpected(2 * half);
      BN_bn2lebinpad(productX.get(), productExpected.data(), static_cast<int>(half));
      BN_bn2lebinpad(productY.get(), productExpected.data() + half, static_cast<int>(half));
      Bytes productOut(2 * half);
      size_t productLength = 0;
      // The product is passed on just as the multiplication left it; the expected bytes come from
      // OpenSSL's own conversion to affine coordinates.
      ASSERT_EQ(velmar::velmar_ec_point_le(group, product.get(), productOut.data(), productOut.size(), &productLength),
                1);
      EXPECT_EQ(productOut, productExpected) << "a multiplication's result";
      for (const EC_POINT* p : {static_cast<const EC_POINT*>(q.get()), static_cast<const EC_POINT*>(affine.get())}) {
        // Two bytes more than the point needs, filled with 0xEE so that a write past its end can
        // be seen.
        Bytes out(2 * half + 2, 0xEE);
        size_t length = 0;
        ASSERT_EQ(velmar::velmar_ec_point_le(group, p, out.data(), out.size(), &length), 1);
        EXPECT_EQ(length, 2 * half);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(2 * half)), expected);
        EXPECT_EQ(out[2 * half], 0xEE) << "wrote past the point";
        // Here a short buffer is an error with result 0, unlike velmar_ec_private_key_le and
        // velmar_ec_public_key_le, which return 1 and give the needed length.
        EXPECT_EQ(velmar::velmar_ec_point_le(group, p, out.data(), 2 * half - 1, &length), 0)
            << "a buffer one byte short";
      }
    }
    Point infinity(EC_POINT_new(group));
    ASSERT_EQ(EC_POINT_set_to_infinity(group, infinity.get()), 1);
    Bytes out(2 * half);
    size_t length = 0;
    // The point at infinity has no X and Y to write, so the call has to fail even with a buffer of
    // full size.
    EXPECT_EQ(velmar::velmar_ec_point_le(group, infinity.get(), out.data(), out.size(), &length), 0);
  }
}

// Builds a SEQUENCE of the curve's object identifier and, when one is given, the S-box as an OCTET
// STRING. An empty S-box leaves the field out altogether. The length is not checked here, which
// lets EdgeCases build S-boxes of 63 and 65 bytes.
Bytes NamedParamsDer(int index, const Bytes& sbox = {}) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d allocates the output itself, so it is freed below once the bytes are
  // copied.
  const int n = i2d_ASN1_OBJECT(OBJ_nid2obj(velmar::velmar_curve_nid(index)), &der);
  const Bytes oid(der, der + n);
  OPENSSL_free(der);
  return Tlv(0x30, Cat({oid, sbox.empty() ? Bytes{} : Tlv(0x04, sbox)}));
}

// Parses the parameters and turns them into a key that the caller owns. Null means that either
// step refused the input, the DER itself or the values in it. The flag says in which byte order
// the numbers of a custom curve are read.
velmar::DSTU_KEY* Decode(const Bytes& der, bool littleEndian) {
  // The parser moves the pointer it is given, so it gets a copy.
  const unsigned char* p = der.data();
  auto* params = reinterpret_cast<velmar::DSTU_AlgorithmParameters*>(
      ASN1_item_d2i(nullptr, &p, static_cast<long>(der.size()), ASN1_ITEM_rptr(DSTU_AlgorithmParameters)));
  if (params == nullptr) return nullptr;
  velmar::DSTU_KEY* key = velmar::dstu_params_to_key(params, littleEndian);
  ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(params), ASN1_ITEM_rptr(DSTU_AlgorithmParameters));
  return key;
}

// The reverse of Decode: key to parameters to DER. An empty result stands for a failure, which
// cannot be mistaken for an encoding because a SEQUENCE has at least its tag and length.
Bytes Encode(const velmar::DSTU_KEY* key, bool littleEndian) {
  velmar::DSTU_AlgorithmParameters* params = velmar::dstu_key_to_params(key, littleEndian);
  if (params == nullptr) return {};
  unsigned char* der = nullptr;
  const int n = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(params), &der, ASN1_ITEM_rptr(DSTU_AlgorithmParameters));
  ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(params), ASN1_ITEM_rptr(DSTU_AlgorithmParameters));
  // A failed i2d may return a negative count; limiting it to 0 gives an empty result instead of a
  // backward range.
  Bytes out(der, der + std::max(n, 0));
  OPENSSL_free(der);
  return out;
}

// Takes the base point's compressed form from Bouncy Castle, so that the custom parameters do not
// depend on the engine's own compression. It is empty when no answer came, which callers have to
// check.
Bytes BcCompressedG(int index) {
  const BcCurve& c = BcCurves().at(static_cast<size_t>(index));
  const auto answers = vytest::RunBouncyCastleLines({"dstu-point-encode " + std::to_string(index) + " " + c.gx + " " + c.gy});
  return answers.empty() ? Bytes{} : vytest::Hex(answers[0]);
}

TEST(DstuParameters, CustomCurvesReadAndWrittenInBothByteOrders) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  for (int index : {0, 6}) {  // a pentanomial and a trinomial
    const Bytes g = BcCompressedG(index);
    ASSERT_FALSE(g.empty());
    for (bool le : {true, false}) {
      SCOPED_TRACE("curve index " + std::to_string(index) + (le ? " little-endian" : " big-endian"));
      const Bytes der = CustomParamsDer(BcCurves()[static_cast<size_t>(index)], g, le);
      // The DER has to be read in the byte order it was built with, so the same flag goes to
      // CustomParamsDer, Decode and Encode.
      Key key(Decode(der, le));
      ASSERT_NE(key, nullptr);
      // The group still belongs to the key and is valid only while the key lives.
      const EC_GROUP* group = EC_KEY_get0_group(key->ec);
      // The table curve's values under the private marker, never a table name.
      EXPECT_TRUE(velmar::dstu_group_is_table_curve(group, index));
      EXPECT_EQ(EC_GROUP_get_curve_name(group), velmar::dstu_custom_curve_marker());
      EXPECT_EQ(velmar::dstu_curve_index(EC_GROUP_get_curve_name(group)), -1);
      EXPECT_EQ(EC_GROUP_get_degree(group), BcCurves()[static_cast<size_t>(index)].m);
      EXPECT_EQ(Encode(key.get(), le), der) << "written back in the custom form";
    }
  }
}

TEST(DstuParameters, EdgeCases) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  const Bytes defaultSbox(velmar::dstu_default_sbox, velmar::dstu_default_sbox + 64);
  Bytes ownSbox = defaultSbox;
  // One changed byte is enough to make this S-box differ from the default, so it has to be kept
  // and written.
  ownSbox[5] ^= 0x11;
  const Bytes g = BcCompressedG(0);
  BcCurve wrongOrder = BcCurves()[0];
  Bn n = HexBn(wrongOrder.n);
  // Adding 2 keeps the order odd and of a plausible size, so it can be told from the right one
  // only by comparing or checking the value.
  BN_add_word(n.get(), 2);
  wrongOrder.n = vytest::BnHexUnpadded(n.get());
  BcCurve wrongA = BcCurves()[0];
  wrongA.a = "2";
  struct Case {
    const char* what;
    Bytes der;
    bool decodes;
    Bytes written;  // empty: as read
  } cases[] = {
      {"named curve", NamedParamsDer(6), true, {}},
      {"own S-box kept", NamedParamsDer(6, ownSbox), true, {}},
      {"default S-box not written", NamedParamsDer(6, defaultSbox), true, NamedParamsDer(6)},
      {"S-box of 63 bytes", NamedParamsDer(6, Bytes(63, 0x11)), false, {}},
      {"S-box of 65 bytes", NamedParamsDer(6, Bytes(65, 0x11)), false, {}},
      {"curve of no table", Tlv(0x30, Tlv(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07})), false, {}},
      {"order not the curve's", CustomParamsDer(wrongOrder, g, true), false, {}},
      {"A outside 0 and 1", CustomParamsDer(wrongA, g, true), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Key key(Decode(c.der, true));
    // An ASSERT, because the lines below use the key and may only run when it exists as expected.
    ASSERT_EQ(key != nullptr, c.decodes);
    if (!c.decodes) continue;
    // No S-box is stored when the input has none or has the default one. The first is the plain
    // named curve; the second is the one row with its own expected output. For the row with the
    // changed S-box both conditions are false, so the key must hold one.
    EXPECT_EQ(key->sbox == nullptr, c.der == NamedParamsDer(6) || !c.written.empty());
    EXPECT_EQ(Encode(key.get(), true), c.written.empty() ? c.der : c.written);
  }
  // A key holding the default S-box explicitly is written without it too.
  Key key(Decode(NamedParamsDer(6), true));
  // Decoding drops the default S-box, as the table above checks, so it is set by hand here to
  // reach the encoder's own comparison. The key gets a copy, not the shared default table.
  key->sbox = velmar::dstu_sbox_copy(velmar::dstu_default_sbox);
  EXPECT_EQ(Encode(key.get(), true), NamedParamsDer(6));
}

}  // namespace
