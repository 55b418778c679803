// The named prime curves with a fast path: their published domain
// parameters (SEC 2, RFC 5639) and the limb count and coefficient shape the
// field and the point formulas are built for.
#pragma once

#include "cryptolib/ec/pcurve/limbs.h"

namespace cryptolib::pcurve {

// Which doubling the curve takes: a = -3, a = 0, or a general a.
enum class AShape { kMinus3, kZero, kGeneral };

// A stateless type passed as a template argument, so the curve is chosen at compile time.
// kHasBuiltInComb tests for this type as a base class, so a parameter type derived from it reads
// the built-in generator table as well.
struct P256Params {
  static constexpr const char* kName = "P-256";
  // 256 / 64 = 4 limbs a coordinate, which makes an affine point the eight limbs of
  // kCombEntryLimbs.
  static constexpr int kLimbs = 4;
  static constexpr int kBits = 256;
  static constexpr AShape kShape = AShape::kMinus3;
  static constexpr LimbArray<4> kP = FromHex<4>("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
  // The coefficient -3 written as its residue p - 3: the last digits go from ff to fc. It has to
  // agree with kShape, which selects the doubling.
  static constexpr LimbArray<4> kA = FromHex<4>("ffffffff00000001000000000000000000000000fffffffffffffffffffffffc");
  static constexpr LimbArray<4> kB = FromHex<4>("5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b");
  // The rows of kP256BaseComb are multiples of this point, so a change to kGx or kGy calls for a
  // newly generated table.
  static constexpr LimbArray<4> kGx = FromHex<4>("6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296");
  static constexpr LimbArray<4> kGy = FromHex<4>("4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
  // The order is slightly below p but still a full 256 bits long, which the comb's 37 digits of 7
  // bits (259 bits) cover.
  static constexpr LimbArray<4> kN = FromHex<4>("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
};

struct P384Params {
  static constexpr const char* kName = "P-384";
  // 384 / 64 = 6 limbs, so the three Jacobian coordinates fill the 18 limbs of
  // kJacobian6EntryLimbs.
  static constexpr int kLimbs = 6;
  static constexpr int kBits = 384;
  static constexpr AShape kShape = AShape::kMinus3;
  static constexpr LimbArray<6> kP = FromHex<6>(
      "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff");
  // Again p - 3: only the lowest 32-bit word differs from kP, fffffffc against ffffffff.
  static constexpr LimbArray<6> kA = FromHex<6>(
      "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000fffffffc");
  static constexpr LimbArray<6> kB = FromHex<6>(
      "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef");
  static constexpr LimbArray<6> kGx = FromHex<6>(
      "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a385502f25dbf55296c3a545e3872760ab7");
  static constexpr LimbArray<6> kGy = FromHex<6>(
      "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c00a60b1ce1d7e819d7a431d7c90ea0e5f");
  static constexpr LimbArray<6> kN = FromHex<6>(
      "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973");
};

// TCurveField is specialised for this type, so its arithmetic runs in Unsaturated521Field and not
// in the Montgomery field the other curves here get.
struct P521Params {
  static constexpr const char* kName = "P-521";
  // Nine limbs hold 576 bits, so a reduced value fills only the low 521 - 512 = 9 bits of the top
  // limb. Three Jacobian coordinates make the 27 limbs of kJacobian9EntryLimbs.
  static constexpr int kLimbs = 9;
  static constexpr int kBits = 521;
  static constexpr AShape kShape = AShape::kMinus3;
  // 2^521 - 1, a leading 1 followed by 130 digits f. The compiler joins the two adjacent literals
  // into one string before FromHex reads it.
  static constexpr LimbArray<9> kP = FromHex<9>(
      "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffff");
  static constexpr LimbArray<9> kA = FromHex<9>(
      "1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "fffffffffffffffffffffffffffffffc");
  // Written without its leading zeros, while kGx below keeps two of them; the digits count from
  // the least significant end, so both forms fit the nine limbs.
  static constexpr LimbArray<9> kB = FromHex<9>(
      "51953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109e156193951ec7e937b1652c0bd3bb1bf07"
      "3573df883d2c34f1ef451fd46b503f00");
  static constexpr LimbArray<9> kGx = FromHex<9>(
      "00c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3dbaa14b5e77efe75928fe1dc127a2ffa8"
      "de3348b3c1856a429bf97e7e31c2e5bd66");
  static constexpr LimbArray<9> kGy = FromHex<9>(
      "011839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e662c97ee72995ef42640c550b9013fad07"
      "61353c7086a272c24088be94769fd16650");
  static constexpr LimbArray<9> kN = FromHex<9>(
      "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f966b7fcc0148f709a5d"
      "03bb5c9b8899c47aebb6fb71e91386409");
};

struct BrainpoolP256r1Params {
  static constexpr const char* kName = "brainpoolP256r1";
  static constexpr int kLimbs = 4;
  static constexpr int kBits = 256;
  // The coefficient a is neither -3 nor 0 modulo p, so the shorter doublings would give wrong
  // points and the general one is needed.
  static constexpr AShape kShape = AShape::kGeneral;
  static constexpr LimbArray<4> kP = FromHex<4>("a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377");
  static constexpr LimbArray<4> kA = FromHex<4>("7d5a0975fc2c3057eef67530417affe7fb8055c126dc5c6ce94a4b44f330b5d9");
  // The first 24 digits repeat the last 24 of kA. This overlap is part of the published curve, not
  // a copying slip.
  static constexpr LimbArray<4> kB = FromHex<4>("26dc5c6ce94a4b44f330b5d9bbd77cbf958416295cf7e1ce6bccdc18ff8c07b6");
  static constexpr LimbArray<4> kGx = FromHex<4>("8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262");
  static constexpr LimbArray<4> kGy = FromHex<4>("547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997");
  // Agrees with p in the first 31 digits and is smaller from the next one on (71 against 72), so a
  // field element can be as large as n or larger.
  static constexpr LimbArray<4> kN = FromHex<4>("a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7");
};

// The twist of brainpoolP256r1 with a = -3: same prime and order.
struct BrainpoolP256t1Params {
  static constexpr const char* kName = "brainpoolP256t1";
  static constexpr int kLimbs = 4;
  static constexpr int kBits = 256;
  // The twist is isomorphic to the r1 curve over the same field, which gives the same group with
  // the a = -3 doubling. Coordinates differ between the two, so a point has to be mapped before it
  // is used on the other curve.
  static constexpr AShape kShape = AShape::kMinus3;
  static constexpr LimbArray<4> kP = BrainpoolP256r1Params::kP;
  // p - 3 once more: the prime ends in 5377 and this in 5374.
  static constexpr LimbArray<4> kA = FromHex<4>("a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5374");
  static constexpr LimbArray<4> kB = FromHex<4>("662c61c430d84ea4fe66a7733d0b76b7bf93ebc4af2f49256ae58101fee92b04");
  static constexpr LimbArray<4> kGx = FromHex<4>("a3e8eb3cc1cfe7b7732213b23a656149afa142c47aafbc2b79a191562e1305f4");
  static constexpr LimbArray<4> kGy = FromHex<4>("2d996c823439c56d7f7b22e14644417e69bcb6de39d027001dabe8f35b25c9be");
  static constexpr LimbArray<4> kN = BrainpoolP256r1Params::kN;
};

struct BrainpoolP384r1Params {
  static constexpr const char* kName = "brainpoolP384r1";
  static constexpr int kLimbs = 6;
  static constexpr int kBits = 384;
  // As for the 256-bit r1 curve, a has no special form and the doubling must multiply by it.
  static constexpr AShape kShape = AShape::kGeneral;
  static constexpr LimbArray<6> kP = FromHex<6>(
      "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123acd3a729901d1a71874700133107ec53");
  static constexpr LimbArray<6> kA = FromHex<6>(
      "7bc382c63d8c150c3c72080ace05afa0c2bea28e4fb22787139165efba91f90f8aa5814a503ad4eb04a8c7dd22ce2826");
  // Starts with the last 16 digits of kA, the same kind of published overlap as in
  // brainpoolP256r1.
  static constexpr LimbArray<6> kB = FromHex<6>(
      "04a8c7dd22ce28268b39b55416f0447c2fb77de107dcd2a62e880ea53eeb62d57cb4390295dbc9943ab78696fa504c11");
  static constexpr LimbArray<6> kGx = FromHex<6>(
      "1d1c64f068cf45ffa2a63a81b7c13f6b8847a3e77ef14fe3db7fcafe0cbd10e8e826e03436d646aaef87b2e247d4af1e");
  static constexpr LimbArray<6> kGy = FromHex<6>(
      "8abe1d7520f9c2a45cb1eb8e95cfd55262b70b29feec5864e19c054ff99129280e4646217791811142820341263c5315");
  static constexpr LimbArray<6> kN = FromHex<6>(
      "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b31f166e6cac0425a7cf3ab6af6b7fc3103b883202e9046565");
};

struct Secp256k1Params {
  static constexpr const char* kName = "secp256k1";
  static constexpr int kLimbs = 4;
  static constexpr int kBits = 256;
  // With a = 0 the a * Z^4 term of the Jacobian doubling vanishes, leaving 3 * X^2 for the slope's
  // numerator.
  static constexpr AShape kShape = AShape::kZero;
  // Equal to 2^256 - 2^32 - 977.
  static constexpr LimbArray<4> kP = FromHex<4>("fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f");
  static constexpr LimbArray<4> kA = FromHex<4>("0");
  // FromHex accepts a literal shorter than the limbs, so this is the integer 7 and the curve is
  // y^2 = x^3 + 7.
  static constexpr LimbArray<4> kB = FromHex<4>("7");
  static constexpr LimbArray<4> kGx = FromHex<4>("79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
  static constexpr LimbArray<4> kGy = FromHex<4>("483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
  // Lies below p by a little over 2^128, so an x coordinate can, though rarely, reach n and needs
  // a reduction before it serves as a scalar.
  static constexpr LimbArray<4> kN = FromHex<4>("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
};

}  // namespace cryptolib::pcurve
