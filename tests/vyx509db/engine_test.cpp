// The SQLite engine through its entry table. The sqlite3 command reads the
// file behind the engine's back: the stored bytes, the schema, the rows a
// filter's condition text selects; openssl makes the objects.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "api/db/connection_text.h"
#include "api/db/db_filter.h"
#include "rtl/TCString.h"
#include "rtl/textutil.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

using D = TVyXDBDescriptor;
using F = TVyXDBFilter;

// Stores objects through the engine's entries and checks them twice, by reading them back through
// the same entries and by querying the database file from a separate process. The entry table is a
// function-local static, bound on first use and shared by the tests, while each test that needs a
// database opens its own file with openDb and closes it at the end. sqlite() returns the command's
// raw output, and lines() splits it where a list is needed. Besides plain storage, the tests cover
// refused connections, values with special characters and the recording of status changes.
vytest::EngineEntries& engine() {
  static vytest::EngineEntries e;
  static const bool bound = e.bind();
  EXPECT_TRUE(bound) << dlerror();
  return e;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed open the result is
// null, so callers assert on it before going on.
void* openDb(const std::string& path) {
  void* c = nullptr;
  const std::string text = makeConnectionText("", path.c_str(), "", "");
  EXPECT_EQ(engine().open(&c, text.c_str(), ""), 0u) << path;
  return c;
}

// The output keeps its final newline, which is why expected strings end in "\n". Columns are
// separated by "|", the command's default.
std::string sqlite(const std::string& db, const std::string& sql) {
  return vytest::ShellOutput("sqlite3 " + vytest::ShellQuote(db) + " " + vytest::ShellQuote(sql));
}

// A final newline adds no empty entry: "AA\nBB\n" is cut at 2 and 5, and the scan ends at 6 with
// two entries. Empty lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(i, e - i));
    i = e + 1;
  }
  return out;
}

