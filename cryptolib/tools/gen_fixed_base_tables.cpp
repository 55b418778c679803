// Writes the built-in fixed-base comb tables, one source file a curve, from
// the parameters the library holds (binary_curve_parameters.h,
// fips_prime_curve_values.h, rfc8032_curve_values.h) and the library's own table computation
// (TAdditiveGroupPre):
//   vy_gen_fixed_base_tables <output folder>
// The build runs it; the files are never checked in.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/ec/binary_curve_parameters.h"
#include "cryptolib/ec/curve_table_entry.h"
#include "cryptolib/ec/f2m/f2m_curve_variants.h"
#include "cryptolib/ec/fixed_base_tables.h"
#include "cryptolib/ec/fp/fp_curve_variants.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/ecparams/fips_prime_curve_values.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/rfc8032/rfc8032_curve_impl.h"
#include "cryptolib/rfc8032/rfc8032_curve_values.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"
#include "cryptolib/bignum/reducers/gmersenne_reducer.h"
#include "cryptolib/bignum/reducers/mersenne_reducer.h"

namespace {

using namespace cryptolib;

// Given to the group templates as their last argument. Its null pointer offers them no ready
// table, because the tables are what this program produces.
struct NoBuiltInTable {
  const uint8_t* fixedBaseTable = nullptr;
};

// count little-endian words of a big-endian hex number; false for a bad
// digit or a number that does not fit.
bool HexToWords(const char* hex, uint32_t* words, int count) {
  // The digits are OR-ed in below, so the words must start at zero; an empty string therefore
  // gives the number 0 and true.
  for (int i = 0; i < count; ++i) words[i] = 0;
  const std::string text(hex);
  // The walk starts at the last digit, the least significant, and bit is that digit's position.
  // For "1A3", 3 lands at bit 0, A at bit 4 and 1 at bit 8 of words[0].
  int bit = 0;
  for (auto it = text.rbegin(); it != text.rend(); ++it, bit += 4) {
    if (!std::isxdigit(static_cast<unsigned char>(*it))) return false;
    const uint32_t digit = static_cast<uint32_t>(std::stoul(std::string(1, *it), nullptr, 16));
    // Zero digits are skipped before the range test, so leading zeros may run past the last word.
    // With count 1, "00000000F" is accepted, while "100000000" fails because its 1 sits at bit 32
    // and 32 / 32 is not below 1.
    if (digit == 0) continue;
    if (bit / 32 >= count) return false;
    words[bit / 32] |= digit << (bit % 32);
  }
  return true;
}

// The table of group, as the source file fixed_base_table_<name>.cpp
// defining kFixedBaseTable<symbol>.
template <int m, class Group>
bool WriteSource(const Group& group, const std::string& name, const std::string& symbol, const std::string& folder) {
  const std::string file = folder + "/fixed_base_table_" + name + ".cpp";
  std::ofstream out(file);
  // The generated file includes the header ahead of the array because a const array at namespace
  // scope has internal linkage unless an extern declaration precedes it. The array size and the
  // loops below must agree: surplus bytes would not compile, and missing ones would silently
  // become zeros.
  out << "// The fixed-base comb table of the curve " << name << " (see fixed_base_tables.h),\n"
      << "// written by vy_gen_fixed_base_tables at build time.\n"
      << "#include \"cryptolib/ec/fixed_base_tables.h\"\n\n"
      << "namespace cryptolib {\n\n"
      << "alignas(16) const uint8_t kFixedBaseTable" << symbol << "[FixedBaseTableBytes(" << m << ")] = {\n";
  // Bytes written for each coordinate; a point takes 2 * L.
  constexpr uint32_t L = TAffineECPoint<m, TBigNum<m>>::kL;
  int column = 0;
  char hexByte[8];
  // Starts at 4, so row 0 of the table is left out and a reader must allow for that. Entry (row,
  // col) begins at byte (4 * row + col - 4) * 2 * L: entry (2, 1) is i = 9, has five points before
  // it and begins at byte 10 * L.
  for (int i = 4; i < 1024; ++i) {
    const auto& p = group.TableEntry(i / 4, i % 4);
    for (const auto* c : {&p.x, &p.y}) {
      // The words' memory is written out as it lies, so the stated byte order holds when the
      // generator runs on a little-endian machine.
      const auto* bytes = reinterpret_cast<const uint8_t*>(c->w);  // least significant first
      for (uint32_t k = 0; k < L; ++k) {
        std::snprintf(hexByte, sizeof hexByte, "0x%02x,", bytes[k]);
        out << (column == 0 ? "    " : " ") << hexByte;
        if (++column == 16) {
          out << "\n";
          column = 0;
        }
      }
    }
  }
  // The loops write 1020 * 2 * L bytes, 16 to a line. An odd L leaves a last line of 8 bytes that
  // still needs its line end; an even L leaves none.
  if (column != 0) out << "\n";
  out << "};\n\n}  // namespace cryptolib\n";
  // Closing flushes the buffer, so the stream state returned next also covers a late write error.
  // A file that could not be opened shows up here too, as the writes above then do nothing.
  out.close();
  return static_cast<bool>(out);
}

// Builds a binary curve from its hex parameters and writes the table of its base point. The kind
// argument selects the reduction polynomial and dstu the curve equation class, so both must match
// the parameters passed in.
template <int m, int kind, bool dstu>
bool WriteTable(const BinaryCurveParameters& params, const std::string& folder) {
  using Element = TBigPoly<m>;
  using Scalar = TBigNum<m>;
  using Affine = TAffineECPoint<m, Element>;
  using Curve = IEllipticCurveEquation<m, Element>;
  using Concrete = std::conditional_t<dstu, TUAF2mEllipticCurveEquationW<m>, TF2mEllipticCurveEquationW<m>>;
  using Group = TAdditiveGroupPre<m, Affine, TPrjECPoint<m, Element>, Curve, NoBuiltInTable>;

  std::shared_ptr<IField<m, Element>> field;
  if (CreateF2mField<m, kind>(TPolynomialReducer<m, kind>::StandardWords(), field) != kOk) return false;
  Scalar n{};
  Element b{};
  Affine g;
  if (!HexToWords(params.n, n.w, Scalar::kWords) || !HexToWords(params.b, b.w, Element::kWords) ||
      !HexToWords(params.gx, g.x.w, Element::kWords) || !HexToWords(params.gy, g.y.w, Element::kWords))
    return false;
  // The curve receives plain pointers to this field and the one above, so both are declared before
  // the curve and the group and are destroyed after them.
  TFpField<m, TBarrettReducer<m, Scalar>> orderField(n);
  auto curve = std::make_shared<Concrete>(params.a, b, field.get(), &orderField);
  // A mistyped coordinate or coefficient that puts the base point off the curve stops here, before
  // an output file is opened.
  if (curve->CheckOnCurveAffine(g) != kOk) return false;
  std::unique_ptr<Group> group(new Group(g, n, curve, params.h, nullptr));

  const std::string name(params.name);
  // The symbol becomes part of a C++ identifier: "dstu257" gives "Dstu257", and for other names
  // the first letter is replaced by B, so "b283" gives "B283".
  const std::string symbol = name.substr(0, 4) == "dstu" ? "Dstu" + name.substr(4) : "B" + name.substr(1);
  return WriteSource<m>(*group, name, symbol, folder);
}

// A FIPS 186-3 prime curve y^2 = x^3 - 3x + b from its little-endian values.
template <int m, size_t B, size_t X, size_t Y, size_t N, size_t P>
bool WritePrimeTable(const char* name, const uint8_t (&bBytes)[B], const uint8_t (&gx)[X], const uint8_t (&gy)[Y],
                     const uint8_t (&nBytes)[N], const uint8_t (&pBytes)[P], const std::string& folder) {
  using Element = TBigNum<m>;
  using Affine = TAffineECPoint<m, Element>;
  using Curve = IEllipticCurveEquation<m, Element>;
  using Group = TAdditiveGroupPre<m, Affine, TPrjECPoint<m, Element>, Curve, NoBuiltInTable>;
  Element b{}, n{}, p{};
  Affine g;
  // Loading stops at the first value that is refused, and no file is written for the curve.
  if (!LoadLittleEndian(b.w, Element::kWords, bBytes, B) || !LoadLittleEndian(n.w, Element::kWords, nBytes, N) ||
      !LoadLittleEndian(p.w, Element::kWords, pBytes, P) || g.SetCoordinates(gx, X, gy, Y) != kOk)
    return false;
  TFpField<m, TMersenneReducer<m, 0>> field(p);
  TFpField<m, TBarrettReducer<m, Element>> orderField(n);
  // The -3 is the coefficient a shared by these prime curves. Both fields are passed by address
  // and must outlive the curve.
  auto curve = std::make_shared<TFpEllipticCurveEquationW<m>>(-3, b, &field, &orderField);
  if (curve->CheckOnCurveAffine(g) != kOk) return false;
  // The 1 is the cofactor: the points of these prime curves form a group of prime order.
  std::unique_ptr<Group> group(new Group(g, n, curve, 1, nullptr));
  // Skips the first letter of the name and puts a capital P in its place, so "p256" gives "P256".
  return WriteSource<m>(*group, name, std::string("P") + (name + 1), folder);
}

// An RFC 8032 Edwards curve a x^2 + y^2 = 1 + d x^2 y^2 from its
// little-endian values; C is the constant of its prime's reducer.
template <int m, uint32_t C, size_t L>
bool WriteEdwardsTable(const char* name, const char* symbol, int32_t a, const uint8_t (&dBytes)[L],
                       const uint8_t (&gx)[L], const uint8_t (&gy)[L], const uint8_t (&nBytes)[L],
                       const uint8_t (&pBytes)[L], const std::string& folder) {
  using Element = TBigNum<m>;
  using Affine = TRFC8032AffineEdCFpPoint<m, Element>;
  using Curve = IFpRFC8032EdwardsCurveEquation<m, Element>;
  using Group = TAdditiveGroupPre<m, Affine, TRFC8032PrjEdCFpPoint<m, Element>, Curve, NoBuiltInTable>;
  Element d{}, n{}, p{};
  Affine g;
  if (!LoadLittleEndian(d.w, Element::kWords, dBytes, L) || !LoadLittleEndian(n.w, Element::kWords, nBytes, L) ||
      !LoadLittleEndian(p.w, Element::kWords, pBytes, L) || g.SetCoordinates(gx, L, gy, L) != kOk)
    return false;
  TFpField<m, TGMersenneReducer<m, 0, C>> field(p);
  TFpField<m, TBarrettReducer<m, Element>> orderField(n);
  std::shared_ptr<Curve> curve = std::make_shared<TFpRFC8032EdwardsCurveEquation<m, Element>>(a, d, field, orderField);
  if (curve->CheckOnCurveAffine(g) != kOk) return false;
  // The cofactor is derived from the sign of a: -1 means Ed25519 with 8, and 1 means Ed448 with 4.
  // This holds for these two curves only, so another Edwards curve would need its cofactor passed
  // in.
  std::unique_ptr<Group> group(new Group(g, n, curve, a < 0 ? 8 : 4, nullptr));
  return WriteSource<m>(*group, name, symbol, folder);
}

}  // namespace

