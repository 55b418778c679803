#include "tests/cryptolib/rsa/prime_suite.h"

namespace cryptolib::test {
namespace {

TEST(ProbablePrime, AgreesWithOpenssl256To1024) {
  CheckPrimeTestAllBackEnds<256>();
  CheckPrimeTestAllBackEnds<512>();
  CheckPrimeTestAllBackEnds<768>();
  CheckPrimeTestAllBackEnds<1024>();
}

TEST(ProbablePrime, AgreesWithOpenssl1536To2048) {
  CheckPrimeTestAllBackEnds<1536>({"modp_1536"});
  CheckPrimeTestAllBackEnds<2048>({"modp_2048", "ffdhe2048"});
}

// A 3072-bit group prime in the 3584-bit test; the other groups of these
// sizes run with the slow tests.
TEST(ProbablePrime, AgreesWithOpenssl3584To4096) {
  CheckPrimeTestAllBackEnds<3584>({"modp_3072"});
  CheckPrimeTestAllBackEnds<4096>({"ffdhe4096"});
}

// Trial division rejects its own divisors, and 1.
TEST(ProbablePrime, SmallValues) {
  SeededRng rng;
  TPrimeGenerator<256, TLargeNum<256>, TBarrettReducer<256, TLargeNum<256>>> tester(&rng);
  for (uint32_t v : {1u, 2u, 3u, 1619u, 1621u * 1621u, 4u}) {
    TBigReg<256> n;
    ClearReg(n);
    n.w[0] = v;
    EXPECT_FALSE(tester.IsProbablePrime(n, 50)) << v;
  }
  TBigReg<256> n;
  ClearReg(n);
  n.w[0] = 2147483647;  // 2^31 - 1: a prime past the table, bases of 31 bits
  EXPECT_TRUE(tester.IsProbablePrime(n, 50));
}

}  // namespace
}  // namespace cryptolib::test
