/* The flat record as a C compiler lays it out. */
#include <stddef.h>

#include "api/flatapi/VyX509API.h"

size_t vyxCRecordSize(void) { return sizeof(TVyXObjectRec); }
/* The field numbers belong to this function alone, so callers must use the same order. An unknown
   number gives 0, which is also the offset of a record's first member, not an error mark. */
size_t vyxCRecordOffset(int field) {
  switch (field) {
    case 0: return offsetof(TVyXObjectRec, UsedFields);
    case 1: return offsetof(TVyXObjectRec, ObjectClass);
    case 2: return offsetof(TVyXObjectRec, IssuerKeyID);
    case 3: return offsetof(TVyXObjectRec, Flags);
    case 4: return offsetof(TVyXObjectRec, DRFOUCode);
    case 5: return offsetof(TVyXObjectRec, LockPassword);
    case 6: return offsetof(TVyXObjectRec, Title);
    default: return 0;
  }
}
