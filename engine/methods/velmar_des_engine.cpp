/*
 * Builds the OpenSSL cipher records for DES and triple DES over the library's ciphers. Each public
 * function picks a mode and a cipher as template arguments; its record is made on the first call
 * and returned again on later ones. The record's init hook turns the same two arguments into a
 * library code and passes key, IV and direction to the glue.
 */
#include "engine/methods/velmar_des_engine.h"

#include "cryptolib/sym/isym_cipher.h"
#include "engine/bridges/velmar_cipher_glue.h"

namespace velmar {
namespace {

namespace sc = cryptolib::symcode;

template <uint32_t Mode, uint32_t Cipher>
int InitDes(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt) {
  return GlueInit(ctx, key, iv, encrypt, sc::Make(sc::kCategoryCipher, Mode, Cipher), IvSource::kDeclared);
}

// ECB and CBC declare 8-byte blocks (OpenSSL buffers and pads); CFB and OFB
// are stream records of one-byte blocks. ECB takes no IV.
template <uint32_t Mode, uint32_t Cipher>
const EVP_CIPHER* DesRecord(int nid, unsigned long modeFlag) {
  const bool stream = Mode == sc::kModeCfb || Mode == sc::kModeOfb;
  // One static exists per Mode and Cipher pair, so nid and modeFlag count only on the first call
  // and a pair must keep a single nid. CBC with triple DES gives block 8, key 24, IV 8.
  static const EVP_CIPHER* record =
      MakeCipherRecord({nid, stream ? 1 : 8, Cipher == sc::kDes ? 8 : 24, Mode == sc::kModeEcb ? 0 : 8, modeFlag},
                       {InitDes<Mode, Cipher>, nullptr, EVP_CIPHER_set_asn1_iv, EVP_CIPHER_get_asn1_iv});
  return record;
}

}  // namespace

const EVP_CIPHER* velmar_des_ecb() { return DesRecord<sc::kModeEcb, sc::kDes>(NID_des_ecb, EVP_CIPH_ECB_MODE); }
const EVP_CIPHER* velmar_des_cbc() { return DesRecord<sc::kModeCbc, sc::kDes>(NID_des_cbc, EVP_CIPH_CBC_MODE); }
const EVP_CIPHER* velmar_des_cfb() { return DesRecord<sc::kModeCfb, sc::kDes>(NID_des_cfb64, EVP_CIPH_CFB_MODE); }
const EVP_CIPHER* velmar_des_ofb() { return DesRecord<sc::kModeOfb, sc::kDes>(NID_des_ofb64, EVP_CIPH_OFB_MODE); }
const EVP_CIPHER* velmar_des_ede3_ecb() {
  return DesRecord<sc::kModeEcb, sc::kTripleDes>(NID_des_ede3_ecb, EVP_CIPH_ECB_MODE);
}
const EVP_CIPHER* velmar_des_ede3_cbc() {
  return DesRecord<sc::kModeCbc, sc::kTripleDes>(NID_des_ede3_cbc, EVP_CIPH_CBC_MODE);
}
const EVP_CIPHER* velmar_des_ede3_cfb() {
  return DesRecord<sc::kModeCfb, sc::kTripleDes>(NID_des_ede3_cfb64, EVP_CIPH_CFB_MODE);
}
const EVP_CIPHER* velmar_des_ede3_ofb() {
  return DesRecord<sc::kModeOfb, sc::kTripleDes>(NID_des_ede3_ofb64, EVP_CIPH_OFB_MODE);
}

}  // namespace velmar
