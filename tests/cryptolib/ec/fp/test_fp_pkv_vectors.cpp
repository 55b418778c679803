// NIST's public-key validation vectors (FIPS 186-3 PKV.rsp, as
// python3-cryptography-vectors carries it) through the on-curve test of the
// prime curves: a coordinate out of range or a point off the curve is
// refused, every valid key accepted. These curves have cofactor 1, so the
// on-curve test is the whole validation.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "fp_curve_slots.h"
#include "tests/support/oracle.h"

namespace cryptolib::ec::test {
namespace {

// Parses the response file into records and replays them on two implementations of each prime
// curve, one serial and one parallel. The curve name read from a section header selects the
// classes a record runs on. A point is checked in affine form first and, for valid keys, again
// after conversion to projective form in the same slot. The final counts fail if the file was
// missing or only partly read.
struct PkvRecord {
  std::string curve, qx, qy;
  bool valid = false;
};

std::vector<PkvRecord> ReadPkv() {
  std::ifstream in(VY_CRYPTOGRAPHY_VECTORS "/asymmetric/ECDSA/FIPS_186-3/PKV.rsp");
  std::vector<PkvRecord> records;
  // Kept across lines: a section's curve name stays in force until the next header, and a Result
  // line stores a copy of what has been gathered so far.
  PkvRecord r;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("[", 0) == 0) r.curve = line.substr(1, line.find(']') - 1);
    if (line.rfind("Qx = ", 0) == 0) r.qx = line.substr(5);
    if (line.rfind("Qy = ", 0) == 0) r.qy = line.substr(5);
    if (line.rfind("Result = ", 0) == 0) {
      // The prefix has nine characters, so index 9 is the first letter of the verdict.
      r.valid = line[9] == 'P';
      records.push_back(r);
    }
  }
  return records;
}

TEST(FpPublicKeyValidation, NistPkvVectors) {
  VY_NEED_ORACLE(vytest::Oracle::kCryptographyVectors);
  const std::map<std::string, int> curves = {{"P-192", NID_X9_62_prime192v1},
                                             {"P-224", NID_secp224r1},
                                             {"P-256", NID_X9_62_prime256v1},
                                             {"P-384", NID_secp384r1},
                                             {"P-521", NID_secp521r1}};
  std::map<int, FpCurveUnderTest> classes;
  for (const FpCurveCase& c : FpCurveCases()) {
    if (c.family != FpFamily::kSmallA) continue;
    for (const auto& [name, nid] : curves)
      if (nid == c.nid) classes.emplace(nid, c.make());
  }
  // Guards the lookup below: classes.at would throw for a curve that got no class.
  ASSERT_EQ(curves.size(), classes.size());
  int checked = 0, accepted = 0;
  for (const PkvRecord& r : ReadPkv()) {
    if (curves.count(r.curve) == 0) continue;
    FpCurveUnderTest& t = classes.at(curves.at(r.curve));
    const int words = t.oracle->elementWords;
    Bn x = HexBn(r.qx), y = HexBn(r.qy);
    CurvePoint point{Words(words, 0), Words(words, 0)};
    BnToWords(x.get(), point.x.data(), words);
    BnToWords(y.get(), point.y.data(), words);
    for (CurveSlots* c : {t.serial.get(), t.parallel.get()}) {
      c->Set(CurveSlots::kP, point);
      EXPECT_EQ(r.valid ? kOk : kPointRejected, c->CheckOnCurveAffine(CurveSlots::kP))
          << r.curve << " Qx = " << r.qx << " Qy = " << r.qy;
      // Converts in place and overwrites the affine point, so the affine check has to come first.
      c->ToProjectiveScaled(CurveSlots::kP, CurveSlots::kP);
      if (r.valid) {
        EXPECT_EQ(kOk, c->CheckOnCurve(CurveSlots::kP)) << r.curve << " Qx = " << r.qx;
      }
    }
    ++checked;
    accepted += r.valid ? 1 : 0;
  }
  EXPECT_EQ(60, checked);
  EXPECT_EQ(20, accepted);
}

}  // namespace
}  // namespace cryptolib::ec::test
