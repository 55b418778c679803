// The value kind of each attribute type, which decides how an attribute's
// value is printed (typeAttrValue) and stored.
#pragma once

#include "p11/cryptoki/p11_defs.h"

enum TP11AttrKind : int {
  akBytes = 0,
  akBool = 1,
  akULong = 2,
  akText = 3,
};

// The kind of the first row with that type; akBytes when none.
int attrValueTypeByID(CK_ATTRIBUTE_TYPE type);
// The type of row index; 0 past the last row.
CK_ATTRIBUTE_TYPE attrTypeAt(int index);
int attrKindRowCount();
