// The prime curves of 384 to 521 bits behind the curve checks' adapter.
#include "fp_curve_slots.h"

namespace cryptolib::ec::test {

// Describes the largest curves and joins the four size groups into one list, where each case
// builds its curve only when make is called.
std::vector<FpCurveCase> FpCurveCasesLarge() {
  using F = FpFamily;
  return {FpCurveCaseOf<384, F::kSmallA>(NID_secp384r1),
          FpCurveCaseOf<384, F::kSmallA>(NID_brainpoolP384t1),
          FpCurveCaseOf<384, F::kElementA>(NID_brainpoolP384r1),
          FpCurveCaseOf<512, F::kSmallA>(NID_brainpoolP512t1),
          FpCurveCaseOf<512, F::kElementA>(NID_brainpoolP512r1),
          FpCurveCaseOf<521, F::kSmallA>(NID_secp521r1)};
}

std::vector<FpCurveCase> FpCurveCases() {
  std::vector<FpCurveCase> all = FpCurveCasesSmall();
  // Appending in this order keeps sizes ascending from 160 to 521; a group left out here would not
  // be in the full list.
  for (auto part : {FpCurveCases224(), FpCurveCasesMedium(), FpCurveCasesLarge()}) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The size in the name keeps secp224k1 at 224 and 225 bits apart.
std::string FpCurveCaseName(const ::testing::TestParamInfo<FpCurveCase>& info) { return info.param.name; }

}  // namespace cryptolib::ec::test
