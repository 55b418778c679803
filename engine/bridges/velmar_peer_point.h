// The peer point of an ECDH call, read out of OpenSSL once. A point of a
// named curve with a fast path is handed over as OpenSSL holds it, (X, Y, Z):
// the fast path's multiplication takes it as it is, where making a point
// OpenSSL computed (Z != 1) affine first would cost an inversion on every
// call, and an affine point (Z = 1, as a decoded peer key has it) skips the
// library's public-key objects. Every other point comes as its affine
// coordinates, in the form the library's public keys take.
#pragma once

#include <openssl/ec.h>

#include <cstddef>
#include <cstdint>

#include "engine/bridges/velmar_fast_curve.h"

namespace velmar {

struct VelmarPeerPoint {
  enum class Form { kRefused, kAffine, kJacobian };
  Form form = Form::kRefused;
  // kAffine: X then Y, little-endian, each in the field's byte length
  // (room for the widest curve row's, 571 bits, several times over).
  unsigned char affine[512];
  size_t affineLength = 0;
  // kJacobian: the fast curve and the point's words (Words() of each),
  // checked by the curve's multiplication.
  const cryptolib::pcurve::IFastPrimeCurve* curve = nullptr;
  uint32_t X[kFastCurveMaxWords], Y[kFastCurveMaxWords], Z[kFastCurveMaxWords];
};

// The peer's form and values; kRefused when the point has no affine
// coordinates (the point at infinity) or cannot be read. The Jacobian form
// is given only on curves of cofactor 1, where the cofactor mode of ECDH
// computes the same secret.
void velmar_read_peer_point(const EC_GROUP* group, const EC_POINT* point, VelmarPeerPoint* out);

}  // namespace velmar
