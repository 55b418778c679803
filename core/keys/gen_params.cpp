/*
 * Collects the settings for generating one key from explicit values, an algorithm identifier, an
 * existing key, a certificate or a PKCS#12 parameter set. The setters that choose an algorithm
 * begin with clear(), so a new choice replaces the one before, and a signature NID has to be
 * assigned after them. The algorithm identifier is held as an own copy, freed on clearing and
 * destruction.
 */
#include "core/keys/gen_params.h"

#include <openssl/objects.h>
#include <openssl/rsa.h>

#include "core/asn1/p12_crypto_pars.h"
#include "core/common/shared_texts.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/pki_base.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/nid_predicates.h"

TVyX509GenParams::~TVyX509GenParams() { freeAlgParams(); }

void TVyX509GenParams::freeAlgParams() {
  X509_ALGOR_free(params_);
  params_ = nullptr;
}

void TVyX509GenParams::clear() {
  freeAlgParams();
  flags_ = 0;
  rsaBits_ = 0;
  type_ = 0;
  namedCurve_ = 0;
  signNid_ = 0;
}

int TVyX509GenParams::setNamedCurve(int type, int curveNid) {
  clear();
  type_ = type;
  namedCurve_ = curveNid;
  return type_;
}

// signNid_ is assigned after setNamedCurve(), whose clear() would reset it to 0.
void TVyX509GenParams::setDSTUNamedCurve(int curveNid, int signNid) {
  setNamedCurve(vyNid(VyObj::Dstu4145le), curveNid);
  signNid_ = signNid;
}

void TVyX509GenParams::setECDSANamedCurve(int curveNid) { setNamedCurve(EVP_PKEY_EC, curveNid); }

void TVyX509GenParams::setRSA_bits(unsigned bits) {
  clear();
  type_ = EVP_PKEY_RSA;
  rsaBits_ = bits;
}

long rsaSizeOf(const X509_ALGOR* alg) {
  int ptype = V_ASN1_UNDEF;
  const void* pval = nullptr;
  X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
  // RSA identifiers commonly carry a NULL parameter, which gives 0 here: no size is known.
  if (ptype != V_ASN1_INTEGER || pval == nullptr) return 0;
  return ASN1_INTEGER_get(static_cast<const ASN1_INTEGER*>(pval));
}

// alg must not be the identifier this object holds, since clear() frees it before the copy is
// made. With nid 0, an RSA identifier with INTEGER 2048 sets 2048 bits and leaves params_ null;
// with a NULL parameter it falls through and is copied.
bool TVyX509GenParams::setAlgorithm(const X509_ALGOR* alg, unsigned nid) {
  clear();
  if (alg == nullptr) return true;
  if (nid == 0) {
    nid = static_cast<unsigned>(getX509_ALGOR_nid(alg));
    const long bits = nid == EVP_PKEY_RSA ? rsaSizeOf(alg) : 0;
    if (bits > 0) {
      setRSA_bits(static_cast<unsigned>(bits));
      return true;
    }
  }
  type_ = map_dstu_nid(static_cast<int>(nid));
  params_ = X509_ALGOR_dup(alg);
  return true;
}

bool TVyX509GenParams::fromPattern(TCPrivateEVPKey* key) {
  if (key == nullptr || key->get() == nullptr) return false;
  if (key->getType() == EVP_PKEY_RSA) {
    setRSA_bits(static_cast<unsigned>(EVP_PKEY_get_bits(key->get())));
    return true;
  }
  X509_PUBKEY* pub = key->getPubKey();
  X509_ALGOR* alg = X509_PUBKEY_getAlg(pub);
  if (alg == nullptr) {
    X509_PUBKEY_free(pub);
    return false;
  }
  const int sign = key->getSignNID() != 0 ? key->getSignNID() : key->getType();
  setAlgorithm(alg, 0);
  // Has to follow setAlgorithm(), which resets it. alg points into pub, so pub is also released
  // after that call has made its copy.
  signNid_ = sign;
  X509_PUBKEY_free(pub);
  return true;
}

bool TVyX509GenParams::fromEVP(EVP_PKEY* key) {
  // The added reference offsets the one the temporary's destructor releases, so the caller's key
  // survives.
  TCPrivateEVPKey temporary(key, true);
  return fromPattern(&temporary);
}

bool TVyX509GenParams::fromX509(const TVyX509Base* certificate) {
  EVP_PKEY* key = certificate == nullptr ? nullptr : certificate->getPubKey();
  X509_PUBKEY* pub = certificate == nullptr ? nullptr : certificate->getX509_PUBKEY();
  if (key == nullptr || pub == nullptr) return false;
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
    setRSA_bits(static_cast<unsigned>(EVP_PKEY_get_bits(key)));
    return true;
  }
  X509_ALGOR* alg = X509_PUBKEY_getAlg(pub);
  if (alg == nullptr) return false;
  setAlgorithm(alg, 0);
  const int sign = certificate->signID_nid();
  signNid_ = isKDSTU4145_nid(sign) ? sign : type_;
  return true;
}

int TVyX509GenParams::type(bool mapK) const { return mapK ? mapDSTU4145Sign_nid(type_) : type_; }

const char* TVyX509GenParams::algSN() const { return OBJ_nid2sn(type_); }
const char* TVyX509GenParams::algLN() const { return VyX_OBJ_nid2ln(type_); }

TCString TVyX509GenParams::caption() const {
  if (!caption_.empty()) return caption_;
  if (!paramsOid_.empty()) {
    const int nid = OBJ_txt2nid(paramsOid_.c_str());
    if (nid != NID_undef && VyX_OBJ_nid2ln(nid) != nullptr) return VyX_OBJ_nid2ln(nid);
  }
  const char* ln = algLN();
  return ln == nullptr ? TCString() : TCString(ln);
}

bool TVyX509GenParams::setPKCS12pars(const PKCS12_CRYPTO_PARS* set) {
  if (set == nullptr || set->parameters == nullptr) return false;
  const X509_ALGOR* alg = set->parameters;
  const int nid = getX509_ALGOR_nid(alg);
  if (nid == EVP_PKEY_RSA) {
    const long bits = rsaSizeOf(alg);
    if (bits <= 0) return false;
    setRSA_bits(static_cast<unsigned>(bits));
    // Copied after setRSA_bits(), which frees params_. Unlike setAlgorithm() with nid 0, this
    // keeps both the size and the identifier.
    params_ = X509_ALGOR_dup(alg);
  } else if (isDSTU4145_nid(nid)) {
    // A non-zero nid bypasses the identifier's own NID, so each DSTU 4145 variant accepted here is
    // passed on as the little-endian type.
    setAlgorithm(alg, static_cast<unsigned>(vyNid(VyObj::Dstu4145le)));
  } else {
    setAlgorithm(alg, static_cast<unsigned>(nid));
  }
  // clear() does not touch the caption and OID, so a set rejected above leaves the earlier ones in
  // place.
  caption_ = getCryptoParsCaption(set);
  char oid[256] = {};
  // The final 1 asks for the dotted form even when the OID has a registered name; caption() turns
  // it back into a NID.
  OBJ_obj2txt(oid, sizeof oid, set->id, 1);
  paramsOid_ = oid;
  return true;
}
