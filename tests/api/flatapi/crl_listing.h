// What `openssl crl -text` lists for a series of CRLs (a full CRL and its
// deltas): per serial number (upper-case hexadecimal, no leading zeros) the
// state after the CRLs in order, a later entry winning, with the number of
// entries that put the serial on hold. The oracle of the CRL cache tests.
#pragma once

#include <time.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace crllisting {

struct Listed {
  int reason = -1;  // -1: not listed; 0 listed without a reason code
  time_t revoked = 0;
  time_t invalidity = 0;
  int holds = 0;
};

inline std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

inline std::string canonicalSerial(std::string hex) {
  size_t i = 0;
  while (i + 1 < hex.size() && hex[i] == '0') ++i;
  return hex.substr(i);
}

inline time_t gmtOf(const std::string& text) {
  struct tm t{};
  if (strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &t) == nullptr) return -1;
  return timegm(&t);
}

inline int reasonCode(const std::string& text) {
  static const std::map<std::string, int> codes = {
      {"Unspecified", 0},         {"Key Compromise", 1},   {"CA Compromise", 2},      {"Affiliation Changed", 3},
      {"Superseded", 4},          {"Cessation Of Operation", 5}, {"Certificate Hold", 6}, {"Remove From CRL", 8}};
  auto it = codes.find(text);
  return it == codes.end() ? -2 : it->second;
}

// files: CRL files (PEM), the full CRL first.
inline std::map<std::string, Listed> opensslListing(const std::vector<std::string>& files) {
  std::map<std::string, Listed> out;
  for (const std::string& crl : files) {
    std::istringstream text(vytest::ShellOutput("openssl crl -in " + vytest::ShellQuote(crl) + " -noout -text"));
    std::string line, serial, pending;
    while (std::getline(text, line)) {
      const std::string t = trimmed(line);
      if (t.rfind("Serial Number: ", 0) == 0) {
        serial = canonicalSerial(t.substr(15));
        Listed& s = out[serial];
        s.reason = 0;
        s.invalidity = 0;
      } else if (serial.empty()) {
        continue;
      } else if (t.rfind("Revocation Date: ", 0) == 0) {
        out[serial].revoked = gmtOf(t.substr(17));
      } else if (t == "X509v3 CRL Reason Code:" || t == "Invalidity Date:") {
        pending = t;
      } else if (!pending.empty()) {
        if (pending == "Invalidity Date:") {
          out[serial].invalidity = gmtOf(t);
        } else {
          out[serial].reason = reasonCode(t);
          if (out[serial].reason == 6) ++out[serial].holds;
        }
        pending.clear();
      }
    }
  }
  return out;
}

}  // namespace crllisting
