// The XTS tweak fields under the typed suites.
#include "cryptolib/f2m/field_slots.h"

namespace cryptolib::f2m::test {

#define VY_FIELD_CASE(M, K) FieldCaseOf<M, K>(),

std::vector<F2mFieldCase> F2mFieldCasesMacMode() { return {VY_F2M_FIELDS_MAC_MODE(VY_FIELD_CASE)}; }

}  // namespace cryptolib::f2m::test
