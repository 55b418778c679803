// A parameter object of any curve shape as the tests look at it: its
// numbers as hexadecimal text, its getters, its group's multiplication and
// comb table. Made by the thin per-class adapters of curve_view.cpp, so that
// the test bodies are plain functions over a table of curves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "cryptolib/common/irng.h"
#include "cryptolib/front/icommon_system_params.h"

namespace cryptolib::test {

enum class CurveFamily { kFipsPrime, kFipsBinary, kSec2, kBrainpoolR1, kBrainpoolT1 };

struct CurveRow {
  const char* name;
  int nid;  // OpenSSL's curve
  CurveFamily family;
  int size;  // the class size
  uint32_t index;
  // The getters that answer a number: GetBits, GetA of a small a, GetB of
  // a small b (0 where the shape has none), GetCofactor.
  uint32_t bits;
  int32_t smallA;
  int32_t smallB;
  uint32_t h;
};

struct CurveView {
  int32_t status = -1;
  uint32_t bits = 0, h = 0;
  uint8_t precompute = 0, aux = 0;
  int32_t mode = 0;
  int32_t smallA = 0, smallB = 0;
  // Lowercase hexadecimal: p (or f), a (a small a as its value mod p), b, n,
  // and the base point.
  std::string p, a, b, n, gx, gy;
  bool hasCurve = false, hasGroup = false;
  const void* table = nullptr;  // the group's comb table, null without one
  const void* entry = nullptr;  // the built-in record the object is
  const void* orderField = nullptr;  // the field of n the object holds
  // k * G by the group (k, x, y in hexadecimal).
  std::function<std::pair<std::string, std::string>(const std::string&)> mulBase;
  std::function<int32_t(IRNG*)> generateBasePoint;
  // Entries of the one-thread comb table (flag 1, mode 0) that differ from
  // the table the group class computes from G; -1 without that table.
  std::function<int()> tableDifferences;
  // Reads the object's numbers, table and record into the view again.
  std::function<void(CurveView&)> reread;
  std::shared_ptr<void> object;
};

// The object of row by its table index.
CurveView MakeNamed(const CurveRow& row, uint8_t precompute, int32_t mode, uint8_t aux = 0);

// The object of row's shape and size from the values of source: for the
// FIPS families givenField takes the Barrett (24: given polynomial) class,
// otherwise the one over the standard prime or polynomial (19, 20).
CurveView MakeExplicit(const CurveRow& row, ICommonSystemParams& source, bool givenField);

}  // namespace cryptolib::test
