// Parameters of one key generation: algorithm, named curve or explicit
// parameters, RSA size, signature algorithm and the PKCS#12 parameter set.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>

#include "rtl/TCString.h"

class TCPrivateEVPKey;
class TVyX509Base;

// The RSA size an RSA identifier carries as an INTEGER parameter; 0 when none.
long rsaSizeOf(const X509_ALGOR* alg);

class TVyX509GenParams {
 public:
  TVyX509GenParams() = default;
  ~TVyX509GenParams();
  TVyX509GenParams(const TVyX509GenParams&) = delete;
  TVyX509GenParams& operator=(const TVyX509GenParams&) = delete;

  // Caption and parameter-set OID are kept.
  void clear();
  void freeAlgParams();

  int setNamedCurve(int type, int curveNid);
  void setDSTUNamedCurve(int curveNid, int signNid);
  void setECDSANamedCurve(int curveNid);
  void setRSA_bits(unsigned bits);
  // nid 0 takes the identifier's own NID; an RSA identifier whose parameter is
  // a non-zero INTEGER then only gives the RSA size.
  bool setAlgorithm(const X509_ALGOR* alg, unsigned nid);
  // RSA keys give their size; others their public-key algorithm identifier
  // with the key's signature NID (its type when unset).
  bool fromPattern(TCPrivateEVPKey* key);
  bool fromEVP(EVP_PKEY* key);
  // From a certificate: RSA gives the size; other keys the public-key
  // algorithm identifier, signing with the certificate's K-variant NID when
  // it has one, else with the key's type.
  bool fromX509(const TVyX509Base* certificate);
  // From a parameter set of the crypto template: its algorithm identifier,
  // caption and OID.
  bool setPKCS12pars(const struct PKCS12_CRYPTO_PARS_st* set);

  // With mapK a DSTU 4145 K-variant type reads as the DSTU 4145 type.
  int type(bool mapK = false) const;
  void setType(int nid) { type_ = nid; }
  uint32_t& flags() { return flags_; }
  const X509_ALGOR* params() const { return params_; }
  unsigned RSA_bits() const { return rsaBits_; }
  int namedCurve() const { return namedCurve_; }
  const TCString& paramsOID() const { return paramsOid_; }
  void setParamsOID(const char* oid) { paramsOid_ = TCString(oid).left(255); }
  int signID_nid() const { return signNid_; }
  void setSignID_nid(int nid) { signNid_ = nid; }
  void setCaption(const char* text) { caption_ = text; }
  const char* algSN() const;
  const char* algLN() const;
  // The caption; else the long name of the parameter set; else of the type.
  TCString caption() const;

 private:
  uint32_t flags_ = 0;
  X509_ALGOR* params_ = nullptr;
  unsigned rsaBits_ = 0;
  int type_ = 0;
  int namedCurve_ = 0;
  TCString caption_;
  TCString paramsOid_;
  int signNid_ = 0;
};
