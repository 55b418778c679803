// The set adapters of sets 10-19.
#include "tests/cryptolib/dstu9041/ed_set_impl.h"

namespace cryptolib::test {

// Builds the adapter for a set number from 10 up, five sets of 512 bits and then five of 768. Size
// and constant are template arguments, so a run-time number needs one case per set. Other numbers,
// such as 20, give null.
std::unique_ptr<IEdSet> MakeEdSetHigh(int set) {
  switch (set) {
    case 10: return std::make_unique<EdSet<512, 875>>(set);
    case 11: return std::make_unique<EdSet<512, 1827>>(set);
    case 12: return std::make_unique<EdSet<512, 3459>>(set);
    case 13: return std::make_unique<EdSet<512, 4475>>(set);
    case 14: return std::make_unique<EdSet<512, 6579>>(set);
    case 15: return std::make_unique<EdSet<768, 9659>>(set);
    case 16: return std::make_unique<EdSet<768, 10923>>(set);
    case 17: return std::make_unique<EdSet<768, 12963>>(set);
    case 18: return std::make_unique<EdSet<768, 15963>>(set);
    case 19: return std::make_unique<EdSet<768, 22467>>(set);
    default: return nullptr;
  }
}

}  // namespace cryptolib::test
