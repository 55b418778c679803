/*
 * Flattens decoded DSTU 4145 parameters into plain fields. The object is reset first and the key
 * NID stored next, because the byte order of b and the base point is derived from it. A named
 * curve gives just its NID; an explicit one fills the coefficients, the order and the polynomial
 * exponents. Missing curve parts keep their cleared values and the result is 0 in either case, so
 * callers have to look at the fields.
 */
#include "core/keys/dstu_domain_pars.h"

#include <openssl/bn.h>
#include <openssl/objects.h>

#include <algorithm>
#include <vector>

#include "core/oid/national_objects.h"

namespace {

constexpr int kMaxElementBytes = 256;

// Works on a copy, so the decoded structure stays as it was; with reverse set, 01 02 03 is stored
// as 03 02 01.
void storeElement(TCSBaseKey& target, const ASN1_OCTET_STRING* s, bool reverse) {
  target.clear();
  if (s == nullptr) return;
  const int len = std::min(ASN1_STRING_length(s), kMaxElementBytes);
  std::vector<unsigned char> bytes(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + len);
  if (reverse) std::reverse(bytes.begin(), bytes.end());
  target.setData(bytes.data(), len);
}

// Absent, negative and oversized values all read as 0: 65535 is kept, 65536 becomes 0.
uint16_t small(const ASN1_INTEGER* i) {
  const long v = i == nullptr ? 0 : ASN1_INTEGER_get(i);
  return v < 0 || v > 0xFFFF ? 0 : static_cast<uint16_t>(v);
}

}  // namespace

void TCDSTUDomainPars::clear() {
  m = e1 = e2 = e3 = a = 0;
  keyNid = curveNid = 0;
  b.clear();
  n.clear();
  basePoint.clear();
}

bool TCDSTUDomainPars::isLittleEndian() const { return vyIs(keyNid, VyObj::Dstu4145le); }

int TCDSTUDomainPars::fromDSTU_KEYS(const DSTU_AlgorithmParameters* params, int nid) {
  clear();
  keyNid = nid;
  if (params == nullptr) return 0;
  if (params->sbox != nullptr && ASN1_STRING_length(params->sbox) > 0)
    sblock.setData(ASN1_STRING_get0_data(params->sbox), ASN1_STRING_length(params->sbox));
  if (params->curve == nullptr) return 0;
  if (params->curve->type == DSTU_CURVE_NAMED) {
    curveNid = OBJ_obj2nid(params->curve->curve.named_curve);
    return 0;
  }
  const DSTU_ExplicitCurve* explicitCurve = params->curve->curve.custom_curve;
  if (explicitCurve == nullptr) return 0;
  a = small(explicitCurve->a);
  storeElement(b, explicitCurve->b, isLittleEndian());
  storeElement(basePoint, explicitCurve->bp, isLittleEndian());
  // The order is an INTEGER, so BN_bn2bin gives it most significant byte first for either key
  // type. One longer than 256 bytes leaves n empty instead of being cut.
  if (BIGNUM* bn = ASN1_INTEGER_to_BN(explicitCurve->n, nullptr)) {
    const int len = BN_num_bytes(bn);
    if (len <= kMaxElementBytes) {
      std::vector<unsigned char> bytes(static_cast<size_t>(len));
      BN_bn2bin(bn, bytes.data());
      n.setData(bytes.data(), len);
    }
    BN_free(bn);
  }
  if (explicitCurve->field != nullptr) {
    m = small(explicitCurve->field->m);
    const DSTU_Polynomial* poly = explicitCurve->field->poly;
    if (poly != nullptr && poly->type == DSTU_POLY_TRINOMIAL) {
      e1 = small(poly->poly.k);
    } else if (poly != nullptr && poly->poly.pentanomial != nullptr) {
      uint16_t e[3] = {small(poly->poly.pentanomial->k), small(poly->poly.pentanomial->j),
                       small(poly->poly.pentanomial->l)};
      // Encoders disagree on the order of the three; they are kept ascending.
      std::sort(e, e + 3);
      // k 7, j 2, l 5 end up as e1 2, e2 5, e3 7.
      e1 = e[0];
      e2 = e[1];
      e3 = e[2];
    }
  }
  return 0;
}
