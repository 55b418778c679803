// The vocabulary of request-parameter strings: one process-wide table that
// maps each parameter name to a target in the key profile (a subject-name or
// extension entry) and to the handler that applies the value to a maker.
#pragma once

#include "rtl/TCString.h"

class TCBaseRequestParamMaker;

// True when the value was accepted.
using TReqParamHandler = bool (*)(const char* target, const TCString& value, TCBaseRequestParamMaker& maker);

// One row of the table; its text is the parameter name.
class TCXSetGenReqValue : public TCString {
 public:
  TCXSetGenReqValue(const char* name, const char* target, TReqParamHandler handler)
      : TCString(name), target(target ? target : ""), handler(handler) {}
  const char* target;  // path of the profile entry; empty when the parameter has none
  TReqParamHandler handler;
};

// Registers the 33 rows of the built-in vocabulary again (rows of those
// names get their built-in target and handler back).
void registerDefaultRequestParams();
// Adds a row, or replaces target and handler of the row with that name.
void registerReqParameter(const char* name, const char* target, TReqParamHandler handler);
// The row of that name, letter case not significant; null when none.
const TCXSetGenReqValue* findReqParameter(const char* name);
int reqParameterCount();
const TCXSetGenReqValue* reqParameterAt(int i);
