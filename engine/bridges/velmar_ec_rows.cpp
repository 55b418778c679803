/*
 * Maps a named curve to the library's signature and key-agreement codes, and puts a digest into
 * the byte order the library's ECDSA reads. The table is constant, so the row pointers handed out
 * stay valid for the whole process and can be read from several threads without a lock. The digest
 * conversion depends on the group's order alone, not on the table, so it also works for groups
 * without a row.
 */
#include "engine/bridges/velmar_ec_rows.h"

#include <openssl/obj_mac.h>

#include <algorithm>

namespace velmar {
namespace {

// Family byte 20: FIPS 186-3 prime curves, 19: binary curves, 21: the RFC
// 5639 twisted (t1) curves, 39: SEC 2 Koblitz curves. Low byte 0x21 is
// ECDSA, 0x40 ECKAS-DH1.
constexpr uint32_t kFipsPrimeEcdsa = 0x04140021, kFipsPrimeDh1 = 0x06140040;
constexpr uint32_t kFipsBinaryEcdsa = 0x04130021, kFipsBinaryDh1 = 0x06130040;
constexpr uint32_t kBrainpoolT1Ecdsa = 0x04150021, kBrainpoolT1Dh1 = 0x06150040;
constexpr uint32_t kSec2Ecdsa = 0x04270021;

// The size comes from the header, so change both together: too many rows do not compile, too few
// leave zeroed rows at the end with nid 0 and a null name.
constexpr EcRow kRows[kEcRowCount] = {
    {NID_secp224r1, "secp224r1", 224, kFipsPrimeEcdsa, kFipsPrimeDh1},
    {NID_secp384r1, "secp384r1", 384, kFipsPrimeEcdsa, kFipsPrimeDh1},
    {NID_secp521r1, "secp521r1", 521, kFipsPrimeEcdsa, kFipsPrimeDh1},
    {NID_X9_62_prime192v1, "prime192v1", 192, kFipsPrimeEcdsa, kFipsPrimeDh1},
    {NID_X9_62_prime256v1, "prime256v1", 256, kFipsPrimeEcdsa, kFipsPrimeDh1},
    {NID_sect163r2, "sect163r2", 163, kFipsBinaryEcdsa, kFipsBinaryDh1},
    {NID_sect233r1, "sect233r1", 233, kFipsBinaryEcdsa, kFipsBinaryDh1},
    {NID_sect283r1, "sect283r1", 283, kFipsBinaryEcdsa, kFipsBinaryDh1},
    {NID_sect409r1, "sect409r1", 409, kFipsBinaryEcdsa, kFipsBinaryDh1},
    {NID_sect571r1, "sect571r1", 571, kFipsBinaryEcdsa, kFipsBinaryDh1},
    {NID_brainpoolP160t1, "brainpoolP160t1", 160, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_brainpoolP192t1, "brainpoolP192t1", 192, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_brainpoolP224t1, "brainpoolP224t1", 224, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_brainpoolP256t1, "brainpoolP256t1", 256, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_brainpoolP320t1, "brainpoolP320t1", 320, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_brainpoolP384t1, "brainpoolP384t1", 384, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_brainpoolP512t1, "brainpoolP512t1", 512, kBrainpoolT1Ecdsa, kBrainpoolT1Dh1},
    {NID_secp256k1, "secp256k1", 256, kSec2Ecdsa, 0},
};

}  // namespace

const EcRow* EcRows() { return kRows; }

const EcRow* EcRowOf(const EC_GROUP* group) {
  const int nid = group != nullptr ? EC_GROUP_get_curve_name(group) : NID_undef;
  // NID_undef is 0, so stopping here also keeps an unnamed group from matching a zeroed row.
  if (nid == NID_undef) return nullptr;
  for (const EcRow& row : kRows)
    if (row.nid == nid) return &row;
  return nullptr;
}

int velmar_ecdsa_hash_le(const EC_GROUP* group, const unsigned char* digest, size_t digestLength,
                         unsigned char* out, size_t* length) {
  if (group == nullptr || (digest == nullptr && digestLength != 0) || out == nullptr || length == nullptr) return 0;
  const int orderBits = EC_GROUP_order_bits(group);
  if (orderBits <= 0) return 0;
  const size_t orderBytes = (static_cast<size_t>(orderBits) + 7) / 8;
  // The capacity must cover the full order even when the digest is shorter.
  if (*length < orderBytes) return 0;
  const size_t read = std::min(digestLength, orderBytes);
  // On secp224r1 a 32-byte digest gives read = 28: digest[27] lands in out[0], digest[0] in
  // out[27], and the last 4 bytes are dropped. The two buffers must not overlap.
  std::reverse_copy(digest, digest + read, out);
  *length = read;
  return 1;
}

}  // namespace velmar
