// The flat database interface as outside C callers use it: a C program
// stores OpenSSL's objects in a real SQLite file and reads them back; the
// sqlite3 command shows the same rows and bytes. Two processes writing one
// file lose no row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>

#include "rtl/textutil.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

const std::string kProgram = VY_TEST_BIN_DIR "/db_client_program";

std::string sqliteQuery(const std::string& db, const std::string& sql) {
  return vytest::ShellOutput("sqlite3 " + vytest::ShellQuote(db) + " " + vytest::ShellQuote(sql));
}

TEST(FlatDatabase, CProgramStoresAndReadsOpensslObjects) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  const std::string dir = vytest::ProcessTempDir() + "flat/";
  mkdir(dir.c_str(), 0700);
  const vytest::DerFixtures fx = vytest::MakeDerFixtures(dir);
  ASSERT_TRUE(fx.made);
  const std::string db = dir + "objects.sqlite";
  int status = -1;
  const std::string out = vytest::ShellOutput(kProgram + " check " + vytest::ShellQuote(db) + " " +
                                                  vytest::ShellQuote(fx.cert) + " " + vytest::ShellQuote(fx.req) +
                                                  " " + vytest::ShellQuote(fx.crl) + " " + vytest::ShellQuote(fx.big),
                                              &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;

  // Each object the program read back and left stored ("class key size") is OpenSSL's DER, in the file.
  const std::map<int, std::vector<std::string>> filesOfClass = {{2, {fx.cert, fx.big}}, {3, {fx.req}}, {6, {fx.crl}}};
  std::istringstream lines(out);
  int cls = 0, seen = 0;
  std::string key;
  uint32_t size = 0;
  while (lines >> cls >> key >> size) {
    ++seen;
    if (cls == 3) continue;  // the request is deleted at the end
    const std::string stored = sqliteQuery(db, "SELECT hex(Object) FROM Objects WHERE ObjectClass = " +
                                                   std::to_string(cls) + " AND SubjectKeyID = '" + key + "'");
    bool matched = false;
    for (const std::string& file : filesOfClass.at(cls)) {
      const std::vector<unsigned char> der = vytest::FileBytes(file);
      matched = matched || (stored == bin2hex(der.data(), der.size()) + "\n" && size == der.size());
    }
    EXPECT_TRUE(matched) << cls << " " << key;
  }
  EXPECT_EQ(seen, 4);
  // The request was deleted at the end; the rest is there, and the file is sound.
  EXPECT_EQ(sqliteQuery(db, "SELECT ObjectClass, count(*) FROM Objects GROUP BY ObjectClass"), "2|2\n6|1\n");
  EXPECT_EQ(sqliteQuery(db, "SELECT SubjectCommonName FROM Objects WHERE ObjectClass = 2 ORDER BY 1"),
            "Big\nTest CA\n");
  EXPECT_EQ(sqliteQuery(db, "PRAGMA integrity_check"), "ok\n");
}

TEST(FlatDatabase, TwoProcessesWritingOneFileLoseNoRow) {
  VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
  const std::string db = vytest::ProcessTempDir() + "two-writers.sqlite";
  const std::string q = vytest::ShellQuote(db);
  // The first open creates the schema; then both writers run at once.
  ASSERT_EQ(vytest::ShellOutput(kProgram + " write " + q + " SEED 1 && echo ok"), "ok\n");
  int status = -1;
  const std::string out = vytest::ShellOutput(
      "(" + kProgram + " write " + q + " A 300 & " + kProgram + " write " + q +
          " B 300 & wait %1; a=$?; wait %2; b=$?; echo $a $b)",
      &status);
  EXPECT_EQ(out, "0 0\n");
  EXPECT_EQ(sqliteQuery(db, "SELECT SubjectCommonName, count(*) FROM Objects GROUP BY 1 ORDER BY 1"),
            "A|300\nB|300\nSEED|1\n");
  EXPECT_EQ(sqliteQuery(db, "PRAGMA integrity_check"), "ok\n");
}

}  // namespace
