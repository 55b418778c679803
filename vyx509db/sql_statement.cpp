/*
 * Wraps one prepared statement through preparing, binding and finalizing, and maps SQLite result
 * codes to the engine's own.
 */
#include "vyx509db/sql_statement.h"

#include "api/db/engine_entries.h"

namespace vydb {

// A failed prepare leaves stmt_ null and does not keep the error code, so callers must check ok()
// first.
SqlStatement::SqlStatement(sqlite3* db, const std::string& sql) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

// SQLite refuses to bind to a statement that is mid-run, hence the reset. Clearing makes
// parameters beyond the given values NULL. SQLITE_TRANSIENT copies text and blobs, so the values
// may go away after this returns.
int SqlStatement::bind(const std::vector<SqlValue>& values) {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  for (size_t i = 0; i < values.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    const SqlValue& v = values[i];
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<int64_t>(&v))
      rc = sqlite3_bind_int64(stmt_, at, *n);
    else if (const auto* s = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text(stmt_, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (const auto* b = std::get_if<Blob>(&v))
      rc = sqlite3_bind_blob(stmt_, at, b->data, b->size, SQLITE_TRANSIENT);
    else
      rc = sqlite3_bind_null(stmt_, at);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// The pointer holds only until the next step, reset or finalize.
const char* SqlStatement::text(int column) const {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return t == nullptr ? "" : t;
}

uint32_t resultOf(int rc) {
  // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, becomes 19,
  // SQLITE_CONSTRAINT.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return 0;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kUpdateConflict;
    case SQLITE_CONSTRAINT: return kKeyViolation;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_PERM: return kConnectFailed;
    default: return kStatementFailed;
  }
}

}  // namespace vydb
