// Crypto-library key algorithms (NIDs) and their PKCS#11 mechanism and key
// types. The DSTU 4145 NIDs are those bound at run time in the shared object
// table (core/oid/national_objects.h).
#pragma once

#include "p11/cryptoki/p11_defs.h"

// CKM_RSA_PKCS, CKM_ECDSA, CKM_UA_DSTU4145; 0 for other NIDs.
CK_MECHANISM_TYPE nid2ckm(int nid);
// CKK_RSA, CKK_EC, CKK_UA_DSTU4145; all ones for other NIDs (0 is CKK_RSA).
CK_KEY_TYPE nid2ckk(int nid);
// rsaEncryption, id-ecPublicKey, DSTU 4145 little-endian; 0 otherwise.
int ckk2nid(CK_KEY_TYPE type);
int ckm2nid(CK_MECHANISM_TYPE mechanism);
