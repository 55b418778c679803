/*
 * Turns a DSTU 4145 key into the fixed-size VyXDstuKey record of the flat interface. The
 * parameters come by one of two paths: a key with a named curve takes them from the OpenSSL group
 * of its EC key, a key without one from the domain parameters read with its public key. Numbers
 * are stored as counted byte strings. Byte order is settled last, once the fields are filled, by
 * reversing some of them for a little-endian key type.
 */
#include "api/flatimpl/dstu_key_record.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/common/result_codes.h"
#include "core/keys/dstu_asn1.h"
#include "core/keys/dstu_domain_pars.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/records/identifier.h"

namespace {

// The ten standard curves are this arc's children 0-9.
constexpr const char kStandardCurveArc[] = "1.2.804.2.1.1.1.1.3.1.1.2.";

// The count is kept to one byte, so a length above 255 is cut to 255. A negative length becomes 0,
// and then the bytes are not read and may be null.
void setCounted(__VyX_CDSTUBigNum& out, const unsigned char* bytes, int length) {
  out.length = static_cast<uint8_t>(std::clamp(length, 0, 255));
  if (out.length > 0) std::memcpy(out.data, bytes, out.length);
}

void setCounted(__VyX_CDSTUBigNum& out, const TCSBaseBuff& buffer) {
  setCounted(out, buffer.buffPtr(), buffer.getSize());
}

// A null string leaves the field as it was, which is empty in a record that was zeroed first.
void setCounted(__VyX_CDSTUBigNum& out, const ASN1_STRING* s) {
  if (s != nullptr) setCounted(out, ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
}

// Big-endian with leading zeros up to the width: the value 5 at width 3 gives 00 00 05. A number
// that needs more bytes than the width is refused, not cut.
bool setCounted(__VyX_CDSTUBigNum& out, const BIGNUM* bn, int width) {
  if (bn == nullptr || width > 255 || BN_num_bytes(bn) > width) return false;
  out.length = static_cast<uint8_t>(width);
  return BN_bn2binpad(bn, out.data, width) == width;
}

void reverse(__VyX_CDSTUBigNum& n) { std::reverse(n.data, n.data + n.length); }

// The standard curve's position 0-9, or -1.
int standardCurveIndex(int curveNid) {
  const ASN1_OBJECT* obj = OBJ_nid2obj(curveNid);
  char text[80] = {};
  if (obj == nullptr || OBJ_obj2txt(text, sizeof text, obj, 1) <= 0) return -1;
  const std::string oid(text);
  const std::string arc(kStandardCurveArc);
  // Exactly one character may follow the arc, so a child such as 10 is refused here before the
  // digit is read.
  if (oid.size() != arc.size() + 1 || oid.compare(0, arc.size(), arc) != 0) return -1;
  const char last = oid.back();
  return last >= '0' && last <= '9' ? last - '0' : -1;
}

// A standard curve's entry from the curve group the engine gives the key:
// field, coefficients, order and base point.
uint32_t fillNamedCurve(const EVP_PKEY* pkey, VyXDstuParams& p) {
  const auto* dstu = static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(pkey));
  const EC_GROUP* group = dstu == nullptr || dstu->ec == nullptr ? nullptr : EC_KEY_get0_group(dstu->ec);
  if (group == nullptr) return vyrc::kKeyMissing;
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  BIGNUM* poly = BN_CTX_get(ctx.get());
  BIGNUM* a = BN_CTX_get(ctx.get());
  BIGNUM* b = BN_CTX_get(ctx.get());
  BIGNUM* x = BN_CTX_get(ctx.get());
  BIGNUM* y = BN_CTX_get(ctx.get());
  const EC_POINT* g = EC_GROUP_get0_generator(group);
  // After one BN_CTX_get fails the later ones fail too, so testing y, the last one taken, covers
  // the other four.
  if (y == nullptr || g == nullptr || EC_GROUP_get_curve(group, poly, a, b, ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(group, g, x, y, ctx.get()) != 1)
    return vyrc::kKeyMissing;
  int exps[6] = {};
  // Exponents descending, ending in 0, then a -1 that the count includes.
  const int count = BN_GF2m_poly2arr(poly, exps, 6) - 1;
  if (count != 3 && count != 5) return vyrc::kKeyMissing;
  p.m = static_cast<uint32_t>(exps[0]);
  // For x^163 + x^7 + x^6 + x^3 + 1 the array is 163, 7, 6, 3, 0, -1 and count is 5, which gives
  // k1 = 3, k2 = 6, k3 = 7. A trinomial has count 3, its middle exponent becomes k1, and k2 and k3
  // stay 0.
  p.k1 = static_cast<uint32_t>(exps[count - 2]);
  if (count == 5) {
    p.k2 = static_cast<uint32_t>(exps[2]);
    p.k3 = static_cast<uint32_t>(exps[1]);
  }
  p.A = BN_is_one(a) ? 1 : 0;
  // Bytes that hold a field element: m = 163 gives 170 / 8 = 21. The order is stored at its own
  // size instead.
  const int width = static_cast<int>((p.m + 7) / 8);
  if (!setCounted(p.B, b, width) || !setCounted(p.N, EC_GROUP_get0_order(group), BN_num_bytes(EC_GROUP_get0_order(group))) ||
      !setCounted(p.Px, x, width) || !setCounted(p.Py, y, width))
    return vyrc::kKeyMissing;
  return 0;
}

// The private scalar, big-endian, as wide as the order.
bool setPrivateScalar(__VyX_CDSTUBigNum& out, const EVP_PKEY* pkey, int width) {
  const auto* dstu = static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(pkey));
  const BIGNUM* d = dstu == nullptr || dstu->ec == nullptr ? nullptr : EC_KEY_get0_private_key(dstu->ec);
  // A scalar longer than the order keeps its own size, since setCounted would refuse it at the
  // smaller width.
  return d != nullptr && setCounted(out, d, std::max(width, BN_num_bytes(d)));
}

}  // namespace

