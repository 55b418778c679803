/*
 * Translates between crypto-library NIDs and PKCS#11 mechanism and key types for RSA, EC and DSTU
 * 4145. The DSTU 4145 NIDs are bound at run time, so they are compared through vyIs and vyNid
 * instead of constants.
 */
#include "p11/cryptoki/p11_nid_map.h"

#include <openssl/obj_mac.h>

#include <initializer_list>

#include "core/oid/national_objects.h"

namespace {

// The DSTU 4145 key NIDs (both byte orders) and the DSTU 4145 NIDs with Kupyna digests.
bool isDstu4145(int nid) {
  if (nid == 0) return false;
  for (VyObj id : {VyObj::Dstu4145le, VyObj::Dstu4145be, VyObj::Dstu4145leK256, VyObj::Dstu4145leK384,
                   VyObj::Dstu4145leK512})
    if (vyIs(nid, id)) return true;
  return false;
}

}  // namespace

CK_MECHANISM_TYPE nid2ckm(int nid) {
  if (nid == NID_rsaEncryption) return CKM_RSA_PKCS;
  if (nid == NID_X9_62_id_ecPublicKey) return CKM_ECDSA;
  return isDstu4145(nid) ? CKM_UA_DSTU4145 : 0;
}

CK_KEY_TYPE nid2ckk(int nid) {
  if (nid == NID_rsaEncryption) return CKK_RSA;
  if (nid == NID_X9_62_id_ecPublicKey) return CKK_EC;
  return isDstu4145(nid) ? CKK_UA_DSTU4145 : CK_UNAVAILABLE_INFORMATION;
}

// The way back is not exact: a big-endian or Kupyna DSTU 4145 NID becomes CKK_UA_DSTU4145 and
// returns as the little-endian key NID.
int ckk2nid(CK_KEY_TYPE type) {
  if (type == CKK_RSA) return NID_rsaEncryption;
  if (type == CKK_EC) return NID_X9_62_id_ecPublicKey;
  return type == CKK_UA_DSTU4145 ? vyNid(VyObj::Dstu4145le) : 0;
}

int ckm2nid(CK_MECHANISM_TYPE mechanism) {
  if (mechanism == CKM_RSA_PKCS) return NID_rsaEncryption;
  if (mechanism == CKM_ECDSA) return NID_X9_62_id_ecPublicKey;
  return mechanism == CKM_UA_DSTU4145 ? vyNid(VyObj::Dstu4145le) : 0;
}