// Exits with 0 when all tables are written, 1 when one fails and 2 on wrong usage, so a build step
// can stop on a nonzero code.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // The folder must already exist, since opening an output stream does not create directories.
  const std::string folder = argv[1];
  // The chain stops at the first curve that fails; files of the curves before it stay in the
  // folder.
  const bool ok = WriteTable<257, 0, true>(kDstu257Parameters, folder) &&
                  WriteTable<431, 0, true>(kDstu431Parameters, folder) &&
                  WriteTable<283, 1, false>(kB283Parameters, folder) &&
                  WriteTable<571, 1, false>(kB571Parameters, folder) &&
                  WritePrimeTable<256>("p256", fips_values::kP256B, fips_values::kP256Gx, fips_values::kP256Gy,
                                       fips_values::kP256N, fips_values::kP256P, folder) &&
                  WritePrimeTable<521>("p521", fips_values::kP521B, fips_values::kP521Gx, fips_values::kP521Gy,
                                       fips_values::kP521N, fips_values::kP521P, folder) &&
                  WriteEdwardsTable<255, 19>("ed25519", "Ed25519", -1, rfc8032_values::kEd25519D,
                                             rfc8032_values::kEd25519Bx, rfc8032_values::kEd25519By,
                                             rfc8032_values::kEd25519Order, rfc8032_values::kEd25519Prime, folder) &&
                  WriteEdwardsTable<448, 0>("ed448", "Ed448", 1, rfc8032_values::kEd448D, rfc8032_values::kEd448Bx,
                                            rfc8032_values::kEd448By, rfc8032_values::kEd448Order,
                                            rfc8032_values::kEd448Prime, folder);
  // Reached for bad parameters as well as for file errors, since each step reports only true or
  // false.
  if (!ok) std::fprintf(stderr, "%s: a table could not be written to %s\n", argv[0], folder.c_str());
  return ok ? 0 : 1;
}
