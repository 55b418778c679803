// Rows of the object database as its SQLite file holds them. A file another
// program wrote (or someone edited) may hold any value of any type in any
// column: the input gives one row's values column by column (a type byte,
// then the value), written with a plain SQLite connection, and the engine's
// store reads it back as the program does: every row through a filter, the
// status-change scan, then each row's record and object bytes by class and
// key identifier. Every text field read fits its field and is UTF-8 cut on a
// character boundary.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "api/db/db_filter.h"
#include "fuzz/fuzz_check.h"
#include "vyx509db/object_store.h"
#include "vyx509db/object_table.h"

namespace {

// A folder of this process for the database files, removed at exit. Its name
// is never destroyed, so that the exit handler can still read it.
const std::string& workFolder() {
  static const std::string& folder = *new std::string([] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vy-fuzz-db-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { rmdir(workFolder().c_str()); });
    return pattern;
  }());
  return folder;
}

void removeDatabase(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

// The values of one row, read from the input: integers, reals, texts and
// blobs of any bytes, nulls.
class ValueReader {
 public:
  ValueReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  void bindNext(sqlite3_stmt* st, int at) {
    switch (byte() % 5) {
      case 0: sqlite3_bind_int64(st, at, static_cast<sqlite3_int64>(word())); break;
      case 1: sqlite3_bind_int64(st, at, static_cast<int8_t>(byte())); break;
      case 2: {
        const std::string t = bytes();
        sqlite3_bind_text(st, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case 3: {
        const std::string b = bytes();
        sqlite3_bind_blob(st, at, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: sqlite3_bind_null(st, at); break;
    }
  }

 private:
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  uint64_t word() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }
  std::string bytes() {
    const size_t n = std::min<size_t>(byte(), static_cast<size_t>(end_ - p_));
    std::string out(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return out;
  }
  const uint8_t* p_;
  const uint8_t* end_;
};

bool writeRow(const std::string& path, const uint8_t* data, size_t size) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  const std::string columns = vydb::recordColumns() + ", Object, Archived, StatusChanged";
  std::string sql = "INSERT INTO Objects (" + columns + ") VALUES (?";
  for (char c : columns)
    if (c == ',') sql += ", ?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  bool written = false;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    ValueReader values(data, size);
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) values.bindNext(st, i);
    written = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return written;
}

// A text below its column's capacity. A function, not an expression in the
// macro below: there the non-text columns' capacity 0 makes the comparison a
// constant the compiler warns about.
bool fitsColumn(const char* text, size_t capacity) { return text != nullptr && std::strlen(text) < capacity; }

void checkRecord(const TVyX509ObjInfo& row) {
#define VY_CHECK_TEXT_FIELD(bit, name, kind, cap, ic)                              \
  if (std::strcmp(#kind, "TEXT") == 0) {                                          \
    VY_FUZZ_CHECK(fitsColumn(row.getStrCharValue(uint64_t(1) << (bit)), (cap))); \
  }
  VYX_OBJ_FIELDS(VY_CHECK_TEXT_FIELD)
#undef VY_CHECK_TEXT_FIELD
}

using Keys = std::vector<std::pair<int, std::string>>;

int collect(void* data, TVyX509ObjInfo* row) {
  checkRecord(*row);
  static_cast<Keys*>(data)->emplace_back(row->ObjectClass, row->getStrCharValue(TVyX509ObjInfo::fSubjectKeyID));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = workFolder() + "/objects.db";
  removeDatabase(path);
  std::unique_ptr<vydb::ObjectStore> store;
  VY_FUZZ_CHECK(vydb::ObjectStore::open(path, store) == 0);
  if (writeRow(path, data, size)) {
    Keys keys;
    TVyXDBFilter all;
    uint32_t count = 0;
    (void)store->load(all, &keys, collect, &count);
    VY_FUZZ_CHECK(count == keys.size());
    Keys changed;
    (void)store->statusChangedSince(std::numeric_limits<int64_t>::min(), &changed, collect);
    for (const auto& [objectClass, keyId] : keys) {
      TVyX509ObjInfo record;
      if (store->getDescriptor(objectClass, keyId.c_str(), record) == 0) checkRecord(record);
      uint32_t needed = 0;
      if (store->getBlob(objectClass, keyId.c_str(), nullptr, &needed) == vydb::kBufferTooSmall && needed > 0) {
        std::vector<uint8_t> buffer(needed);
        uint32_t got = needed;
        VY_FUZZ_CHECK(store->getBlob(objectClass, keyId.c_str(), buffer.data(), &got) == 0 && got == needed);
      }
    }
  }
  store.reset();
  removeDatabase(path);
  return 0;
}
