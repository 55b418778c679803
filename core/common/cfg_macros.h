// Configuration macros: names between delimiter characters ($PUBLIC$,
// $PROGRAMDIR$, ...) inside paths and texts, and named global integers kept
// as macros. One process-wide store, filled at start-up.
#pragma once

#include "rtl/TCString.h"

// The delimiter character of macro references ('$' by default).
void setCFGMacroPattern(char delimiter);
// The name without delimiter characters ("$XCFG$" gives "XCFG").
TCString getCFGMacroBody(const char* name);
// Sets (or, with a null value, deletes) a macro; the new line goes last.
void registerCFGMacro(const char* name, const char* value);
void unregisterCFGMacro(const char* name);
// The macro's value with the macros inside it substituted; empty when unknown.
TCString getCFGMacroValue(const char* name);
// Replaces every macro reference in the text. False at the first reference
// that cannot be replaced (unknown, empty, or expanding into itself); the text
// keeps that reference and those after it.
bool substCFGMacroValues(TCString& text, bool logErrors);
// Global integers: the macro holds the value in hexadecimal ("%X").
void registerGlobalIntValue(const char* name, unsigned value);
unsigned getGlobalIntValue(const char* name);
