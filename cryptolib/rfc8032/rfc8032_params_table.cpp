// The RFC 8032 curve table: edwards25519 and edwards448 with their base
// points, orders, primes and the stored comb tables the build computes.
#include "cryptolib/ec/fixed_base_tables.h"
#include "cryptolib/rfc8032/rfc8032_curve_values.h"
#include "cryptolib/rfc8032/rfc8032_params_table.h"

namespace cryptolib {

using namespace rfc8032_values;

const SEdCRFC8032CommonSystemParams RFC8032CommonSystemParamsTable[kRFC8032CurveCount] = {
    {255, -1, kEd25519D, 32, 19, 8, kEd25519Bx, 32, kEd25519By, 32, kEd25519Order, 32, kEd25519Prime, 32,
     kFixedBaseTableEd25519},
    {448, 1, kEd448D, 56, 0, 4, kEd448Bx, 56, kEd448By, 56, kEd448Order, 56, kEd448Prime, 56,
     kFixedBaseTableEd448},
};

}  // namespace cryptolib
