/*
 * Recognises DSTU 4145 keys by type and converts curve points to and from a compressed form.
 * Compression drops y and keeps only the trace of y / x, in the lowest bit of x. Expansion
 * restores that bit of x from a trace condition, solves a quadratic equation for y / x and uses
 * the kept trace to choose between the two roots. Both directions use dstu_gf2m_trace, and
 * expansion also needs an odd field degree, where adding 1 flips the trace.
 */
#include "engine/uadstu/dstu_key.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/common/engine_objects.h"

namespace velmar {
namespace {

struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// The curve's polynomial, A and B; false on failure.
bool CurveOf(const EC_GROUP* group, BIGNUM* p, BIGNUM* a, BIGNUM* b, BN_CTX* ctx) {
  return EC_GROUP_get_curve(group, p, a, b, ctx) == 1;
}

}  // namespace

unsigned char* dstu_sbox_copy(const unsigned char* sbox) {
  auto* copy = static_cast<unsigned char*>(OPENSSL_malloc(kSboxSize));
  if (copy != nullptr) std::memcpy(copy, sbox, kSboxSize);
  return copy;
}

// The test for 0 keeps an undefined type from matching when velmar_nid itself gives 0.
bool dstu_is_little_endian(int nid) { return nid != 0 && nid == velmar_nid(EngineObject::kDstu4145le); }

bool dstu_is_key_type(int nid) {
  return dstu_is_little_endian(nid) || (nid != 0 && nid == velmar_nid(EngineObject::kDstu4145be));
}

DSTU_KEY* dstu_key_of(const EVP_PKEY* key) {
  if (key == nullptr || !dstu_is_key_type(EVP_PKEY_id(key))) return nullptr;
  // The pointer is untyped, so the type check above is what makes the cast valid. The EVP key
  // keeps ownership.
  return static_cast<DSTU_KEY*>(EVP_PKEY_get0(key));
}

void dstu_reverse(unsigned char* bytes, size_t length) { std::reverse(bytes, bytes + length); }

int dstu_gf2m_trace(const BIGNUM* a, const BIGNUM* p, BN_CTX* ctx) {
  const int m = BN_num_bits(p) - 1;
  if (m < 1) return -1;
  BN_CTX_start(ctx);
  BIGNUM* r = BN_CTX_get(ctx);
  int result = -1;
  if (r != nullptr && BN_copy(r, a) != nullptr) {
    bool ok = true;
    // Each pass squares the sum and adds a, building a + a^2 + a^4 + ... + a^(2^(m-1)). For m = 3,
    // two passes give a^2 + a, then a^4 + a^2 + a. With an irreducible p the sum is 0 or 1.
    for (int i = 0; ok && i < m - 1; ++i) ok = BN_GF2m_mod_sqr(r, r, p, ctx) == 1 && BN_GF2m_add(r, r, a) == 1;
    if (ok && BN_is_zero(r)) result = 0;
    if (ok && BN_is_one(r)) result = 1;
  }
  BN_CTX_end(ctx);
  return result;
}

int dstu_point_compress(const EC_GROUP* group, const EC_POINT* point, unsigned char* buffer, size_t length) {
  const int degree = EC_GROUP_get_degree(group);
  const size_t size = (static_cast<size_t>(degree) + 7) / 8;
  if (buffer == nullptr || degree < 1 || length < size) return 0;
  BnCtx ctx(BN_CTX_new());
  if (!ctx) return 0;
  BN_CTX_start(ctx.get());
  BIGNUM* p = BN_CTX_get(ctx.get());
  BIGNUM* x = BN_CTX_get(ctx.get());
  BIGNUM* y = BN_CTX_get(ctx.get());
  BIGNUM* z = BN_CTX_get(ctx.get());
  // Once BN_CTX_get fails, later calls fail too, so testing the last number covers all four.
  bool ok = z != nullptr && CurveOf(group, p, nullptr, nullptr, ctx.get()) &&
            EC_POINT_get_affine_coordinates(group, point, x, y, ctx.get()) == 1;
  if (ok && !BN_is_zero(x)) {
    ok = BN_GF2m_mod_inv(z, x, p, ctx.get()) == 1 && BN_GF2m_mod_mul(z, z, y, p, ctx.get()) == 1;
    const int trace = ok ? dstu_gf2m_trace(z, p, ctx.get()) : -1;
    ok = trace >= 0 && (trace == 1 ? BN_set_bit(x, 0) : BN_clear_bit(x, 0)) == 1;
  }
  // Padding keeps the length independent of x: degree 163 gives (163 + 7) / 8 = 21 bytes.
  ok = ok && BN_bn2binpad(x, buffer, static_cast<int>(size)) == static_cast<int>(size);
  BN_CTX_end(ctx.get());
  return ok ? 1 : 0;
}

int dstu_point_uncompress(size_t length, const unsigned char* bytes, const EC_GROUP* group, EC_POINT* point) {
  if (bytes == nullptr || length > 0x7FFFFFFF) return 0;
  BnCtx ctx(BN_CTX_new());
  if (!ctx) return 0;
  BN_CTX_start(ctx.get());
  BIGNUM* p = BN_CTX_get(ctx.get());
  BIGNUM* a = BN_CTX_get(ctx.get());
  BIGNUM* b = BN_CTX_get(ctx.get());
  BIGNUM* x = BN_CTX_get(ctx.get());
  BIGNUM* y = BN_CTX_get(ctx.get());
  BIGNUM* w = BN_CTX_get(ctx.get());
  bool ok = w != nullptr && CurveOf(group, p, a, b, ctx.get()) &&
            BN_bin2bn(bytes, static_cast<int>(length), x) != nullptr;
  if (ok && BN_is_zero(x)) {
    // With x = 0 the equation y^2 + xy = x^3 + A x^2 + B leaves y^2 = B, which has a single root.
    ok = BN_GF2m_mod_sqrt(y, b, p, ctx.get()) == 1;
  } else if (ok) {
    const int k = BN_is_bit_set(x, 0);
    ok = BN_clear_bit(x, 0) == 1;
    const int trace = ok ? dstu_gf2m_trace(x, p, ctx.get()) : -1;
    const bool aIsBit = BN_is_zero(a) || BN_is_one(a);
    // Compression overwrote bit 0 of x, so it is recovered by requiring Tr(x) = A. With A = 1 and
    // trace 0 while the bit is clear, the bit must have been 1.
    ok = trace >= 0 && (!aIsBit || trace == BN_is_one(a) || BN_set_bit(x, 0) == 1);
    // w = (x^3 + A x^2 + B) / x^2 = x + A + B / x^2
    ok = ok && BN_GF2m_mod_sqr(w, x, p, ctx.get()) == 1 && BN_GF2m_mod_div(w, b, w, p, ctx.get()) == 1 &&
         BN_GF2m_add(w, w, x) == 1 && (!BN_is_one(a) || BN_GF2m_add(w, w, a) == 1);
    // Putting y = zx into the curve equation gives z^2 + z = w; if that has no solution, no point
    // has this x and the call fails.
    ok = ok && BN_GF2m_mod_solve_quad(y, w, p, ctx.get()) == 1;
    const int zTrace = ok ? dstu_gf2m_trace(y, p, ctx.get()) : -1;
    // The other root is z + 1, whose trace is the opposite one in a field of odd degree, so k
    // picks exactly one.
    ok = zTrace >= 0 && (zTrace == k || BN_GF2m_add(y, y, BN_value_one()) == 1);
    ok = ok && BN_GF2m_mod_mul(y, y, x, p, ctx.get()) == 1;
  }
  ok = ok && EC_POINT_set_affine_coordinates(group, point, x, y, ctx.get()) == 1;
  BN_CTX_end(ctx.get());
  return ok ? 1 : 0;
}

}  // namespace velmar
