/*
 * Keeps objects in one SQLite table and reads them back by key, by pattern, by filter or by time
 * of status change. open prepares the file, the connection settings and the schema, then compiles
 * two statements that live as long as the store: one for writing and one for fetching object
 * bytes. The other queries compile a statement per call. Keys are upper-cased before lookup,
 * values are bound as parameters, and resultOf translates SQLite codes into the engine's. Both row
 * enumerations, load and statusChangedSince, run through eachRecord.
 */
#include "vyx509db/object_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "api/db/db_descriptor.h"
#include "rtl/TCString.h"
#include "rtl/textutil.h"
#include "vyx509db/object_table.h"

namespace vydb {

namespace {

// Writers of other connections are waited for this long before a conflict is reported.
constexpr int kBusyTimeoutMs = 10000;

// Lets SQL conditions use the runtime's own mask matching, so both give the same answer. Arguments
// are the text, the mask and an ignore-case switch; an SQL NULL counts as an empty string.
void maskFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto* mask = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const bool ic = sqlite3_value_int(argv[2]) != 0;
  text = text == nullptr ? "" : text;
  mask = mask == nullptr ? "" : mask;
  sqlite3_result_int(ctx, ic ? containsMaskIC(text, mask) : containsMask(text, mask));
}

// Makes lookups independent of letter case, given that stored keys are upper case. A null key
// becomes the empty key.
std::string upperKey(const char* key) { return TCString(key == nullptr ? "" : key).upper().c_str(); }

}  // namespace

// The statements are finalized before the close; otherwise sqlite3_close_v2 would keep the
// connection alive until they were.
ObjectStore::~ObjectStore() {
  put_.reset();
  getBlob_.reset();
  sqlite3_close_v2(db_);
}

uint32_t ObjectStore::open(const std::string& path, std::unique_ptr<ObjectStore>& out) {
  if (path.empty()) return kConfigMissing;
  // A new file is made 0600 before SQLite writes into it; its journal files follow its mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // With O_EXCL an existing file is left as it is and gives no descriptor. Other failures are not
  // reported here, because the open below, which lacks the create flag, then fails by itself.
  if (fd >= 0) ::close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Takes the handle before the result is checked, since SQLite usually returns one even on
  // failure and it still has to be closed.
  std::unique_ptr<ObjectStore> store(new ObjectStore(db));
  if (rc != SQLITE_OK) return kConnectFailed;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  rc = sqlite3_create_function_v2(db, kMaskFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, maskFunction,
                                  nullptr, nullptr, nullptr);
  // WAL lets readers run beside one writer; in WAL mode a NORMAL sync keeps
  // the file sound and loses at most the last commits on a power cut.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, schemaSql(), nullptr, nullptr, nullptr);
  // Specific results, as resultOf tells them apart, reach the caller; only the general statement
  // failure becomes kConnectFailed.
  if (rc != SQLITE_OK) return resultOf(rc) == kStatementFailed ? kConnectFailed : resultOf(rc);
  // Must follow the schema step, because SQLite can only compile statements against tables that
  // exist.
  store->put_ = std::make_unique<SqlStatement>(db, putSql());
  store->getBlob_ =
      std::make_unique<SqlStatement>(db, "SELECT Object FROM Objects WHERE ObjectClass = ? AND SubjectKeyID = ?");
  if (!store->put_->ok() || !store->getBlob_->ok()) return kConnectFailed;
  out = std::move(store);
  return 0;
}

uint32_t ObjectStore::put(const TVyX509ObjInfo& row) {
  int rc = put_->bind(putValues(row, static_cast<int64_t>(time(nullptr))));
  if (rc == SQLITE_OK) rc = put_->step();
  // Needed after failures too: it ends the statement's hold on the database and makes it ready for
  // the next bind.
  put_->reset();
  return resultOf(rc);
}

