// The fields in which the DSTU 7624 XTS mode steps its tweak, one per Kalyna
// block size, compiled once for the whole library.
#include "cryptolib/f2m/f2m_field.h"

#define VY_F2M_FIELD(M, K)                                  \
  template class cryptolib::TPolynomialReducer<M, K>;       \
  template class cryptolib::TF2mField<M, cryptolib::TPolynomialReducer<M, K>, cryptolib::TBigPoly<M>>;

VY_F2M_FIELDS_MAC_MODE(VY_F2M_FIELD)