uint32_t fillDstuKeyRecord(TCPrivateEVPKey* key, uint64_t containerId, bool withPrivate, VyXDstuKey* record) {
  if (key == nullptr || record == nullptr) return vyrc::kKeyMissing;
  std::memset(record, 0, sizeof *record);
  std::unique_ptr<DSTU_KEYS, decltype(&DSTU_KEYS_free)> pub(getEVP_PKEY_DSTU_pubkey(key->get()), DSTU_KEYS_free);
  if (pub == nullptr) return vyrc::kKeyMissing;
  const bool littleEndian = vyIs(key->getType(), VyObj::Dstu4145le);
  TCDSTUDomainPars pars;
  pars.fromDSTU_KEYS(pub->params, key->getType());
  VyXDstuParams& p = record->params;
  if (pars.sblock.haseData()) pars.sblock.unpack_to(p.sbox);
  bool explicitCurve = false;
  if (pars.curveNid != 0) {
    if (standardCurveIndex(pars.curveNid) < 0) return vyrc::kUnknownCurve;
    const uint32_t rc = fillNamedCurve(key->get(), p);
    if (rc != 0) return rc;
    // A base point carried with the key's parameters replaces the generator of the group; its
    // first half is X and its second half Y.
    if (pars.basePoint.getSize() > 0) {
      const int half = pars.basePoint.getSize() / 2;
      setCounted(p.Px, pars.basePoint.buffPtr(), half);
      setCounted(p.Py, pars.basePoint.buffPtr() + half, half);
    }
  } else {
    explicitCurve = true;
    p.m = pars.m;
    p.k1 = pars.e1;
    p.k2 = pars.e2;
    p.k3 = pars.e3;
    p.A = pars.a;
    setCounted(p.B, pars.b);
    setCounted(p.N, pars.n);
    const int half = pars.basePoint.getSize() / 2;
    setCounted(p.Px, pars.basePoint.buffPtr(), half);
    setCounted(p.Py, pars.basePoint.buffPtr() + half, half);
  }
  // Both coordinates in bits, each rounded up to whole bytes: m = 163 gives 2 * 168 = 336.
  p.pointBits = 2 * ((p.m + 7) & ~7u);

  // The public point as the key encodes it, which is already the key's own byte order.
  setCounted(record->publicX, key->publicKey());
  const TCIdentifier container(containerId);
  setCounted(record->containerId, container);
  setCounted(record->keyId, key->keyID());
  // Needs p.N filled already, because the order's length sets the width of the scalar.
  if (withPrivate && !setPrivateScalar(record->privateKey, key->get(), p.N.length)) {
    // Wipes the parameters and identifiers written so far as well, so a failure here leaves no
    // half-filled record.
    OPENSSL_cleanse(record, sizeof *record);
    return vyrc::kKeyMissing;
  }
  if (littleEndian) {
    reverse(p.Px);
    reverse(p.Py);
    // B of a named curve stays big-endian, as fillNamedCurve wrote it. The order is reversed on
    // neither path.
    if (explicitCurve) reverse(p.B);
    reverse(record->privateKey);
  }
  return 0;
}