uint32_t ObjectStore::getBlob(int objectClass, const char* keyId, void* buffer, uint32_t* size) {
  if (size == nullptr) return kNullPointer;
  int rc = getBlob_->bind({int64_t(objectClass), upperKey(keyId)});
  if (rc == SQLITE_OK) rc = getBlob_->step();
  uint32_t result = resultOf(rc);
  if (rc == SQLITE_ROW) {
    const void* bytes = sqlite3_column_blob(getBlob_->get(), 0);
    const int n = sqlite3_column_bytes(getBlob_->get(), 0);
    // SQLite returns a null pointer for NULL and for a zero-length blob alike, so a row without
    // object bytes counts as missing.
    if (bytes == nullptr) {
      result = kObjectMissing;
    } else if (static_cast<uint32_t>(n) > *size || buffer == nullptr) {
      // Nothing is copied, but the needed length is reported: 900 bytes against a capacity of 10
      // sets the size to 900, so the caller can retry.
      result = kBufferTooSmall;
      *size = static_cast<uint32_t>(n);
    } else {
      memcpy(buffer, bytes, static_cast<size_t>(n));
      *size = static_cast<uint32_t>(n);
    }
  } else if (rc == SQLITE_DONE) {
    result = kObjectMissing;
  }
  // Comes after the copy because the blob pointer is valid only until the statement is stepped or
  // reset.
  getBlob_->reset();
  return result;
}

uint32_t ObjectStore::getDescriptor(int objectClass, const char* keyId, TVyX509ObjInfo& row) {
  SqlStatement st(db_, "SELECT " + recordColumns() + " FROM Objects WHERE ObjectClass = ? AND SubjectKeyID = ?");
  if (!st.ok()) return kStatementFailed;
  int rc = st.bind({int64_t(objectClass), upperKey(keyId)});
  if (rc == SQLITE_OK) rc = st.step();
  if (rc == SQLITE_DONE) return kObjectMissing;
  if (rc != SQLITE_ROW) return resultOf(rc);
  readRecord(st, row);
  return 0;
}

uint32_t ObjectStore::remove(int objectClass, const char* keyId) {
  SqlStatement st(db_, "DELETE FROM Objects WHERE ObjectClass = ? AND SubjectKeyID = ?");
  if (!st.ok()) return kStatementFailed;
  int rc = st.bind({int64_t(objectClass), upperKey(keyId)});
  if (rc == SQLITE_OK) rc = st.step();
  if (rc != SQLITE_DONE) return resultOf(rc);
  // Deleting nothing is not an error to SQLite, so the change count tells whether the key existed.
  return sqlite3_changes(db_) == 0 ? kObjectMissing : 0;
}

uint32_t ObjectStore::select(const TVyX509ObjInfo& pattern, bool ignoreCase, void* data,
                             TVyXDBKeyCallback callback) {
  Condition c;
  // Class 0 in the pattern searches all classes. The class parameter is added first, matching the
  // place of its "?" in the condition.
  if (pattern.ObjectClass != 0) {
    c.add("ObjectClass = ?");
    c.params.emplace_back(static_cast<int64_t>(pattern.ObjectClass));
  }
  addPatternConditions(c, pattern, ignoreCase, 0);
  SqlStatement st(db_, "SELECT SubjectKeyID FROM Objects" + c.where() + " ORDER BY _rowid_");
  if (!st.ok()) return kStatementFailed;
  int rc = st.bind(c.params);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = st.step();
    if (rc == SQLITE_ROW && callback(data, st.text(0)) < 0) return 0;
  }
  return resultOf(rc);
}

uint32_t ObjectStore::eachRecord(const std::string& sql, const std::vector<SqlValue>& params, void* data,
                                 TVyXDBRowCallback callback, uint32_t* count) {
  if (count != nullptr) *count = 0;
  SqlStatement st(db_, sql);
  if (!st.ok()) return kStatementFailed;
  int rc = st.bind(params);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = st.step();
    if (rc != SQLITE_ROW) break;
    // A new descriptor for each record keeps fields of the previous one from showing through. It
    // lives only until the callback returns, so the callback must copy what it wants to keep.
    TVyXDBDescriptor row;
    readRecord(st, row);
    if (count != nullptr) ++*count;
    if (callback(data, &row) < 0) return 0;
  }
  return resultOf(rc);
}

uint32_t ObjectStore::load(const TVyXDBFilter& filter, void* data, TVyXDBRowCallback callback, uint32_t* count) {
  std::string orderBy;
  // Also fills `orderBy`, so it has to run before the statement text is put together.
  const Condition c = filterCondition(filter, orderBy);
  return eachRecord("SELECT " + recordColumns() + " FROM Objects" + c.where() + orderBy, c.params, data, callback,
                    count);
}

// The comparison is strict: a row changed exactly at `since` is not reported.
uint32_t ObjectStore::statusChangedSince(int64_t since, void* data, TVyXDBRowCallback callback) {
  return eachRecord("SELECT " + recordColumns() + " FROM Objects WHERE StatusChanged > ? ORDER BY _rowid_", {since},
                    data, callback, nullptr);
}

}  // namespace vydb
