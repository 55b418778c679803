// Domain parameters without a built-in fixed-base table, for the
// precomputing group classes: the tables are computed at run time.
#pragma once

#include <cstdint>

namespace cryptolib::ec::test {

struct NoBuiltInTable {
  const uint8_t* fixedBaseTable = nullptr;
};

}  // namespace cryptolib::ec::test
