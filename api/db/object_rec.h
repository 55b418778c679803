// Conversion between the flat C record of the API and the object record.
#pragma once

#include "api/db/db_descriptor.h"
#include "api/flatapi/VyX509API.h"

// The record is cleared, sized and filled from the descriptor.
void objectInfo2ObjectRec(const TVyX509ObjInfo& info, TVyXObjectRec* rec);
// Every field of the flat record is set on the descriptor; the used fields
// are then the record's as they stand, and the row identifier is computed.
void objectRec2ObjectInfo(const TVyXObjectRec* rec, TVyXDBDescriptor& info);

// Record setters: a text cut to its array on a character boundary, a bit set
// for a non-empty text (setRecBit: when on); the bit or its complement.
uint64_t setRecText(TVyXObjectRec* rec, uint64_t bit, const char* text);
uint64_t setRecBit(TVyXObjectRec* rec, uint64_t bit, bool on);
// UsedFields rebuilt from the content, without IssuerEMail, TokenSerial,
// LockPassword, CardID and Title; the low half.
uint32_t setRecUsedFieldsDef(TVyXObjectRec* rec);
