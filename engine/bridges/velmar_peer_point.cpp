#include "engine/bridges/velmar_peer_point.h"

#include <openssl/bn.h>
#include <openssl/obj_mac.h>

#include <memory>

#include "engine/bridges/velmar_dstu4145.h"

namespace velmar {
namespace {

struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};

// The BN_CTX's frame, ended when it goes.
class CtxFrame {
 public:
  explicit CtxFrame(BN_CTX* ctx) : ctx_(ctx) { BN_CTX_start(ctx_); }
  ~CtxFrame() { BN_CTX_end(ctx_); }
  CtxFrame(const CtxFrame&) = delete;
  CtxFrame& operator=(const CtxFrame&) = delete;

 private:
  BN_CTX* ctx_;
};

// The thread's BN_CTX for the reads of this file: a new one a call costs
// its allocations every time, a third of the read's time measured on P-256.
// It only ever holds a peer's coordinates, which are public.
BN_CTX* ThreadCtx() {
  thread_local std::unique_ptr<BN_CTX, BnCtxFree> ctx;
  if (!ctx) ctx.reset(BN_CTX_new());
  return ctx.get();
}

// The fast curve the Jacobian form is given on: the group's, when the
// group's cofactor is 1.
const cryptolib::pcurve::IFastPrimeCurve* JacobianCurve(const EC_GROUP* group) {
  const BIGNUM* cofactor = EC_GROUP_get0_cofactor(group);
  return cofactor != nullptr && BN_is_one(cofactor) ? velmar_fast_curve(group) : nullptr;
}

// The affine form of a point on a curve the Jacobian form is not given on.
void ReadAffine(const EC_GROUP* group, const EC_POINT* point, VelmarPeerPoint* out) {
  out->form = velmar_ec_point_le(group, point, out->affine, sizeof out->affine, &out->affineLength) == 1
                  ? VelmarPeerPoint::Form::kAffine
                  : VelmarPeerPoint::Form::kRefused;
}

}  // namespace

void velmar_read_peer_point(const EC_GROUP* group, const EC_POINT* point, VelmarPeerPoint* out) {
  out->form = VelmarPeerPoint::Form::kRefused;
  const cryptolib::pcurve::IFastPrimeCurve* curve =
      group != nullptr && point != nullptr && EC_GROUP_get_field_type(group) == NID_X9_62_prime_field
          ? JacobianCurve(group)
          : nullptr;
  if (curve == nullptr) return ReadAffine(group, point, out);
  BN_CTX* ctx = ThreadCtx();
  if (ctx == nullptr) return;
  const CtxFrame frame(ctx);
  BIGNUM* X = BN_CTX_get(ctx);
  BIGNUM* Y = BN_CTX_get(ctx);
  BIGNUM* Z = BN_CTX_get(ctx);
  if (Z == nullptr) return;
  // A failed read, and Z = 0 (the point at infinity), go to OpenSSL's
  // affine read, which refuses them with its error entry as every other
  // affine read does.
  if (EC_POINT_get_Jprojective_coordinates_GFp(group, point, X, Y, Z, ctx) != 1 || BN_is_zero(Z))
    return ReadAffine(group, point, out);
  const int words = curve->Words();
  if (!velmar_bn_to_words(X, out->X, words) || !velmar_bn_to_words(Y, out->Y, words) ||
      !velmar_bn_to_words(Z, out->Z, words))
    return;
  out->curve = curve;
  out->form = VelmarPeerPoint::Form::kJacobian;
}

}  // namespace velmar
