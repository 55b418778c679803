/*
 * Translates between the decoded ASN.1 parameters of a DSTU 4145 key and a DSTU_KEY with its curve
 * group and S-box. Reading either looks up a named curve or rebuilds a group from explicit values,
 * which must pass velmar_dstu4145_check_group before the key receives them. Writing prefers the
 * name whenever the group equals a table entry. Byte order matters only for B and the base point
 * of explicit curves, since the other numbers are ASN.1 integers. The default S-box is left out in
 * both directions, so a null S-box in the key stands for it.
 */
#include "engine/uadstu/dstu_params.h"

#include <openssl/objects.h>

#include <cstring>
#include <memory>

#include "cryptolib/dstu4145/dstu4145_curves.h"
#include "engine/bridges/dstu_curves.h"
#include "engine/bridges/velmar_dstu4145.h"
#include "engine/common/engine_objects.h"
#include "engine/common/ossl_owners.h"

namespace velmar {
namespace {

using owners::Bn;
using owners::BnCtx;
using owners::Group;
using owners::Point;
using Key = std::unique_ptr<DSTU_KEY, owners::Freer<DSTU_KEY, DSTU_KEY_free>>;

// Entry i must be the degree of the curve that dstu_curve_group(i) builds. NamedIndexOf stops at
// the first equal degree, so no degree may occur twice.
constexpr int kCurveDegrees[kCurveTableSize] = {163, 167, 173, 179, 191, 233, 257, 307, 367, 431};

// A null integer becomes -1 and is refused, because the callers' minimum is 0 or 1;
// ASN1_INTEGER_get alone would return 0 for it, a valid A. A value too large for a long also comes
// back as -1.
bool AsnToInt(const ASN1_INTEGER* value, long min, long max, int* out) {
  const long v = value != nullptr ? ASN1_INTEGER_get(value) : -1;
  if (v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// An octet string of exactly `size` bytes of x, big-endian, reversed when
// little-endian.
ASN1_OCTET_STRING* OctetsOf(const unsigned char* bigEndian, int size, bool littleEndian) {
  ASN1_OCTET_STRING* out = ASN1_OCTET_STRING_new();
  if (out == nullptr || ASN1_OCTET_STRING_set(out, bigEndian, size) != 1) {
    ASN1_OCTET_STRING_free(out);
    return nullptr;
  }
  // The whole padded width is reversed, so 00 05 becomes 05 00 and the length stays the same.
  if (littleEndian) dstu_reverse(ASN1_STRING_data(out), static_cast<size_t>(size));
  return out;
}

// The octets as big-endian bytes: a copy, reversed when little-endian.
// Empty when longer than the working limit.
bool BigEndianOf(const ASN1_OCTET_STRING* octets, bool littleEndian, unsigned char* out, size_t capacity,
                 size_t* length) {
  if (octets == nullptr) return false;
  const int n = ASN1_STRING_length(octets);
  // An empty string is refused too, so on success there is at least one byte.
  if (n < 1 || static_cast<size_t>(n) > capacity) return false;
  std::memcpy(out, ASN1_STRING_get0_data(octets), static_cast<size_t>(n));
  if (littleEndian) dstu_reverse(out, static_cast<size_t>(n));
  *length = static_cast<size_t>(n);
  return true;
}

// 512 bytes hold 4096 bits, the largest degree CustomGroup accepts.
constexpr size_t kWorkBuffer = 512;

// Works in the order OpenSSL needs: the field and coefficients make the curve, the base point is
// expanded on that curve, and only then can the generator and order be set. The caller owns the
// result.
EC_GROUP* CustomGroup(const DSTU_ExplicitCurve* spec, bool littleEndian) {
  if (spec == nullptr || spec->field == nullptr || spec->field->poly == nullptr) return nullptr;
  int m = 0, a = 0;
  if (!AsnToInt(spec->field->m, 1, 4096, &m) || !AsnToInt(spec->a, 0, 1, &a)) return nullptr;
  // Exponents of the nonzero terms, ended by -1 for BN_GF2m_arr2poly. For x^163 + x^7 + x^6 + x^3
  // + 1 the list is 163, 7, 6, 3, 0, -1. A trinomial uses m, k, 0 and puts its end marker at index
  // 3.
  int exponents[6] = {m, 0, 0, 0, 0, -1};
  const DSTU_Polynomial* poly = spec->field->poly;
  if (poly->type == 0) {
    if (!AsnToInt(poly->poly.k, 1, m - 1, &exponents[1])) return nullptr;
    exponents[3] = -1;
  } else {
    const DSTU_Pentanomial* p = poly->poly.pentanomial;
    if (p == nullptr || !AsnToInt(p->l, 1, m - 1, &exponents[1]) || !AsnToInt(p->j, 1, m - 1, &exponents[2]) ||
        !AsnToInt(p->k, 1, m - 1, &exponents[3]))
      return nullptr;
  }
  unsigned char bytes[kWorkBuffer];
  size_t length = 0;
  BnCtx ctx(BN_CTX_new());
  Bn f(BN_new()), bnA(BN_new()), b(nullptr), n(nullptr);
  if (!ctx || !f || !bnA || BN_GF2m_arr2poly(exponents, f.get()) != 1 || BN_set_word(bnA.get(), a) != 1 ||
      !BigEndianOf(spec->b, littleEndian, bytes, sizeof bytes, &length))
    return nullptr;
  b.reset(BN_bin2bn(bytes, static_cast<int>(length), nullptr));
  n.reset(ASN1_INTEGER_to_BN(spec->n, nullptr));
  if (!b || !n || BN_is_negative(n.get()) || BN_is_zero(n.get())) return nullptr;
  Group group(EC_GROUP_new_curve_GF2m(f.get(), bnA.get(), b.get(), ctx.get()));
  // The buffer can be used again for the base point because b already holds its own copy of the
  // coefficient.
  if (!group || !BigEndianOf(spec->bp, littleEndian, bytes, sizeof bytes, &length)) return nullptr;
  Point generator(EC_POINT_new(group.get()));
  if (!generator || dstu_point_uncompress(length, bytes, group.get(), generator.get()) != 1) return nullptr;
  EC_GROUP_set_curve_name(group.get(), dstu_custom_curve_marker());
  EC_GROUP_set_asn1_flag(group.get(), OPENSSL_EC_EXPLICIT_CURVE);
  // The group takes copies of the generator and the order, so the local owners still free theirs.
  if (EC_GROUP_set_generator(group.get(), generator.get(), n.get(), BN_value_one()) != 1) return nullptr;
  return group.release();
}

// Fills spec with the custom form of the group; false when its polynomial
// has neither three nor five terms or a value cannot be written.
bool CustomSpecOf(const EC_GROUP* group, bool littleEndian, DSTU_ExplicitCurve* spec) {
  BnCtx ctx(BN_CTX_new());
  Bn f(BN_new()), a(BN_new()), b(BN_new());
  if (!ctx || !f || !a || !b || EC_GROUP_get_curve(group, f.get(), a.get(), b.get(), ctx.get()) != 1) return false;
  int exponents[7] = {};
  // The count of nonzero terms; BN_GF2m_poly2arr also counts its end marker.
  const int terms = BN_GF2m_poly2arr(f.get(), exponents, 6) - 1;
  if (terms != 3 && terms != 5) return false;
  const int m = exponents[0];
  const int size = (m + 7) / 8;
  if (ASN1_INTEGER_set(spec->field->m, m) != 1) return false;
  DSTU_Polynomial* poly = spec->field->poly;
  if (terms == 3) {
    poly->type = 0;
    poly->poly.k = ASN1_INTEGER_new();
    if (poly->poly.k == nullptr || ASN1_INTEGER_set(poly->poly.k, exponents[1]) != 1) return false;
  } else {
    poly->type = 1;
    auto* p = reinterpret_cast<DSTU_Pentanomial*>(ASN1_item_new(ASN1_ITEM_rptr(DSTU_Pentanomial)));
    // Attached before the null check, so that a failure leaves it to the caller, which frees the
    // whole tree.
    poly->poly.pentanomial = p;
    // The exponents come in descending order, so 163, 7, 6, 3, 0 gives l = 7, j = 6, k = 3, the
    // same places CustomGroup reads them from.
    if (p == nullptr || ASN1_INTEGER_set(p->k, exponents[3]) != 1 || ASN1_INTEGER_set(p->j, exponents[2]) != 1 ||
        ASN1_INTEGER_set(p->l, exponents[1]) != 1)
      return false;
  }
  unsigned char bytes[kWorkBuffer];
  // B is padded to the field width, so its leading zeros are kept: 21 bytes for m = 163.
  if (size > static_cast<int>(sizeof bytes) || BN_bn2binpad(b.get(), bytes, size) != size) return false;
  // The old member is freed before it is replaced. If OctetsOf fails, the field holds null and not
  // a stale pointer when the caller frees the tree.
  ASN1_OCTET_STRING_free(spec->b);
  spec->b = OctetsOf(bytes, size, littleEndian);
  ASN1_INTEGER_free(spec->a);
  spec->a = BN_to_ASN1_INTEGER(a.get(), nullptr);
  ASN1_INTEGER_free(spec->n);
  spec->n = BN_to_ASN1_INTEGER(EC_GROUP_get0_order(group), nullptr);
  const EC_POINT* generator = EC_GROUP_get0_generator(group);
  // The compressed point takes (m + 7) / 8 bytes as well, so size also fits the base point written
  // below.
  if (spec->b == nullptr || spec->a == nullptr || spec->n == nullptr || generator == nullptr ||
      dstu_point_compress(group, generator, bytes, sizeof bytes) != 1)
    return false;
  ASN1_OCTET_STRING_free(spec->bp);
  spec->bp = OctetsOf(bytes, size, littleEndian);
  return spec->bp != nullptr;
}

// The table entry whose degree and group equal the group's, else -1.
int NamedIndexOf(const EC_GROUP* group) {
  const int m = EC_GROUP_get_degree(group);
  for (int i = 0; i < kCurveTableSize; ++i) {
    if (kCurveDegrees[i] != m) continue;
    Group table(dstu_curve_group(i));
    // The degree only picks a candidate. An explicit curve may share it with a table curve, so the
    // full comparison decides.
    return table && EC_GROUP_cmp(table.get(), group, nullptr) == 0 ? i : -1;
  }
  return -1;
}

}  // namespace

// Returns a new key, owned by the caller, with the group and S-box set but no key values added.
// Missing parameters, an S-box of the wrong size or an unusable curve give null.
DSTU_KEY* dstu_params_to_key(const DSTU_AlgorithmParameters* params, bool littleEndian) {
  if (params == nullptr || params->curve == nullptr) return nullptr;
  Key key(DSTU_KEY_new());
  if (!key) return nullptr;
  if (params->sbox != nullptr) {
    if (ASN1_STRING_length(params->sbox) != kSboxSize) return nullptr;
    const unsigned char* sbox = ASN1_STRING_get0_data(params->sbox);
    if (std::memcmp(sbox, dstu_default_sbox, kSboxSize) != 0) {
      key->sbox = dstu_sbox_copy(sbox);
      if (key->sbox == nullptr) return nullptr;
    }
  }
  Group group;
  if (params->curve->type == 0) {
    group.reset(dstu_curve_group(dstu_curve_index(OBJ_obj2nid(params->curve->curve.named_curve))));
  } else {
    group.reset(CustomGroup(params->curve->curve.custom_curve, littleEndian));
    // Explicit values pass the signature library's checks or are refused.
    if (group && velmar_dstu4145_check_group(group.get()) != 1) group.reset();
  }
  // A failure in either branch arrives here as a null group. EC_KEY_set_group makes its own copy,
  // so the local group is still freed on return.
  if (!group || EC_KEY_set_group(key->ec, group.get()) != 1) return nullptr;
  return key.release();
}

// The caller owns the returned tree and frees it as a DSTU_AlgorithmParameters item. The byte
// order has no effect when the curve is written by name.
DSTU_AlgorithmParameters* dstu_key_to_params(const DSTU_KEY* key, bool littleEndian) {
  const EC_GROUP* group = key != nullptr && key->ec != nullptr ? EC_KEY_get0_group(key->ec) : nullptr;
  if (group == nullptr) return nullptr;
  auto* params =
      reinterpret_cast<DSTU_AlgorithmParameters*>(ASN1_item_new(ASN1_ITEM_rptr(DSTU_AlgorithmParameters)));
  if (params == nullptr) return nullptr;
  // Frees everything reachable from params, which is why new parts are attached to the tree before
  // they are checked.
  auto fail = [params] {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(params), ASN1_ITEM_rptr(DSTU_AlgorithmParameters));
    return nullptr;
  };
  if (key->sbox != nullptr && std::memcmp(key->sbox, dstu_default_sbox, kSboxSize) != 0) {
    params->sbox = ASN1_OCTET_STRING_new();
    if (params->sbox == nullptr || ASN1_OCTET_STRING_set(params->sbox, key->sbox, kSboxSize) != 1) return fail();
  }
  const int named = NamedIndexOf(group);
  if (named >= 0) {
    // The type tells OpenSSL which union member to encode or free, so it must be set together with
    // the matching member.
    params->curve->type = 0;
    params->curve->curve.named_curve = OBJ_nid2obj(velmar_curve_nid(named));
    if (params->curve->curve.named_curve == nullptr) return fail();
    return params;
  }
  params->curve->type = 1;
  auto* spec = reinterpret_cast<DSTU_ExplicitCurve*>(ASN1_item_new(ASN1_ITEM_rptr(DSTU_ExplicitCurve)));
  params->curve->curve.custom_curve = spec;
  if (spec == nullptr) return fail();
  // CustomSpecOf writes through poly without a check of its own, so it is tested first.
  if (spec->field->poly == nullptr || !CustomSpecOf(group, littleEndian, spec)) return fail();
  return params;
}

}  // namespace velmar
