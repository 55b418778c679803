// Filters through the engine: over one table of rows and one table of
// filters, the engine's enumeration, the in-memory matching and the
// filter's condition text run by the sqlite3 command select the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api/db/connection_text.h"
#include "api/db/db_filter.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

using D = TVyXDBDescriptor;
using F = TVyXDBFilter;

// Compares three ways of applying one filter, with in-memory matching as the reference for the
// other two. fillRow turns each table line into a descriptor, which is both stored through the
// engine and matched directly, so the two paths start from equal fields. For each case a filter is
// built and copied: one copy is cleaned and matched in memory, the other is prepared and drives
// the engine's enumeration and the condition text. Results are compared as sets of row numbers,
// carried in the serial number. The rows must be stored before the first case runs, and a final
// part checks archived rows and early stopping.
struct FilterRow {
  int no, cls;
  const char* cn;
  uint32_t flags;
  int32_t status;
  int64_t nb, na, rev, reg;
};

// Values sit on and beside the limits used below. Revocation times 499, 500 and 501 surround 500,
// and rows 2 and 3 are registered 86400 and 86401 seconds after row 1, one second apart at the end
// of a day. Row 4 would match "100%*" if the percent sign acted as an SQL wildcard, and row 6
// would match "a_b" if the underscore did.
const FilterRow kFilterRows[] = {
    {1, 2, "Іван Петренко", 0x5, 0x2001, 100, 900, 0, 1000},
    {2, 2, "іван сидоренко", 0x4, 0x2002, 200, 800, 0, 1000 + 86400},
    {3, 2, "100% Corp", 0x7, 0x2005, 300, 700, 500, 1000 + 86401},
    {4, 2, "1000 Corp", 0x1, 0x2101, 400, 600, 499, 2000},
    {5, 2, "a_b", 0x0, 0x2102, 100, 600, 501, 3000},
    {6, 2, "axb", 0x5, 0x2107, 150, 650, 0, 4000},
    {7, 3, "Requester", 0x0, 0x1001, 0, 0, 0, 5000},
    {8, 3, "Requester 2", 0x0, 0x1005, 0, 0, 0, 86400 * 2},
    {9, 3, "Admin needed", 0x0, 0x100A, 0, 0, 0, 86400 * 3},
    {10, 3, "Rejected", 0x0, 0x1007, 0, 0, 0, 86400 * 3 + 1},
    {11, 2, "Blocked", 0x0, 0x2004, 100, 900, 0, 1000},
    {12, 2, "Expired", 0x0, 0x2006, 250, 750, 0, 1500},
};

// One filter and its label for failure messages. Each pair in `bounds` is a bound identifier and a
// time in seconds, handed to setBound in order.
struct EngineFilterCase {
  const char* what;
  int cls;
  const char* cnMask;   // null: none
  uint32_t flags;       // 0: none
  int32_t status;       // a code or a status set; 0: none
  std::vector<std::pair<int, int64_t>> bounds;
};

// No expected rows are listed, because a case passes when the paths agree. For the not-after
// range, rows 6 and 2 lie exactly on 650 and 800. For the last case, row 9 is registered at
// 259200, one day after the limit of 172800, and row 10 one second later. Rows with revocation
// time 0 also lie below an upper limit of 500, so the paths must treat zero alike.
const EngineFilterCase kEngineFilters[] = {
    {"all certificates", 2, nullptr, 0, 0, {}},
    {"Cyrillic mask, case folded", 2, "ІВАН*", 0, 0, {}},
    {"percent is literal", 2, "100%*", 0, 0, {}},
    {"underscore is literal", 2, "a_b", 0, 0, {}},
    {"question mark is one character", 2, "a?b", 0, 0, {}},
    {"star between blanks matches all", 2, " * ", 0, 0, {}},
    {"flags subset", 2, nullptr, 0x5, 0, {}},
    {"one status code", 2, nullptr, 0, 0x2005, {}},
    {"certified or held", 2, nullptr, 0, 0x2000000 | 0x40000000, {}},
    {"active or revoked", 2, nullptr, 0, 0x4000000 | 0x8000000, {}},
    {"a set without a code of its class", 2, nullptr, 0, 0x10000 | 0x20000, {}},
    {"not-before from, at its edge", 2, nullptr, 0, 0, {{F::kNotBeforeDateFrom, 200}}},
    {"not-before to, at its edge", 2, nullptr, 0, 0, {{F::kNotBeforeDateTo, 200}}},
    {"not-after range", 2, nullptr, 0, 0, {{F::kNotAfterDateFrom, 650}, {F::kNotAfterDateTo, 800}}},
    {"revoked from, at its edge", 2, nullptr, 0, 0, {{F::kRevokationDateFrom, 500}}},
    {"revoked to, at its edge", 2, nullptr, 0, 0, {{F::kRevokationDateTo, 500}}},
    {"registered to takes in the whole day", 2, nullptr, 0, 0, {{F::kRegistrationDateTo, 1000}}},
    {"registered from", 2, nullptr, 0, 0, {{F::kRegistrationDateFrom, 2000}}},
    {"mask, set and bound together", 2, "*corp", 0, 0x8000000 | 0x40000000, {{F::kRegistrationDateFrom, 1500}}},
    {"requests generated or registered", 3, nullptr, 0, 0x10000 | 0x100000, {}},
    {"requests needing an administrator or rejected", 3, nullptr, 0, 0x2000000 | 0x400000, {}},
    {"request registration range", 3, nullptr, 0, 0, {{F::kRegistrationDateFrom, 86400 * 2}, {F::kRegistrationDateTo, 86400 * 2}}},
};

