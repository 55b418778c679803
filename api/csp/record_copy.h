// Copying the DER bytes of a container record out as the flat API hands
// them: a null buffer asks for the size only, which is then no failure.
#pragma once

class TCX509ObjBuffer;

// The result of a copy, with a size query (null buffer) reported as success.
unsigned sizeQueryResult(unsigned rc, const void* buf);
// The bytes of the record; `missing` when there is no record or no object in it.
unsigned copyRecordData(const TCX509ObjBuffer* record, void* buf, unsigned* len, unsigned missing);
