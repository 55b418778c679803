// The engine's exported entries. A connection value is an ObjectStore; no
// exception leaves an entry.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

#include "api/db/connection_text.h"
#include "api/db/db_filter.h"
#include "api/db/engine_entries.h"
#include "vyx509db/object_store.h"

// Translates plain C calls into methods of ObjectStore and turns failures into status codes.
// _x509dbInitialize creates a store and hands it out as an opaque pointer, the other connection
// entries take that pointer back, and _x509dbDeInitialize destroys it. Entries that work on
// objects check their own required pointers first, then go through guarded, which rejects a null
// connection and catches exceptions. Unnamed parameters are accepted for the signature and
// ignored.
#define VYX_DB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vydb::ObjectStore;

// The cast is unchecked: the value must come from _x509dbInitialize and must not have been closed
// yet.
ObjectStore* storeOf(void* connection) { return static_cast<ObjectStore*>(connection); }

template <class F>
uint32_t guarded(void* connection, F&& body) {
  if (connection == nullptr) return vydb::kNotInitialized;
  try {
    return body(*storeOf(connection));
  } catch (...) {
    return vydb::kStatementFailed;
  }
}

}  // namespace

VYX_DB_EXPORT uint32_t _initX509DBSupport() { return sqlite3_initialize() == SQLITE_OK ? 0 : vydb::kNotInitialized; }

// Does nothing, so SQLite stays initialized for the rest of the process.
VYX_DB_EXPORT uint32_t _closeX509DBSupport() { return 0; }

VYX_DB_EXPORT uint32_t _x509dbInitialize(void** connection, const char* text, const char* /*login*/) {
  if (connection == nullptr) return vydb::kNullPointer;
  *connection = nullptr;
  try {
    std::map<std::string, std::string> values;
    if (!parseConnectionText(text, values)) return vydb::kConfigMissing;
    std::unique_ptr<ObjectStore> store;
    // A text without a Database entry makes operator[] yield an empty path, which open refuses
    // with kConfigMissing.
    const uint32_t rc = ObjectStore::open(values["Database"], store);
    // Ownership passes to the caller here, until _x509dbDeInitialize. On any other result the
    // connection stays null.
    if (rc == 0) *connection = store.release();
    return rc;
  } catch (...) {
    return vydb::kConnectFailed;
  }
}

VYX_DB_EXPORT uint32_t _x509dbDeInitialize(void* connection) {
  if (connection == nullptr) return vydb::kNotInitialized;
  delete storeOf(connection);
  return 0;
}

VYX_DB_EXPORT uint32_t _x509dbGetObjectBLOB(void* connection, int objectClass, const char* keyId, void* buffer,
                                            uint32_t* size, intptr_t, intptr_t) {
  return guarded(connection, [&](ObjectStore& s) { return s.getBlob(objectClass, keyId, buffer, size); });
}

VYX_DB_EXPORT uint32_t _x509dbGetObjectDescriptor(void* connection, int objectClass, const char* keyId,
                                                  TVyX509ObjInfo* descriptor, intptr_t, intptr_t) {
  // Tested before the connection, so a call with both null reports kNullPointer, not
  // kNotInitialized.
  if (descriptor == nullptr) return vydb::kNullPointer;
  return guarded(connection, [&](ObjectStore& s) { return s.getDescriptor(objectClass, keyId, *descriptor); });
}

// Only the kSearchIgnoreCase bit of `flag` is read; other bits have no effect.
VYX_DB_EXPORT uint32_t _x509dbSelectObjects(void* connection, const TVyX509ObjInfo* pattern, int flag, void* data,
                                            TVyXDBKeyCallback callback, intptr_t, const char*) {
  if (pattern == nullptr || callback == nullptr) return vydb::kNullPointer;
  return guarded(connection, [&](ObjectStore& s) {
    return s.select(*pattern, (flag & vydb::kSearchIgnoreCase) != 0, data, callback);
  });
}

VYX_DB_EXPORT uint32_t _x509dbPutObject(void* connection, const TVyX509ObjInfo* row, intptr_t, intptr_t) {
  if (row == nullptr) return vydb::kNullPointer;
  return guarded(connection, [&](ObjectStore& s) { return s.put(*row); });
}

VYX_DB_EXPORT uint32_t _x509dbDeleteObject(void* connection, int objectClass, const char* keyId) {
  return guarded(connection, [&](ObjectStore& s) { return s.remove(objectClass, keyId); });
}

// `count` may be null when the caller does not need the number of rows.
VYX_DB_EXPORT uint32_t _x509dbLoadRecords(void* connection, const TVyXDBFilter* filter, void* data,
                                          TVyXDBRowCallback callback, uint32_t* count, intptr_t) {
  if (filter == nullptr || callback == nullptr) return vydb::kNullPointer;
  return guarded(connection, [&](ObjectStore& s) { return s.load(*filter, data, callback, count); });
}

VYX_DB_EXPORT uint32_t _x509dbCheckStatusUpdationEx(void* connection, void* data, TVyXDBRowCallback callback,
                                                    intptr_t since, intptr_t, intptr_t, intptr_t) {
  if (callback == nullptr) return vydb::kNullPointer;
  return guarded(connection, [&](ObjectStore& s) { return s.statusChangedSince(since, data, callback); });
}

