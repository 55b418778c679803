// The constant-time fixed-window power on 64-bit limbs (the RSA CRT halves
// and the rings' secret powers): its masked table scans (the one chosen at
// run time, the 128-bit one and the 256-bit one) return exactly the entry
// asked for, at even and odd limb counts (the odd count's last limb goes
// alone, the 256-bit scan's passes run alone and together) and every table
// size, and its powers equal GMP's mpz_powm at the CRT half sizes with
// exponents whose lengths choose different window widths; bases 0, 1, m - 1
// and random; moduli of all ones, with the smallest top limb of an RSA
// prime, and random.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cryptolib/rings/exp/limb_scan_avx2.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"
#include "cryptolib/rsa/rsa_crt.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"

namespace cryptolib::test {
namespace {

using limbs::u64;

template <int L>
void CheckMaskedScan(uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  using Power = TLimbSecretExp<L>;
  OperandSource source(seed);
  constexpr int kEntries = 1 << Power::kMaxWidth;
  std::vector<u64> table(static_cast<size_t>(kEntries) * L);
  for (u64& limb : table) limb = (static_cast<u64>(source.Word()) << 32) | source.Word();
  // Entries of all ones and of zeros beside each other.
  for (int i = 0; i < L; ++i) {
    table[static_cast<size_t>(L) + i] = ~u64{0};
    table[static_cast<size_t>(2 * L) + i] = 0;
  }
  // The scan chosen at run time and its 128-bit twin, both for every L;
  // the 256-bit one too where the processor runs it and L allows it.
  using ScanFn = void (*)(u64*, const u64*, int32_t, u64);
  std::vector<std::pair<const char*, ScanFn>> scans = {{"chosen", &Power::Scan}, {"128-bit", &Power::ScanPairs}};
  if (L % 4 == 0 && limbs::ScanAvx2Usable()) {
    scans.emplace_back("256-bit", [](u64* out, const u64* entries, int32_t count, u64 index) {
      limbs::ScanTableAvx2(out, entries, count, L, index);
    });
  }
  for (const auto& [name, scan] : scans) {
    for (int entries = 2; entries <= kEntries; entries *= 2) {
      for (int index = 0; index < entries; ++index) {
        std::vector<u64> got(L, 0xA5A5A5A5A5A5A5A5u);
        scan(got.data(), table.data(), entries, static_cast<u64>(index));
        const std::vector<u64> want(table.begin() + static_cast<ptrdiff_t>(index) * L,
                                    table.begin() + static_cast<ptrdiff_t>(index + 1) * L);
        ASSERT_EQ(got, want) << name << " scan, entry " << index << " of " << entries;
      }
    }
  }
}

TEST(LimbSecretPower, ScanPicksTheIndexedEntryAtEvenAndOddLimbCounts) {
  CheckMaskedScan<1>(21);
  CheckMaskedScan<3>(22);
  CheckMaskedScan<4>(23);
  CheckMaskedScan<16>(24);
  CheckMaskedScan<17>(25);
  CheckMaskedScan<32>(26);
}

// The 256-bit scan takes the limbs in passes of 32, 16, 8 and 4: counts
// that run each pass, alone and together, and the CRT and modulus sizes.
TEST(LimbSecretPower, VectorScanPassesPickTheIndexedEntry) {
  CheckMaskedScan<8>(41);
  CheckMaskedScan<12>(42);
  CheckMaskedScan<24>(43);
  CheckMaskedScan<28>(44);
  CheckMaskedScan<44>(45);
  CheckMaskedScan<48>(46);
  CheckMaskedScan<60>(47);
  CheckMaskedScan<64>(48);
  CheckMaskedScan<68>(49);
}

template <int L>
void CheckWindowPowers(uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  constexpr int n = 2 * L;
  using Power = TLimbSecretExp<L>;
  OperandSource source(seed);
  std::vector<Words> moduli = {Words(n, 0xFFFFFFFFu), Words(n, 0), source.Full(n)};
  moduli[1][0] = source.Word() | 1;
  moduli[1][n - 1] = 0x80000000u;
  moduli[2][0] |= 1;
  moduli[2][n - 1] |= 0x80000000u;
  // Exponent lengths: one bit, a short one, and the modulus's length (the
  // widths WidthFor gives them differ), all ones and random.
  const int lengths[] = {1, 20, 64 * L};
  for (const Words& mw : moduli) {
    const mpz_class m = ToMpz(mw);
    TMontModulus<L> modulus;
    modulus.Set(mw.data());
    const std::vector<mpz_class> bases = {0, 1, m - 1, ToMpz(source.Full(n)) % m};
    for (const mpz_class& b : bases) {
      const Words bw = FromMpz(b, n);
      for (int bits : lengths) {
        for (bool ones : {true, false}) {
          Words e = ones ? Words(n, 0xFFFFFFFFu) : source.Full(n);
          e = FromMpz(ToMpz(e) % PowerOfTwo(static_cast<unsigned>(bits)), n);
          u64 base[L], acc[L], out[L];
          limbs::Load(base, bw.data(), n);
          modulus.Enter(base, base);
          ASSERT_TRUE(Power::Run(modulus.m, modulus.m0inv, modulus.one, base, e.data(), n, bits, acc));
          modulus.Leave(acc, out);
          Words got(n);
          limbs::Store(got.data(), out, n);
          mpz_class want;
          mpz_powm(want.get_mpz_t(), b.get_mpz_t(), ToMpz(e).get_mpz_t(), m.get_mpz_t());
          ASSERT_EQ(ToMpz(got), want) << "width " << Power::WidthFor(bits) << " base " << b.get_str(16)
                                      << " exponent " << ToMpz(e).get_str(16) << " modulus " << m.get_str(16);
        }
      }
    }
  }
}

TEST(LimbSecretPower, AgreesWithGmpAtTheCrtHalfSizes) {
  CheckWindowPowers<16>(31);
  CheckWindowPowers<24>(32);
  CheckWindowPowers<32>(33);
}

}  // namespace
}  // namespace cryptolib::test
