// The set adapters of sets 0-9.
#include "tests/cryptolib/dstu9041/ed_set_impl.h"

namespace cryptolib::test {

// Builds the adapter for a set number below 10, five sets of 256 bits and then five of 384.
// MakeEdSet also sends negative numbers here, and they reach the default and give null, which
// callers have to check for.
std::unique_ptr<IEdSet> MakeEdSetLow(int set) {
  switch (set) {
    case 0: return std::make_unique<EdSet<256, 435>>(set);
    case 1: return std::make_unique<EdSet<256, 587>>(set);
    case 2: return std::make_unique<EdSet<256, 923>>(set);
    case 3: return std::make_unique<EdSet<256, 1299>>(set);
    case 4: return std::make_unique<EdSet<256, 1539>>(set);
    case 5: return std::make_unique<EdSet<384, 2147>>(set);
    case 6: return std::make_unique<EdSet<384, 3819>>(set);
    case 7: return std::make_unique<EdSet<384, 4283>>(set);
    case 8: return std::make_unique<EdSet<384, 7275>>(set);
    case 9: return std::make_unique<EdSet<384, 7467>>(set);
    default: return nullptr;
  }
}

}  // namespace cryptolib::test
