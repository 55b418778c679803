// The Barrett constant mu = floor(2^(64k) / m) (k the 32-bit words of m) of
// every modulus width of the curve parameter objects, against Python's
// integers: the reducer's own constant, and ComputeMu's quotient for chosen
// dividends (an exact multiple, a dividend below m, a zero modulus).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <stdio.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "curve_rows.h"
#include "openssl_curve.h"
#include "tests/support/bn_hex.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace cryptolib::test {
namespace {

using MuFunction = void (*)(const uint32_t*, const uint32_t*, uint32_t*);
using ReducerMu = std::string (*)(const std::string& modulus);

// The words of a hex number that fits `count` words.
std::vector<uint32_t> HexToWords(const std::string& hex, int count) {
  std::vector<uint32_t> w(count, 0);
  EXPECT_TRUE(vytest::HexToWords(hex, w.data(), count)) << hex << " does not fit " << count << " words";
  return w;
}

// A width of modulus: its ComputeMu and the constant its reducer keeps.
struct Width {
  int n;
  int doubleWords;
  MuFunction computeMu;
  ReducerMu reducerMu;
};

template <int N>
std::string MuOfReducer(const std::string& modulus) {
  TBigNum<N> m{};
  const auto w = HexToWords(modulus, TBigNum<N>::kWords);
  for (int i = 0; i < TBigNum<N>::kWords; ++i) m.w[i] = w[i];
  TFpField<N, TBarrettReducer<N, TBigNum<N>>> field(m);
  return vytest::WordsToHex(field.mu.w, TBigNum<N>::kDoubleWords);
}

template <int N>
Width WidthOf() {
  return {N, TBigNum<N>::kDoubleWords, &TBarrettReducer<N, TBigNum<N>>::ComputeMu, &MuOfReducer<N>};
}

// Python's floor(a / m) for each (a, m), in hexadecimal.
std::vector<std::string> PythonQuotients(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const std::string path = vytest::ProcessTempDir() + "barrett_mu.txt";
  FILE* in = fopen(path.c_str(), "w");
  for (const auto& [a, m] : pairs) fprintf(in, "%s %s\n", a.c_str(), m.c_str());
  fclose(in);
  const std::string command =
      "python3 -c 'import sys\nfor line in sys.stdin:\n    a, m = (int(x, 16) for x in line.split())\n"
      "    print(\"%X\" % (a // m if m else 0))' < " +
      path;
  std::vector<std::string> out;
  if (FILE* result = popen(command.c_str(), "r")) {
    char line[1024];
    while (fgets(line, sizeof line, result) != nullptr) {
      std::string text = line;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      out.push_back(text);
    }
    pclose(result);
  }
  return out;
}

std::string HexProduct(const std::string& a, const std::string& b) {
  BIGNUM *x = nullptr, *y = nullptr;
  BN_hex2bn(&x, a.c_str());
  BN_hex2bn(&y, b.c_str());
  BN_CTX* ctx = BN_CTX_new();
  BN_mul(x, x, y, ctx);
  std::string hex = vytest::BnHexLower(x);
  BN_CTX_free(ctx);
  BN_free(x);
  BN_free(y);
  return hex;
}

// 2^(64k) for the word length k of m.
std::string PowerOfM(const std::string& m) {
  const size_t bits = 4 * m.size();  // m has no leading zero digit
  const size_t k = (bits + 31) / 32;
  return "1" + std::string(16 * k, '0');
}

TEST(BarrettConstant, ReducerConstantIsPythonsQuotient) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  const Width widths[] = {WidthOf<160>(), WidthOf<163>(), WidthOf<192>(), WidthOf<224>(), WidthOf<225>(),
                          WidthOf<233>(), WidthOf<256>(), WidthOf<283>(), WidthOf<320>(), WidthOf<384>(),
                          WidthOf<409>(), WidthOf<512>(), WidthOf<521>(), WidthOf<571>()};
  // Every prime and order of the built-in curves at its class width, and
  // moduli at the word boundaries: b^(k-1), b^(k-1) + 1, 2^(32k) - 1, 3.
  std::vector<std::pair<const Width*, std::string>> cases;
  for (const CurveRow& row : kCurveRows) {
    const OsslCurve c = OsslNamedCurve(row.nid);
    for (const Width& w : widths) {
      if (w.n != row.size) continue;
      cases.emplace_back(&w, c.n);
      if (!c.binary) cases.emplace_back(&w, c.p);
    }
  }
  for (const Width& w : widths) {
    const int words = (w.n + 31) / 32;
    const int topWords = w.n % 32 == 0 ? words : words - 1;  // whole words of m below N bits
    cases.emplace_back(&w, "1" + std::string(8 * (topWords - 1), '0'));
    cases.emplace_back(&w, "1" + std::string(8 * (topWords - 1) - 1, '0') + "1");
    cases.emplace_back(&w, std::string(8 * topWords, 'f'));
    cases.emplace_back(&w, "3");
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [w, m] : cases) pairs.emplace_back(PowerOfM(m), m);
  const auto expected = PythonQuotients(pairs);
  ASSERT_EQ(cases.size(), expected.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(expected[i], cases[i].first->reducerMu(cases[i].second))
        << cases[i].first->n << " bits, m = " << cases[i].second;
}

TEST(BarrettConstant, ComputeMuDividesChosenDividends) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  const Width widths[] = {WidthOf<160>(), WidthOf<192>(), WidthOf<224>()};
  // (dividend, modulus) per width: 2^(64k) / m (for the P-192 order its
  // quotient fills 7 words, the 6 above are zero), an exact multiple m q, a
  // dividend below m, the largest dividend, and a zero modulus (zero, not a
  // loop).
  const std::string n192 = OsslNamedCurve(NID_X9_62_prime192v1).n;
  std::vector<std::pair<const Width*, std::pair<std::string, std::string>>> cases;
  for (const Width& w : widths) {
    const std::string m = w.n == 192 ? n192 : "f" + std::string(w.n / 4 - 9, '3') + "d";
    cases.push_back({&w, {PowerOfM(m), m}});
    cases.push_back({&w, {HexProduct(m, "de0b6b3a76"), m}});
    cases.push_back({&w, {"123", m}});
    cases.push_back({&w, {std::string(8 * (w.doubleWords - 1), 'f'), m}});
    cases.push_back({&w, {"abcdef", "0"}});
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& c : cases) pairs.push_back(c.second);
  const auto expected = PythonQuotients(pairs);
  ASSERT_EQ(cases.size(), expected.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Width& w = *cases[i].first;
    const auto a = HexToWords(cases[i].second.first, w.doubleWords);
    const auto m = HexToWords(cases[i].second.second, w.doubleWords);
    std::vector<uint32_t> mu(w.doubleWords, 0xAAAAAAAAu);
    w.computeMu(a.data(), m.data(), mu.data());
    EXPECT_EQ(expected[i], vytest::WordsToHex(mu.data(), w.doubleWords))
        << w.n << " bits: " << cases[i].second.first << " / " << cases[i].second.second;
  }
}

}  // namespace
}  // namespace cryptolib::test
