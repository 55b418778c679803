// One connection of the engine: an SQLite file holding the object table.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/db/engine_entries.h"
#include "vyx509db/sql_statement.h"

namespace vydb {

class ObjectStore {
 public:
  ~ObjectStore();
  // Opens (creating it 0600 with the schema when absent) the SQLite file.
  static uint32_t open(const std::string& path, std::unique_ptr<ObjectStore>& out);

  uint32_t put(const TVyX509ObjInfo& row);
  uint32_t getBlob(int objectClass, const char* keyId, void* buffer, uint32_t* size);
  uint32_t getDescriptor(int objectClass, const char* keyId, TVyX509ObjInfo& row);
  uint32_t remove(int objectClass, const char* keyId);
  uint32_t select(const TVyX509ObjInfo& pattern, bool ignoreCase, void* data, TVyXDBKeyCallback callback);
  uint32_t load(const TVyXDBFilter& filter, void* data, TVyXDBRowCallback callback, uint32_t* count);
  uint32_t statusChangedSince(int64_t since, void* data, TVyXDBRowCallback callback);

 private:
  explicit ObjectStore(sqlite3* db) : db_(db) {}
  // Runs a query of record columns and hands each row to the callback.
  uint32_t eachRecord(const std::string& sql, const std::vector<SqlValue>& params, void* data,
                      TVyXDBRowCallback callback, uint32_t* count);

  sqlite3* db_;
  std::unique_ptr<SqlStatement> put_, getBlob_;
};

}  // namespace vydb
