// The registration office as one C program (registry_client_program.c):
// it starts the API, has the administrator issue three users' certificates
// made through the request-parameter checker, files lock and revocation
// requests for two certificates of its CA, lets `openssl ca` under the
// administrator's key publish a full and a delta CRL for the new users, and
// reads each revocation status from the cached CRLs. The certificates pass
// `openssl verify`, the requests are rows `sqlite3` finds, and the statuses
// equal what `openssl crl -text` lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "core/p12template/p12_template.h"
#include "tests/api/flatapi/crl_listing.h"
#include "tests/api/flatapi/registration_fixture.h"

namespace {
namespace registry {

const std::string kProgram = VY_TEST_BIN_DIR "/registry_client_program";

class RegistryProgram : public Registration {};

TEST_F(RegistryProgram, OneCProgramIssuesFilesRequestsAndReadsStatusesFromCachedCrls) {
  const std::string templateFile = f_.path("registry.p12t");
  ASSERT_EQ(saveP12Template(templateFile.c_str(), &template_), 0u);
  const std::string office = f_.path("office");
  ASSERT_EQ(mkdir(office.c_str(), 0700), 0);
  // Erin's certificate gets a lock request, Frank's a revocation request.
  ASSERT_TRUE(f_.ok("cp " + f_.der("Erin") + " " + office + "/lock.der"));
  ASSERT_TRUE(f_.ok("cp " + f_.der("Frank") + " " + office + "/revoke.der"));

  // The CA's part: the requests it received become CRL entries; Ivan's hold
  // is released in the delta.
  const std::string conf = office + "/admin-ca.conf";
  f_.write("office/admin-ca.conf", "[ca]\ndefault_ca = d\n[d]\ndatabase = " + office + "/index.txt\ncrlnumber = " +
                                       office + "/crlnumber\ndefault_md = sha256\ndefault_crl_days = 2\n"
                                       "[fullext]\nauthorityKeyIdentifier = keyid:always\n"
                                       "[deltaext]\nauthorityKeyIdentifier = keyid:always\n"
                                       "deltaCRL = critical,DER:02:01:01\n");
  const std::string ca = "openssl ca -batch -config " + conf + " -cert " + f_.pem("admin") + " -keyfile " +
                         f_.key("admin");
  f_.write("office/ca.sh",
           "set -e\ncd " + office + "\n: > index.txt\necho 01 > crlnumber\n"
           "for n in Taras Lesya Ivan; do openssl x509 -inform DER -in $n.der -out $n.pem; done\n" +
           ca + " -revoke Taras.pem -crl_hold holdInstructionReject 2>/dev/null\n" +
           ca + " -revoke Lesya.pem -crl_reason keyCompromise 2>/dev/null\n" +
           ca + " -revoke Ivan.pem -crl_hold holdInstructionReject 2>/dev/null\n" +
           ca + " -gencrl -crlexts fullext -out full.pem 2>/dev/null\n"
           "sed -i '/CN=Ivan Registry/s/\\t\\([0-9]*Z\\),holdInstruction,holdInstructionReject\\t/"
           "\\t\\1,removeFromCRL\\t/' index.txt\n"
           "grep -q removeFromCRL index.txt\n" +
           ca + " -gencrl -crlexts deltaext -out delta.pem 2>/dev/null\n"
           "openssl crl -in full.pem -outform DER -out full.crl\n"
           "openssl crl -in delta.pem -outform DER -out delta.crl\n");

  int status = -1;
  const std::string out =
      keytest::run(kProgram + " registry " + vytest::ShellQuote(csptest::exportP12(f_, "admin", {"root"})) + " pw " +
                       vytest::ShellQuote(db_) + " " + vytest::ShellQuote(templateFile) + " " +
                       vytest::ShellQuote(office) + " " + vytest::ShellQuote("sh " + office + "/ca.sh"),
                   &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  // No password of the parameter strings or containers reached a log line.
  for (const char* secret : {"Chal-Taras-77", "User-Pw-77"}) EXPECT_EQ(out.find(secret), std::string::npos) << out;

  // The issued certificates chain to the root through the administrator.
  for (const char* name : {"Taras", "Lesya", "Ivan"}) {
    EXPECT_TRUE(f_.ok("openssl verify -CAfile " + f_.pem("root") + " -untrusted " + f_.pem("admin") + " " + office +
                      "/" + name + ".pem"))
        << name;
  }
  // The lock and revocation requests the administrator filed.
  EXPECT_EQ(sqlite(db_, "SELECT SubjectCommonName, RevokeReason, Status FROM Objects WHERE ObjectClass = 9 "
                        "ORDER BY SubjectCommonName"),
            "Erin|6|4100\nFrank|1|4100\n");

  // Statuses: both rounds equal the listing of the full CRL and its delta.
  const auto listed = crllisting::opensslListing({office + "/full.pem", office + "/delta.pem"});
  std::map<std::string, std::string> serials;
  for (const char* name : {"Taras", "Lesya", "Ivan"}) {
    std::string s = f_.output("openssl x509 -noout -serial -in " + office + "/" + name + ".pem");
    s = s.substr(s.find('=') + 1, s.find('\n') - s.find('=') - 1);
    serials[name] = crllisting::canonicalSerial(crllisting::trimmed(s));
  }
  std::istringstream lines(out);
  std::string line;
  int answers = 0;
  std::map<std::string, std::string> fullForms;
  while (std::getline(lines, line)) {
    if (line.rfind("short ", 0) == 0) {
      // The 12-byte form answers as the full one and carries its first three values.
      std::istringstream fields(line.substr(6));
      std::string name;
      fields >> name;
      const std::string full = fullForms[name];
      SCOPED_TRACE(line);
      ASSERT_FALSE(full.empty());
      EXPECT_EQ(line.substr(6), full.substr(0, full.rfind(' ')));
      continue;
    }
    if (line.rfind("status ", 0) != 0) continue;
    {
      std::istringstream fields(line.substr(7));
      std::string name;
      fields >> name;
      fullForms[name] = line.substr(7);
    }
    std::istringstream fields(line.substr(7));
    std::string name, rc;
    long reason = 0, revoked = 0, invalidity = 0, holds = 0;
    fields >> name >> rc >> reason >> revoked >> invalidity >> holds;
    SCOPED_TRACE(line);
    ++answers;
    const auto it = name == "admin" ? listed.end() : listed.find(serials[name]);
    if (it == listed.end() || it->second.reason == 8) {
      EXPECT_EQ(rc, "00000000");
      continue;
    }
    EXPECT_EQ(rc, "C080002C");
    EXPECT_EQ(reason, it->second.reason);
    EXPECT_EQ(revoked, it->second.revoked);
    EXPECT_EQ(holds, it->second.holds);
  }
  EXPECT_EQ(answers, 8);
  // What openssl lists: Taras held (in both CRLs), Lesya revoked, Ivan released.
  EXPECT_EQ(listed.at(serials["Taras"]).holds, 2);
  EXPECT_EQ(listed.at(serials["Lesya"]).reason, 1);
  EXPECT_EQ(listed.at(serials["Ivan"]).reason, 8);
}

}  // namespace registry
}  // namespace