// Throws if the serial number does not come back as a number, so the engine has to return that
// field in each enumerated row.
int rowNo(const TVyX509ObjInfo& row) { return std::stoi(row.getStrCharValue(D::fSerialNumber)); }

void fillRow(D& row, const FilterRow& r) {
  row.ObjectClass = r.cls;
  row.setSubjectKeyID(("K" + std::to_string(r.no)).c_str());
  row.setSerialNumber(std::to_string(r.no).c_str());
  row.setSubjectCommonName(r.cn);
  row.setFlags(r.flags);
  row.setStatus(r.status);
  row.setNotBeforeDate(r.nb);
  row.setNotAfterDate(r.na);
  row.setRevokationDate(r.rev);
  row.setUI64Value(D::fRegistrationDate, r.reg);
}

TEST(EngineFilters, EnumerationConditionTextAndMemoryAgree) {
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  vytest::EngineEntries e;
  ASSERT_TRUE(e.bind());
  const std::string db = vytest::ProcessTempDir() + "engine-filters.sqlite";
  void* c = nullptr;
  ASSERT_EQ(e.open(&c, makeConnectionText("", db.c_str(), "", "").c_str(), ""), 0u);
  for (const FilterRow& r : kFilterRows) {
    D row;
    fillRow(row, r);
    ASSERT_EQ(e.put(c, &row, 0, 1), 0u);
  }

  for (const EngineFilterCase& fc : kEngineFilters) {
    F f(fc.cls);
    if (fc.cnMask != nullptr) f.setSubjectCommonName(fc.cnMask);
    f.setFlags(fc.flags);
    f.setStatus(fc.status);
    for (const auto& b : fc.bounds) f.setBound(b.first, b.second);

    // Matching in memory after the same clean-up of match-everything masks.
    F memory(f);
    // Only this copy is cleaned; `f` stays as built, so that prepare() below starts from the raw
    // masks, such as the " * " of one case.
    memory.removeDumbMasks();
    std::set<int> inMemory;
    for (const FilterRow& r : kFilterRows) {
      D row;
      fillRow(row, r);
      if (r.cls == fc.cls && memory.matchRecFields(row)) inMemory.insert(r.no);
    }

    F prepared(f);
    prepared.prepare(nullptr);
    std::vector<std::pair<int, int64_t>> enumerated;  // row number, registration time
    uint32_t count = 0;
    // The lambda captures nothing so that it converts to the engine's plain callback type; the
    // vector travels through `data` instead. Returning 0 lets the enumeration go on.
    auto cb = [](void* data, TVyX509ObjInfo* row) {
      static_cast<std::vector<std::pair<int, int64_t>>*>(data)->emplace_back(rowNo(*row), row->RegistrationDate());
      return 0;
    };
    ASSERT_EQ(e.load(c, &prepared, &enumerated, cb, &count, 0), 0u) << fc.what;
    EXPECT_EQ(count, enumerated.size());
    std::set<int> byEngine;
    std::vector<int64_t> registered;
    for (const auto& [no, reg] : enumerated) {
      byEngine.insert(no);
      registered.push_back(reg);
    }
    EXPECT_EQ(byEngine, inMemory) << fc.what;
    if (prepared.inForce(F::kRegistrationDateFrom) || prepared.inForce(F::kRegistrationDateTo)) {
      // Walking backwards must give ascending times, so equal registration times are accepted in
      // either order.
      EXPECT_TRUE(std::is_sorted(registered.rbegin(), registered.rend())) << fc.what;  // newest first
    }

    // The condition text covers bounds and status sets, not the field masks.
    if (fc.cnMask != nullptr || fc.flags != 0 || (fc.status != 0 && (fc.status & F::kStatusSetMask) == 0)) continue;
    const std::string& cond = prepared.getAdditionalSQLCondition();
    const std::string sql = "SELECT SerialNumber FROM Objects WHERE ObjectClass = " + std::to_string(fc.cls) +
                            (cond.empty() ? "" : " AND " + cond);
    std::set<int> bySqlite;
    const std::string out = vytest::ShellOutput("sqlite3 " + vytest::ShellQuote(db) + " " + vytest::ShellQuote(sql));
    // Reads one number per line: "1\n3\n" gives 1 at offset 0, then 3 at offset 2, and stops at 4.
    // Each line must end with a newline, because the next offset is taken from it. Empty output
    // gives an empty set.
    for (size_t i = 0; i < out.size();) {
      const size_t end = out.find('\n', i);
      bySqlite.insert(std::stoi(out.substr(i, end - i)));
      i = end + 1;
    }
    EXPECT_EQ(bySqlite, inMemory) << fc.what << ": " << sql;
  }

  // Archived rows only: none is archived.
  F archived(2);
  archived.setArcType(vydb::kArchivedRows);
  // Starts at a value other than zero, so the check below proves that the engine resets the count.
  uint32_t count = 7;
  ASSERT_EQ(e.load(c, &archived, nullptr, [](void*, TVyX509ObjInfo*) { return 0; }, &count, 0), 0u);
  EXPECT_EQ(count, 0u);
  // A negative answer stops the enumeration.
  F all(2);
  // The row is counted before the callback answers, hence a count of 1, and stopping early is
  // reported as success.
  ASSERT_EQ(e.load(c, &all, nullptr, [](void*, TVyX509ObjInfo*) { return -1; }, &count, 0), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(e.close(c), 0u);
}

}  // namespace
