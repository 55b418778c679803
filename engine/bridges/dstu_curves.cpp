/*
 * Turns the crypto library's curve table into OpenSSL groups and finds a curve's table position
 * from its run-time identifier. A group is built from the table's little-endian numbers, given its
 * generator and order, then named. The comparison builds the table's group afresh and sets it
 * against a renamed copy of the caller's.
 */
#include "engine/bridges/dstu_curves.h"

#include <openssl/objects.h>

#include <memory>

#include "cryptolib/dstu4145/dstu4145_curves.h"
#include "engine/common/engine_objects.h"
#include "engine/common/ossl_owners.h"

namespace velmar {
namespace {

using owners::Bn;
using owners::BnCtx;
using owners::Group;
using owners::Point;

BIGNUM* FromLittleEndian(const cryptolib::SECByteString& bytes) {
  return BN_lebin2bn(bytes.data, static_cast<int>(bytes.length), nullptr);
}

}  // namespace

int dstu_curve_index(int nid) {
  // Identifier 0 is OpenSSL's undefined object, so it never counts as a curve.
  if (nid == 0) return -1;
  for (int i = 0; i < kCurveTableSize; ++i)
    if (velmar_curve_nid(i) == nid) return i;
  return -1;
}

int dstu_custom_curve_marker() {
  static const int marker = OBJ_new_nid(1);
  return marker;
}

EC_GROUP* dstu_curve_group(int index) {
  if (index < 0 || index >= kCurveTableSize) return nullptr;
  const cryptolib::SECCommonSystemParams& entry = cryptolib::DSTU4145StandardCurves[index];
  BnCtx ctx(BN_CTX_new());
  Bn f(FromLittleEndian(entry.f)), a(BN_new()), b(FromLittleEndian(entry.b));
  Bn n(FromLittleEndian(entry.n)), x(FromLittleEndian(entry.px)), y(FromLittleEndian(entry.py));
  if (!ctx || !f || !a || !b || !n || !x || !y || BN_set_word(a.get(), entry.a) != 1) return nullptr;
  Group group(EC_GROUP_new_curve_GF2m(f.get(), a.get(), b.get(), ctx.get()));
  if (!group) return nullptr;
  Point generator(EC_POINT_new(group.get()));
  // Setting the coordinates also checks that the point lies on the curve; a point off it yields
  // null.
  if (!generator || EC_POINT_set_affine_coordinates(group.get(), generator.get(), x.get(), y.get(), ctx.get()) != 1 ||
      EC_GROUP_set_generator(group.get(), generator.get(), n.get(), BN_value_one()) != 1)
    return nullptr;
  EC_GROUP_set_curve_name(group.get(), velmar_curve_nid(index));
  return group.release();
}

bool dstu_group_is_table_curve(const EC_GROUP* group, int index) {
  Group table(dstu_curve_group(index));
  Group copy(group != nullptr ? EC_GROUP_dup(group) : nullptr);
  if (!table || !copy) return false;
  // EC_GROUP_cmp reports groups with different nonzero names as unequal, so the copy takes the
  // table's name first and the caller's group stays untouched.
  EC_GROUP_set_curve_name(copy.get(), EC_GROUP_get_curve_name(table.get()));
  return EC_GROUP_cmp(table.get(), copy.get(), nullptr) == 0;
}

}  // namespace velmar
