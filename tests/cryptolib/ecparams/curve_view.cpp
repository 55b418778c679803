// The two roads of CurveView, each split by curve family into the adapter
// files curve_view_<road>_<families>.cpp.
#include "curve_view.h"

namespace cryptolib::test {
namespace view_detail {

// Routes a row to the adapter file that instantiates the templates for its family, by name and
// index on one road and from explicit values on the other. The adapters are declared here and
// defined in files of their own, so a signature changed on one side only fails at link time.
CurveView MakeNamedFips(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux);
CurveView MakeNamedR1(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux);
CurveView MakeNamedOthers(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux);
CurveView MakeExplicitFips(const CurveRow& row, ICommonSystemParams& source, bool givenField);
CurveView MakeExplicitR1(const CurveRow& row, ICommonSystemParams& source, bool givenField);
CurveView MakeExplicitOthers(const CurveRow& row, ICommonSystemParams& source, bool givenField);

}  // namespace view_detail

namespace {

bool IsFips(const CurveRow& row) {
  return row.family == CurveFamily::kFipsPrime || row.family == CurveFamily::kFipsBinary;
}

bool IsR1(const CurveRow& row) { return row.family == CurveFamily::kBrainpoolR1; }

}  // namespace

CurveView MakeNamed(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux) {
  if (IsFips(row)) return view_detail::MakeNamedFips(row, precompute, mode, aux);
  if (IsR1(row)) return view_detail::MakeNamedR1(row, precompute, mode, aux);
  // What is left is kSec2 and kBrainpoolT1; a new family would also land here and come back as an
  // empty view until its adapter lists it.
  return view_detail::MakeNamedOthers(row, precompute, mode, aux);
}

CurveView MakeExplicit(const CurveRow& row, ICommonSystemParams& source, bool givenField) {
  // Only the FIPS adapters act on givenField; the other two take it and ignore it.
  if (IsFips(row)) return view_detail::MakeExplicitFips(row, source, givenField);
  if (IsR1(row)) return view_detail::MakeExplicitR1(row, source, givenField);
  return view_detail::MakeExplicitOthers(row, source, givenField);
}

}  // namespace cryptolib::test
