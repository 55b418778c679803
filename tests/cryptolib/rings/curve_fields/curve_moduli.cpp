/*
 * Gathers the moduli that a curve-field instance is run over, looked up by bit size and reducer
 * name. CurveModuliFor first walks a table of OpenSSL curve ids and reads each matching prime or
 * order through FromGroup, then adds the DSTU 4145 order for Barrett, and last the Edwards-curve
 * constants at 255 and 448 bits. The folding reducers are given field primes only, since such a
 * reducer works for a single modulus.
 */
#include "curve_moduli.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <map>

#include "bn_numbers.h"
#include "cryptolib/rings/gmp_numbers.h"
#include "tests/support/vector_file.h"

namespace cryptolib::test {
namespace {

enum class Part { kPrime, kOrder };

// One modulus to fetch: bits and reducer select the instance, nid and part the number. bits is the
// instance size, not the length of the modulus: secp224k1 has a 224-bit prime and a 225-bit order,
// and both go to the 225-bit instance.
struct GroupRow {
  int bits;
  const char* reducer;
  int nid;
  Part part;
};

// OpenSSL's curve tables.
const GroupRow kGroupRows[] = {
    {160, "Barrett", NID_brainpoolP160r1, Part::kPrime},
    {160, "Barrett", NID_brainpoolP160r1, Part::kOrder},
    {192, "Barrett", NID_X9_62_prime192v1, Part::kOrder},
    {192, "Barrett", NID_X9_62_prime192v1, Part::kPrime},
    {192, "Barrett", NID_brainpoolP192r1, Part::kPrime},
    {192, "Barrett", NID_brainpoolP192r1, Part::kOrder},
    {192, "Barrett", NID_secp192k1, Part::kPrime},
    {192, "Barrett", NID_secp192k1, Part::kOrder},
    {192, "Mersenne", NID_X9_62_prime192v1, Part::kPrime},
    {224, "Barrett", NID_secp224r1, Part::kOrder},
    {224, "Barrett", NID_secp224r1, Part::kPrime},
    {224, "Barrett", NID_brainpoolP224r1, Part::kPrime},
    {224, "Barrett", NID_brainpoolP224r1, Part::kOrder},
    {224, "Mersenne", NID_secp224r1, Part::kPrime},
    {225, "Barrett", NID_secp224k1, Part::kPrime},
    {225, "Barrett", NID_secp224k1, Part::kOrder},
    {233, "Barrett", NID_sect233k1, Part::kOrder},
    {233, "Barrett", NID_sect233r1, Part::kOrder},
    {256, "Mersenne", NID_X9_62_prime256v1, Part::kPrime},
    {283, "Barrett", NID_sect283k1, Part::kOrder},
    {283, "Barrett", NID_sect283r1, Part::kOrder},
    {320, "Barrett", NID_brainpoolP320r1, Part::kPrime},
    {320, "Barrett", NID_brainpoolP320r1, Part::kOrder},
    {384, "Mersenne", NID_secp384r1, Part::kPrime},
    {409, "Barrett", NID_sect409k1, Part::kOrder},
    {409, "Barrett", NID_sect409r1, Part::kOrder},
    {521, "Barrett", NID_secp521r1, Part::kOrder},
    {521, "Barrett", NID_secp521r1, Part::kPrime},
    {521, "Mersenne", NID_secp521r1, Part::kPrime},
    {571, "Barrett", NID_sect571k1, Part::kOrder},
    {571, "Barrett", NID_sect571r1, Part::kOrder},
};

CurveModulus FromGroup(int nid, Part part) {
  const std::string name = std::string(OBJ_nid2sn(nid)) + (part == Part::kPrime ? " prime" : " order");
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  // A curve that OpenSSL cannot build still gets an entry, with the value 0; its length of one bit
  // then fails the size check in EveryInstanceHasItsModuli under this name.
  if (group == nullptr) return {name, 0};
  mpz_class value;
  if (part == Part::kOrder) {
    // The order belongs to the group, so it is converted before EC_GROUP_free; the prime below is
    // copied into a BIGNUM of its own.
    value = FromBn(EC_GROUP_get0_order(group));
  } else {
    Bn p(BN_new());
    EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, nullptr);
    value = FromBn(p.get());
  }
  EC_GROUP_free(group);
  return {name, value};
}

// The RFC 7748 primes and the RFC 8032 group orders.
const mpz_class kEd25519Order = Pow2(252) + mpz_class("27742317777372353535851937790883648493");
const mpz_class kEd448Order =
    Pow2(446) - mpz_class("13818066809895115352007386748515426880336692474882178609894547503885");

}  // namespace

std::vector<CurveModulus> CurveModuliFor(int bits, const std::string& reducer) {
  std::vector<CurveModulus> out;
  for (const GroupRow& row : kGroupRows) {
    if (row.bits == bits && reducer == row.reducer) out.push_back(FromGroup(row.nid, row.part));
  }
  if (reducer == "Barrett") {
    // Read once, at the first Barrett request. Sizes such as 163 and 431 have no row in the table
    // and get their modulus from here alone.
    static const auto dstu = vytest::VectorFile("dstu4145-curves.txt").Blocks();
    const auto block = dstu.find("DSTU4145_CURVE_" + std::to_string(bits));
    if (block != dstu.end()) out.push_back({"DSTU 4145 order, m = " + std::to_string(bits), mpz_class(block->second.at("n"), 16)});
  }
  const mpz_class p25519 = Pow2(255) - 19;
  const mpz_class p448 = Pow2(448) - Pow2(224) - 1;
  if (bits == 255) {
    if (reducer == "Barrett") out.push_back({"Ed25519 order", kEd25519Order});
    out.push_back({"2^255 - 19", p25519});
  }
  if (bits == 448) {
    if (reducer == "Barrett") out.push_back({"Ed448 order", kEd448Order});
    out.push_back({"2^448 - 2^224 - 1", p448});
  }
  return out;
}

}  // namespace cryptolib::test
