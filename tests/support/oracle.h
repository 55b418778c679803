// The outside programs and modules the tests check against. A test that
// needs one starts with VY_NEED_ORACLE(oracle): when it is missing the test
// is skipped with the oracle's name, or fails when VY_REQUIRE_ORACLES=1 (as
// in CI, where every oracle is installed).
#pragma once

#include <gtest/gtest.h>
#include <openssl/provider.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/bc_oracle.h"
#include "tests/support/gost_engine.h"

// Where Debian's python3-cryptography-vectors keeps the vector files.
#define VY_CRYPTOGRAPHY_VECTORS "/usr/lib/python3/dist-packages/cryptography_vectors"

namespace vytest {

enum class Oracle { kGostEngine, kOpensslCli, kPython3, kXmllint, kLegacyProvider, kBouncyCastle, kReadelf,
                    kCryptographyVectors, kPoppler, kSoftHsm, kPkcs11Tool, kSqlite3, kValgrind };

inline const char* OracleName(Oracle oracle) {
  switch (oracle) {
    case Oracle::kGostEngine:
      return "Debian's GOST engine (libengine-gost-openssl, looked up through OPENSSL_ENGINES)";
    case Oracle::kOpensslCli:
      return "the openssl command (openssl, looked up along PATH)";
    case Oracle::kPython3:
      return "python3 (python3, looked up along PATH)";
    case Oracle::kXmllint:
      return "xmllint (libxml2-utils, looked up along PATH)";
    case Oracle::kLegacyProvider:
      return "OpenSSL's legacy provider (libssl3, looked up through OPENSSL_MODULES)";
    case Oracle::kBouncyCastle:
      return "Bouncy Castle through its Java helper (libbcprov-java and default-jdk-headless: java along PATH, "
             VY_BC_JAR ", and the helper compiled at build time by javac)";
    case Oracle::kReadelf:
      return "readelf (binutils, looked up along PATH)";
    case Oracle::kCryptographyVectors:
      return "the published test vectors of python3-cryptography-vectors (" VY_CRYPTOGRAPHY_VECTORS ")";
    case Oracle::kPoppler:
      return "pdftotext and pdfinfo (poppler-utils, looked up along PATH)";
    case Oracle::kSoftHsm:
      return "SoftHSM2 (softhsm2: /usr/lib/softhsm/libsofthsm2.so and softhsm2-util along PATH)";
    case Oracle::kPkcs11Tool:
      return "pkcs11-tool (opensc, looked up along PATH)";
    case Oracle::kSqlite3:
      return "the sqlite3 command (sqlite3, looked up along PATH)";
    case Oracle::kValgrind:
      return "valgrind's memcheck (valgrind, looked up along PATH)";
  }
  return "an unknown oracle";
}

// True when an executable of that name is found along PATH, as the shell finds it.
inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// OpenSSL's legacy provider beside the default one, in a library context of
// the oracle's own: the process's default context keeps only what the
// product loaded itself. Null when the legacy provider is missing.
inline OSSL_LIB_CTX* LegacyOracleContext() {
  static OSSL_LIB_CTX* const context = []() -> OSSL_LIB_CTX* {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c != nullptr && OSSL_PROVIDER_load(c, "legacy") != nullptr && OSSL_PROVIDER_load(c, "default") != nullptr)
      return c;
    OSSL_LIB_CTX_free(c);
    return nullptr;
  }();
  return context;
}

inline bool OracleAvailable(Oracle oracle) {
  switch (oracle) {
    case Oracle::kGostEngine:
      return GostEngine() != nullptr;
    case Oracle::kOpensslCli:
      return OnPath("openssl");
    case Oracle::kPython3:
      return OnPath("python3");
    case Oracle::kXmllint:
      return OnPath("xmllint");
    case Oracle::kLegacyProvider:
      return LegacyOracleContext() != nullptr;
    case Oracle::kBouncyCastle:
      return OnPath("java") && BouncyCastleHelperPresent();
    case Oracle::kReadelf:
      return OnPath("readelf");
    case Oracle::kCryptographyVectors:
      return access(VY_CRYPTOGRAPHY_VECTORS, R_OK | X_OK) == 0;
    case Oracle::kPoppler:
      return OnPath("pdftotext") && OnPath("pdfinfo");
    case Oracle::kSoftHsm:
      return OnPath("softhsm2-util") && access("/usr/lib/softhsm/libsofthsm2.so", R_OK) == 0;
    case Oracle::kPkcs11Tool:
      return OnPath("pkcs11-tool");
    case Oracle::kSqlite3:
      return OnPath("sqlite3");
    case Oracle::kValgrind:
      return OnPath("valgrind");
  }
  return false;
}

inline bool OraclesRequired() {
  const char* value = std::getenv("VY_REQUIRE_ORACLES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

inline std::string MissingOracleText(Oracle oracle) {
  return std::string("oracle missing: ") + OracleName(oracle);
}

}  // namespace vytest

// Skips the running test, naming the oracle, when the oracle is missing;
// fails it instead under VY_REQUIRE_ORACLES=1. Use it in a test body or SetUp.
#define VY_NEED_ORACLE(oracle)                                                    \
  do {                                                                            \
    if (!::vytest::OracleAvailable(oracle)) {                                     \
      if (::vytest::OraclesRequired())                                            \
        GTEST_FAIL() << ::vytest::MissingOracleText(oracle) << " (VY_REQUIRE_ORACLES=1)"; \
      GTEST_SKIP() << ::vytest::MissingOracleText(oracle);                        \
    }                                                                             \
  } while (0)
