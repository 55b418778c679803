/*
 * Turns a Jacobian point into affine coordinates by passing it as words through the group's fast
 * curve and converting the result back to BIGNUMs.
 */
#include "engine/bridges/velmar_public_affine.h"

#include "engine/bridges/velmar_fast_curve.h"

namespace velmar {

bool velmar_public_affine(const EC_GROUP* group, const BIGNUM* X, const BIGNUM* Y, const BIGNUM* Z, BIGNUM* x,
                          BIGNUM* y) {
  const cryptolib::pcurve::IFastPrimeCurve* curve = velmar_fast_curve(group);
  if (curve == nullptr) return false;
  const int words = curve->Words();
  uint32_t xw[kFastCurveMaxWords], yw[kFastCurveMaxWords], zw[kFastCurveMaxWords], ax[kFastCurveMaxWords],
      ay[kFastCurveMaxWords];
  // All three inputs are copied into words before x or y is written, which is what lets the
  // outputs be X and Y.
  if (!velmar_bn_to_words(X, xw, words) || !velmar_bn_to_words(Y, yw, words) || !velmar_bn_to_words(Z, zw, words) ||
      !curve->AffineOfPublicJacobian(xw, yw, zw, ax, ay))
    return false;
  return velmar_words_to_bn(ax, words, x) && velmar_words_to_bn(ay, words, y);
}

}  // namespace velmar
