// Boundary rows of the word kernels, one table per operation.
#include <gtest/gtest.h>

#include <string>

#include "cryptolib/bignum/big_num.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"

namespace cryptolib::test {
namespace {

using Num = TBigNum<256>;  // 9 words
// Words run from the least significant at index 0. The 256-bit value fills words 0 to 7, and word
// W - 1 = 8 is the spare one above it.
constexpr int W = Num::kWords;

// Builds a number from (index, value) pairs laid over a fill word. WordsOf({{W - 1, 2}},
// 0xFFFFFFFFu), for example, is 2 * 2^256 + (2^256 - 1). Indexes are not checked and must lie
// below W.
Words WordsOf(std::initializer_list<std::pair<int, uint32_t>> set, uint32_t fill = 0) {
  Words w(W, fill);
  for (const auto& [index, value] : set) w[index] = value;
  return w;
}

TEST(WordKernelEdges, CompareAndCompareWords) {
  const Words a = WordsOf({{0, 5}, {3, 7}});
  // Equal to a except in the spare word, so that word alone decides the comparisons below.
  const Words spare = WordsOf({{0, 5}, {3, 7}, {W - 1, 1}});
  EXPECT_EQ(Num::Compare(a.data(), a.data()), 0);
  EXPECT_EQ(Num::Compare(spare.data(), a.data()), 1);
  EXPECT_EQ(Num::Compare(a.data(), spare.data()), -1);
  // Words above the given index are not looked at; -1 reads nothing.
  EXPECT_EQ(Num::CompareWords(spare.data(), a.data(), W - 2), 0);
  // Null pointers are acceptable here because index -1 leaves no word to compare, and the result
  // is that of equal numbers.
  EXPECT_EQ(Num::CompareWords(nullptr, nullptr, -1), 0);
}

// The arithmetic works modulo 2^(32W) = 2^288, the spare word included, not modulo 2^256.
TEST(WordKernelEdges, CarriesAndBorrowsRunThroughTheSpareWord) {
  const Words ones(W, 0xFFFFFFFFu), zero(W, 0), one = WordsOf({{0, 1}});
  Words dst(W);
  Num::Add(dst.data(), ones.data(), one.data());
  EXPECT_EQ(dst, zero);  // the carry out of the top word is dropped
  Words a = zero;
  Num::SubAssign(a.data(), one.data());
  EXPECT_EQ(a, ones);
  // The result of Sub is a mask, not a borrow bit: 0 when the subtraction borrows out of the top
  // word, as in 0 - 1, and 0xFF when it does not, as for equal operands.
  EXPECT_EQ(Num::Sub(dst.data(), zero.data(), one.data()), 0);
  EXPECT_EQ(dst, ones);
  EXPECT_EQ(Num::Sub(dst.data(), ones.data(), ones.data()), 0xFF);
  EXPECT_EQ(dst, zero);
  // A nonzero spare word takes part like any other.
  const Words withSpare = WordsOf({{W - 1, 3}});
  // 3 * 2^256 - 1 = 2 * 2^256 + (2^256 - 1): the borrow crosses all eight value words and takes
  // one from the spare word.
  Num::Sub(dst.data(), withSpare.data(), one.data());
  EXPECT_EQ(dst, WordsOf({{W - 1, 2}}, 0xFFFFFFFFu));

  Words lowOnes(W, 0xFFFFFFFFu);
  lowOnes[W - 1] = 0;
  Num::AddWordAssign(lowOnes.data(), 1);
  EXPECT_EQ(lowOnes, WordsOf({{W - 1, 1}}));
  // The carry turns words 0 and 1 to zero and ends in word 2, which goes from 4 to 5. Taking 1
  // away again below sends the borrow back along the same path.
  Words stops = WordsOf({{0, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {2, 4}});
  Num::AddWordAssign(stops.data(), 1);
  EXPECT_EQ(stops, WordsOf({{2, 5}}));
  Num::AddWordAssign(stops.data(), 0);
  EXPECT_EQ(stops, WordsOf({{2, 5}}));
  Num::SubWordAssign(stops.data(), 1);
  EXPECT_EQ(stops, WordsOf({{0, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {2, 4}}));
}

TEST(WordKernelEdges, Shifts) {
  // The set bits sit next to word boundaries and in the spare word, so bits that are lost or land
  // in the wrong word change the result.
  const Words src = WordsOf({{1, 0x11111111u}, {2, 0x22222222u}, {W - 1, 0xF0000001u}});
  struct Row {
    const char* name;
    bool left;
    uint32_t count;
    Words want;
  };
  // A shift by 40 is one word and 8 bits: word 0 becomes (0x11111111 >> 8) | (0x22222222 << 24) =
  // 0x22111111, and the spare word splits into 0x01000000 and 0x00F00000. Counts of 32W and above
  // must give zero, even 0xFFFFFFFF, which would overflow if anything were added to it in 32 bits.
  const Row rows[] = {
      {"left by 0 copies", true, 0, src},
      {"right by 0 copies", false, 0, src},
      {"right by 32", false, 32, WordsOf({{0, 0x11111111u}, {1, 0x22222222u}, {W - 2, 0xF0000001u}})},
      {"right by 40 keeps the old top word's high bits", false, 40,
       WordsOf({{0, 0x22111111u}, {1, 0x00222222u}, {W - 3, 0x01000000u}, {W - 2, 0x00F00000u}})},
      {"left by 32W - 1 keeps bit 0 in the top bit", true, 32 * W - 1, Words(W, 0)},
      {"left by 32W gives zero", true, 32 * W, Words(W, 0)},
      {"right by 32W gives zero", false, 32 * W, Words(W, 0)},
      {"left by far more than 32W gives zero", true, 100000, Words(W, 0)},
      {"right by far more than 32W gives zero", false, 0xFFFFFFFFu, Words(W, 0)},
  };
  for (const Row& row : rows) {
    // A word the shift does not write keeps this pattern and fails the comparison, which matters
    // most for the rows that expect zero.
    Words dst(W, 0xA5A5A5A5u);
    if (row.left) {
      Num::ShiftLeft(dst.data(), row.count, src.data());
    } else {
      Num::ShiftRight(dst.data(), row.count, src.data());
    }
    EXPECT_EQ(dst, row.want) << row.name;
  }
  // The source of the table has bit 0 clear, so its row for 32W - 1 expects zero. Here bit 0 is
  // set and must arrive as the top bit of the spare word.
  const Words odd = WordsOf({{0, 1}});
  Words dst(W);
  Num::ShiftLeft(dst.data(), 32 * W - 1, odd.data());
  EXPECT_EQ(dst, WordsOf({{W - 1, 0x80000000u}}));
}

// The bit given is itself kept: 0 leaves one bit, 31 a full word, and 32 reaches bit 0 of word 1.
// An index above 256 changes nothing, so with 257 even the higher bits of the spare word stay set.
TEST(WordKernelEdges, ClearBitsAbove) {
  const Words ones(W, 0xFFFFFFFFu);
  struct Row {
    uint32_t bit;
    Words want;
  };
  const Row rows[] = {
      {0, WordsOf({{0, 1}})},
      {31, WordsOf({{0, 0xFFFFFFFFu}})},
      {32, WordsOf({{0, 0xFFFFFFFFu}, {1, 1}})},
      {256, WordsOf({{W - 1, 1}}, 0xFFFFFFFFu)},  // the spare word keeps its bit 0
      {257, ones},
      {1000, ones},
  };
  for (const Row& row : rows) {
    Words a = ones;
    Num::ClearBitsAbove(a.data(), row.bit);
    EXPECT_EQ(a, row.want) << "bit " << row.bit;
  }
}

TEST(WordKernelEdges, TopBit) {
  // Zero has no top bit, and -1 keeps it apart from the number 1, whose top bit is 0.
  EXPECT_EQ(Num::TopBit(Words(W, 0).data()), -1);
  EXPECT_EQ(Num::TopBit(WordsOf({{0, 1}}).data()), 0);
  EXPECT_EQ(Num::TopBit(WordsOf({{0, 0x00400000u}}).data()), 22);
  EXPECT_EQ(Num::TopBit(WordsOf({{W - 1, 0x80000000u}}).data()), 32 * W - 1);
  // 16384 bits take 512 words, so bit 32 * 513 - 1 is the top bit of the spare word at that size.
  EXPECT_EQ(TBigNum<16384>::TopBit(FromMpz(PowerOfTwo(32 * 513 - 1), 513).data()), 32 * 513 - 1);
}

TEST(WordKernelEdges, ByteExport) {
  struct Row {
    const char* name;
    Words value;
    uint8_t fixed;
    // The buffer's size on entry; ToBytes replaces it with the size written or needed, which
    // lenAfter holds.
    uint32_t len;
    int32_t status;
    uint32_t lenAfter;
    std::vector<uint8_t> bytes;  // the buffer afterwards (5 bytes shown)
  };
  const std::vector<uint8_t> untouched(5, 0xEE);
  // Bytes come out least significant first. Minimal form drops leading zeros, so 0x10000 needs 3
  // bytes; a 2-byte buffer gets kBadLength, the needed length and no write. Fixed form takes 32
  // bytes whatever the value. The zero row passes 2 as its flag and still gets the minimal form:
  // in fixed form a length of 3 would have given kBadLength and 32.
  const Row rows[] = {
      {"1, minimal", WordsOf({{0, 1}}), 0, 40, kOk, 1, {0x01, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"0x100, minimal", WordsOf({{0, 0x100}}), 0, 40, kOk, 2, {0x00, 0x01, 0xEE, 0xEE, 0xEE}},
      {"0x01020304, minimal", WordsOf({{0, 0x01020304u}}), 0, 40, kOk, 4, {0x04, 0x03, 0x02, 0x01, 0xEE}},
      {"zero, minimal, buffer zeroed over len", Words(W, 0), 2, 3, kBadEncoding, 3, {0, 0, 0, 0xEE, 0xEE}},
      {"short buffer, minimal", WordsOf({{0, 0x10000}}), 0, 2, kBadLength, 3, untouched},
      {"fixed, one byte short", WordsOf({{0, 1}}), 1, 31, kBadLength, 32, untouched},
      {"fixed, spare word not exported", WordsOf({{0, 1}, {W - 1, 9}}), 1, 32, kOk, 32, {1, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> out(40, 0xEE);
    uint32_t len = row.len;
    EXPECT_EQ(Num::ToBytes(row.value.data(), out.data(), &len, row.fixed), row.status) << row.name;
    EXPECT_EQ(len, row.lenAfter) << row.name;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), row.bytes) << row.name;
  }
  uint32_t len = 7;
  // With a null buffer the length still comes back, and it is the full 32 bytes although the value
  // 1 would need only one in minimal form.
  EXPECT_EQ(Num::ToBytes(WordsOf({{0, 1}}).data(), nullptr, &len, 0), kNullPointer);
  EXPECT_EQ(len, 32u);
  uint8_t out[32];
  EXPECT_EQ(Num::ToBytes(WordsOf({{0, 1}}).data(), out, nullptr, 0), kNullPointer);
}

TEST(WordKernelEdges, NonAdjacentForm) {
  struct Row {
    const char* name;
    int32_t width;
    Words k;
    // The expected digits, least significant first; their number is also the expected count.
    std::vector<int8_t> digits;
  };
  // The digits d[i] must satisfy k = sum of d[i] * 2^i: 15 is -1 + 2^4 and 7 is -1 + 2^3. At width
  // 9 the number 255 would be a digit of its own, too large for int8_t; at width 8 it becomes -1 +
  // 2^8. The last row, -1 + 2^32, needs a digit beyond the word that holds k.
  const Row rows[] = {
      {"zero", 5, Words(W, 0), {}},
      {"one", 5, WordsOf({{0, 1}}), {1}},
      {"2^w - 1, w = 4", 4, WordsOf({{0, 15}}), {-1, 0, 0, 0, 1}},
      {"2^w - 1, w = 8", 8, WordsOf({{0, 255}}), {-1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"7, w = 2", 2, WordsOf({{0, 7}}), {-1, 0, 0, 1}},
      // Widths that would never end or overflow a byte are taken as 2 and 8.
      {"7, w = 1", 1, WordsOf({{0, 7}}), {-1, 0, 0, 1}},
      {"255, w = 9", 9, WordsOf({{0, 255}}), {-1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"2^32 - 1 carried into word 1, w = 3", 3, WordsOf({{0, 0xFFFFFFFFu}}),
       {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Row& row : rows) {
    // One digit more than the number has bits, since the recoding can carry past the top bit. The
    // fill 99 and the count -1 show whether the call wrote them; for zero it must set the count to
    // 0.
    std::vector<int8_t> digits(32 * W + 1, 99);
    int32_t count = -1;
    Num::ToWNAF(row.width, row.k.data(), digits.data(), &count);
    ASSERT_EQ(count, static_cast<int32_t>(row.digits.size())) << row.name;
    EXPECT_EQ(std::vector<int8_t>(digits.begin(), digits.begin() + count), row.digits) << row.name;
  }
}

TEST(WordKernelEdges, Gcd) {
  const Words zero(W, 0);
  const Words a = WordsOf({{0, 0x12345678u}, {2, 9}});
  const Words b = WordsOf({{0, 0x9ABCDEF0u}, {1, 7}});
  struct Row {
    const char* name;
    Words a, b;
    mpz_class want;
  };
  // Zero is the neutral operand on either side, and two zeros give zero. In the 2^40 row both
  // operands are even, with odd parts 1 and 3, so the result is just the shared power of two,
  // which must not be lost.
  const Row rows[] = {
      {"gcd(0, b) = b", zero, b, ToMpz(b)},
      {"gcd(a, 0) = a", a, zero, ToMpz(a)},
      {"gcd(0, 0) = 0", zero, zero, 0},
      {"gcd(2^40, 3 * 2^33) = 2^33", FromMpz(PowerOfTwo(40), W), FromMpz(PowerOfTwo(33) * 3, W), PowerOfTwo(33)},
      {"gcd(a, a) = a", a, a, ToMpz(a)},
      {"gcd(1, b) = 1", WordsOf({{0, 1}}), b, 1},
  };
  for (const Row& row : rows) {
    Words r(W, 0xA5A5A5A5u);
    Num::Gcd(r.data(), row.a.data(), row.b.data());
    EXPECT_EQ(r, FromMpz(row.want, W)) << row.name;
  }
}

TEST(WordKernelEdges, JacobiSymbol) {
  // The temporary word vectors live until the end of the return statement, so their pointers stay
  // valid throughout the call.
  auto jacobi = [](const mpz_class& a, const mpz_class& n) {
    return Num::Jacobi(FromMpz(a, W).data(), FromMpz(n, W).data());
  };
  const mpz_class p = mpz_class("0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF43");  // prime
  // The symbol is 0 when a and n share a factor. For n = 1 nothing is shared, so (0/1) is 1.
  EXPECT_EQ(jacobi(0, 15), 0);
  EXPECT_EQ(jacobi(0, 1), 1);
  EXPECT_EQ(jacobi(15, 15), 0);
  EXPECT_EQ(jacobi(1, 15), 1);
  EXPECT_EQ(jacobi(1, p), 1);
  // Both sides are 0 here, as 21 and 6 each share the factor 3 with 15; the next line does the
  // same check where the symbol is not 0.
  EXPECT_EQ(jacobi(21, 15), jacobi(6, 15));  // above n: as a mod n
  EXPECT_EQ(jacobi(p + 5, p), jacobi(5, p));
  // Outside the contract (n zero or even) it still ends, with a value in range.
  EXPECT_EQ(jacobi(6, 0), 0);
  EXPECT_EQ(jacobi(0, 0), 0);
  // An even n has no Jacobi symbol, so only the range -1 to 1 is asked for, not a particular
  // value.
  for (unsigned a : {3u, 5u, 12u}) EXPECT_LE(std::abs(jacobi(a, 8)), 1);
  // For odd n, (2/n) is 1 exactly when n is 1 or 7 modulo 8. The list covers all four odd
  // residues, and 9 shows that n need not be prime.
  for (unsigned n : {7u, 9u, 17u, 23u, 41u, 3u, 5u, 11u, 13u, 19u, 29u}) {
    EXPECT_EQ(jacobi(2, n), (n % 8 == 1 || n % 8 == 7) ? 1 : -1) << "n = " << n;
  }
  // Squares and non-squares modulo a small prime.
  constexpr unsigned kPrime = 103;
  // For a prime modulus the symbol of a nonzero a is 1 exactly when a is a square. The table marks
  // each x * x mod 103: 11 * 11 = 121, for instance, marks 18.
  std::vector<bool> square(kPrime, false);
  for (unsigned x = 1; x < kPrime; ++x) square[x * x % kPrime] = true;
  for (unsigned a = 1; a < kPrime; ++a) EXPECT_EQ(jacobi(a, kPrime), square[a] ? 1 : -1) << "a = " << a;
  // Against GMP at a 256-bit prime.
  OperandSource source(103);
  for (int i = 0; i < 20; ++i) {
    // Eight random words may exceed p, so they are reduced to give an operand below the modulus.
    const mpz_class a = ToMpz(source.Full(8)) % p;
    EXPECT_EQ(jacobi(a, p), mpz_jacobi(a.get_mpz_t(), p.get_mpz_t()));
  }
}

TEST(WordKernelEdges, ShiftLeftOf571Bits) {
  using Big = TBigNum<571>;  // 19 words
  // 571 bits need 18 words, and the spare word makes 19, or 608 bits in all.
  OperandSource source(571);
  const Words src = source.Full(19);
  Words dst(19);
  Big::ShiftLeft(dst.data(), 0, src.data());
  EXPECT_EQ(dst, src);
  // 96 bits are exactly three words, so words move without any bit shift: the low three become
  // zero and the top three are pushed out.
  Big::ShiftLeft(dst.data(), 96, src.data());
  EXPECT_EQ(dst, FromMpz(ToMpz(src) << 96, 19));
  EXPECT_EQ(Words(dst.begin(), dst.begin() + 3), Words(3, 0));
  Words odd = src;
  odd[0] |= 1;
  // Source and destination are the same here. Only bit 0 survives, as bit 607, so word 0 must be
  // read before it is overwritten with zero.
  Big::ShiftLeft(odd.data(), 607, odd.data());
  EXPECT_EQ(odd, FromMpz(PowerOfTwo(607), 19));
}

}  // namespace
}  // namespace cryptolib::test
