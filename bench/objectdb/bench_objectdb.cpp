// Put, get by key and a filtered enumeration over 10^5 rows: the object
// database through the flat interface (client, engine, SQLite) beside the
// same statements through the SQLite C API on a table of the same shape.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"

namespace {

constexpr int kRows = 100000;
constexpr int kBlobSize = 600;
const std::vector<unsigned char> kBlob(kBlobSize, 0x5A);

std::string keyOf(int i) {
  char key[32];
  snprintf(key, sizeof key, "%016X", i * 2654435761u);
  return key;
}

std::string scratchPath(const char* name) { return "/tmp/vy_bench_objectdb_" + std::to_string(getpid()) + name; }

// Our database: rows stored through the flat interface, each with its bytes.
struct OurDatabase {
  HVyXDB db = 0;
  int next = 0;
  OurDatabase() {
    const std::string path = scratchPath(".sqlite");
    remove(path.c_str());
    VyXDB_Open(&db, path.c_str(), "");
    sqlite3* raw = nullptr;  // the bytes are attached to the rows afterwards, in one transaction
    for (; next < kRows; ++next) put(next);
    sqlite3_open(path.c_str(), &raw);
    sqlite3_stmt* st = nullptr;
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(raw, "UPDATE Objects SET Object = ?", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, kBlob.data(), kBlobSize, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  uint32_t put(int i) {
    TVyXObjectRec rec;
    VyXRec_Clear(&rec);
    rec.ObjectClass = 2;
    VyXRec_setSubjectKeyID(&rec, keyOf(i).c_str());
    VyXRec_setSubjectCommonName(&rec, ("Subject " + std::to_string(i)).c_str());
    VyXRec_setStatus(&rec, i % 3 == 0 ? 0x2005 : 0x2002);
    VyXRec_setRegistrationDate(&rec, 1000000 + i);
    return putRecordIntoBase(db, &rec);
  }
};

OurDatabase& ours() {
  static OurDatabase d;
  return d;
}

// The same rows in a plain table, written and read with prepared statements.
struct PlainDatabase {
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *get = nullptr, *select = nullptr;
  int next = 0;
  PlainDatabase() {
    const std::string path = scratchPath("_plain.sqlite");
    remove(path.c_str());
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE Objects (ObjectClass INTEGER, SubjectKeyID TEXT, SubjectCommonName TEXT, "
                 "Status INTEGER, RegistrationDate INTEGER, Object BLOB, UNIQUE (ObjectClass, SubjectKeyID));"
                 "CREATE INDEX ObjectsByClassAndRegistration ON Objects (ObjectClass, RegistrationDate);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Objects VALUES (2, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT Object FROM Objects WHERE ObjectClass = 2 AND SubjectKeyID = ?", -1, &get,
                       nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT ObjectClass, SubjectKeyID, SubjectCommonName, Status, RegistrationDate FROM Objects "
                       "WHERE ObjectClass = 2 AND Status IN (8194) AND RegistrationDate >= ? AND "
                       "RegistrationDate <= ? ORDER BY RegistrationDate DESC",
                       -1, &select, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (; next < kRows; ++next) put(next, true);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  void put(int i, bool withBlob) {
    const std::string key = keyOf(i), cn = "Subject " + std::to_string(i);
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, cn.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, i % 3 == 0 ? 0x2005 : 0x2002);
    sqlite3_bind_int64(insert, 4, 1000000 + i);
    if (withBlob)
      sqlite3_bind_blob(insert, 5, kBlob.data(), kBlobSize, SQLITE_STATIC);
    else
      sqlite3_bind_null(insert, 5);
    sqlite3_step(insert);
  }
};

PlainDatabase& plain() {
  static PlainDatabase d;
  return d;
}

void BM_PutOurs(benchmark::State& state) {
  OurDatabase& d = ours();
  for (auto _ : state) benchmark::DoNotOptimize(d.put(d.next++));
}

void BM_PutSqlite(benchmark::State& state) {
  PlainDatabase& d = plain();
  for (auto _ : state) d.put(d.next++, false);
}

void BM_GetByKeyOurs(benchmark::State& state) {
  OurDatabase& d = ours();
  std::vector<unsigned char> buffer(kBlobSize);
  int i = 0;
  for (auto _ : state) {
    uint32_t size = kBlobSize;
    benchmark::DoNotOptimize(VyXDB_GetX509Object(d.db, 2, keyOf(i).c_str(), buffer.data(), &size, 0));
    i = (i + 7919) % kRows;
  }
}

void BM_GetByKeySqlite(benchmark::State& state) {
  PlainDatabase& d = plain();
  std::vector<unsigned char> buffer(kBlobSize);
  int i = 0;
  for (auto _ : state) {
    const std::string key = keyOf(i);
    sqlite3_reset(d.get);
    sqlite3_bind_text(d.get, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(d.get) == SQLITE_ROW)
      memcpy(buffer.data(), sqlite3_column_blob(d.get, 0), static_cast<size_t>(sqlite3_column_bytes(d.get, 0)));
    i = (i + 7919) % kRows;
  }
}

// Active certificates registered within a window of 3000 rows.
void BM_FilteredEnumOurs(benchmark::State& state) {
  OurDatabase& d = ours();
  TVyXObjectRec filter;
  VyXRec_Clear(&filter);
  filter.ObjectClass = 2;
  VyXRec_setStatus(&filter, 0x4000000);
  TVyXDBDateRanges ranges{};
  ranges.RegistrationFrom = 1050000;
  ranges.RegistrationTo = 1053000 - 86400;  // the upper bound takes in a whole day
  int rows = 0;
  for (auto _ : state)
    doEnumDBX509Objects(d.db, &filter, [](void* n, const TVyXObjectRec*) { return ++*static_cast<int*>(n), 0; },
                        &rows, 3, 0, &ranges);
  state.counters["rows"] = benchmark::Counter(rows, benchmark::Counter::kAvgIterations);
}

void BM_FilteredEnumSqlite(benchmark::State& state) {
  PlainDatabase& d = plain();
  int rows = 0;
  for (auto _ : state) {
    sqlite3_reset(d.select);
    sqlite3_bind_int64(d.select, 1, 1050000);
    sqlite3_bind_int64(d.select, 2, 1053000);
    while (sqlite3_step(d.select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(d.select, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(d.select, 2));
      ++rows;
    }
  }
  state.counters["rows"] = benchmark::Counter(rows, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PutOurs);
BENCHMARK(BM_PutSqlite);
BENCHMARK(BM_GetByKeyOurs);
BENCHMARK(BM_GetByKeySqlite);
BENCHMARK(BM_FilteredEnumOurs);
BENCHMARK(BM_FilteredEnumSqlite);

}  // namespace
