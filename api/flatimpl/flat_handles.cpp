/*
 * Turns a container handle into a live CSP pointer, or null for anything else.
 */
#include "api/flatimpl/flat_handles.h"

TVyX509Csp* vyxCspOf(HVyXCnt handle) {
  TVyXBasicCSP* object = handle == 0 ? nullptr : unmaskHVyX(handle);
  return object != nullptr && object->isLive() ? dynamic_cast<TVyX509Csp*>(object) : nullptr;
}
