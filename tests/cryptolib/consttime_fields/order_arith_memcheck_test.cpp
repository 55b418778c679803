// The order-field arithmetic of the signing and agreement equations under
// valgrind's memcheck, on the field type the curves ship for their group
// orders (Barrett): the private key d and the nonce k are marked undefined,
// so a branch or a memory address that depends on them is reported and fails
// the run. Each case runs the equations that reach the order field with a
// secret: ECDSA s = k^-1 (e + r d), EC-GDSA s = (k r - e) d, EdDSA and DSTU
// 4145 s = e + r d (k s + r), MQV e = u + t s, and the reduction of a
// double-length secret (a coordinate or a hash wider than the order). Results
// are marked defined again and compared with GMP. Run natively the tests only
// compare.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <memory>

#include "cryptolib/rings/constant_time_inverse.h"
#include "cryptolib/rings/gmp_numbers.h"
#include "cryptolib/rings/ring_part_instances.h"

namespace cryptolib::test {
namespace {

template <class T>
T Secret(const mpz_class& v) {
  T x = Make<T>(v);
  VALGRIND_MAKE_MEM_UNDEFINED(x.w, sizeof(uint32_t) * T::kWords);
  return x;
}

template <class T>
mpz_class Revealed(T x) {
  VALGRIND_MAKE_MEM_DEFINED(x.w, sizeof x.w);
  return Value(x);
}

template <int N>
void CheckOrderEquations(const char* order, unsigned seed) {
  using T = TBigNum<N>;
  using Field = TFpField<N, TBarrettReducer<N, T>>;
  const mpz_class n(order, 16);
  RandomNumbers rnd(seed);
  std::unique_ptr<Field> field(new Field(Make<T>(n)));
  ASSERT_TRUE(field->IsUsable());
  const mpz_class dv = rnd.Below(n - 1) + 1, kv = rnd.Below(n - 1) + 1;
  const mpz_class ev = rnd.Below(n), rv = rnd.Below(n - 1) + 1;
  const T d = Secret<T>(dv), k = Secret<T>(kv);
  const T e = Make<T>(ev), r = Make<T>(rv);
  T kInv, rd, s;

  InverseConstantTime(*field, k, kInv);
  field->Mul(r, d, rd);
  field->AddInPlace(e, rd);
  field->Mul(rd, kInv, s);
  mpz_class inv;
  mpz_invert(inv.get_mpz_t(), kv.get_mpz_t(), n.get_mpz_t());
  EXPECT_EQ(Revealed(s), mpz_class((ev + rv * dv) * inv % n)) << "ECDSA";

  field->Mul(k, r, rd);
  field->SubInPlace(e, rd);
  field->Mul(rd, d, s);
  mpz_class gdsa = (kv * rv - ev) * dv % n;
  if (gdsa < 0) gdsa += n;
  EXPECT_EQ(Revealed(s), gdsa) << "EC-GDSA";

  field->Mul(k, d, s);
  field->Add(s, r, s);
  EXPECT_EQ(Revealed(s), mpz_class((kv * dv + rv) % n)) << "k s + r";

  field->Sub(r, d, s);
  field->SubWordInPlace(7, s);
  field->NegateInPlace(s);
  mpz_class difference = (7 + dv - rv) % n;
  if (difference < 0) difference += n;
  EXPECT_EQ(Revealed(s), difference) << "differences";

  // A double-length value of every word, reduced whole.
  T wide;
  for (int i = 0; i < T::kDoubleWords; ++i) wide.w[i] = static_cast<uint32_t>(rnd.Bits(32).get_ui());
  const mpz_class wideValue = ToMpz(wide.w, T::kDoubleWords);
  VALGRIND_MAKE_MEM_UNDEFINED(wide.w, sizeof wide.w);
  field->Reduce(wide, s);
  EXPECT_EQ(Revealed(s), mpz_class(wideValue % n)) << "Reduce";
}

// The group orders: FIPS 186-3 P-256 and P-384, RFC 5639 brainpoolP256r1,
// SEC 2 secp256k1, RFC 8032 Ed25519 and Ed448, DSTU 4145 m = 257 and 431.
TEST(SecretOrderArithmetic, P256) {
  CheckOrderEquations<256>("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551", 1);
}
TEST(SecretOrderArithmetic, P384) {
  CheckOrderEquations<384>(
      "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC7634D81F4372DDF581A0DB248B0A77AECEC196ACCC52973", 2);
}
TEST(SecretOrderArithmetic, BrainpoolP256r1) {
  CheckOrderEquations<256>("A9FB57DBA1EEA9BC3E660A909D838D718C397AA3B561A6F7901E0E82974856A7", 3);
}
TEST(SecretOrderArithmetic, Secp256k1) {
  CheckOrderEquations<256>("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141", 4);
}
TEST(SecretOrderArithmetic, Ed25519) {
  CheckOrderEquations<255>("1000000000000000000000000000000014DEF9DEA2F79CD65812631A5CF5D3ED", 5);
}
TEST(SecretOrderArithmetic, Ed448) {
  CheckOrderEquations<448>(
      "3FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7CCA23E9C44EDB49AED63690216CC2728DC58F552378C292AB5844F3",
      6);
}
TEST(SecretOrderArithmetic, Dstu257) {
  CheckOrderEquations<257>("800000000000000000000000000000006759213AF182E987D3E17714907D470D", 7);
}
TEST(SecretOrderArithmetic, Dstu431) {
  CheckOrderEquations<431>(
      "3FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBA3175458009A8C0A724F02F81AA8A1FCBAF80D90C7A95110504CF", 8);
}

}  // namespace
}  // namespace cryptolib::test