TEST(EngineObjects, StoredBytesAreOpensslsDer) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  const std::string dir = vytest::ProcessTempDir() + "objects/";
  // The folder has to exist before the fixtures are made, and its name ends in a slash because
  // file names are simply appended to it.
  mkdir(dir.c_str(), 0700);
  const vytest::DerFixtures fx = vytest::MakeDerFixtures(dir);
  ASSERT_TRUE(fx.made);
  const std::string db = dir + "objects.sqlite";
  void* c = openDb(db);
  ASSERT_NE(c, nullptr);

  struct {
    int cls;
    std::string file, key;
  } const objects[] = {{2, fx.cert, "a1b2c3"}, {3, fx.req, "d4e5f6"}, {6, fx.crl, "0a0b0c"}};
  for (const auto& o : objects) {
    const std::vector<unsigned char> der = vytest::FileBytes(o.file);
    ASSERT_FALSE(der.empty()) << o.file;
    D row(o.cls);
    row.setSubjectKeyID(o.key.c_str());
    row.setSubjectCommonName("Test CA");
    row.setObject(const_cast<unsigned char*>(der.data()), static_cast<uint32_t>(der.size()), true);
    // Has to run before the row is stored, since the stored RowID is later compared with the one
    // in this descriptor.
    row.initRowID();
    ASSERT_EQ(engine().put(c, &row, 0, 1), 0u);

    // Too small a buffer reports the size; the key is found in any letter case.
    std::vector<unsigned char> buf(der.size());
    // `size` is the capacity on input and the object's length on output. The refused call
    // therefore leaves der.size() in it, which the next call uses as its capacity.
    uint32_t size = 10;
    EXPECT_EQ(engine().getBlob(c, o.cls, o.key.c_str(), buf.data(), &size, 0, 0), vydb::kBufferTooSmall);
    EXPECT_EQ(size, der.size());
    const std::string upper = TCString(o.key.c_str()).upper().c_str();
    ASSERT_EQ(engine().getBlob(c, o.cls, upper.c_str(), buf.data(), &size, 0, 0), 0u);
    EXPECT_EQ(buf, der);

    const std::string where = " FROM Objects WHERE ObjectClass = " + std::to_string(o.cls);
    EXPECT_EQ(sqlite(db, "SELECT hex(Object)" + where), bin2hex(der.data(), der.size()) + "\n");
    // The RowID comparison is done inside SQL as a signed 64-bit number, so a match prints 1.
    EXPECT_EQ(sqlite(db, "SELECT SubjectKeyID, SubjectCommonName, RowID = " +
                             std::to_string(static_cast<int64_t>(row.RowID)) + where),
              upper + "|Test CA|1\n");
  }
  EXPECT_EQ(sqlite(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(sqlite(db, "PRAGMA journal_mode"), "wal\n");
  struct stat st {};
  ASSERT_EQ(stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  D back;
  ASSERT_EQ(engine().getDescriptor(c, 3, "D4E5F6", &back, 0, 0), 0u);
  EXPECT_EQ(back.ObjectClass, 3);
  EXPECT_STREQ(back.SubjectCommonName(), "Test CA");
  // Exact equality also proves that fields never set on the stored row do not come back marked as
  // used.
  EXPECT_EQ(back.UsedFields, D::fSubjectKeyID | D::fSubjectCommonName);

  EXPECT_EQ(engine().remove(c, 3, "d4e5f6"), 0u);
  EXPECT_EQ(engine().remove(c, 3, "d4e5f6"), vydb::kObjectMissing);
  uint32_t size = 0;
  // With no row there is nothing to measure, so a null buffer of size 0 yields kObjectMissing and
  // not kBufferTooSmall.
  EXPECT_EQ(engine().getBlob(c, 3, "d4e5f6", nullptr, &size, 0, 0), vydb::kObjectMissing);
  EXPECT_EQ(engine().getDescriptor(c, 3, "d4e5f6", &back, 0, 0), vydb::kObjectMissing);
  EXPECT_EQ(engine().close(c), 0u);
}

TEST(EngineObjects, RefusedConnections) {
  // A non-null start value makes it visible that a refused open clears the connection.
  void* c = reinterpret_cast<void*>(1);
  EXPECT_EQ(engine().open(&c, "Server=,User_Name=x", ""), vydb::kConfigMissing);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(engine().open(&c, "Database", ""), vydb::kConfigMissing);
  const std::string missingFolder = makeConnectionText("", "/nonexistent-folder/x.sqlite", "", "");
  EXPECT_EQ(engine().open(&c, missingFolder.c_str(), ""), vydb::kConnectFailed);
  // The null output pointer is reported before the text is looked at, so the unusable folder does
  // not matter here.
  EXPECT_EQ(engine().open(nullptr, missingFolder.c_str(), ""), vydb::kNullPointer);
  uint32_t size = 0;
  EXPECT_EQ(engine().getBlob(nullptr, 2, "AA", nullptr, &size, 0, 0), vydb::kNotInitialized);
  EXPECT_EQ(engine().close(nullptr), vydb::kNotInitialized);
}

// ---- hostile values ----

TEST(EngineHostile, ValuesAreStoredAndFoundExactly) {
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  // The comma, equals sign and backslash in the path have meaning in, or could upset, a connection
  // text; opening the right file shows that makeConnectionText and the parser agree on them.
  const std::string dir = vytest::ProcessTempDir() + "hostile,dir=1\\x/";
  mkdir(dir.c_str(), 0700);
  const std::string db = dir + "a,b=c.sqlite";
  void* c = openDb(db);
  ASSERT_NE(c, nullptr);
  // Taken before any value is stored and compared again at the end, so a value that ran as SQL and
  // altered a table would show up.
  const std::string schema = sqlite(db, ".schema");
  ASSERT_NE(schema.find("CREATE TABLE"), std::string::npos);

  const std::vector<std::string> values = {
      "O'Brien", "100%", "a_b", "star*name", "'; DROP TABLE x;--", "Іван Петренко-Ґудзь", "back\\slash", "x\"y",
      "Server=evil,Database=/tmp/other"};
  for (size_t i = 0; i < values.size(); ++i) {
    D row(2);
    row.setSubjectKeyID(values[i].c_str());
    row.setSubjectCommonName(values[i].c_str());
    row.setSerialNumber(std::to_string(i).c_str());
    ASSERT_EQ(engine().put(c, &row, 0, 1), 0u) << values[i];
  }
  for (const std::string& v : values) {
    D back;
    ASSERT_EQ(engine().getDescriptor(c, 2, v.c_str(), &back, 0, 0), 0u) << v;
    EXPECT_EQ(back.SubjectCommonName(), v);
    // Keys are stored in upper case while the common name keeps its letters, so the two
    // expectations differ for "O'Brien": the key comes back as "O'BRIEN".
    EXPECT_EQ(back.SubjectKeyID(), std::string(TCString(v.c_str()).upper().c_str()));

    // A case-sensitive search by the value as a mask finds the rows the
    // runtime's own mask matching finds.
    D pattern(2);
    pattern.setSubjectCommonName(v.c_str());
    std::set<std::string> found;
    auto collect = [](void* data, const char* key) {
      static_cast<std::set<std::string>*>(data)->insert(key);
      return 0;
    };
    // Flag 0 leaves out kSearchIgnoreCase. The keys collected are upper-cased ones, hence the same
    // conversion for the expected set.
    ASSERT_EQ(engine().select(c, &pattern, 0, &found, collect, 0, ""), 0u);
    std::set<std::string> expected;
    for (const std::string& w : values)
      if (containsMask(w.c_str(), v.c_str())) expected.insert(TCString(w.c_str()).upper().c_str());
    EXPECT_EQ(found, expected) << v;
  }
  EXPECT_EQ(sqlite(db, ".schema"), schema);
  // Row order is insertion order here, and no value contains a newline, so the split lines can be
  // compared with `values` directly.
  std::vector<std::string> stored = lines(sqlite(db, "SELECT SubjectCommonName FROM Objects ORDER BY _rowid_"));
  EXPECT_EQ(stored, values);
  EXPECT_EQ(sqlite(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(engine().close(c), 0u);
}

// ---- status updates ----

TEST(EngineStatus, RowsWhoseStatusChangedSinceATime) {
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  const std::string db = vytest::ProcessTempDir() + "status.sqlite";
  void* c = openDb(db);
  ASSERT_NE(c, nullptr);
  auto putRow = [&](const char* key, int32_t status) {
    D row(2);
    row.setSubjectKeyID(key);
    row.setStatus(status);
    return engine().put(c, &row, 0, 1);
  };
  auto changedSince = [&](int64_t since) {
    std::vector<std::string> keys;
    auto cb = [](void* data, TVyX509ObjInfo* row) {
      static_cast<std::vector<std::string>*>(data)->push_back(row->getStrCharValue(D::fSubjectKeyID));
      return 0;
    };
    EXPECT_EQ(engine().statusUpdates(c, &keys, cb, static_cast<intptr_t>(since), 0, 0, 0), 0u);
    return keys;
  };
  ASSERT_EQ(putRow("AA", 0x2001), 0u);
  ASSERT_EQ(putRow("BB", 0x2001), 0u);
  // The hour on either side keeps the outcome independent of the seconds that pass between storing
  // and reading the clock.
  const int64_t now = time(nullptr);
  EXPECT_EQ(changedSince(now - 3600), (std::vector<std::string>{"AA", "BB"}));
  EXPECT_TRUE(changedSince(now + 3600).empty());

  // Back-date both changes, then store AA unchanged and BB revoked.
  sqlite(db, "UPDATE Objects SET StatusChanged = 100");
  ASSERT_EQ(putRow("AA", 0x2001), 0u);
  ASSERT_EQ(putRow("BB", 0x2005), 0u);
  // The limit of 1000 lies between the back-dated 100 and the current time. BB got a new time
  // because its status changed, while AA, stored again with the same status, kept 100.
  EXPECT_EQ(changedSince(1000), (std::vector<std::string>{"BB"}));
  EXPECT_EQ(sqlite(db, "SELECT SubjectKeyID, StatusChanged FROM Objects WHERE StatusChanged = 100"), "AA|100\n");
  EXPECT_EQ(engine().close(c), 0u);
}

}  // namespace
