// The binary fields of the library: DSTU 4145 polynomials (kind 0), FIPS 186-3
// polynomials (kind 1), the XTS tweak fields (kind 4) and polynomials given at
// run time (kind 255). Each is compiled once, in the f2m_fields_*.cpp file of
// its group.
#pragma once

#define VY_F2M_FIELDS_SMALL(X) \
  X(163, 0) X(163, 1) X(163, 255) X(167, 0) X(167, 255) X(173, 0) X(173, 255) X(179, 0) X(179, 255) X(191, 0) \
  X(191, 255)
#define VY_F2M_FIELDS_MEDIUM(X) \
  X(233, 0) X(233, 1) X(233, 255) X(257, 0) X(257, 255) X(283, 1) X(283, 255) X(307, 0) X(307, 255)
#define VY_F2M_FIELDS_LARGE(X) \
  X(367, 0) X(367, 255) X(409, 1) X(409, 255) X(431, 0) X(431, 255) X(571, 1) X(571, 255)
#define VY_F2M_FIELDS_MAC_MODE(X) X(128, 4) X(256, 4) X(512, 4)

#define VY_F2M_EXTERN_FIELD(M, K)                                    \
  extern template class cryptolib::TPolynomialReducer<M, K>;          \
  extern template class cryptolib::TF2mField<M, cryptolib::TPolynomialReducer<M, K>, cryptolib::TBigPoly<M>>;

VY_F2M_FIELDS_SMALL(VY_F2M_EXTERN_FIELD)
VY_F2M_FIELDS_MEDIUM(VY_F2M_EXTERN_FIELD)
VY_F2M_FIELDS_LARGE(VY_F2M_EXTERN_FIELD)
VY_F2M_FIELDS_MAC_MODE(VY_F2M_EXTERN_FIELD)

#undef VY_F2M_EXTERN_FIELD
