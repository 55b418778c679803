// Writes P-256's built-in generator table (base_comb.h) as a source file,
// computed with the library's own field and point formulas (the portable
// Montgomery product, whose element form every product of the field shares):
//   vy_gen_pcurve_comb_table <output file>
// The build runs it; the file is never checked in.
#include <cstdio>
#include <string>
#include <fstream>
#include <vector>

#include "cryptolib/ec/pcurve/base_comb.h"
#include "cryptolib/ec/pcurve/jacobian.h"

namespace {

using namespace cryptolib::pcurve;
using Arith = TCurveArith<P256Params>;
using F = Arith::F;

// Row i: (j + 1) * 2^(7i) * G for j = 0..63, all rows made affine at once.
std::vector<Arith::Affine> Rows() {
  const size_t count = static_cast<size_t>(kP256CombRows) * kP256CombEntries;
  std::vector<Arith::Jacobian> points(count);
  Arith::Jacobian base;
  Arith::FromAffine({Arith::Constant(P256Params::kGx), Arith::Constant(P256Params::kGy)}, base);
  for (int i = 0; i < kP256CombRows; ++i) {
    Arith::Jacobian* row = &points[static_cast<size_t>(i) * kP256CombEntries];
    row[0] = base;
    Arith::Double(base, row[1]);
    for (int j = 2; j < kP256CombEntries; ++j) Arith::AddPublic(row[j - 1], base, row[j]);
    for (int s = 0; s < kP256CombWindow; ++s) Arith::Double(base, base);
  }
  std::vector<Arith::Affine> affine(count);
  std::vector<Arith::Fe> scratch(count);
  Arith::ToAffineBatch(points.data(), affine.data(), static_cast<int>(count), scratch.data());
  return affine;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const std::vector<Arith::Affine> rows = Rows();
  // Written aside and renamed when complete: a failed run leaves no table.
  const std::string target = argv[1], partial = target + ".partial";
  std::ofstream out(partial);
  out << "// P-256's built-in generator table (see base_comb.h), written by\n"
      << "// vy_gen_pcurve_comb_table at build time.\n"
      << "#include \"cryptolib/ec/pcurve/base_comb.h\"\n\n"
      << "namespace cryptolib::pcurve {\n\n"
      << "alignas(64) const uint64_t kP256BaseComb[kP256CombRows][kP256CombEntries][kCombEntryLimbs] = {\n";
  char limb[32];
  for (int i = 0; i < kP256CombRows; ++i) {
    out << "    {\n";
    for (int j = 0; j < kP256CombEntries; ++j) {
      const Arith::Affine& p = rows[static_cast<size_t>(i) * kP256CombEntries + j];
      out << "        {";
      for (const F::Element* c : {&p.x, &p.y})
        for (int k = 0; k < P256Params::kLimbs; ++k) {
          std::snprintf(limb, sizeof limb, "0x%016llxu,", static_cast<unsigned long long>(c->v[k]));
          out << limb;
        }
      out << "},\n";
    }
    out << "    },\n";
  }
  out << "};\n\n}  // namespace cryptolib::pcurve\n";
  out.close();
  if (!out || std::rename(partial.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "%s: the table could not be written to %s\n", argv[0], argv[1]);
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
