// Database filters: status sets, date bounds and the SQL condition text.
// sqlite3 runs the condition text over a table of rows; it must select the
// rows the in-memory matching selects.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "api/db/db_filter.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/support/shell.h"

namespace {

using F = TVyXDBFilter;

// A status word holds either a set of high bits or a single code, and the object class decides
// which codes a bit yields. Bit 0x2000000 gives 0x2001 under class 2 but 0x100A under class 3, so
// the expected values depend on the class passed to the constructor.
TEST(DBFilterStatus, SetsAndCodes) {
  F cert(2);
  cert.setStatus(static_cast<int32_t>(0x2000000 | 0x40000000));
  // In hex the list is 0x2001, 0x2101, 0x2102 and 0x2107. The first comes from 0x2000000; the
  // other three carry the extra 0x100 and come from 0x40000000.
  EXPECT_EQ(cert.statusCodes(), (std::vector<int32_t>{8193, 8449, 8450, 8455}));

  F req(3);
  req.setStatus(0x10000 | 0x100000);
  EXPECT_EQ(req.statusCodes(), (std::vector<int32_t>{4097, 4101}));
  req.setStatus(0x2000000 | 0x400000);
  EXPECT_EQ(req.statusCodes(), (std::vector<int32_t>{0x1007, 0x100A}));
  EXPECT_STREQ(req.getStatusIniName(), "ReqStatus");
  EXPECT_STREQ(cert.getStatusIniName(), "CertStatus");

  // A set that comes down to one code is stored as that code. For class 2, 0x8000000 is 0x2005 and
  // 0x40000000 adds 0x100, which gives 0x2105. Two ordinary bits cannot become one code, so they
  // stay a set, and 0x40000000 beside them shrinks to 0x100.
  struct {
    int cls;
    uint32_t set;
    int32_t stored;
  } const stores[] = {
      {2, 0x1000000, 0x1009},
      {2, 0x40000000 | 0x8000000, 0x2105},
      {3, 0x2000000, 0x100A},
      {6, 0x2000000, 0x2001},
      {2, 0x4000000 | 0x8000000, 0x4000000 | 0x8000000},
      {2, 0x40000000 | 0x4000000 | 0x8000000, 0x4000000 | 0x8000000 | 0x100},
  };
  for (const auto& s : stores) {
    F f(s.cls);
    // Unlike setStatus, which keeps the word as given, setStatusFlags reduces the set before
    // storing it, and the class has to be known by then.
    f.setStatusFlags(s.set);
    EXPECT_EQ(f.Status(), s.stored) << std::hex << s.set;
  }

  F one;
  one.setStatus(0x1005);
  EXPECT_EQ(one.getStatusFlags(), 0x100000u);
  EXPECT_TRUE(isStatusOf(0x1005, 0x100000));
  EXPECT_FALSE(isStatusOf(0x2004, 0xFFFFFFFF));  // codes without a set bit
  // The way back splits the code: 0x2102 is 0x2002 plus 0x100, which give 0x4000000 and
  // 0x40000000.
  one.setStatus(0x2102);
  EXPECT_EQ(one.getStatusFlags(), 0x4000000u | 0x40000000u);
  // A code without a bit of its own comes back unchanged, while flags that match no code map to 0.
  one.setStatus(0x2004);
  EXPECT_EQ(one.getStatusFlags(), 0x2004u);
  EXPECT_EQ(one.mapFlagsToStatus(0x3), 0);
}

TEST(DBFilterBounds, EdgesAndCopies) {
  F f;
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(f.arcType(), 2);
  EXPECT_EQ(f.RecordSize, F::kFilterRecordSize);
  TVyXDBDescriptor row;
  EXPECT_TRUE(f.matchRecFields(row));

  // Bounds are inclusive: a row dated 1000 passes a lower bound of 1000 and 999 fails. A bound
  // alone also makes the filter non-empty, although no ordinary field is in use.
  f.setBound(F::kRevokationDateFrom, 1000);
  row.setRevokationDate(1000);
  EXPECT_TRUE(f.matchRecord(row));
  row.setRevokationDate(999);
  EXPECT_FALSE(f.matchRecord(row));
  EXPECT_FALSE(f.empty());

  F g;
  g.setBound(F::kRevokationDateTo, 5000);
  F copy(g);
  EXPECT_EQ(copy.exFlags(), F::boundFlag(F::kRevokationDateTo));
  EXPECT_EQ(copy.bound(F::kRevokationDateTo), 5000);
  // Zero is not a bound value: setting it takes the bound out of force and clears its flag.
  g.setBound(F::kRevokationDateTo, 0);
  EXPECT_EQ(g.exFlags(), 0u);

  // A plain row as the source carries no bounds.
  F h;
  // The filter's own bound has to survive the update, because the source row has nothing to
  // replace it with.
  h.setBound(F::kNotAfterDateTo, 7);
  TVyXDBDescriptor plain;
  plain.setTitle("t");
  h.updateFrom(plain, 0);
  EXPECT_EQ(h.exFlags(), F::boundFlag(F::kNotAfterDateTo));

  F cond;
  cond.setBound(F::kNotBeforeDateFrom, 10);
  cond.setBound(F::kRegistrationDateTo, 86400 * 3);
  // The upper registration bound is widened by one day so that the whole last day counts: 3 *
  // 86400 = 259200, plus 86400 gives 345600. The caller's text is joined with AND after the
  // bounds, and the ordering comes last.
  EXPECT_EQ(cond.makeAdditionalSQLCondition("Flags > 0"),
            "NotBeforeDate >= 10 AND RegistrationDate <= 345600 AND Flags > 0 ORDER BY RegistrationDate DESC");
}

// ---- sqlite3 as the oracle of the condition text ----

struct Row {
  int no;
  int32_t status;
  int64_t nb, na, rev, reg;
};

// The values sit on both sides of the edges used in kFilters. Revocation dates 499, 500 and 501
// surround 500. Registration dates 87400 and 87401 surround the end of the day added to an upper
// bound of 1000. Keep such neighbours when changing rows, or an off-by-one error would go
// unnoticed.
const Row kRows[] = {
    {1, 0x2001, 100, 900, 0, 1000},     {2, 0x2002, 200, 800, 0, 1000 + 86400},
    {3, 0x2005, 300, 700, 500, 1000 + 86401}, {4, 0x2101, 400, 600, 499, 2000},
    {5, 0x2102, 100, 600, 501, 3000},   {6, 0x2107, 150, 650, 0, 0},
    {7, 0x1001, 100, 0, 0, 5000},       {8, 0x1005, 0, 0, 0, 86400 * 2},
    {9, 0x100A, 0, 0, 0, 86400 * 3},    {10, 0x1007, 0, 0, 0, 86400 * 3 + 1},
    {11, 0x2004, 100, 900, 0, 1000},    {12, 0x2006, 250, 750, 0, 1500},
};

struct FilterCase {
  const char* what;
  int cls;
  uint32_t statusSet;  // 0: none
  // Pairs of bound index and value, handed to setBound in this order.
  std::vector<std::pair<int, int64_t>> bounds;
};

const FilterCase kFilters[] = {
    {"no condition", 2, 0, {}},
    {"not-before from, at its edge", 2, 0, {{F::kNotBeforeDateFrom, 200}}},
    {"not-before to, at its edge", 2, 0, {{F::kNotBeforeDateTo, 200}}},
    {"not-after range", 2, 0, {{F::kNotAfterDateFrom, 650}, {F::kNotAfterDateTo, 800}}},
    {"revoked from, at its edge", 2, 0, {{F::kRevokationDateFrom, 500}}},
    {"revoked to, at its edge", 2, 0, {{F::kRevokationDateTo, 500}}},
    {"registered to takes in the day", 2, 0, {{F::kRegistrationDateTo, 1000}}},
    {"registered from", 2, 0, {{F::kRegistrationDateFrom, 2000}}},
    {"certified or held", 2, 0x2000000 | 0x40000000, {}},
    {"active or revoked", 2, 0x4000000 | 0x8000000, {}},
    {"expired, registered range", 2, 0x10000000, {{F::kRegistrationDateFrom, 1000}, {F::kRegistrationDateTo, 1500}}},
    {"requests generated or registered", 3, 0x10000 | 0x100000, {}},
    {"requests needing an administrator or rejected", 3, 0x2000000 | 0x400000, {}},
    {"a set without a code of its class", 2, 0x10000 | 0x20000, {}},
};

// Reads one row number per line, so "3\n5\n" gives {3, 5} and empty output gives an empty set.
// Returning a set makes the order of the rows irrelevant. Text that is not a number makes
// std::stoi throw, which fails the test.
std::set<int> rowsOf(const std::string& text) {
  std::set<int> out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t e = text.find('\n', i);
    const std::string line = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (!line.empty()) out.insert(std::stoi(line));
    // The last line may lack a line end. Without this break, npos + 1 would wrap to 0 and the loop
    // would start over forever.
    if (e == std::string::npos) break;
    i = e + 1;
  }
  return out;
}

