// Projective points (X : Y : Z) made affine together: one inversion of the
// product of every Z, then two multiplications per point to peel off each
// inverse. For public points of non-zero Z (tables of base-point multiples).
#pragma once

namespace cryptolib {

template <class Field, class Projective, class Affine>
void ToAffineBatch(const Field& f, const Projective* p, Affine* r, int count) {
  if (count <= 0) return;
  // r[i].x holds Z0 ... Zi, then the running inverse walks back.
  r[0].x = p[0].Z;
  for (int i = 1; i < count; ++i) f.Mul(r[i - 1].x, p[i].Z, r[i].x);
  auto inv = p[0].Z;
  auto zInv = p[0].Z;
  f.Inverse(r[count - 1].x, inv);
  for (int i = count - 1; i >= 0; --i) {
    if (i > 0) {
      f.Mul(inv, r[i - 1].x, zInv);
      f.Mul(inv, p[i].Z, inv);
    } else {
      zInv = inv;
    }
    f.Mul(p[i].X, zInv, r[i].x);
    f.Mul(p[i].Y, zInv, r[i].y);
  }
}

}  // namespace cryptolib
