// One published property of an object written to or read from a
// configuration store, by the property's kind: integers and characters as
// numbers, enumerations (bool as False/True) by name, flag sets as their
// names joined by ',', texts as UTF-8, 64-bit integers as decimal text (an
// older 32-bit number still reads, as an unsigned value). Other kinds are
// not stored (false).
#pragma once

#include "ctxviewer/framework/TCBaseCFGFile.h"

class QObject;

// True for a kind that is stored, whatever the store's write answered.
bool saveProperty(TCBaseCFGFile& store, QObject* object, const char* propName, const char* valueName);
// False when the value cannot be read or the property refuses it.
bool loadProperty(TCBaseCFGFile& store, QObject* object, const char* propName, const char* valueName);
