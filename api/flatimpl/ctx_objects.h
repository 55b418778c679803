// The one object of a container that a key type of the context functions
// names (a TVyXCtxObjectKind), and the extended-key-usage rights of an object.
#pragma once

#include <cstdint>
#include <memory>

#include "api/flatapi/VyX509API.h"

class TVyX509Base;
class TVyX509Csp;

struct TVyXKeyTypeObject {
  TVyX509Base* object = nullptr;
  std::unique_ptr<TVyX509Base> made;  // set when the object was made for the call
};

// 0, or 0xC0800019 when the container has no such object (or the key type is
// outside 1..maxKeyType).
uint32_t objectOfKeyType(TVyX509Csp& csp, int keyType, int maxKeyType, TVyXKeyTypeObject& out);

// Calls back with each extended-key-usage purpose of the object until the
// callback answers non-zero; nothing without the extension.
void enumObjectRights(TVyX509Base& object, TVyXEnumRightsCallback callback, void* user);
// The purpose with that dotted text, or that short name in any letter case.
bool objectHasRight(TVyX509Base& object, const char* right);
