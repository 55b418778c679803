// Small readers of an object's extensions that the object base and the
// attribute getters share: certificate-policy names, the profile identifier
// and subjectDirectoryAttributes values.
#pragma once

#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

class TX509v3ExtList;
class TVyX509Base;

namespace vyx_objects {

// Short name (or dotted OID) of every certificate policy; true when any.
bool policyShortNames(const TX509v3ExtList* list, TCStringList& out);
// The dotted OID of the certificate-profile extension; out unchanged when absent.
void profileIdStr(const TX509v3ExtList* list, TCString& out);
// The text of the first value of the subjectDirectoryAttributes attribute
// with that short name; empty when absent.
TCString sdaAttributeText(const TVyX509Base* object, const char* shortName);

}  // namespace vyx_objects
