// The ten named DSTU 4145 curves of the crypto library's table as OpenSSL
// groups, and the marker of groups built from explicit parameters.
#pragma once

#include <openssl/ec.h>

namespace velmar {

inline constexpr int kCurveTableSize = 10;

// The index (0 for m = 163 ... 9 for m = 431) of a named curve's identifier,
// -1 for any other.
int dstu_curve_index(int nid);
// A new group of table curve i with cofactor 1, named by its identifier;
// null on failure.
EC_GROUP* dstu_curve_group(int index);
// The identifier carried by groups built from explicit parameters: a number
// of this process that names no object, so that no table curve compares
// equal and nothing prints or writes it as an object.
int dstu_custom_curve_marker();
// True when group has the curve, base point and order of table curve i,
// whatever its name.
bool dstu_group_is_table_curve(const EC_GROUP* group, int index);

}  // namespace velmar
