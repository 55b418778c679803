// Strumok without secret addresses against the table lookups it replaces:
// its transform T (portable, AVX2, AVX-512) on every byte value in every
// position and on random words, for the standard S-boxes and matrix and for
// random ones (the parameters accept any); the multiplications by alpha
// against each other, and their AVX-512 sum against the portable one; the
// pair on AVX-512 VBMI and GFNI in both its forms (circulant matrices, and
// the byte products in the AES field for any other); whole keystreams of
// the object as it ships against the same object on the tables and on the
// byte shuffles, random keys and IVs at every length, both key sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cryptolib/sym/kalyna/kalyna_tables.h"
#include "cryptolib/sym/strumok/strumok_cipher.h"
#include "cryptolib/sym/strumok/strumok_gfni.h"
#include "cryptolib/sym/strumok/strumok_nonlinear.h"
#include "sym_test_util.h"
#include "tests/support/code_path.h"

namespace {

using namespace symtest;
using namespace cryptolib;

// S-boxes and a matrix: the standard ones, or random bytes (S-boxes that are
// not permutations and zeros in the matrix included).
struct Parameters {
  uint8_t sboxes[1024];
  uint8_t matrix[64];
  static Parameters Standard() {
    Parameters p;
    std::memcpy(p.sboxes, kKalynaSBoxes, sizeof p.sboxes);
    std::memcpy(p.matrix, kKalynaMds, sizeof p.matrix);
    return p;
  }
  static Parameters Random() {
    Parameters p;
    const Bytes s = RandomBytes(sizeof p.sboxes), m = RandomBytes(sizeof p.matrix);
    std::memcpy(p.sboxes, s.data(), s.size());
    std::memcpy(p.matrix, m.data(), m.size());
    return p;
  }
  // Random S-boxes and a random circulant matrix (each row the one above
  // rotated right by a byte), the parameters the GFNI form takes.
  static Parameters RandomCirculant() {
    Parameters p = Random();
    for (uint32_t r = 1; r < 8; ++r)
      for (uint32_t j = 0; j < 8; ++j) p.matrix[8 * r + j] = p.matrix[(j + 8 - r) % 8];
    return p;
  }
};

// T by the round tables built from the same parameters.
uint64_t TableT(const TRoundTables& round, uint64_t x) {
  uint64_t v = 0;
  for (uint32_t j = 0; j < 8; ++j) v ^= round[j][(x >> (8 * j)) & 0xFF];
  return v;
}

uint64_t RandomWord() {
  const Bytes b = RandomBytes(8);
  uint64_t w = 0;
  std::memcpy(&w, b.data(), 8);
  return w;
}

class StrumokTransform : public vytest::CodePathTest<StrumokVectorInUse> {
 protected:
  uint64_t Run(const StrumokCtTables& t, uint64_t x) const {
    return Hardware() ? StrumokTransformVector(t, x) : StrumokTransformPortable(t, x);
  }
};

TEST_P(StrumokTransform, EqualsTheRoundTables) {
  for (int set = 0; set < 4; ++set) {
    SCOPED_TRACE(set == 0 ? "standard parameters" : "random parameters " + std::to_string(set));
    const Parameters p = set == 0 ? Parameters::Standard() : Parameters::Random();
    static TRoundTables round;
    BuildRoundTables(p.matrix, p.sboxes, round);
    StrumokCtTables ct;
    BuildStrumokCtTables(p.sboxes, p.matrix, ct);
    const auto tableT = [&](uint64_t x) { return TableT(round, x); };
    // Every byte value in every position, alone and among random bytes.
    for (uint32_t j = 0; j < 8; ++j)
      for (uint64_t b = 0; b < 256; ++b) {
        const uint64_t alone = b << (8 * j);
        const uint64_t mixed = (RandomWord() & ~(uint64_t(0xFF) << (8 * j))) | alone;
        ASSERT_EQ(Run(ct, alone), tableT(alone)) << "byte " << j << " = " << b;
        ASSERT_EQ(Run(ct, mixed), tableT(mixed)) << std::hex << mixed;
      }
    for (int i = 0; i < 4096; ++i) {
      const uint64_t x = RandomWord(), x1 = RandomWord();
      ASSERT_EQ(Run(ct, x), tableT(x)) << std::hex << x;
      if (!Hardware()) continue;
      // The pairs the clockings use, on AVX2 and, where present, AVX-512.
      uint64_t y0 = 0, y1 = 0;
      StrumokTransformVectorPair(ct, x, x1, y0, y1);
      ASSERT_EQ(y0, tableT(x)) << std::hex << x;
      ASSERT_EQ(y1, tableT(x1)) << std::hex << x1;
      if (!StrumokWideVectorInUse()) continue;
      StrumokTransformWideVectorPair(ct, x, x1, y0, y1);
      ASSERT_EQ(y0, tableT(x)) << std::hex << x;
      ASSERT_EQ(y1, tableT(x1)) << std::hex << x1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, StrumokTransform, vytest::kBothCodePaths, vytest::CodePathName);

// The GFNI form takes its terms as bit matrices exactly for the circulant
// matrices.
TEST(StrumokGfni, TellsTheCirculantMatrices) {
  struct Case {
    const char* name;
    Parameters parameters;
    bool circulant;
  };
  Parameters oneOff = Parameters::Standard();
  oneOff.matrix[8 * 5 + 2] ^= 1;  // a single element off the rotation
  const Case cases[] = {{"standard", Parameters::Standard(), true},
                        {"random circulant", Parameters::RandomCirculant(), true},
                        {"random", Parameters::Random(), false},
                        {"standard with one element changed", oneOff, false}};
  for (const Case& c : cases) {
    KalynaGfniParams t;
    BuildKalynaGfniParams(c.parameters.sboxes, c.parameters.matrix, t);
    EXPECT_EQ(t.circulant, c.circulant) << c.name;
  }
}

TEST(StrumokGfni, PairEqualsTheRoundTables) {
  if (!StrumokGfniInUse()) GTEST_SKIP() << "no AVX-512 VBMI and GFNI here (or VY_PORTABLE_CRYPTO set)";
  Parameters oneOff = Parameters::Standard();
  oneOff.matrix[8 * 2 + 7] ^= 0x80;
  Parameters zeroRow = Parameters::Random();
  std::memset(zeroRow.matrix + 8 * 3, 0, 8);
  const struct {
    const char* name;
    Parameters parameters;
  } sets[] = {{"standard", Parameters::Standard()},
              {"random circulant", Parameters::RandomCirculant()},
              {"random circulant", Parameters::RandomCirculant()},
              {"random", Parameters::Random()},
              {"random", Parameters::Random()},
              {"standard with one element changed", oneOff},
              {"random with a zero row", zeroRow}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    const Parameters& p = set.parameters;
    static TRoundTables round;
    BuildRoundTables(p.matrix, p.sboxes, round);
    KalynaGfniParams t;
    BuildKalynaGfniParams(p.sboxes, p.matrix, t);
    // Every byte value in every position of either word, the other word random.
    for (uint32_t j = 0; j < 8; ++j)
      for (uint64_t b = 0; b < 256; ++b) {
        const uint64_t alone = b << (8 * j), other = RandomWord();
        uint64_t y0 = 0, y1 = 0;
        StrumokTransformGfniPair(t, alone, other, y0, y1);
        ASSERT_EQ(y0, TableT(round, alone)) << "byte " << j << " = " << b;
        ASSERT_EQ(y1, TableT(round, other)) << std::hex << other;
        StrumokTransformGfniPair(t, other, alone, y0, y1);
        ASSERT_EQ(y0, TableT(round, other)) << std::hex << other;
        ASSERT_EQ(y1, TableT(round, alone)) << "byte " << j << " = " << b;
      }
    for (int i = 0; i < 4096; ++i) {
      const uint64_t x0 = RandomWord(), x1 = RandomWord();
      uint64_t y0 = 0, y1 = 0;
      StrumokTransformGfniPair(t, x0, x1, y0, y1);
      ASSERT_EQ(y0, TableT(round, x0)) << std::hex << x0;
      ASSERT_EQ(y1, TableT(round, x1)) << std::hex << x1;
    }
  }
}

// alpha^-1 undoes alpha, for every byte that leaves at either end.
TEST(StrumokAlpha, DivisionUndoesMultiplication) {
  for (uint64_t b = 0; b < 256; ++b) {
    const uint64_t x = (RandomWord() & 0x00FFFFFFFFFFFF00ull) | (b << 56) | (255 - b);
    ASSERT_EQ(StrumokDivAlpha(StrumokMulAlpha(x)), x) << std::hex << x;
    ASSERT_EQ(StrumokMulAlpha(StrumokDivAlpha(x)), x) << std::hex << x;
  }
  // The AVX-512 sum of both, for every byte at either end.
  if (StrumokWideVectorInUse()) {
    for (uint64_t b = 0; b < 256; ++b) {
      const uint64_t s0 = (RandomWord() >> 8) | (b << 56), s11 = (RandomWord() << 8) | b;
      const uint64_t s0Next = RandomWord(), s11Next = RandomWord();
      uint64_t f = 0, fNext = 0;
      StrumokFeedbackWidePair(s0, s11, s0Next, s11Next, f, fNext);
      ASSERT_EQ(f, StrumokMulAlpha(s0) ^ StrumokDivAlpha(s11)) << b;
      ASSERT_EQ(fNext, StrumokMulAlpha(s0Next) ^ StrumokDivAlpha(s11Next)) << b;
    }
  }
  // alpha times the unit word is y; y times alpha^-1 is the unit again.
  EXPECT_EQ(StrumokMulAlpha(1), uint64_t(1) << 8);
  EXPECT_EQ(StrumokDivAlpha(uint64_t(1) << 8), uint64_t(1));
}

// The object's forms of T: as it ships (GFNI where it applies), the byte
// shuffles that form replaces, and the table lookups.
enum class Form { kShipped, kShuffles, kTables };

// `length` bytes of data through a fresh object: whole blocks, then the tail
// in one padded keystream block.
template <class Cipher>
Bytes Encrypt(Form form, const Bytes& key, const Bytes& iv, const Bytes& data, const Parameters* parameters) {
  Cipher c;
  c.UseTables(form == Form::kTables);
  c.UseGfni(form == Form::kShipped);
  if (parameters != nullptr) {
    EXPECT_EQ(c.SetParamValue(0, parameters->sboxes, sizeof parameters->sboxes, 0), 0);
    EXPECT_EQ(c.SetParamValue(1, parameters->matrix, sizeof parameters->matrix, 0), 0);
  }
  EXPECT_EQ(c.SetKey(key.data(), uint32_t(key.size() * 8), true), 0);
  c.LoadIV(iv.data(), uint32_t(iv.size()));
  Bytes out(data.size());
  const uint32_t blocks = uint32_t(data.size() / Cipher::kBlockSize);
  c.ProcessBlocks(out.data(), data.data(), blocks);
  const size_t done = size_t(blocks) * Cipher::kBlockSize;
  if (done < data.size()) {
    uint8_t block[Cipher::kBlockSize] = {};
    std::memcpy(block, data.data() + done, data.size() - done);
    c.TransformTail(block);
    std::memcpy(out.data() + done, block, data.size() - done);
  }
  return out;
}

template <class Cipher>
void CompareStreams(size_t keyBytes, size_t maxLength, size_t step, const Parameters* parameters) {
  for (size_t length = 0; length <= maxLength; length += step) {
    const Bytes key = RandomBytes(keyBytes), iv = RandomBytes(32), data = RandomBytes(length);
    const Bytes shipped = Encrypt<Cipher>(Form::kShipped, key, iv, data, parameters);
    ASSERT_EQ(ToHex(shipped), ToHex(Encrypt<Cipher>(Form::kTables, key, iv, data, parameters)))
        << "length " << length << " key " << ToHex(key) << " iv " << ToHex(iv);
    ASSERT_EQ(ToHex(shipped), ToHex(Encrypt<Cipher>(Form::kShuffles, key, iv, data, parameters)))
        << "byte shuffles, length " << length << " key " << ToHex(key) << " iv " << ToHex(iv);
    // A keystream hides the data; a short one may by chance leave it as it
    // was (one byte in 256), so only lengths where that cannot happen count.
    if (length >= 16) {
      ASSERT_NE(shipped, data);
    }
  }
}

TEST(StrumokPaths, KeystreamsEqualTheTablesAtEveryLength) {
  CompareStreams<Strumok256>(32, 2304, 1, nullptr);
  CompareStreams<Strumok512>(64, 2304, 1, nullptr);
}

// Random matrices are not circulant (the GFNI form multiplies in the AES
// field); random circulant ones take its bit matrices; both with the
// caller's S-boxes.
TEST(StrumokPaths, KeystreamsEqualTheTablesWithRandomParameters) {
  for (int set = 0; set < 6; ++set) {
    SCOPED_TRACE(set < 3 ? "random matrix" : "random circulant matrix");
    const Parameters p = set < 3 ? Parameters::Random() : Parameters::RandomCirculant();
    CompareStreams<Strumok256>(32, 1024, 37, &p);
    CompareStreams<Strumok512>(64, 1024, 37, &p);
  }
}

}  // namespace
