// The folder ecparams: the parameter objects of the international Weierstrass
// curves (TECSystemParams, TRFC5639FpRSystemParams, TSEC2FpSystemParams), the
// curve tables and explicit domains with their checks (TCurveDomain). Relies on
// ec with ec/f2m and ec/fp, f2m, rings, bignum, front and common.
//
// The parameter objects of the international Weierstrass curves and the
// functions that make them.
//
// TECSystemParams (IECSystemParams, a small a): the FIPS 186-3 prime curves
// (TFIPS1863FpSystemParams), binary curves (TFIPS1863F2mSystemParams) and
// the RFC 5639 t1 curves (TRFC5639FpTSystemParams). TRFC5639FpRSystemParams
// (IECBrSystemParams): the RFC 5639 r1 curves. TSEC2FpSystemParams
// (IKCSystemParams): the SEC 2 k-curves, secp224k1 at 225 bits (the size of
// its order).
//
// Every function checks its arguments first: precompute 0 or 1 and mode 0,
// 1 or 4 (kParamOutOfRange otherwise; the parallel modes take the Mx curve
// and group classes), an index that names a curve of the size
// (kParamOutOfRange). Explicit values (the *FromDomain functions) are
// validated before anything is built over them (domain_checks.h; then the
// base point completed, on the curve, not O, of order n): kBadValue for an
// invalid set. A curve that is a built-in one in every value, the whole
// base point included, gets that record's stored or shared comb table. A
// failed allocation gives kNotCreated. out is set only on success; no
// exception leaves these functions.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/ec/iec_system_params.h"
#include "cryptolib/ecparams/curve_params_base.h"
#include "cryptolib/ecparams/system_param_interfaces.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib {

template <int N, class E>
class TECSystemParams final
    : public TCurveParamsBase<N, E, IECSystemParams<N, E>, IEllipticCurveEquation<N, E>, SECCommonSystemParams> {
  using Base = TCurveParamsBase<N, E, IECSystemParams<N, E>, IEllipticCurveEquation<N, E>, SECCommonSystemParams>;

 public:
  TECSystemParams(uint8_t precompute, int32_t mode, uint8_t aux = 0) : Base(precompute, mode, aux) {}
  int32_t GetA() const override { return this->domain_.a; }
  const E* GetB() const override { return &this->domain_.b; }
};

template <int N>
using TFIPS1863FpSystemParams = TECSystemParams<N, TBigNum<N>>;
template <int m>
using TFIPS1863F2mSystemParams = TECSystemParams<m, TBigPoly<m>>;
template <int N>
using TRFC5639FpTSystemParams = TECSystemParams<N, TBigNum<N>>;

template <int N>
class TRFC5639FpRSystemParams final
    : public TCurveParamsBase<N, TBigNum<N>, IECBrSystemParams<N>, IEllipticCurveEquation<N, TBigNum<N>>,
                              SECBrCommonSystemParams> {
  using Base = TCurveParamsBase<N, TBigNum<N>, IECBrSystemParams<N>, IEllipticCurveEquation<N, TBigNum<N>>,
                                SECBrCommonSystemParams>;

 public:
  TRFC5639FpRSystemParams(uint8_t precompute, int32_t mode) : Base(precompute, mode, 0) {}
  const TBigNum<N>* GetA() const override { return &this->domain_.aElement; }
  const TBigNum<N>* GetB() const override { return &this->domain_.b; }
};

template <int N>
class TSEC2FpSystemParams final : public TCurveParamsBase<N, TBigNum<N>, IKCSystemParams<N>,
                                                          IKoblitzCurveEquation<N, TBigNum<N>>, SKCCommonSystemParams> {
  using Base =
      TCurveParamsBase<N, TBigNum<N>, IKCSystemParams<N>, IKoblitzCurveEquation<N, TBigNum<N>>, SKCCommonSystemParams>;

 public:
  TSEC2FpSystemParams(uint8_t precompute, int32_t mode) : Base(precompute, mode, 0) {}
  int32_t GetB() const override { return static_cast<int32_t>(this->domain_.bWord); }
};

template <int N>
using FpParams = std::shared_ptr<IECSystemParams<N, TBigNum<N>>>;
template <int m>
using F2mParams = std::shared_ptr<IECSystemParams<m, TBigPoly<m>>>;
template <int N>
using BrParams = std::shared_ptr<IECBrSystemParams<N>>;
template <int N>
using KCParams = std::shared_ptr<IKCSystemParams<N>>;

// By table index (curve_tables.h). FIPS 186-3 prime curves: N = 192, 224,
// 256, 384, 521, the field reducing by the standard prime.
template <int N>
int32_t CreateFIPS1863FpParams(uint32_t index, uint8_t precompute, int32_t mode, FpParams<N>& out);
// FIPS 186-3 binary curves, m = 163, 233, 283, 409, 571, over the standard
// polynomial; aux is kept for GetAuxFlag.
template <int m>
int32_t CreateFIPS1863F2mParams(uint32_t index, uint8_t precompute, int32_t mode, uint8_t aux, F2mParams<m>& out);
// RFC 5639 t1 and r1 curves, N = 160, 192, 224, 256, 320, 384, 512.
template <int N>
int32_t CreateRFC5639TParams(uint32_t index, uint8_t precompute, int32_t mode, FpParams<N>& out);
template <int N>
int32_t CreateRFC5639RParams(uint32_t index, uint8_t precompute, int32_t mode, BrParams<N>& out);
// SEC 2 k-curves, N = 192, 225, 256.
template <int N>
int32_t CreateSEC2Params(uint32_t index, uint8_t precompute, int32_t mode, KCParams<N>& out);

// From explicit values. FIPS 186-3 prime curves: standardPrime (family 20)
// takes the field that reduces by the standard prime of N, and so accepts
// only that p; otherwise (family 25) the field reduces modulo the given p.
template <int N>
int32_t CreateFIPS1863FpParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, bool standardPrime, uint8_t precompute,
                                         int32_t mode, FpParams<N>& out);
// FIPS 186-3 binary curves: standardPolynomial (family 19) accepts only the
// standard polynomial of m; otherwise (family 24) any irreducible f of
// degree m.
template <int m>
int32_t CreateFIPS1863F2mParamsFromDomain(const TCurveDomain<m, TBigPoly<m>>& d, bool standardPolynomial,
                                          uint8_t precompute, int32_t mode, uint8_t aux, F2mParams<m>& out);
template <int N>
int32_t CreateRFC5639TParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, uint8_t precompute, int32_t mode,
                                       FpParams<N>& out);
template <int N>
int32_t CreateRFC5639RParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, uint8_t precompute, int32_t mode,
                                       BrParams<N>& out);
template <int N>
int32_t CreateSEC2ParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, uint8_t precompute, int32_t mode,
                                   KCParams<N>& out);

}  // namespace cryptolib

#include "cryptolib/ecparams/curve_params_instances.h"
