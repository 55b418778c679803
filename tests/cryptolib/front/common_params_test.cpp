// The public system-parameter objects: checks, byte order, point forms, the
// parameter A per family and the field polynomial rebuilt from its exponents
// (checked against OpenSSL's GF(2^m) polynomial conversion).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <vector>

#include "cryptolib/front/asym_dispatch.h"

namespace {

using cryptolib::CreateCommonSystemParams;
using cryptolib::ICommonSystemParams;
using Bytes = std::vector<uint8_t>;

// The object is given back through its own Release, never with delete; unique_ptr skips the call
// when the pointer is null.
struct Releaser {
  void operator()(ICommonSystemParams* p) const { p->Release(); }
};
using Params = std::unique_ptr<ICommonSystemParams, Releaser>;

// The middle byte of the code carries the family: 0x04110020 holds 0x11 = 17, the number the new
// object reports at index 11. The returned pointer owns the object.
Params Make(uint32_t code, uint32_t size) {
  ICommonSystemParams* p = nullptr;
  EXPECT_EQ(CreateCommonSystemParams(code, size, &p), 0);
  return Params(p);
}

int32_t Set(ICommonSystemParams& p, uint32_t index, const Bytes& value, uint32_t kind) {
  return p.SetParam(index, value.data(), static_cast<uint32_t>(value.size()), kind);
}

// Numbers travel as four little-endian bytes with kind 1, so 163 goes in as A3 00 00 00.
int32_t SetNumber(ICommonSystemParams& p, uint32_t index, uint32_t value) {
  const Bytes le = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return Set(p, index, le, 1);
}

// The value of an index, with the kind the object reports (0 when it sets none).
struct Got {
  int32_t status;
  Bytes value;
  uint32_t kind;
};
// The kind is input as well as output: index 6 compares it with the stored tag. On a failed call
// the value comes back empty, so the filler is never taken for data.
Got Get(ICommonSystemParams& p, uint32_t index, uint32_t kindIn = 0) {
  Got got{0, Bytes(1024, 0xEE), kindIn};
  uint32_t length = 1024;
  got.status = p.GetParam(index, got.value.data(), &length, &got.kind);
  got.value.resize(got.status == 0 ? length : 0);
  if (got.kind == kindIn && kindIn == 0) got.kind = 0;
  return got;
}

// Missing high bytes count as zero and bytes after the fourth are ignored: {2, 1} reads as 258, an
// empty value as 0.
uint32_t Number(const Bytes& le) {
  uint32_t v = 0;
  for (size_t i = 0; i < le.size() && i < 4; ++i) v |= uint32_t(le[i]) << (8 * i);
  return v;
}

// OpenSSL's little-endian bytes of the polynomial with the given exponents.
Bytes PolynomialFromOpenssl(std::vector<int> exponents, size_t size) {
  // BN_GF2m_arr2poly reads up to a -1, as 0 is a real exponent, that of the constant term. The
  // list is a copy, so the caller's stays unchanged.
  exponents.push_back(-1);
  BIGNUM* bn = BN_new();
  EXPECT_EQ(BN_GF2m_arr2poly(exponents.data(), bn), 1);
  Bytes out(size);
  // Pads with zeros up to size, and returns -1 instead if the polynomial does not fit.
  EXPECT_EQ(BN_bn2lebinpad(bn, out.data(), static_cast<int>(size)), static_cast<int>(size));
  BN_free(bn);
  return out;
}

TEST(CommonParams, NewObjectDefaults) {
  Params ec = Make(0x04110020, 163);
  EXPECT_EQ(ec->GetParamCount(), 12u);
  EXPECT_EQ(Get(*ec, 2).status, -7);  // no base point yet
  EXPECT_EQ(Get(*ec, 3).value, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Number(Get(*ec, 7).value), 163u);
  EXPECT_EQ(Number(Get(*ec, 11).value), 17u);
  EXPECT_EQ(ec->GetMode(), 0u);
  EXPECT_EQ(ec->GetOption(), 0);
  ec->SetMode(0x12345);
  ec->SetOption(7);
  EXPECT_EQ(ec->GetMode(), 0x12345u);
  EXPECT_EQ(ec->GetOption(), 7);
  EXPECT_EQ(ec->ReservedSetter(0, nullptr, 0, 0), -1);
  EXPECT_EQ(ec->ReservedGetter(0, nullptr), 0);

  Params kc = Make(0x04270021, 256);
  EXPECT_EQ(kc->GetParamCount(), 5u);
  EXPECT_EQ(Get(*kc, 2).status, -7);
  EXPECT_EQ(Get(*kc, 3).value, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Get(*kc, 4).value, (Bytes{0, 0, 0, 0}));
}

TEST(CommonParams, ArgumentChecks) {
  Params ec = Make(0x04110020, 163);
  Params kc = Make(0x04270021, 256);
  const Bytes one = {1};
  uint8_t buffer[8];
  uint32_t length = 8;
  uint32_t zero = 0;
  // The calls run in the order listed while the array is being initialised; the loop afterwards
  // only compares. Bytes(5, 1), in round brackets, is five bytes of value 1, too long for the
  // four-byte numbers.
  const struct {
    const char* what;
    int32_t got;
    int32_t status;
  } cases[] = {
      {"set index 12", Set(*ec, 12, one, 1), -5},
      {"set Koblitz index 5", Set(*kc, 5, one, 1), -5},
      {"set null bytes", ec->SetParam(1, nullptr, 4, 1), -8},
      {"set zero length", ec->SetParam(1, one.data(), 0, 1), -8},
      {"cofactor of 5 bytes", Set(*ec, 3, Bytes(5, 1), 1), -6},
      {"A of 5 bytes", Set(*ec, 4, Bytes(5, 1), 1), -6},
      {"Koblitz parameter 4 of 5 bytes", Set(*kc, 4, Bytes(5, 1), 1), -6},
      {"m of 5 bytes", Set(*ec, 7, Bytes(5, 1), 1), -6},
      {"family of 5 bytes", Set(*ec, 11, Bytes(5, 1), 1), -6},
      {"point kind 14", Set(*ec, 2, Bytes(3, 4), 14), -7},
      {"get index 12", ec->GetParam(12, buffer, &length, nullptr), -5},
      {"get Koblitz index 5", kc->GetParam(5, buffer, &length, nullptr), -5},
      {"get null buffer", ec->GetParam(3, nullptr, &length, nullptr), -8},
      {"get zero length", ec->GetParam(3, buffer, &zero, nullptr), -8},
      {"get null length", ec->GetParam(3, buffer, nullptr, nullptr), -14},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.status) << c.what;
  // A failed check leaves the object as it was.
  EXPECT_EQ(Number(Get(*ec, 3).value), 1u);
}

TEST(CommonParams, ByteStringsAreKeptLittleEndian) {
  Params ec = Make(0x04110020, 163);
  const Bytes be = {0x01, 0x02, 0x03};
  const Bytes le = {0x03, 0x02, 0x01};
  for (uint32_t index : {0u, 1u, 5u}) {
    ASSERT_EQ(Set(*ec, index, be, 0), 0);
    Got got = Get(*ec, index);
    // Kind 0 marks big-endian input, which is reversed on the way in; reading reports kind 1,
    // whichever way the bytes came.
    EXPECT_EQ(got.value, le) << index;
    EXPECT_EQ(got.kind, 1u);
    ASSERT_EQ(Set(*ec, index, be, 1), 0);  // already little-endian: stored as given
    EXPECT_EQ(Get(*ec, index).value, be) << index;
  }
  // A buffer one byte short reports the exact length.
  uint8_t buffer[2];
  uint32_t length = 2;
  EXPECT_EQ(ec->GetParam(1, buffer, &length, nullptr), -6);
  EXPECT_EQ(length, 3u);
  // The cofactor is read little-endian whatever the kind.
  ASSERT_EQ(Set(*ec, 3, Bytes{2, 1}, 0), 0);
  // Two bytes, 2 + 256 = 258, are widened to four with zeros at the high end.
  EXPECT_EQ(Get(*ec, 3).value, (Bytes{2, 1, 0, 0}));
}

TEST(CommonParams, BasePointForms) {
  const Bytes x = {0x11, 0x12, 0x13};  // big-endian
  const Bytes y = {0x21, 0x22};
  const Bytes xLe = {0x13, 0x12, 0x11};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // A pair is cut at half its length, rounded down: the seven bytes of the second case give 7 / 2
  // = 3 for each coordinate, and the trailing 0xFF is dropped. With the first byte 0x11, which is
  // no point prefix, kind 6 also halves the input: 11 11 and 12 13 become 11 11 and 13 12. A short
  // Y gets its zeros at the high end, after the last little-endian byte.
  const struct {
    const char* what;
    std::vector<std::pair<Bytes, uint32_t>> sets;  // value and kind, in order
    Bytes expected;
    uint32_t kind;
  } cases[] = {
      {"X then Y, big-endian, Y zero-extended", {{x, 4}, {y, 5}}, cat({xLe, {0x22, 0x21, 0x00}}), 7},
      {"X || Y", {{cat({x, {0x31, 0x32, 0x33}, {0xFF}}), 0}}, cat({xLe, {0x33, 0x32, 0x31}}), 7},
      {"X || Y little-endian", {{cat({x, x}), 7}}, cat({x, x}), 7},
      {"prefix || X || Y", {{cat({{4}, x, x}), 1}}, cat({xLe, xLe}), 7},
      {"X only clears Y", {{cat({x, x}), 0}, {x, 2}}, xLe, 9},
      {"prefix || X", {{cat({{3}, x}), 3}}, cat({{3}, xLe}), 10},
      {"encoded, uncompressed", {{cat({{4}, x, x}), 6}}, cat({xLe, xLe}), 7},
      {"encoded, compressed", {{cat({{2}, x}), 6}}, cat({{2}, xLe}), 10},
      {"encoded little-endian, compressed", {{cat({{3}, x}), 13}}, cat({{3}, x}), 10},
      {"encoded, other first byte", {{cat({{0x11}, x}), 6}}, {0x11, 0x11, 0x13, 0x12}, 7},
      {"Y only keeps X", {{x, 9}, {y, 12}}, cat({x, y, {0x00}}), 7},
  };
  for (uint32_t code : {0x04110020u, 0x04270021u}) {
    for (const auto& c : cases) {
      // A fresh object for each case, since the steps build on the point already stored: Y alone
      // joins the present X, while X alone discards Y.
      Params p = Make(code, 163);
      for (const auto& [value, kind] : c.sets) ASSERT_EQ(Set(*p, 2, value, kind), 0) << c.what;
      Got got = Get(*p, 2);
      EXPECT_EQ(got.status, 0) << c.what;
      EXPECT_EQ(got.value, c.expected) << c.what;
      EXPECT_EQ(got.kind, c.kind) << c.what;
    }
  }
}

TEST(CommonParams, ParameterAPerFamily) {
  const Bytes a = {0x01, 0x02};  // big-endian
  // Families 26 and 38 keep A as a byte string, reversed from big-endian and reported with kind 1.
  // The others that return it treat it as a number: bytes in the given order, widened to four,
  // kind left alone.
  const struct {
    uint32_t family;
    int32_t setStatus;
    Bytes expected;  // empty: nothing written
    uint32_t kind;
  } cases[] = {
      {17, 0, {0x01, 0x02, 0, 0}, 0}, {19, 0, {0x01, 0x02, 0, 0}, 0}, {20, 0, {0x01, 0x02, 0, 0}, 0},
      {21, 0, {0x01, 0x02, 0, 0}, 0}, {24, 0, {0x01, 0x02, 0, 0}, 0}, {25, 0, {0x01, 0x02, 0, 0}, 0},
      {27, 0, {0x01, 0x02, 0, 0}, 0}, {26, 0, {0x02, 0x01}, 1},        {38, 0, {0x02, 0x01}, 1},
      {22, 0, {}, 0},
  };
  for (const auto& c : cases) {
    // The family is shifted into bits 16 to 23, so 26 = 0x1A gives the code 0x041A0021.
    Params p = Make(0x04000021 | c.family << 16, 256);
    EXPECT_EQ(Set(*p, 4, a, 0), c.setStatus) << c.family;
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = 8;
    uint32_t kind = 0;
    ASSERT_EQ(p->GetParam(4, buffer, &length, &kind), 0) << c.family;
    // For family 22 both calls succeed but the buffer is not touched, which the 0xEE filler makes
    // visible.
    if (c.expected.empty()) {
      EXPECT_EQ(buffer[0], 0xEE) << c.family;
      continue;
    }
    EXPECT_EQ(Bytes(buffer, buffer + length), c.expected) << c.family;
    EXPECT_EQ(kind, c.kind) << c.family;
  }
}

TEST(CommonParams, TaggedExtraBytes) {
  Params p = Make(0x04110020, 163);
  const Bytes extra = {9, 8, 7};
  // Here the kind is a tag of the caller's choice: 5 is stored with the bytes, and reading them
  // with 4 is refused.
  ASSERT_EQ(Set(*p, 6, extra, 5), 0);
  EXPECT_EQ(Get(*p, 6, 5).value, extra);  // stored unchanged
  EXPECT_EQ(Get(*p, 6, 4).status, -24);
  // The size check comes before the tag check.
  uint8_t buffer[2];
  uint32_t length = 2;
  // Both the tag and the buffer size are wrong here, so the status shows which check runs first.
  uint32_t kind = 4;
  EXPECT_EQ(p->GetParam(6, buffer, &length, &kind), -6);
  EXPECT_EQ(length, 3u);
}

TEST(CommonParams, PolynomialRebuiltFromExponents) {
  const struct {
    uint32_t m, k1, k2, k3;
    std::vector<int> exponents;
  } cases[] = {
      {163, 7, 6, 3, {163, 7, 6, 3, 0}},
      {431, 5, 3, 1, {431, 5, 3, 1, 0}},
      {233, 74, 0, 0, {233, 74, 0}},  // a trinomial
  };
  for (const auto& c : cases) {
    Params p = Make(0x04110020, c.m);
    ASSERT_EQ(SetNumber(*p, 7, c.m), 0);
    ASSERT_EQ(SetNumber(*p, 8, c.k1), 0);
    ASSERT_EQ(SetNumber(*p, 9, c.k2), 0);
    ASSERT_EQ(SetNumber(*p, 10, c.k3), 0);
    // A polynomial of degree m has m + 1 bits, which still fit because no m here is a multiple of
    // 8: 431 needs 432 bits, exactly 54 bytes.
    const size_t bytes = (c.m + 7) / 8;
    // Index 0 was never set, so its value has to come from the exponents at indices 7 to 10.
    EXPECT_EQ(Get(*p, 0).value, PolynomialFromOpenssl(c.exponents, bytes)) << c.m;
    EXPECT_EQ(Number(Get(*p, 8).value), c.k1);
  }
}

TEST(CommonParams, FailedExponentChecksKeepTheValue) {
  Params p = Make(0x04110020, 163);
  EXPECT_EQ(SetNumber(*p, 7, 163), 0);
  // The object was made for size 163, so 167 is refused, but unlike an argument of the wrong
  // length it is stored all the same.
  EXPECT_EQ(SetNumber(*p, 7, 167), -8);
  EXPECT_EQ(Number(Get(*p, 7).value), 167u);
  // Puts m back, because the first step below relies on it: k1 = 163 fails for not being less than
  // m.
  EXPECT_EQ(SetNumber(*p, 7, 163), 0);
  // Each step is judged against the values stored before it, so the order matters. With k1 = 7, k2
  // = 7 fails and 6 passes; k3 = 7 fails, while 6 passes although k2 is 6 too.
  const struct {
    uint32_t index, value;
    int32_t status;
  } steps[] = {
      {8, 163, -8}, {8, 7, 0}, {9, 7, -8}, {9, 6, 0}, {10, 7, -8}, {10, 6, 0}, {10, 3, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(SetNumber(*p, s.index, s.value), s.status) << s.index << "=" << s.value;
    EXPECT_EQ(Number(Get(*p, s.index).value), s.value);
  }
  // Each refused value was overwritten by a later accepted one, so the polynomial is built from
  // 163, 7, 6 and 3.
  EXPECT_EQ(Get(*p, 0).value, PolynomialFromOpenssl({163, 7, 6, 3, 0}, 21));
}

}  // namespace