// Each filter runs twice over the same rows, once as SQL text in sqlite3 and once through
// matchRecFields, and both must pick the same row numbers. No expected rows are written down, so a
// mistake shared by both paths would not show.
TEST(DBFilterSql, ConditionTextSelectsTheMatchedRows) {
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  const std::string db = vytest::ProcessTempDir() + "filters.sqlite";
  const std::string script = vytest::ProcessTempDir() + "filters.sql";
  {
    // The inner block closes the stream, so the whole script is on disk before sqlite3 reads it.
    std::ofstream s(script);
    s << "CREATE TABLE Objects (RowNo INTEGER, Status INTEGER, NotBeforeDate INTEGER, NotAfterDate INTEGER, "
         "RevokationDate INTEGER, RegistrationDate INTEGER);\n";
    for (const Row& r : kRows)
      s << "INSERT INTO Objects VALUES (" << r.no << ", " << r.status << ", " << r.nb << ", " << r.na << ", " << r.rev
        << ", " << r.reg << ");\n";
  }
  // A database left from an earlier run already has the Objects table, and CREATE TABLE would then
  // fail.
  remove(db.c_str());
  ASSERT_EQ(system(("sqlite3 '" + db + "' < '" + script + "'").c_str()), 0);

  for (const FilterCase& c : kFilters) {
    F f(c.cls);
    if (c.statusSet != 0) f.setStatus(static_cast<int32_t>(c.statusSet));  // kept as a set
    for (const auto& b : c.bounds) f.setBound(b.first, b.second);
    // The copy has to be taken before prepare, which moves the status condition out of UsedFields
    // and into the SQL text. Matching with the prepared filter would no longer look at the status
    // field.
    F inMemory(f);
    f.prepare(nullptr);
    const std::string& cond = f.getAdditionalSQLCondition();
    // An empty condition must drop the WHERE keyword too, since WHERE with nothing after it is a
    // syntax error.
    const std::string sql = "SELECT RowNo FROM Objects" + (cond.empty() ? "" : " WHERE " + cond) + ";";
    // The statement stands in double quotes for the shell, so a condition containing a double
    // quote, a dollar sign or a backtick would break the command.
    const std::set<int> bySql = rowsOf(vytest::ShellOutput("sqlite3 '" + db + "' \"" + sql + "\""));

    std::set<int> byMatch;
    for (const Row& r : kRows) {
      TVyXDBDescriptor row(c.cls);
      row.setStatus(r.status);
      row.setNotBeforeDate(r.nb);
      row.setNotAfterDate(r.na);
      row.setRevokationDate(r.rev);
      // The date is set through its bit because setRegistrationDate turns 0 into the current time,
      // and row 6 needs a real 0.
      row.setUI64Value(TVyXDBDescriptor::fRegistrationDate, r.reg);
      if (inMemory.matchRecFields(row)) byMatch.insert(r.no);
    }
    EXPECT_EQ(bySql, byMatch) << c.what << ": " << sql;
    EXPECT_EQ(f.UsedFields & TVyXDBDescriptor::fStatus, 0u) << c.what;
  }
}

}  // namespace
