// The flat database interface as outside C callers use it: a C program
// stores OpenSSL's objects in a real SQLite file and reads them back; the
// sqlite3 command shows the same rows and bytes. Two processes writing one
// file lose no row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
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

  // Filters kept as XML, loaded and enumerated by the C program, select the
  // rows that sqlite3 selects with the condition each one stands for.
  const long now = static_cast<long>(time(nullptr));
  const struct {
    std::string attrs;
    std::string where;
  } filters[] = {
      {"SubjectCommonName=\"test*\"", "SubjectCommonName LIKE 'test%'"},
      {"SubjectCommonName=\"*\"", "1"},
      {"CertStatus=\"100663296\"", "Status IN (8193, 8194)"},  // the set of 0x2001 and 0x2002
      {"CertStatus=\"134217728\"", "Status = 8197"},
      {"RegistrationDateFrom=\"" + std::to_string(now + 86400) + "\"",
       "RegistrationDate >= " + std::to_string(now + 86400)},
      {"NotAfterDateTo=\"" + std::to_string(now + 400 * 86400L) + "\" SubjectCommonName=\"B*\"",
       "NotAfterDate <= " + std::to_string(now + 400 * 86400L) + " AND SubjectCommonName LIKE 'B%'"},
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filters Class=\"2\">\n";
  for (const auto& f : filters) xml += "  <filter " + f.attrs + "/>\n";
  std::ofstream(dir + "filters.xml") << xml << "</filters>\n";
  const std::string listed = vytest::ShellOutput(kProgram + " filter " + vytest::ShellQuote(db) + " " +
                                                     vytest::ShellQuote(dir + "filters.xml") + " " +
                                                     std::to_string(std::size(filters)),
                                                 &status);
  EXPECT_EQ(status, 0) << listed;
  std::istringstream filterLines(listed);
  std::string line;
  for (const auto& f : filters) {
    ASSERT_TRUE(std::getline(filterLines, line)) << listed;
    std::istringstream words(line);
    std::string word, index;
    words >> word >> index;  // "filter I"
    std::set<std::string> keys{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    std::istringstream expected(
        sqliteQuery(db, "SELECT SubjectKeyID FROM Objects WHERE ObjectClass = 2 AND " + f.where));
    const std::set<std::string> rows{std::istream_iterator<std::string>(expected),
                                     std::istream_iterator<std::string>()};
    EXPECT_EQ(keys, rows) << f.attrs;
  }
  EXPECT_EQ(sqliteQuery(db, "SELECT count(*) FROM Objects WHERE ObjectClass = 2 AND Status IN (8193, 8194)") +
                sqliteQuery(db, "SELECT count(*) FROM Objects WHERE ObjectClass = 2 AND SubjectCommonName LIKE 'B%'"),
            "2\n1\n");  // the table above selects something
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
