// Owner attributes in a record's view. The attribute table and a profile's
// excluded attributes live with the profiles; this header brings them along
// for its callers.
#pragma once

#include "core/profiles/excluded_attrs.h"
#include "core/profiles/owner_attrs.h"
#include "rtl/TCString.h"

class TVyX509ObjInfo;

// Rows of the fields the record carries; values are escaped for HTML.
TCString& getHiddenAttrsHTMLView(const TVyX509ObjInfo* record, TCString& out);
