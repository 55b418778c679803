// The controls and the ASN.1 parameter writers and readers of the national
// cipher records.
//
// GOST 28147: SEQUENCE { OCTET STRING iv (8), OCTET STRING sbox (64) }, 78
// bytes; the S-box written is the context's, else the DSTU 4145 default.
// DSTU 7624 (Kalyna) with block size B: SEQUENCE { OCTET STRING iv (B) },
// B + 4 bytes. DSTU 8845 (Strumok): SEQUENCE { OCTET STRING iv (32) }, 36
// bytes. Writers answer 1, or -1 when the IV is not known (the longer IVs
// come only through kCtrlSetFullIv or a reader); readers take exactly these
// forms, restart the context from the IV read and answer 1, else -1 with
// nothing changed.
#pragma once

#include <openssl/evp.h>

namespace velmar {

// EVP_CTRL_PBE_PRF_NID: hmacWithDstu34311. 0x1001 with 64 bytes: the packed
// S-box, in force from now on (a keyed context restarts from its IV).
int dstu_gost28147_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr);
int dstu_gost28147_set_asn1_params(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);
int dstu_gost28147_get_asn1_params(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);
// The writer of a record that writes no parameters (GOST 28147 ECB, which
// has no IV for them): -1 with the engine's error, so that no container
// names it.
int dstu_refuse_asn1_params(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);

// kCtrlSetFullIv with an IV of exactly IvLength bytes.
template <int IvLength>
int dstu_full_iv_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr);

// B is the block size, which is also the IV length.
template <int B>
int dstu7624_set_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);
template <int B>
int dstu7624_get_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);
// The writer of the ECB records, which read no IV: the IV last set (by a
// reader or the control), else zeros, in the same form.
template <int B>
int dstu7624_set_asn1_ecb(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);

int dstu8845_set_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);
int dstu8845_get_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type);

}  // namespace velmar
