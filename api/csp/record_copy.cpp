/*
 * Copies a record's bytes out, reporting a too-small buffer as an error only when the caller
 * really passed a buffer.
 */
#include "api/csp/record_copy.h"

#include "core/common/result_codes.h"
#include "core/container/obj_buffer.h"

unsigned sizeQueryResult(unsigned rc, const void* buf) {
  return rc == vyrc::kBufferTooSmall && buf == nullptr ? 0 : rc;
}

unsigned copyRecordData(const TCX509ObjBuffer* record, void* buf, unsigned* len, unsigned missing) {
  if (record == nullptr || record->object() == nullptr) return missing;
  return sizeQueryResult(record->getData(buf, len), buf);
}
