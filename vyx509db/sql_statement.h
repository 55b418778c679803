// A prepared SQLite statement with its parameters bound by position. Values
// only ever reach the database as bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vydb {

struct Blob {
  const void* data;
  int size;
};
using SqlValue = std::variant<int64_t, std::string, Blob, std::nullptr_t>;

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const std::string& sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Resets the statement and binds the values to ?1, ?2, ...
  int bind(const std::vector<SqlValue>& values);
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return sqlite3_step(stmt_); }
  void reset() { sqlite3_reset(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  const char* text(int column) const;
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The engine's result code for an SQLite result.
uint32_t resultOf(int sqliteResult);

}  // namespace vydb
