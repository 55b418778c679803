/*
 * Computes reference answers with OpenSSL, loading a curve from the built-in tables or from DER
 * written by the openssl command. Both ways end in one function that copies the numbers out as
 * hexadecimal and keeps the group for later point arithmetic. Multiplication and the search for a
 * point outside the subgroup need that group to be non-null; the encoding helpers work from the
 * strings and the binary flag alone.
 */
#include "openssl_curve.h"

#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/bn_hex.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_temp_dir.h"

namespace cryptolib::test {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn FromHex(const std::string& hex) {
  // BN_hex2bn allocates the number only because b starts null; text without a leading hex digit
  // leaves it null.
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, hex.c_str());
  return Bn(b);
}

OsslCurve Describe(EC_GROUP* raw) {
  OsslCurve c;
  if (raw == nullptr) return c;
  // The curve takes ownership of raw here, and copies of it share the one group.
  c.group.reset(raw, EC_GROUP_free);
  Bn p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new());
  EC_GROUP_get_curve(raw, p.get(), a.get(), b.get(), nullptr);
  EC_POINT_get_affine_coordinates(raw, EC_GROUP_get0_generator(raw), x.get(), y.get(), nullptr);
  c.binary = EC_GROUP_get_field_type(raw) == NID_X9_62_characteristic_two_field;
  c.p = vytest::BnHexLower(p.get());
  c.a = vytest::BnHexLower(a.get());
  c.b = vytest::BnHexLower(b.get());
  c.n = vytest::BnHexLower(EC_GROUP_get0_order(raw));
  c.gx = vytest::BnHexLower(x.get());
  c.gy = vytest::BnHexLower(y.get());
  c.h = static_cast<unsigned>(BN_get_word(EC_GROUP_get0_cofactor(raw)));
  return c;
}

}  // namespace

OsslCurve OsslNamedCurve(int nid) { return Describe(EC_GROUP_new_by_curve_name(nid)); }

OsslCurve OsslExplicitCurve(int nid) {
  const std::string file = vytest::ProcessTempDir() + "explicit_" + std::to_string(nid) + ".der";
  const std::string command = std::string("openssl ecparam -name ") + OBJ_nid2sn(nid) +
                              " -param_enc explicit -outform DER -out " + file + " 2>/dev/null";
  // A failed command gives a curve with a null group, which callers test for.
  if (std::system(command.c_str()) != 0) return OsslCurve();
  const std::vector<unsigned char> der = vytest::FileBytes(file);
  std::remove(file.c_str());
  // d2i_ECPKParameters advances the pointer it is given, so it gets a separate one. Bytes it can't
  // parse yield null, which Describe turns into an empty curve.
  const unsigned char* at = der.data();
  return Describe(d2i_ECPKParameters(nullptr, &at, static_cast<long>(der.size())));
}

std::pair<std::string, std::string> OsslMul(const OsslCurve& c, const std::string& k, const std::string& x,
                                            const std::string& y) {
  EC_GROUP* g = c.group.get();
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(g), EC_POINT_free),
      r(EC_POINT_new(g), EC_POINT_free);
  Bn bx = FromHex(x), by = FromHex(y), bk = FromHex(k), rx(BN_new()), ry(BN_new());
  EC_POINT_set_affine_coordinates(g, p.get(), bx.get(), by.get(), nullptr);
  // The null third argument leaves out the generator's term, so the result is k times p alone.
  EC_POINT_mul(g, r.get(), nullptr, p.get(), bk.get(), nullptr);
  // Infinity has no affine coordinates to read, so it is answered before the getter.
  if (EC_POINT_is_at_infinity(g, r.get())) return {"0", "0"};
  EC_POINT_get_affine_coordinates(g, r.get(), rx.get(), ry.get(), nullptr);
  return {vytest::BnHexLower(rx.get()), vytest::BnHexLower(ry.get())};
}

int OsslSelectionBit(const OsslCurve& c, const std::string& x, const std::string& y) {
  Bn bx = FromHex(x), by = FromHex(y);
  if (!c.binary) return BN_is_bit_set(by.get(), 0);
  Bn z(BN_new()), poly = FromHex(c.p);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  // Negation turns y into x + y and so y/x into y/x + 1, which flips the low bit; x must not be
  // zero.
  BN_GF2m_mod_div(z.get(), by.get(), bx.get(), poly.get(), ctx.get());
  return BN_is_bit_set(z.get(), 0);
}

std::string OsslDoubledX(const OsslCurve& c, const std::string& x, const std::string& y) {
  Bn v = FromHex(x);
  // The shift leaves bit 0 clear for the selection bit: x = 5 with bit 1 gives 11.
  BN_lshift1(v.get(), v.get());
  if (OsslSelectionBit(c, x, y)) BN_set_bit(v.get(), 0);
  return vytest::BnHexLower(v.get());
}

std::string OsslNegatedY(const OsslCurve& c, const std::string& x, const std::string& y) {
  Bn by = FromHex(y), r(BN_new());
  if (c.binary) {
    Bn bx = FromHex(x);
    BN_GF2m_add(r.get(), bx.get(), by.get());
  } else {
    BN_sub(r.get(), FromHex(c.p).get(), by.get());
  }
  return vytest::BnHexLower(r.get());
}

std::pair<std::string, std::string> OsslPointOutsideSubgroup(const OsslCurve& c) {
  EC_GROUP* g = c.group.get();
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(g), EC_POINT_free),
      r(EC_POINT_new(g), EC_POINT_free);
  Bn x(BN_new()), y(BN_new()), n = FromHex(c.n);
  for (BN_ULONG i = 2; i < 1000; ++i) {
    BN_set_word(x.get(), i);
    // Fails when no point has this x, and the search moves on to the next one.
    if (EC_POINT_set_compressed_coordinates(g, p.get(), x.get(), 0, nullptr) != 1) continue;
    EC_POINT_mul(g, r.get(), nullptr, p.get(), n.get(), nullptr);
    // n P = O puts P in the subgroup of G. With cofactor 1 that holds for every point, and the
    // loop ends with two empty strings.
    if (EC_POINT_is_at_infinity(g, r.get())) continue;
    EC_POINT_get_affine_coordinates(g, p.get(), x.get(), y.get(), nullptr);
    return {vytest::BnHexLower(x.get()), vytest::BnHexLower(y.get())};
  }
  return {"", ""};
}

std::string HexToLittleEndian(const std::string& hex, size_t length) {
  Bn v = FromHex(hex);
  // length is a minimum, so nothing is cut off: 1ff with length 4 gives ff 01 00 00, and with
  // length 1 gives ff 01.
  std::string bytes(std::max(length, static_cast<size_t>(BN_num_bytes(v.get()))), '\0');
  BN_bn2lebinpad(v.get(), reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return bytes;
}

}  // namespace cryptolib::test
